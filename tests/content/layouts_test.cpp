// The stored layouts of the three screens, loaded from the embedded data into
// plain forms: every resolved box, at the designed size and resized, and the
// pictures, texts, looks and handler names the screens are built with.
#include "content/content.h"
#include "ui/app/application.h"
#include "ui/app/layout_loader.h"
#include "ui/platform/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

// Names that load may bind to a plain notify event, for the menu and both game screens together. A
// name outside this set gets an empty event and is not recorded, so a handler misspelt in a layout
// shows up as missing from handlers when a test compares the sets.
const std::set<std::string> kNotifyHandlers { "PlayBTNClick", "Play2dBTNClick", "SiteBTNClick", "FormCreate",
    "FormDestroy", "FormShow", "FormHide", "Form3DCreate", "Form3DDestroy", "Form3DShow", "Form3DHide", "GameLoopTimer",
    "GetReadyLayoutClick", "OKBTNClick", "ReplayBTNClick" };
// Mouse-down handlers also receive a button and a point, so they have their own event type and are
// looked up apart from the notify names.
const std::set<std::string> kMouseHandlers { "FormMouseDown", "Form3DMouseDown" };

// GoogleTest builds a new fixture object for each test, so handlers and settings start empty and
// hold just what that test's own load call asked for.
class Screens : public ::testing::Test {
protected:
    // Loads an embedded layout, recording every handler and setting it asks for.
    void load(ui::Form& form, std::string_view file)
    {
        ui::LayoutBindings b;
        b.notify = [this](std::string_view name) -> ui::NotifyEvent {
            if (!kNotifyHandlers.contains(std::string(name)))
                return {};
            handlers.insert(std::string(name));
            // The event does nothing when fired but is not empty. Tests can therefore check that a
            // control's event was bound by testing on_click or on_timer for truth.
            return [](ui::Object*) {};
        };
        b.mouse = [this](std::string_view name) -> ui::MouseEvent {
            if (!kMouseHandlers.contains(std::string(name)))
                return {};
            handlers.insert(std::string(name));
            return [](ui::Object*, ui::MouseButton, ui::PointF) {};
        };
        // The picture is decoded from the embedded PNG, and the bitmap is given the same name it
        // was looked up by.
        b.picture = [](std::string_view name) { return ui::Bitmap::from_png(content::find(name), std::string(name)); };
        // Settings are kept by key, so a key that came twice would keep its last value.
        b.setting = [this](std::string_view k, std::string_view v) { settings[std::string(k)] = std::string(v); };
        ui::load_layout(form, content::text(file), std::string(file), b);
    }

    template<class T = ui::Control>
    static T& get(ui::Form& form, std::string_view name) { return ui::require<T>(form, name); }

    // The application lets the menu's enabled float start.
    ui::HeadlessPlatform platform;
    // Must stay declared after platform, which it is built on: members are constructed in the
    // order written and destroyed in reverse, so the platform outlives the application.
    ui::Application app { platform };
    std::set<std::string> handlers;
    std::map<std::string, std::string> settings;
};

struct Box {
    const char* name;
    float x, y, w, h;
};

// Boxes in the parent's space.
void expect_boxes(ui::Form& form, std::initializer_list<Box> boxes)
{
    // Nested controls are looked up from the form by name but compared in their own parent's
    // coordinates. OKBTN at y 54 inside Layout1 at y 440 is thus 494 down the window. The streamed
    // text names the control and its actual box, since one call checks many.
    for (const Box& b : boxes) {
        const ui::Control& c = ui::require<ui::Control>(form, b.name);
        EXPECT_EQ(c.bounds(), (ui::RectF { b.x, b.y, b.w, b.h }))
            << b.name << " is at (" << c.x() << ", " << c.y() << ") " << c.width() << "x" << c.height();
    }
}

// Lists direct children alone, in their stored order, and includes objects that are not controls,
// such as effects, animations and timers. Comparing the result checks the order as well as the
// membership.
std::vector<std::string> names(const ui::Object& parent)
{
    std::vector<std::string> out;
    for (const ui::Object* c : parent.children())
        out.push_back(c->name());
    return out;
}

// True when both bitmaps have the same size, the same stride and the same bytes. The bytes are
// compared as one run over stride times height, so any padding at the end of a row counts too.
bool same_image(const ui::Bitmap& a, const ui::Bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    // Cairo requires a flush before the pixel memory is read directly, so that any pending drawing
    // has reached it.
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const int stride = cairo_image_surface_get_stride(a.surface());
    // With different strides, row y would begin at different offsets in the two buffers, and the
    // single run below would compare unrelated pixels.
    if (stride != cairo_image_surface_get_stride(b.surface()))
        return false;
    const unsigned char* pa = cairo_image_surface_get_data(a.surface());
    const unsigned char* pb = cairo_image_surface_get_data(b.surface());
    return std::equal(pa, pa + size_t(stride) * a.height(), pb);
}

