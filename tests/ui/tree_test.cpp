// Ownership, child order, cloning and destruction of the control tree.
#include "ui/app/form.h"
#include "ui/tree/controls.h"

#include <gtest/gtest.h>

namespace {

// Counts live instances so tests can prove nothing leaks or dies twice.
struct Counted : ui::Layout {
    // Shared by the tests in this process, so a test that counts sets it to zero before creating
    // its first instance.
    static inline int live = 0;
    explicit Counted(ui::Object* owner = nullptr)
        : ui::Layout(owner)
    {
        ++live;
    }
    ~Counted() override { --live; }

protected:
    // Makes the clones Counted as well; plain Layouts would escape the tally. It copies this
    // object alone: the total in the owner test below is reached only if clone() adds the children
    // itself.
    ui::Object* clone_self(ui::Object* owner) const override
    {
        auto* c = new Counted(owner);
        c->set_bounds(bounds());
        c->set_visible(visible());
        return c;
    }
};

std::vector<std::string> names(const ui::Object& parent)
{
    std::vector<std::string> out;
    for (auto* c : parent.children())
        out.push_back(c->name());
    return out;
}

TEST(ControlTree, ParentingAppendsAndBringToFrontMovesToTheEnd)
{
    ui::Form form;
    auto* a = new ui::Layout(&form);
    auto* b = new ui::Layout(&form);
    auto* c = new ui::Layout(&form);
    a->set_name("a");
    b->set_name("b");
    c->set_name("c");
    for (auto* x : { a, b, c })
        x->set_parent(&form);
    EXPECT_EQ(names(form), (std::vector<std::string> { "a", "b", "c" }));
    a->bring_to_front();
    EXPECT_EQ(names(form), (std::vector<std::string> { "b", "c", "a" }));
    a->bring_to_front(); // already last: nothing moves
    EXPECT_EQ(names(form), (std::vector<std::string> { "b", "c", "a" }));
    // Moving b under c must also take it out of the form's list.
    b->set_parent(c);
    EXPECT_EQ(names(form), (std::vector<std::string> { "c", "a" }));
    EXPECT_EQ(b->parent(), c);
}

TEST(ControlTree, FreeingRemovesFromParentAndDestroysChildren)
{
    Counted::live = 0;
    {
        ui::Form form;
        auto* pipe = new Counted(&form);
        pipe->set_parent(&form);
        auto* body = new Counted(&form);
        body->set_parent(pipe);
        (new Counted(&form))->set_parent(body);
        EXPECT_EQ(Counted::live, 3);
        // The form owns all three, though they are nested in one another. free() must therefore
        // end that ownership too, or the form's destructor would delete them a second time and the
        // last check would find a count below zero.
        pipe->free();
        EXPECT_EQ(Counted::live, 0);
        EXPECT_TRUE(form.children().empty());
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(ControlTree, OwnerDestroysWhatItOwnsWhetherParentedOrNot)
{
    Counted::live = 0;
    {
        ui::Form form;
        auto* template_ = new Counted(&form);
        template_->set_parent(&form);
        (new Counted(&form))->set_parent(template_);
        // Clones with no parent, with the form as parent, and inside another clone.
        template_->clone(&form);
        template_->clone(&form)->set_parent(&form);
        auto* outer = template_->clone(&form);
        outer->set_parent(&form);
        template_->clone(&form)->set_parent(outer);
        // The template and its child make two, and each of the four clones is another such pair,
        // including the one that never got a parent.
        EXPECT_EQ(Counted::live, 2 * 5);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(ControlTree, CloneCopiesDesignStateAndChildrenButNotTagsOrParent)
{
    ui::Form form;
    auto* pipe = new ui::Layout(&form);
    pipe->set_name("BigPipe");
    pipe->set_bounds({ 240, 8, 89, 409 });
    pipe->set_visible(false);
    pipe->set_tag(7);
    pipe->set_tag_float(1);
    pipe->set_parent(&form);
    auto* body = new ui::Rectangle(&form);
    body->set_name("TopPipe");
    body->set_bounds({ 8, 0, 73, 401 });
    body->set_radii(3, 3);
    body->set_hit_test(false);
    body->set_parent(pipe);

    auto* copy = dynamic_cast<ui::Layout*>(pipe->clone(&form));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->owner(), &form);
    EXPECT_EQ(copy->bounds(), (ui::RectF { 240, 8, 89, 409 }));
    EXPECT_FALSE(copy->visible());
    // The source had tag 7 and tag_float 1; the clone starts with both at zero.
    EXPECT_EQ(copy->tag(), 0);
    EXPECT_EQ(copy->tag_float(), 0);
    ASSERT_EQ(copy->children().size(), 1u);
    auto* copied_body = dynamic_cast<ui::Rectangle*>(copy->children()[0]);
    ASSERT_NE(copied_body, nullptr);
    EXPECT_NE(copied_body, body);
    EXPECT_EQ(copied_body->bounds(), body->bounds());
    EXPECT_EQ(copied_body->x_radius(), 3);
    EXPECT_FALSE(copied_body->hit_test());
}

TEST(ControlTree, RotationAboutTheCentreChangesNeitherPositionNorSize)
{
    ui::Layout c;
    c.set_bounds({ 10, 20, 89, 409 });
    c.set_rotation_angle(180);
    EXPECT_EQ(c.bounds(), (ui::RectF { 10, 20, 89, 409 }));
    // A point near the top-left corner maps to near the bottom-right of the box.
    ui::PointF local = c.map_from_parent({ 11, 21 });
    // The box's centre is (54.5, 224.5) in the parent. Turning (11, 21) half round it gives (98,
    // 428), and taking off the origin (10, 20) leaves (88, 408).
    EXPECT_NEAR(local.x, 88, 1e-3);
    EXPECT_NEAR(local.y, 408, 1e-3);
}

TEST(ControlTree, IntegerRectangleTruncatesTheSums)
{
    // Each edge is summed first, then cut toward zero. In the second case 0.5 + 0.6 is 1.1 and
    // gives 1, where cutting both parts first would give 0. In the third, -0.5 becomes 0 and -99.7
    // becomes -99, not the -1 and -100 of rounding down.
    struct Case {
        ui::RectF box;
        ui::IntRect expected;
    } cases[] = {
        { { 96, 248, 50, 50 }, { 96, 248, 146, 298 } },
        { { 0.5f, 0.5f, 0.6f, 0.4f }, { 0, 0, 1, 0 } },
        { { -0.5f, -99.7f, 89, 409 }, { 0, -99, 88, 309 } },
    };
    for (const auto& c : cases) {
        ui::Layout l;
        l.set_bounds(c.box);
        EXPECT_EQ(l.int_rect(), c.expected) << c.box.x << "," << c.box.y;
    }
}

}
