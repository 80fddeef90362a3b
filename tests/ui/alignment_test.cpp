// Alignment: the pass order, margins, same-rule ordering, centring and
// fitting, anchors, and what triggers a re-alignment.
#include "ui/app/form.h"
#include "ui/tree/controls.h"

#include <gtest/gtest.h>

namespace {

// Builds small forms of aligned and anchored controls, changes a size, position, visibility or
// child order, and compares the resulting boxes with worked-out numbers. This helper makes each
// named child: it sets box, margins and rule first and the parent last, because joining the parent
// can run a pass that needs all of them. Setting a position leaves a control where it was put,
// while resizing the form, adding a child, reordering or showing one starts a pass, unless an
// update bracket holds it back until the outermost end. Boxes are relative to the parent.
ui::Control* add(ui::Form& form, ui::Control* parent, const char* name, ui::Align align, ui::RectF box, ui::Margins m = {})
{
    auto* c = new ui::Layout(&form);
    c->set_name(name);
    c->set_bounds(box);
    c->set_margins(m);
    c->set_align(align);
    c->set_parent(parent);
    return c;
}

// Looks the control up through the form even when it sits inside another control, as SiteBTN does.
// The result of the lookup is dereferenced unchecked, so the name must exist in the form.
ui::RectF box_of(ui::Form& form, const char* name)
{
    return form.find(name)->as_control()->bounds();
}

std::string show(const ui::RectF& r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + std::to_string(r.width) + "x" + std::to_string(r.height);
}

// The menu screen's aligned controls, stored in child order with their
// stored boxes, which also decide the order of same-rule controls.
struct MenuFixture : ::testing::Test {
    ui::Form form;
    void SetUp() override
    {
        // Built inside a bracket, as a stored layout is, so that the stored
        // boxes still decide the order when the first pass runs.
        form.begin_update();
        // The stored boxes belong to this size. Bottom bands stack upward from 567: Rectangle1 at
        // 567 - 95 = 472, Image2 at 472 - 24 = 448, Play2dBTN at 448 - 10 - 44 = 394, PlayBTN at
        // 394 - 10 - 44 = 340, then Ground at 245 and GroundA at 221.
        form.set_size({ 384, 567 });
        add(form, &form, "Ground", ui::Align::Bottom, { 0, 245, 384, 95 });
        add(form, &form, "GroundA", ui::Align::Bottom, { 0, 221, 384, 24 });
        add(form, &form, "Image1", ui::Align::Contents, { 0, 0, 384, 567 });
        add(form, &form, "Image2", ui::Align::MostBottom, { 0, 448, 384, 24 });
        // Added after Image2 yet placed before it, since its stored box lies lower; both
        // MostBottom controls go ahead of every Bottom one, whatever the child order.
        auto* panel = add(form, &form, "Rectangle1", ui::Align::MostBottom, { 0, 472, 384, 95 });
        add(form, panel, "SiteBTN", ui::Align::Bottom, { 20, 31, 344, 44 }, { 20, 0, 20, 20 });
        add(form, &form, "PlayBTN", ui::Align::Bottom, { 20, 340, 344, 44 }, { 20, 0, 20, 10 });
        auto* logo = add(form, &form, "LogoLBL", ui::Align::Top, { 0, 50, 384, 150 }, { 0, 50, 0, 0 });
        // The top margin takes part in the centring and is then added back: (150 - 110 - 300) / 2
        // = -130, and -130 + 300 = 170, which puts the control below its 150 high parent.
        add(form, logo, "FMonkeyA", ui::Align::Center, { 125, 170, 133, 110 }, { 0, 300, 0, 0 });
        add(form, &form, "Play2dBTN", ui::Align::Bottom, { 20, 394, 344, 44 }, { 20, 0, 20, 10 });
        form.end_update();
    }
};

TEST_F(MenuFixture, ResolvedBoxesAtTheDesignedSize)
{
    // The stored boxes are already the solution for 384x567, so one more pass must leave all of
    // them unchanged.
    form.realign();
    struct Row {
        const char* name;
        ui::RectF box;
    } rows[] = {
        { "Rectangle1", { 0, 472, 384, 95 } },
        { "Image2", { 0, 448, 384, 24 } },
        { "LogoLBL", { 0, 50, 384, 150 } },
        { "Play2dBTN", { 20, 394, 344, 44 } },
        { "PlayBTN", { 20, 340, 344, 44 } },
        { "Ground", { 0, 245, 384, 95 } },
        { "GroundA", { 0, 221, 384, 24 } },
        { "Image1", { 0, 0, 384, 567 } },
        { "SiteBTN", { 20, 31, 344, 44 } },
        { "FMonkeyA", { 125, 170, 133, 110 } },
    };
    for (const auto& r : rows)
        EXPECT_EQ(box_of(form, r.name), r.box) << r.name << " is at " << show(box_of(form, r.name)) << ", expected " << show(r.box);
}

TEST_F(MenuFixture, SameRuleControlsGoInOrderOfTheirCurrentEdges)
{
    // Swap the stored places of the two play buttons: the lower one is placed first.
    form.find("PlayBTN")->as_control()->set_y(394);
    form.find("Play2dBTN")->as_control()->set_y(340);
    // Needed because set_y starts no pass. PlayBTN now has the lower edge, so it takes 448 - 10 -
    // 44 = 394 and leaves 340 for Play2dBTN.
    form.realign();
    EXPECT_EQ(box_of(form, "PlayBTN").y, 394);
    EXPECT_EQ(box_of(form, "Play2dBTN").y, 340);
}

TEST_F(MenuFixture, MaximisingKeepsTheBottomBandsAtTheBottomAndTheTitleOnTop)
{
    // Resizing is enough to start the pass. Bands keep their heights and take the new width less
    // their side margins, so the buttons become 1280 - 20 - 20 = 1240 wide; Image1 covers the
    // whole form, bands included.
    form.set_size({ 1280, 985 });
    EXPECT_EQ(box_of(form, "Rectangle1"), (ui::RectF { 0, 890, 1280, 95 }));
    EXPECT_EQ(box_of(form, "Image2"), (ui::RectF { 0, 866, 1280, 24 }));
    EXPECT_EQ(box_of(form, "Play2dBTN"), (ui::RectF { 20, 812, 1240, 44 }));
    EXPECT_EQ(box_of(form, "PlayBTN"), (ui::RectF { 20, 758, 1240, 44 }));
    EXPECT_EQ(box_of(form, "LogoLBL"), (ui::RectF { 0, 50, 1280, 150 }));
    EXPECT_EQ(box_of(form, "Image1"), (ui::RectF { 0, 0, 1280, 985 }));
    // Centred with truncation: (1280 - 133) / 2 = 573.5 -> 573.
    EXPECT_EQ(box_of(form, "FMonkeyA"), (ui::RectF { 573, 170, 133, 110 }));
}

TEST_F(MenuFixture, SettingAPositionDoesNotRealignButTheNextPassPutsItBack)
{
    auto* logo = form.find("LogoLBL")->as_control();
    logo->set_y(67);
    EXPECT_EQ(logo->y(), 67);
    EXPECT_EQ(box_of(form, "FMonkeyA").y, 170); // children move with the label
    // A changed height starts a pass, which places the label from its top margin of 50 again and
    // drops the 67 set by hand.
    form.set_size({ 384, 600 });
    EXPECT_EQ(logo->y(), 50);
}

TEST(Alignment, FitScalesTheBoxWithItsMarginsAndRoundsOffsetsToEven)
{
    ui::Form form;
    form.set_size({ 384, 567 });
    auto* card = add(form, &form, "Rectangle3", ui::Align::Fit, { 10, 150, 364, 266 }, { 10, 0, 10, 0 });
    form.realign();
    // (567 - 266) / 2 = 150.5 rounds to the even 150.
    EXPECT_EQ(card->bounds(), (ui::RectF { 10, 150, 364, 266 }));

    // The scale is the smaller of 768 / 384 = 2 and 1000 / 266, about 3.76. The margins count in
    // the scaled box but are not scaled themselves: the width is 768 - 10 - 10 = 748.
    form.set_size({ 768, 1000 });
    // The grown box 384x266 doubles to 768x532, centred at (1000 - 532) / 2 = 234.
    EXPECT_EQ(card->bounds(), (ui::RectF { 10, 234, 748, 532 }));
}

TEST(Alignment, TopAndBottomStackWithMarginsAroundContents)
{
    ui::Form form;
    form.set_size({ 384, 567 });
    auto* ground = add(form, &form, "Ground", ui::Align::MostBottom, { 0, 472, 384, 95 });
    auto* score = add(form, &form, "Score", ui::Align::Top, { 0, 100, 384, 23 }, { 0, 100, 0, 0 });
    auto* bar = add(form, &form, "Bar", ui::Align::Bottom, { 0, 448, 384, 24 });
    // Contents ignores both its own stored box and the space the bands take, so it ends at the
    // full 500x700 and not at what is left between Score and Bar.
    auto* panel = add(form, &form, "Panel", ui::Align::Contents, { 5, 5, 10, 10 });
    form.set_size({ 500, 700 });
    EXPECT_EQ(ground->bounds(), (ui::RectF { 0, 605, 500, 95 }));
    EXPECT_EQ(score->bounds(), (ui::RectF { 0, 100, 500, 23 }));
    EXPECT_EQ(bar->bounds(), (ui::RectF { 0, 581, 500, 24 }));
    EXPECT_EQ(panel->bounds(), (ui::RectF { 0, 0, 500, 700 }));
}

TEST(Alignment, HiddenControlsTakeNoPartUntilShown)
{
    ui::Form form;
    form.set_size({ 384, 567 });
    // The stored y of 0 does not survive the add: joining the form places the control at its top
    // margin, 100. The later check relies on this.
    auto* score = add(form, &form, "Score", ui::Align::Top, { 0, 0, 384, 23 }, { 0, 100, 0, 0 });
    score->set_visible(false);
    auto* panel = add(form, &form, "Panel", ui::Align::Contents, { 0, 0, 384, 567 });
    panel->set_visible(false);
    // Both children are hidden here, so this pass skips them and Score keeps its old width of 384.
    form.set_size({ 400, 600 });
    EXPECT_EQ(score->bounds(), (ui::RectF { 0, 100, 384, 23 })); // placed while it was shown, not since
    panel->set_position({ 50, 60 });
    panel->set_visible(true); // shown: placed at once, wherever it was moved
    EXPECT_EQ(panel->bounds(), (ui::RectF { 0, 0, 400, 600 }));
    score->set_visible(true);
    EXPECT_EQ(score->bounds(), (ui::RectF { 0, 100, 400, 23 }));
}

TEST(Alignment, AddingOrMovingAChildRealignsButOnlyOnceInsideAnUpdateBracket)
{
    ui::Form form;
    form.set_size({ 384, 567 });
    auto* bar = add(form, &form, "Bar", ui::Align::Bottom, { 0, 448, 384, 24 });
    // Puts the bar visibly out of place without starting a pass, so that a y of 10 below proves
    // that none has run yet.
    bar->set_y(10);
    form.begin_update();
    bar->bring_to_front();
    EXPECT_EQ(bar->y(), 10); // deferred
    // Brackets nest: ending this inner one must not run the pass, although a reorder and an added
    // child are both waiting. The outer end runs it and gives 567 - 24 = 543.
    form.begin_update();
    (new ui::Layout(&form))->set_parent(&form);
    form.end_update();
    EXPECT_EQ(bar->y(), 10); // still inside the outer bracket
    form.end_update();
    EXPECT_EQ(bar->y(), 543);
}

TEST(Alignment, AnchorsFollowTheParentsEdges)
{
    ui::Form form;
    // Must come before the controls are added, since their anchor distances are measured against
    // this size.
    form.set_size({ 384, 127 });
    auto anchored = [&](const char* name, ui::RectF box, ui::Anchors a) {
        auto* c = add(form, &form, name, ui::Align::None, box);
        c->set_anchors(a);
        return c;
    };
    struct Row {
        ui::Control* c;
        ui::RectF stored, at_500x227;
    } rows[] = {
        { anchored("OK", { 48, 54, 105, 44 }, ui::akLeft | ui::akBottom), { 48, 54, 105, 44 }, { 48, 154, 105, 44 } },
        { anchored("Replay", { 240, 54, 106, 44 }, ui::akRight | ui::akBottom), { 240, 54, 106, 44 }, { 356, 154, 106, 44 } },
        { anchored("Title", { 0, 75, 384, 78 }, ui::akLeft | ui::akTop | ui::akRight), { 0, 75, 384, 78 }, { 0, 75, 500, 78 } },
        { anchored("Still", { 3, 4, 5, 6 }, ui::akLeft | ui::akTop), { 3, 4, 5, 6 }, { 3, 4, 5, 6 } },
        // Neither side: the box keeps its place relative to the middle.
        { anchored("Middle", { 100, 20, 30, 10 }, 0), { 100, 20, 30, 10 }, { 158, 70, 30, 10 } },
        { anchored("Tall", { 10, 20, 30, 40 }, ui::akLeft | ui::akTop | ui::akBottom), { 10, 20, 30, 40 }, { 10, 20, 30, 140 } },
        { anchored("Narrow", { 168, 10, 25, 50 }, ui::akLeft | ui::akTop | ui::akRight), { 168, 10, 25, 50 }, { 168, 10, 141, 50 } },
    };
    // Grows the form by 116 across and 100 down. A control held on the far side alone moves by
    // that much (240 + 116 = 356), one held on both sides stretches (25 + 116 = 141), and one held
    // on neither moves by half (100 + 58 = 158, 20 + 50 = 70).
    form.set_size({ 500, 227 });
    for (const Row& r : rows)
        EXPECT_EQ(r.c->bounds(), r.at_500x227) << r.c->name() << " is at " << show(r.c->bounds());

    // Squeezed past nothing the width stops at 0, and the stored distances
    // still give back every box.
    form.set_size({ 300, 100 });
    // Row 6 is Narrow: 84 less than the designed width would make it 25 - 84 = -59 wide, so it
    // stops at 0 and keeps its left edge.
    EXPECT_EQ(rows[6].c->bounds(), (ui::RectF { 168, 10, 0, 50 }));
    // The boxes are checked after the last size, the designed one. Distances taken again from a
    // squeezed box on the way would show up there as a drift.
    for (ui::SizeF size : { ui::SizeF { 0, 0 }, ui::SizeF { 384, 0 }, ui::SizeF { 2000, 3 }, ui::SizeF { 384, 127 } })
        form.set_size(size);
    for (const Row& r : rows)
        EXPECT_EQ(r.c->bounds(), r.stored) << r.c->name() << " is at " << show(r.c->bounds());

    // Moving a squeezed control keeps the width the anchors give it.
    form.set_size({ 300, 127 });
    // Narrow is 0 wide at this moment. Measuring its right distance from that box would give 300 -
    // 100 = 200, and a width of 384 - 100 - 200 = 84 later; the expected 25 requires the move to
    // keep the unsqueezed width.
    rows[6].c->set_x(100);
    form.set_size({ 384, 127 });
    EXPECT_EQ(rows[6].c->bounds(), (ui::RectF { 100, 10, 25, 50 }));
}

// Centring truncates toward zero (also below zero); fitting rounds to even.
// Both axes, so that neither line can round the other's way.
TEST(Alignment, CentreAndFitOffsets)
{
    // The fit cases pair halves on purpose: 150.5 to 150 rules out rounding halves up, and 151.5
    // to 152 rules out truncation. One of these alone would let a wrong rule pass.
    struct Case {
        const char* what;
        ui::Align align;
        ui::SizeF parent;
        ui::RectF box;
        ui::Margins margins;
        ui::RectF expected;
    } cases[] = {
        { "centre: 33.5 is 33 across and down", ui::Align::Center, { 100, 100 }, { 0, 0, 33, 33 }, {}, { 33, 33, 33, 33 } },
        { "centre: -17.5 is -17 across, not -18", ui::Align::Center, { 100, 100 }, { 0, 0, 135, 10 }, {}, { -17, 45, 135, 10 } },
        { "centre: -17.5 is -17 down, not -18", ui::Align::Center, { 100, 100 }, { 0, 0, 10, 135 }, {}, { 45, -17, 10, 135 } },
        { "centre: the menu's monkey, -130.5 + 300", ui::Align::Center, { 384, 150 }, { 0, 0, 133, 111 }, { 0, 300, 0, 0 },
            { 125, 170, 133, 111 } },
        { "centre: a leading margin, -0.5 is 0", ui::Align::Center, { 100, 100 }, { 0, 0, 91, 50 }, { 10, 0, 0, 0 },
            { 10, 25, 91, 50 } },
        { "fit: 150.5 down is 150", ui::Align::Fit, { 384, 567 }, { 0, 0, 364, 266 }, { 10, 0, 10, 0 }, { 10, 150, 364, 266 } },
        { "fit: 151.5 down is 152", ui::Align::Fit, { 384, 569 }, { 0, 0, 364, 266 }, { 10, 0, 10, 0 }, { 10, 152, 364, 266 } },
        { "fit: 0.5 across is 0", ui::Align::Fit, { 101, 100 }, { 0, 0, 100, 100 }, {}, { 0, 0, 100, 100 } },
        { "fit: 25.5 across is 26", ui::Align::Fit, { 101, 50 }, { 0, 0, 100, 100 }, {}, { 26, 0, 50, 50 } },
        { "fit: 1.5 across is 2", ui::Align::Fit, { 103, 100 }, { 0, 0, 100, 100 }, {}, { 2, 0, 100, 100 } },
    };
    for (const Case& c : cases) {
        // A new form for each case, so no size or box carries over. The parent gets its size
        // first, and adding the child is what places it.
        ui::Form form;
        form.set_size(c.parent);
        auto* child = add(form, &form, "Child", c.align, c.box, c.margins);
        EXPECT_EQ(child->bounds(), c.expected) << c.what << ": " << show(child->bounds());
    }
}

// A fitted box scales from the size it was given, so a squeeze to nothing
// and back does not wear it down.
TEST(Alignment, FitComesBackFromAnySize)
{
    ui::Form form;
    form.set_size({ 384, 567 });
    auto* card = add(form, &form, "Rectangle3", ui::Align::Fit, { 10, 150, 364, 266 }, { 10, 0, 10, 0 });
    // At 15 wide the two margins of 10 already exceed the form, and at 0x0 no proportions are left
    // to scale from. The last size restores the box only if the original 364x266 was kept apart
    // from the current bounds.
    for (ui::SizeF size : { ui::SizeF { 15, 567 }, ui::SizeF { 0, 0 }, ui::SizeF { 500, 700 }, ui::SizeF { 384, 567 } })
        form.set_size(size);
    EXPECT_EQ(card->bounds(), (ui::RectF { 10, 150, 364, 266 }));
}

}