// ---- the menu ----------------------------------------------------------------

TEST_F(Screens, MenuWindowChildOrderHandlersAndSettings)
{
    ui::Form menu;
    load(menu, "menu.json");
    EXPECT_EQ(menu.name(), "MenuForm");
    EXPECT_EQ(menu.caption(), "Skitterlark");
    EXPECT_EQ(menu.size(), (ui::SizeF { 384, 567 }));
    EXPECT_EQ(menu.fill(), std::optional<ui::Color>(0xFF5AA6FA));
    EXPECT_EQ(menu.border_style(), ui::BorderStyle::Single);
    EXPECT_EQ(names(menu),
        (std::vector<std::string> {
            "Ground", "GroundA", "Image1", "Image2", "Rectangle1", "PlayBTN", "LogoLBL", "Play2dBTN" }));
    EXPECT_EQ(names(get(menu, "Rectangle1")), (std::vector<std::string> { "SiteBTN" }));
    EXPECT_EQ(names(get(menu, "LogoLBL")), (std::vector<std::string> { "GlowEffect3", "FMonkeyA", "FloatAnimation1" }));
    // The sets are compared whole, so a handler too many fails as surely as one too few. The menu
    // asks for its three clicks and for none of the form's own events.
    EXPECT_EQ(handlers, (std::set<std::string> { "PlayBTNClick", "Play2dBTNClick", "SiteBTNClick" }));
    EXPECT_FALSE(menu.on_mouse_down);
    EXPECT_EQ(settings, (std::map<std::string, std::string> {
                            { "site_url", "https://example.org/skitterlark" }, { "site_name", "example.org" } }));
}

TEST_F(Screens, MenuBoxesAtTheDesignedSize)
{
    ui::Form menu;
    load(menu, "menu.json");
    // The lower part is stacked up from the bottom edge: Rectangle1 ends at 472 + 95 = 567, Image2
    // at 448 + 24 = 472, Play2dBTN at 438 with a gap of 10 below it, PlayBTN at 384 with another
    // 10, then Ground at 340 and GroundA at 245. SiteBTN is measured inside Rectangle1 and
    // FMonkeyA inside LogoLBL.
    expect_boxes(menu,
        {
            { "Ground", 0, 245, 384, 95 },
            { "GroundA", 0, 221, 384, 24 },
            { "Image1", 0, 0, 384, 567 },
            { "Image2", 0, 448, 384, 24 },
            { "Rectangle1", 0, 472, 384, 95 },
            { "SiteBTN", 20, 31, 344, 44 },
            { "PlayBTN", 20, 340, 344, 44 },
            { "FMonkeyA", 125, 170, 133, 110 },
            { "Play2dBTN", 20, 394, 344, 44 },
        });
    // The float starts with the screen: the title jumps from its laid-out 50
    // to the float's start, and a layout pass puts it back.
    EXPECT_TRUE(get<ui::FloatAnimation>(menu, "FloatAnimation1").enabled());
    // 67 is the start_value that MenuLooks reads from FloatAnimation1. This has to be checked
    // before realign, which moves the title back.
    expect_boxes(menu, { { "LogoLBL", 0, 67, 384, 150 } });
    menu.realign();
    expect_boxes(menu, { { "LogoLBL", 0, 50, 384, 150 } });
}

TEST_F(Screens, MaximisedMenuKeepsThePanelStripAndButtonsAtTheBottom)
{
    ui::Form menu;
    load(menu, "menu.json");
    menu.set_client_size({ 1000, 800 });
    // The same stack counted up from 800: 800 - 95 = 705, 705 - 24 = 681, 681 - 10 - 44 = 627, 627
    // - 10 - 44 = 573, 573 - 95 = 478 and 478 - 24 = 454. The buttons keep 20 on either side, so
    // they become 1000 - 40 = 960 wide. LogoLBL is at 50 with no call to realign, because the
    // resize lays the form out.
    expect_boxes(menu,
        {
            { "Rectangle1", 0, 705, 1000, 95 },
            { "SiteBTN", 20, 31, 960, 44 },
            { "Image2", 0, 681, 1000, 24 },
            { "Play2dBTN", 20, 627, 960, 44 },
            { "PlayBTN", 20, 573, 960, 44 },
            { "Ground", 0, 478, 1000, 95 },
            { "GroundA", 0, 454, 1000, 24 },
            { "LogoLBL", 0, 50, 1000, 150 },
            { "FMonkeyA", 433, 170, 133, 110 },
            { "Image1", 0, 0, 1000, 800 },
        });
}

TEST_F(Screens, MenuLooks)
{
    ui::Form menu;
    load(menu, "menu.json");
    const auto& logo = get<ui::Label>(menu, "LogoLBL");
    EXPECT_EQ(logo.text(), "Skitterlark");
    EXPECT_EQ(logo.text_align(), ui::TextAlign::Center);
    // The text is checked after the label's own settings and the style's have been combined. The
    // family expected is the style's default, whatever that is, while size, weight and colour are
    // fixed values.
    EXPECT_EQ(ui::resolve_text(logo.text_settings(), logo.styled_settings()),
        (ui::TextSettings { ui::style_text_defaults().family, 48, true, ui::claFirebrick }));
    struct Caption {
        const char* name;
        const char* text;
        float size;
    };
    for (const Caption& b : { Caption { "PlayBTN", "Play 3d", 24 }, Caption { "Play2dBTN", "Play 2d", 24 },
             Caption { "SiteBTN", "example.org", 18 } }) {
        const auto& button = get<ui::Button>(menu, b.name);
        EXPECT_EQ(button.text(), b.text);
        EXPECT_EQ(ui::resolve_text(button.text_settings(), button.styled_settings()),
            (ui::TextSettings { ui::style_text_defaults().family, b.size, true, ui::claBlack }))
            << b.name;
        EXPECT_TRUE(button.hit_test()) << b.name;
        // Shows that the event returned by load's notify binding reached the button, which the
        // recorded handler names alone would not prove.
        EXPECT_TRUE(button.on_click) << b.name;
    }
    // Neither panel takes the mouse itself, yet SiteBTN, a child of Rectangle1, does: hit testing
    // is set for each control separately.
    for (const char* name : { "Ground", "Rectangle1" }) {
        const auto& r = get<ui::Rectangle>(menu, name);
        EXPECT_EQ(r.fill().kind, ui::Brush::Kind::Solid);
        EXPECT_EQ(r.fill().color, 0xFFDCCAA8u) << name;
        EXPECT_FALSE(r.stroke().enabled) << name;
        EXPECT_FALSE(r.hit_test()) << name;
    }
    EXPECT_FALSE(get(menu, "Image1").hit_test());
    EXPECT_FALSE(logo.hit_test());
    EXPECT_TRUE(get(menu, "FMonkeyA").hit_test());

    const auto& glow = get<ui::GlowEffect>(menu, "GlowEffect3");
    EXPECT_EQ(glow.color(), ui::claGold);
    EXPECT_EQ(glow.softness(), 0.4f);
    EXPECT_EQ(glow.opacity(), 1);
    // With auto_reverse and loop both set, the title's Position.Y runs from 67 to 30 and back
    // without end. Its laid-out 50 lies between the two values.
    const auto& bob = get<ui::FloatAnimation>(menu, "FloatAnimation1");
    EXPECT_EQ(bob.property_name, "Position.Y");
    EXPECT_EQ(bob.start_value, 67);
    EXPECT_EQ(bob.stop_value, 30);
    EXPECT_EQ(bob.duration, 0.5f);
    EXPECT_TRUE(bob.auto_reverse);
    EXPECT_TRUE(bob.loop);
}

// ---- the game screens --------------------------------------------------------

// The two game screens: a plain window, and a 3D window whose only child is
// the layer holding the same controls.
struct GameScreen {
    const char* file;
    // Picks the form class to create, the surface the controls are found on and the expected
    // values where the two screens differ.
    bool three_d;
};
// Each TEST_P of GameScreens runs once for each entry here.
const GameScreen kGameScreens[] = { { "game.json", false }, { "game3d.json", true } };
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GameScreen. Failure messages then show the layout's file name instead of the struct's raw bytes.
void PrintTo(const GameScreen& s, std::ostream* os) { *os << s.file; }

class GameScreens : public Screens, public ::testing::WithParamInterface<GameScreen> {
protected:
    // The layout can be loaded in the constructor because the Screens base, with the platform, the
    // application and the handler set, is complete by then. Tests start with the form loaded and
    // with nothing else done to it.
    GameScreens()
    {
        form = GetParam().three_d ? std::make_unique<ui::Form3D>() : std::make_unique<ui::Form>();
        load(*form, GetParam().file);
    }
    // Finds controls only. Effects and timers are not controls and are fetched through get with
    // their own type.
    ui::Control& at(std::string_view name) { return get(*form, name); }
    // The surface the controls are laid out on.
    ui::Control& surface() { return GetParam().three_d ? at("Layer3D") : *form; }
    void show(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            at(n).set_visible(true);
    }

    // Being a member of the derived class, the form is destroyed before the application and
    // platform in the base.
    std::unique_ptr<ui::Form> form;
};

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique.
// The file names contain a dot, so separate words are used.
INSTANTIATE_TEST_SUITE_P(Layouts, GameScreens, ::testing::ValuesIn(kGameScreens),
    [](const auto& info) { return info.param.three_d ? std::string("ThreeD") : std::string("TwoD"); });

TEST_P(GameScreens, WindowChildOrderAndHandlers)
{
    const bool d3 = GetParam().three_d;
    EXPECT_EQ(form->name(), d3 ? "GameForm3D" : "GameForm");
    EXPECT_EQ(form->caption(), "Skitterlark");
    EXPECT_EQ(form->size(), (ui::SizeF { 384, 567 }));
    EXPECT_EQ(form->border_style(), ui::BorderStyle::Sizeable);
    EXPECT_EQ(form->fill(), d3 ? std::nullopt : std::optional<ui::Color>(0xFF5AA6FF));
    // The prefix turns into handler names such as FormCreate or Form3DCreate. The four handlers
    // after those have the same names on both screens.
    const std::string p = d3 ? "Form3D" : "Form";
    EXPECT_EQ(handlers,
        (std::set<std::string> { p + "Create", p + "Destroy", p + "Show", p + "Hide", p + "MouseDown", "GameLoopTimer",
            "GetReadyLayoutClick", "OKBTNClick", "ReplayBTNClick" }));
    if (d3) {
        EXPECT_EQ(names(*form), (std::vector<std::string> { "Layer3D" }));
        const auto& layer = get<ui::Layer3D>(*form, "Layer3D");
        EXPECT_EQ(layer.align(), ui::Align::Contents);
        EXPECT_FALSE(layer.hit_test());
        EXPECT_EQ(layer.style_lookup(), "backgroundstyle");
        // Half of 384 x 567 is 192 x 283.5, and the centre is held in whole units as 283.
        EXPECT_EQ(layer.centre(), (ui::PointF { 192, 283 }));
    }
    // Both lists hold the same thirteen names. The 3D layout stores them alphabetically and the
    // plain one in an order of its own, so each needs its own list.
    const std::vector<std::string> order = d3
        ? std::vector<std::string> { "BackGroundImage", "BigPipe", "BirdSprite", "FMonkeyA", "FMonkeyB", "GameLoop",
              "GameOverLayout", "GetReadyLayout", "Ground", "GroundA", "GroundB", "GroundBar", "ScoreLBL" }
        : std::vector<std::string> { "BackGroundImage", "BirdSprite", "GameLoop", "ScoreLBL", "Ground", "GroundB",
              "GroundA", "GetReadyLayout", "FMonkeyA", "FMonkeyB", "BigPipe", "GroundBar", "GameOverLayout" };
    EXPECT_EQ(names(surface()), order);
    EXPECT_EQ(names(at("GetReadyLayout")),
        (std::vector<std::string> { "Image2", "Rectangle1", "Arc1", "Arc2", "Rectangle2", "Pie1", "GetReadyLBL" }));
    EXPECT_EQ(names(at("GameOverLayout")), (std::vector<std::string> { "GameOverLBL", "Rectangle3", "Layout1" }));
    EXPECT_EQ(names(at("Rectangle3")), (std::vector<std::string> { "Label2", "Label4", "GOScoreLBL", "BestScoreLBL" }));
    EXPECT_EQ(names(at("Layout1")), (std::vector<std::string> { "OKBTN", "ReplayBTN" }));
    EXPECT_EQ(names(at("BigPipe")), (std::vector<std::string> { "TopPipe" }));
    EXPECT_EQ(names(at("TopPipe")), (std::vector<std::string> { "TopPipeCap" }));
}

TEST_P(GameScreens, BoxesAtTheDesignedSize)
{
    const bool d3 = GetParam().three_d;
    // The values only the 3D screen stores differently; none shows.
    expect_boxes(*form,
        {
            { "BirdSprite", 96, d3 ? 150.0f : 248.0f, 50, 50 },
            { "BigPipe", 240, d3 ? -209.0f : 8.0f, 89, 409 },
            { "GroundB", 0, d3 ? 8.0f : 0.0f, 384, 24 },
        });
    EXPECT_EQ(at("GetReadyLayout").visible(), d3);

    // GameOverLayout was moved while hidden: showing it lays it out again.
    at("GameOverLayout").set_position({ 50, 60 });
    // The 3D screen already shows GetReadyLayout, so for that one the call changes something only
    // on the plain screen. Afterwards both screens must give the same boxes.
    show({ "GameOverLayout", "ScoreLBL", "GetReadyLayout" });
    // Two boxes overhang their parents evenly: Label1 is 89 wide in a Rectangle1 of 73, so its x
    // is (73 - 89) / 2 = -8, and TopPipeCap sits the same way on TopPipe. As TopPipe starts at 8
    // inside BigPipe, the cap spans BigPipe's full 89, and it ends at 368 + 41 = 409, BigPipe's
    // height.
    expect_boxes(*form,
        {
            { "BackGroundImage", 0, 0, 384, 567 },
            { "ScoreLBL", 0, 100, 384, 23 },
            { "Ground", 0, 472, 384, 95 },
            { "GroundA", 0, 64, 384, 24 },
            { "GetReadyLayout", 0, 0, 384, 567 },
            { "Image2", 168, 151, 50, 50 },
            { "Rectangle1", 168, 352, 73, 33 },
            { "Label1", -8, 3, 89, 30 },
            { "Arc1", 169, 184, 41, 33 },
            { "Arc2", 161, 201, 25, 25 },
            { "Rectangle2", 192, 280, 25, 50 },
            { "Pie1", 168, 224, 74, 74 },
            { "GetReadyLBL", 0, 75, 384, 78 },
            { "FMonkeyA", 64, 16, 50, 50 },
            { "FMonkeyB", 120, 16, 50, 50 },
            { "TopPipe", 8, 0, 73, 401 },
            { "TopPipeCap", -8, 368, 89, 41 },
            { "GroundBar", 0, 448, 384, 24 },
            { "GameOverLayout", 0, 0, 384, 567 },
            { "GameOverLBL", 0, 50, 384, 78 },
            { "Rectangle3", 10, 150, 364, 266 },
            { "Label2", 0, 10, 364, 45 },
            { "GOScoreLBL", 0, 65, 364, 38 },
            { "Label4", 0, 108, 364, 45 },
            { "BestScoreLBL", 0, 158, 364, 23 },
            { "Layout1", 0, 440, 384, 127 },
            { "OKBTN", 48, 54, 105, 44 },
            { "ReplayBTN", 240, 54, 106, 44 },
        });
    if (d3)
        expect_boxes(*form, { { "Layer3D", 0, 0, 384, 567 } });
}

TEST_P(GameScreens, ResizedWindowKeepsTheGroundPanelAndButtonsInPlace)
{
    show({ "ScoreLBL", "GetReadyLayout" });
    form->set_client_size({ 500, 700 });
    // Shown only after the resize, so this also covers an overlay that was hidden while the window
    // changed size and must take the new size when it appears.
    show({ "GameOverLayout" });
    // The window grows by 500 - 384 = 116. Controls anchored left and right take that as width, so
    // Image2 goes from 50 to 166 and Pie1 from 74 to 190. ReplayBTN, anchored right, moves
    // instead, from 240 to 356, and OKBTN stays at 48.
    expect_boxes(*form,
        {
            { "BackGroundImage", 0, 0, 500, 700 },
            { "Ground", 0, 605, 500, 95 },
            { "GroundBar", 0, 581, 500, 24 },
            { "ScoreLBL", 0, 100, 500, 23 },
            { "GetReadyLayout", 0, 0, 500, 700 },
            { "GetReadyLBL", 0, 75, 500, 78 },
            { "Image2", 168, 151, 166, 50 },
            { "Pie1", 168, 224, 190, 74 },
            { "GameOverLayout", 0, 0, 500, 700 },
            { "GameOverLBL", 0, 50, 500, 78 },
            { "Layout1", 0, 573, 500, 127 },
            { "OKBTN", 48, 54, 105, 44 },
            { "ReplayBTN", 356, 54, 106, 44 },
            // Free controls stay where the game put them.
            { "BirdSprite", 96, GetParam().three_d ? 150.0f : 248.0f, 50, 50 },
        });
    // The card with its margins keeps 384:266 and grows to the width: 500 x
    // 346.35, centred at y (700 - 346.35) / 2 = 176.8, rounded to 177.
    const ui::RectF card = at("Rectangle3").bounds();
    EXPECT_EQ(card.x, 10);
    EXPECT_EQ(card.y, 177);
    EXPECT_FLOAT_EQ(card.width, 480);
    // The height keeps its fraction, 266 x 500 / 384 = 346.354, while y above is a whole number.
    // Hence the tolerance here and the exact comparison there.
    EXPECT_NEAR(card.height, 266.0f * 500 / 384, 1e-3);
    // The buttons in window terms: 48 from the left, 38 from the right, 29 above the bottom.
    const float layout_y = at("Layout1").y();
    // Worked through: 573 + 54 + 44 = 671, which is 29 above 700. For ReplayBTN, 356 + 106 = 462,
    // which is 38 short of 500.
    EXPECT_EQ(700 - (layout_y + at("OKBTN").bounds().bottom()), 29);
    EXPECT_EQ(500 - at("ReplayBTN").bounds().right(), 38);
}

// Anchored and aligned boxes come from the distances stored in the layout,
// so however the window went, back at 384 x 567 every box is the stored one:
// narrower than a control, down to nothing, and far off in either direction.
TEST_P(GameScreens, AnyPathThroughAnySizesGivesBackTheStoredBoxes)
{
    // The overlays are shown first so that they are on the screen for every size along a path, not
    // just laid out once at the end.
    show({ "ScoreLBL", "GetReadyLayout", "GameOverLayout" });
    // The pair 359 and 358 straddles the width where a box vanishes. Rectangle2 is stored with 192
    // on its left and 384 - 192 - 25 = 167 on its right, which leaves 0 at 359 and -1 at 358.
    // Arc2, with 161 and 198, runs out at the same width. The last path steps one unit either side
    // of the design and then to fractions.
    const std::vector<ui::SizeF> paths[] = {
        { { 300, 567 } },
        { { 359, 567 }, { 358, 567 } },
        { { 20, 567 } },
        { { 0, 0 } },
        { { 1, 1 }, { 0, 567 }, { 384, 0 } },
        { { 500, 700 }, { 10, 10 }, { 1920, 1080 } },
        { { 383, 566 }, { 385, 568 }, { 333.5f, 600.25f } },
    };
    // The form is not reloaded between paths, so an error left by one path would carry into the
    // next.
    for (const auto& path : paths) {
        // Collects the sizes visited for the failure trace. They are cut to whole numbers there,
        // so 333.5 x 600.25 reads 333x600.
        std::string where = "after";
        for (ui::SizeF size : path) {
            form->set_client_size(size);
            where += " " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
        }
        form->set_client_size({ 384, 567 });
        SCOPED_TRACE(where);
        expect_boxes(*form,
            {
                { "Image2", 168, 151, 50, 50 },
                { "Rectangle1", 168, 352, 73, 33 },
                { "Label1", -8, 3, 89, 30 },
                { "Arc1", 169, 184, 41, 33 },
                { "Arc2", 161, 201, 25, 25 },
                { "Rectangle2", 192, 280, 25, 50 },
                { "Pie1", 168, 224, 74, 74 },
                { "GetReadyLBL", 0, 75, 384, 78 },
                { "ScoreLBL", 0, 100, 384, 23 },
                { "Ground", 0, 472, 384, 95 },
                { "GroundBar", 0, 448, 384, 24 },
                { "GameOverLBL", 0, 50, 384, 78 },
                { "Rectangle3", 10, 150, 364, 266 },
                { "Label2", 0, 10, 364, 45 },
                { "BestScoreLBL", 0, 158, 364, 23 },
                { "Layout1", 0, 440, 384, 127 },
                { "OKBTN", 48, 54, 105, 44 },
                { "ReplayBTN", 240, 54, 106, 44 },
            });
    }
}

TEST_P(GameScreens, VisibilityAndHitTestingAtStart)
{
    const bool d3 = GetParam().three_d;
    for (const char* name : { "ScoreLBL", "GroundB", "GroundA", "FMonkeyA", "FMonkeyB", "BigPipe", "GameOverLayout" })
        EXPECT_FALSE(at(name).visible()) << name;
    for (const char* name : { "BackGroundImage", "BirdSprite", "Ground", "GroundBar" })
        EXPECT_TRUE(at(name).visible()) << name;
    EXPECT_EQ(at("GetReadyLayout").visible(), d3);

    // Of everything on the screen only the overlay and the two buttons take the mouse.
    std::set<std::string> takers;
    // A std::function, because the lambda has to call itself by name. It looks at the hit-test
    // flag regardless of visibility, so the two buttons count although GameOverLayout is hidden.
    // The form itself is not examined, only what is below it.
    std::function<void(const ui::Object&)> walk = [&](const ui::Object& o) {
        for (const ui::Object* child : o.children()) {
            if (const ui::Control* c = child->as_control(); c && c->hit_test())
                takers.insert(c->name());
            // Descends whether or not the child is a control or takes the mouse, since both
            // buttons sit inside layouts that do not.
            walk(*child);
        }
    };
    walk(*form);
    EXPECT_EQ(takers, (std::set<std::string> { "GetReadyLayout", "OKBTN", "ReplayBTN" }));
}

TEST_P(GameScreens, PicturesAndHowTheyAreDrawn)
{
    struct Shown {
        const char* control;
        // The size of the bitmap, not of the control's box: BirdSprite holds a 75 x 75 picture in
        // a 50 x 50 box.
        int w, h;
        ui::WrapMode mode;
    };
    const Shown pictures[] = {
        { "BackGroundImage", 949, 716, ui::WrapMode::Center },
        { "BirdSprite", 75, 75, ui::WrapMode::Stretch },
        { "Image2", 75, 75, ui::WrapMode::Stretch },
        { "FMonkeyA", 133, 110, ui::WrapMode::Fit },
        { "FMonkeyB", 133, 98, ui::WrapMode::Fit },
        { "GroundA", 871, 26, ui::WrapMode::Center },
        { "GroundB", 871, 26, ui::WrapMode::Center },
        { "GroundBar", 871, 26, ui::WrapMode::Center },
    };
    for (const Shown& s : pictures) {
        const auto& image = get<ui::Image>(*form, s.control);
        EXPECT_EQ(image.bitmap().width(), s.w) << s.control;
        EXPECT_EQ(image.bitmap().height(), s.h) << s.control;
        EXPECT_EQ(image.wrap_mode(), s.mode) << s.control;
    }
    // The strip starts with phase A, not B.
    const ui::Bitmap& bar = get<ui::Image>(*form, "GroundBar").bitmap();
    // All three ground pictures are 871 x 26, so the size checks above cannot tell the phases
    // apart and the pixels have to be compared.
    EXPECT_TRUE(same_image(bar, get<ui::Image>(*form, "GroundA").bitmap()));
    EXPECT_FALSE(same_image(bar, get<ui::Image>(*form, "GroundB").bitmap()));
    // The picture is centred in a smaller box: (384 - 949) / 2 = -282.5 becomes -282, and for the
    // strip (24 - 26) / 2 = -1.
    EXPECT_EQ(get<ui::Image>(*form, "BackGroundImage").picture_rect().x, -282);
    EXPECT_EQ(get<ui::Image>(*form, "GroundBar").picture_rect().y, -1);
}

TEST_P(GameScreens, TextsFontsAndEffects)
{
    struct Text {
        const char* name;
        const char* text;
        float size;
        bool bold;
        ui::Color color;
    };
    const Text labels[] = {
        { "ScoreLBL", "0", 16, true, ui::claWhite },
        { "Label1", "TAP", 11, true, ui::claWhite },
        { "GetReadyLBL", "GET READY!", 48, true, ui::claFirebrick },
        { "GameOverLBL", "GAME OVER", 48, true, ui::claFirebrick },
        { "Label2", "SCORE", 24, false, ui::claBlack },
        { "Label4", "BEST", 24, false, ui::claBlack },
        { "GOScoreLBL", "0", 16, true, ui::claBlack },
        { "BestScoreLBL", "0", 16, true, ui::claBlack },
    };
    const std::string family = ui::style_text_defaults().family;
    for (const Text& t : labels) {
        const auto& label = get<ui::Label>(*form, t.name);
        EXPECT_EQ(label.text(), t.text);
        EXPECT_EQ(label.text_align(), ui::TextAlign::Center) << t.name;
        EXPECT_EQ(ui::resolve_text(label.text_settings(), label.styled_settings()),
            (ui::TextSettings { family, t.size, t.bold, t.color }))
            << t.name;
    }
    for (const Text& t :
        { Text { "OKBTN", "Okay", 18, true, ui::claBlack }, Text { "ReplayBTN", "Replay", 18, true, ui::claBlack } }) {
        const auto& button = get<ui::Button>(*form, t.name);
        EXPECT_EQ(button.text(), t.text);
        EXPECT_EQ(ui::resolve_text(button.text_settings(), button.styled_settings()),
            (ui::TextSettings { family, t.size, t.bold, t.color }));
    }
    EXPECT_EQ(get<ui::Button>(*form, "OKBTN").tab_order(), 0);
    EXPECT_EQ(get<ui::Button>(*form, "ReplayBTN").tab_order(), 1);

    struct Glow {
        const char* name;
        const char* parent;
        ui::Color color;
    };
    for (const Glow& g :
        { Glow { "GlowEffect1", "ScoreLBL", ui::claBlack }, Glow { "GlowEffect3", "GetReadyLBL", ui::claGold } }) {
        const auto& glow = get<ui::GlowEffect>(*form, g.name);
        // Compares addresses, so the effect must hang on that very control and not merely exist
        // somewhere in the form.
        EXPECT_EQ(glow.parent(), &at(g.parent));
        EXPECT_EQ(glow.color(), g.color);
        EXPECT_EQ(glow.reach(), 13);
        EXPECT_EQ(glow.opacity(), 1);
    }
    EXPECT_EQ(get<ui::MonochromeEffect>(*form, "MonochromeEffect1").parent(), &at("Image2"));
    EXPECT_EQ(at("Image2").opacity(), 0.75f);

    const auto& loop = get<ui::Timer>(*form, "GameLoop");
    EXPECT_EQ(loop.interval(), 33);
    // The timer is loaded stopped but with its handler bound, so loading a screen does not set the
    // game loop running.
    EXPECT_FALSE(loop.enabled());
    EXPECT_TRUE(loop.on_timer);
}

TEST_P(GameScreens, ShapesAndAnchors)
{
    // One expected look per rectangle. The fill colour is compared for solid fills only, and the
    // stroke colour and thickness only where stroked is true, so zeros in those fields are not
    // checked. The radius is compared in every row, for both axes.
    struct Look {
        const char* name;
        ui::Brush::Kind fill;
        ui::Color fill_color; // solid fills
        bool stroked;
        ui::Color stroke;
        float thickness;
        float radius;
    };
    using K = ui::Brush::Kind;
    const Look looks[] = {
        { "Ground", K::Solid, 0xFFDCCAA8, false, 0, 0, 0 },
        { "Rectangle1", K::Solid, ui::claOrangered, true, ui::claWhite, 1, 5 },
        { "Rectangle2", K::Solid, 0xFFE0E0E0, true, ui::claBlack, 1, 0 },
        { "Rectangle3", K::Solid, ui::claBurlywood, true, 0xFF785425, 3, 10 },
        { "TopPipe", K::Linear, 0, true, 0xFF2B2B2B, 4, 3 },
        { "TopPipeCap", K::Linear, 0, true, 0xFF2B2B2B, 4, 3 },
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.name);
        const auto& r = get<ui::Rectangle>(*form, l.name);
        EXPECT_EQ(r.fill().kind, l.fill);
        if (l.fill == K::Solid) {
            EXPECT_EQ(r.fill().color, l.fill_color);
        }
        EXPECT_EQ(r.stroke().enabled, l.stroked);
        if (l.stroked) {
            EXPECT_EQ(r.stroke().color, l.stroke);
            EXPECT_EQ(r.stroke().thickness, l.thickness);
        }
        EXPECT_EQ(r.x_radius(), l.radius);
        EXPECT_EQ(r.y_radius(), l.radius);
    }
    const ui::Brush& pipe = get<ui::Rectangle>(*form, "TopPipeCap").fill();
    EXPECT_EQ(pipe.start, (ui::PointF { 0, 0.5f }));
    EXPECT_EQ(pipe.stop, (ui::PointF { 1, 0.5f }));
    // An assertion that stops the test, because the lines below index the first two stops and
    // would read past the end of a shorter list.
    ASSERT_EQ(pipe.stops.size(), 2u);
    EXPECT_EQ(pipe.stops[0].color, 0xFF1AE700u);
    EXPECT_EQ(pipe.stops[0].offset, 0);
    EXPECT_EQ(pipe.stops[1].color, 0xFF13A700u);
    EXPECT_EQ(pipe.stops[1].offset, 1);

    struct Curve {
        const char* name;
        float rotation;
        ui::Brush::Kind fill;
    };
    // All three sweep the same quarter turn, from 0 to -90, and rotation_angle decides which way
    // each faces. Only Pie1 is filled; the arcs are bare outlines.
    for (const Curve& c :
        { Curve { "Arc1", 180, K::None }, Curve { "Arc2", 180, K::None }, Curve { "Pie1", 135, K::Solid } }) {
        const auto& arc = get<ui::Arc>(*form, c.name);
        EXPECT_EQ(arc.rotation_angle(), c.rotation) << c.name;
        EXPECT_EQ(arc.start_angle(), 0) << c.name;
        EXPECT_EQ(arc.end_angle(), -90) << c.name;
        EXPECT_EQ(arc.fill().kind, c.fill) << c.name;
        EXPECT_TRUE(arc.stroke().enabled);
        EXPECT_EQ(arc.stroke().color, ui::claBlack);
        EXPECT_EQ(arc.stroke().thickness, 1);
    }
    EXPECT_EQ(get<ui::Arc>(*form, "Pie1").fill().color, 0xFFE0E0E0u);
    EXPECT_EQ(at("BirdSprite").rotation_angle(), 0);

    // Left, top and right without bottom: these widen with the window but keep their height, as
    // the resize test sees with Image2.
    for (const char* name : { "Image2", "Rectangle1", "Arc1", "Arc2", "Rectangle2", "Pie1", "GetReadyLBL" })
        EXPECT_EQ(at(name).anchors(), ui::akLeft | ui::akTop | ui::akRight) << name;
    EXPECT_EQ(at("Label1").anchors(), ui::kDefaultAnchors);
    // Each button holds its distance to one side and to the bottom of Layout1, so the two move
    // apart as the window widens and neither changes size.
    EXPECT_EQ(at("OKBTN").anchors(), ui::akLeft | ui::akBottom);
    EXPECT_EQ(at("ReplayBTN").anchors(), ui::akRight | ui::akBottom);
}

}
