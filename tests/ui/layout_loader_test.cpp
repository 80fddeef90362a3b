// Loading stored layouts: what the file says lands on the controls, handlers
// bind by name, and anything unreadable names the file, control and property.
#include "ui/app/application.h"
#include "ui/app/layout_loader.h"
#include "ui/platform/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

class LayoutLoader : public ::testing::Test {
protected:
    LayoutLoader()
    {
        // An empty function is the answer for a name it does not know, and the loader turns that
        // into its "unknown handler" error.
        bindings.notify = [this](std::string_view name) -> ui::NotifyEvent {
            if (name != "Clicked" && name != "Ticked" && name != "Created" && name != "Shown")
                return {};
            // Keeps the name as a string of its own, since the view passed in need not live as
            // long as the handler. An entry reads like "Clicked Go": handler, then sender.
            return [this, n = std::string(name)](ui::Object* sender) { fired.push_back(n + " " + sender->name()); };
        };
        // "Pressed" is known only here and not to notify, so a layout that uses it for a plain
        // event such as on_create is refused.
        bindings.mouse = [this](std::string_view name) -> ui::MouseEvent {
            if (name != "Pressed")
                return {};
            return [this](ui::Object* sender, ui::MouseButton, ui::PointF p) {
                // Only x is logged, cut to a whole number, which is enough to show that the point
                // was passed through.
                fired.push_back("Pressed " + sender->name() + " " + std::to_string(int(p.x)));
            };
        };
        // Reports an unknown picture by throwing, where the handler lookups return empty; the
        // loader must turn this into a LayoutError as well. The bitmap is 3 x 2, so a width and
        // height mixed up would show.
        bindings.picture = [](std::string_view name) {
            if (name != "dot.png")
                throw std::out_of_range("no picture " + std::string(name));
            return ui::Bitmap::adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2));
        };
        bindings.setting = [this](std::string_view key, std::string_view value) {
            settings.push_back(std::string(key) + "=" + std::string(value));
        };
    }

    // The name "t.json" is only a label for messages; the text comes from the string and no file
    // is read.
    void load(const std::string& json) { ui::load_layout(form, json, "t.json", bindings); }

    template<class T>
    T& get(std::string_view name) { return ui::require<T>(form, name); }

    // An application, so that enabled animations can start.
    ui::HeadlessPlatform platform;
    // Members are built in the order written and destroyed in reverse, so the platform is there
    // before the application that refers to it, and the form goes before both.
    ui::Application app { platform };
    ui::Form form;
    ui::LayoutBindings bindings;
    std::vector<std::string> fired;
    std::vector<std::string> settings;
};

// One broken layout and the beginning its error message must have. Where that beginning stops
// after the property, the rest of the wording is left free.
struct BadLayout {
    const char* what;
    std::string json;
    const char* message_starts;
};

// Wraps the text in a form named F of 100 x 80. The text goes in unchanged, so it may hold several
// objects separated by commas, and a mistake in it becomes a mistake in the whole JSON.
std::string in_form(const std::string& children)
{
    return R"({"name": "F", "client_width": 100, "client_height": 80, "children": [)" + children + "]}";
}

// The load function is passed in, so the same check serves both the fixture's form and a fresh
// one. An exception of another type is not caught here and fails the test.
void expect_layout_error(const BadLayout& c, const std::function<void(const std::string&)>& load)
{
    SCOPED_TRACE(c.what);
    try {
        load(c.json);
        // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
        // still run.
        ADD_FAILURE() << "loaded without an error";
    } catch (const ui::LayoutError& e) {
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // for a message with the right beginning and npos for any other.
        EXPECT_EQ(std::string(e.what()).rfind(c.message_starts, 0), 0u)
            << "message: " << e.what() << "\nexpected it to start with: " << c.message_starts;
    }
}

TEST_F(LayoutLoader, ControlErrorsNameTheFileTheControlAndTheProperty)
{
    // Messages read file, control, property. A property inside another is joined with dots, as in
    // "fill.linear.stops", and a control without a name is given as "(unnamed in F)" after its
    // form.
    const BadLayout cases[] = {
        { "unknown kind", in_form(R"({"kind": "slider", "name": "S"})"), "t.json: S: kind: unknown kind \"slider\"" },
        { "no kind", in_form(R"({"name": "S"})"), "t.json: S: kind: " },
        { "bad colour", in_form(R"({"kind": "rectangle", "name": "Badge", "fill": "#12345"})"),
            "t.json: Badge: fill: not a colour" },
        { "bad gradient colour",
            in_form(R"({"kind": "rectangle", "name": "Pipe", "fill": {"linear": {"stops": [["green", 0]]}}})"),
            "t.json: Pipe: fill.linear.stops: " },
        { "bad stroke colour", in_form(R"({"kind": "arc", "name": "A", "stroke": {"color": "red"}})"),
            "t.json: A: stroke.color: " },
        { "glow colour of the wrong type", in_form(R"({"kind": "glow", "name": "G", "color": 255})"),
            "t.json: G: color: " },
        { "unknown click handler", in_form(R"({"kind": "button", "name": "OK", "on_click": "Nope"})"),
            "t.json: OK: on_click: unknown handler \"Nope\"" },
        { "unknown timer handler", in_form(R"({"kind": "timer", "name": "T", "on_timer": "Nope"})"),
            "t.json: T: on_timer: " },
        { "unknown picture", in_form(R"({"kind": "image", "name": "Pic", "picture": "nope.png"})"),
            "t.json: Pic: picture: unknown picture \"nope.png\"" },
        { "number given as a string", in_form(R"({"kind": "layout", "name": "Box", "x": "12"})"),
            "t.json: Box: x: expected a number" },
        { "flag given as a number", in_form(R"({"kind": "layout", "name": "Box", "visible": 1})"),
            "t.json: Box: visible: " },
        { "font size given as a string", in_form(R"({"kind": "label", "name": "L", "font": {"size": "big"}})"),
            "t.json: L: font.size: " },
        { "fractional interval", in_form(R"({"kind": "timer", "name": "T", "interval": 33.5})"),
            "t.json: T: interval: " },
        { "unknown property", in_form(R"({"kind": "label", "name": "L", "colour": "#FF000000"})"),
            "t.json: L: colour: " },
        { "box on a timer", in_form(R"({"kind": "timer", "name": "T", "x": 1})"), "t.json: T: x: " },
        { "children of an effect", in_form(R"({"kind": "glow", "name": "G", "children": []})"),
            "t.json: G: children: " },
        { "unknown alignment", in_form(R"({"kind": "layout", "name": "A", "align": "middle"})"),
            "t.json: A: align: unknown value \"middle\"" },
        { "unknown anchor", in_form(R"({"kind": "layout", "name": "A", "anchors": ["left", "centre"]})"),
            "t.json: A: anchors: " },
        { "three margins", in_form(R"({"kind": "layout", "name": "A", "margins": [1, 2, 3]})"),
            "t.json: A: margins: " },
        { "opacity above one", in_form(R"({"kind": "image", "name": "A", "opacity": 1.5})"), "t.json: A: opacity: " },
        { "negative width", in_form(R"({"kind": "layout", "name": "A", "width": -1})"), "t.json: A: width: " },
        { "animating an unknown property",
            in_form(R"({"kind": "float_animation", "name": "Anim", "property": "Colour"})"),
            "t.json: Anim: property: " },
        { "two controls of one name",
            in_form(R"({"kind": "layout", "name": "Twin"}, {"kind": "label", "name": "Twin"})"),
            "t.json: Twin: name: " },
        { "error deep in the tree names the inner control",
            in_form(R"({"kind": "layout", "name": "Outer", "children": [
                {"kind": "rectangle", "name": "Middle", "children": [
                    {"kind": "label", "name": "Inner", "text_align": "justified"}]}]})"),
            "t.json: Inner: text_align: " },
        { "unnamed control", in_form(R"({"kind": "layout", "hit_test": "yes"})"),
            "t.json: (unnamed in F): hit_test: " },
    };
    // These cases load one after another into the fixture's single form, unlike the form errors
    // below, which each get a form of their own.
    for (const BadLayout& c : cases)
        expect_layout_error(c, [this](const std::string& j) { load(j); });
}

TEST_F(LayoutLoader, FormErrorsNameTheFileTheFormAndTheProperty)
{
    // The place named in the message narrows as the text gets readable: only the file when the
    // JSON or its outermost type is wrong, then the form's name, or the word "form" when it has
    // none.
    const BadLayout cases[] = {
        { "not JSON", R"({"name": "F", )", "t.json: not valid JSON" },
        { "not an object", R"([1, 2])", "t.json: expected an object" },
        { "bad fill", R"({"name": "F", "fill": "blue-ish"})", "t.json: F: fill: not a colour" },
        { "unknown border", R"({"name": "F", "border": "thin"})", "t.json: F: border: " },
        { "unknown mouse handler", R"({"name": "F", "on_mouse_down": "Nope"})", "t.json: F: on_mouse_down: " },
        { "unknown show handler", R"({"name": "F", "on_show": "Clicked2"})", "t.json: F: on_show: " },
        { "mouse handler where a notify one is needed", R"({"name": "F", "on_create": "Pressed"})",
            "t.json: F: on_create: " },
        { "unknown property", R"({"name": "F", "width": 384})", "t.json: F: width: " },
        { "setting that is not a string", R"({"name": "F", "settings": {"site_url": 3}})", "t.json: F: settings: " },
        { "zero client width", R"({"name": "F", "client_width": 0})", "t.json: F: client_width: " },
        { "children not an array", R"({"name": "F", "children": {}})", "t.json: F: children: " },
        { "unnamed form", R"({"caption": 5})", "t.json: form: caption: " },
    };
    for (const BadLayout& c : cases) {
        // A new form for each case, so a name or property set before an earlier case failed cannot
        // affect the next one.
        ui::Form fresh;
        expect_layout_error(c, [&](const std::string& j) { ui::load_layout(fresh, j, "t.json", bindings); });
    }
}

// Walks the whole tree below the parent, which itself is not counted. Owner and parent are
// different things: the parent changes with depth, while the owner must be the form at every
// level.
void expect_owned_by(const ui::Object& parent, const ui::Form& form, int& count)
{
    for (const ui::Object* child : parent.children()) {
        EXPECT_EQ(child->owner(), &form) << child->name();
        ++count;
        expect_owned_by(*child, form, count);
    }
}

// Takes direct children only, in their stored order, so a test compares one level of the tree at a
// time.
std::vector<std::string> names(const ui::Object& parent)
{
    std::vector<std::string> out;
    for (const ui::Object* c : parent.children())
        out.push_back(c->name());
    return out;
}

TEST_F(LayoutLoader, BuildsNestedChildrenInStoredOrderAllOwnedByTheForm)
{
    // Nests the kinds three levels deep, with effects, a timer and an animation among the
    // controls, since these are children in the tree like the rest.
    load(in_form(R"(
        {"kind": "layout", "name": "Panel", "children": [
            {"kind": "rectangle", "name": "Card", "children": [
                {"kind": "label", "name": "Title"},
                {"kind": "glow", "name": "Halo"},
                {"kind": "button", "name": "Go"}]},
            {"kind": "image", "name": "Pic", "children": [{"kind": "monochrome", "name": "Grey"}]}]},
        {"kind": "timer", "name": "Tick"},
        {"kind": "layer3d", "name": "Layer", "children": [
            {"kind": "pie", "name": "Slice"}, {"kind": "arc", "name": "Bow"}]},
        {"kind": "float_animation", "name": "Float"})"));

    EXPECT_EQ(form.name(), "F");
    EXPECT_EQ(names(form), (std::vector<std::string> { "Panel", "Tick", "Layer", "Float" }));
    EXPECT_EQ(names(get<ui::Layout>("Panel")), (std::vector<std::string> { "Card", "Pic" }));
    EXPECT_EQ(names(get<ui::Rectangle>("Card")), (std::vector<std::string> { "Title", "Halo", "Go" }));
    EXPECT_EQ(names(get<ui::Layer3D>("Layer")), (std::vector<std::string> { "Slice", "Bow" }));
    // Compares addresses, so the parent must be the very Card object that the form finds by name,
    // not just one of the same kind.
    EXPECT_EQ(get<ui::Label>("Title").parent(), &get<ui::Rectangle>("Card"));
    EXPECT_EQ(get<ui::MonochromeEffect>("Grey").parent(), &get<ui::Image>("Pic"));
    // These lookups are made for the name and type alone; nothing further is read from the
    // controls.
    get<ui::Timer>("Tick");
    get<ui::FloatAnimation>("Float");
    get<ui::Button>("Go");
    get<ui::Pie>("Slice");
    get<ui::Arc>("Bow");
    get<ui::GlowEffect>("Halo");

    // The count shows that the walk reached everything: 4 on the form, 2 in Panel, 3 in Card, 1 in
    // Pic and 2 in Layer make 12. Without it, a walk over an empty tree would pass.
    int count = 0;
    expect_owned_by(form, form, count);
    EXPECT_EQ(count, 12);
}

TEST_F(LayoutLoader, WhatABrokenLayoutBuiltSoFarStaysOwnedByTheForm)
{
    // "Good" is finished before "Bad" fails on its picture, as only "dot.png" is known. The
    // finished control stays on the form, and the one that failed is not among the children.
    EXPECT_THROW(
        load(in_form(R"({"kind": "layout", "name": "Good"}, {"kind": "image", "name": "Bad", "picture": "x"})")),
        ui::LayoutError);
    // Fatal on a mismatch, because the next line reads the first child and there might be none.
    ASSERT_EQ(names(form), (std::vector<std::string> { "Good" }));
    EXPECT_EQ(form.children()[0]->owner(), &form);
    // The update bracket is closed again: alignment is not held back.
    EXPECT_FALSE(form.updating());
}

TEST_F(LayoutLoader, PropertiesLandOnTheirControls)
{
    // Numbers that belong together mostly differ, such as margins 1 to 4 or radii 3 and 5, so
    // values that land on the wrong side or axis are noticed.
    load(R"({"name": "F", "caption": "Hello", "client_width": 300, "client_height": 200, "fill": "#FF5AA6FA",
        "border": "single", "children": [
        {"kind": "layout", "name": "Box", "x": 1.5, "y": -2, "width": 30, "height": 40, "rotation": 135,
         "visible": false, "opacity": 0.25, "hit_test": true, "margins": [1, 2, 3, 4], "anchors": ["right", "bottom"], "tag": -7},
        {"kind": "image", "name": "Pic", "picture": "dot.png", "wrap": "stretch", "margins": {"top": 300}},
        {"kind": "label", "name": "Title", "text": "GET READY!", "font": {"size": 48, "bold": true, "family": "Serif"},
         "color": "claFirebrick", "styled": ["family"], "text_align": "center"},
        {"kind": "button", "name": "Go", "text": "Okay", "font": {"size": 18}, "styled": [], "tab_order": 3},
        {"kind": "rectangle", "name": "Pipe", "radii": [3, 5], "stroke": {"color": "#FF2B2B2B", "thickness": 4},
         "fill": {"linear": {"start": [0, 0.5], "stop": [1, 0.25], "stops": [["#FF1AE700", 0], ["#FF13A700", 1]]}}},
        {"kind": "rectangle", "name": "Flat", "fill": "none", "stroke": "none"},
        {"kind": "pie", "name": "Slice", "start_angle": 10, "end_angle": -90, "fill": "#80FF0000"},
        {"kind": "glow", "name": "Halo", "color": "#FF000000", "softness": 0.2, "opacity": 0.5},
        {"kind": "timer", "name": "Tick", "interval": 33, "enabled": false},
        {"kind": "float_animation", "name": "Float", "property": "Opacity", "start": 1, "stop": 0.5, "duration": 2,
         "auto_reverse": true, "loop": true},
        {"kind": "layer3d", "name": "Layer", "style_lookup": "plain"}]})");

    EXPECT_EQ(form.caption(), "Hello");
    EXPECT_EQ(form.size(), (ui::SizeF { 300, 200 }));
    // The eight digits are read as alpha, red, green, blue, so "#FF5AA6FA" becomes 0xFF5AA6FA,
    // opaque.
    EXPECT_EQ(form.fill(), std::optional<ui::Color>(0xFF5AA6FA));
    EXPECT_EQ(form.border_style(), ui::BorderStyle::Single);

    auto& box = get<ui::Layout>("Box");
    EXPECT_EQ(box.bounds(), (ui::RectF { 1.5f, -2, 30, 40 }));
    EXPECT_EQ(box.rotation_angle(), 135);
    EXPECT_FALSE(box.visible());
    EXPECT_EQ(box.opacity(), 0.25f);
    EXPECT_TRUE(box.hit_test());
    EXPECT_EQ(box.margins(), (ui::Margins { 1, 2, 3, 4 }));
    // The list of names is combined into one set of bits, and naming anchors replaces the default
    // rather than adding to it.
    EXPECT_EQ(box.anchors(), ui::akRight | ui::akBottom);
    EXPECT_EQ(box.tag(), -7);

    auto& pic = get<ui::Image>("Pic");
    EXPECT_EQ(pic.wrap_mode(), ui::WrapMode::Stretch);
    EXPECT_EQ(pic.bitmap().width(), 3);
    EXPECT_EQ(pic.bitmap().height(), 2);
    // Margins given as an object may name single sides; those left out are 0. The array form used
    // by Box goes left, top, right, bottom.
    EXPECT_EQ(pic.margins(), (ui::Margins { 0, 300, 0, 0 }));

    auto& title = get<ui::Label>("Title");
    EXPECT_EQ(title.text(), "GET READY!");
    EXPECT_EQ(title.text_settings(), (ui::TextSettings { "Serif", 48, true, ui::claFirebrick }));
    // A "styled" list is taken literally: only the family comes from the style, while size, weight
    // and colour come from the layout.
    EXPECT_EQ(title.styled_settings(), ui::ssFamily);
    EXPECT_EQ(title.text_align(), ui::TextAlign::Center);

    auto& go = get<ui::Button>("Go");
    EXPECT_EQ(go.text(), "Okay");
    EXPECT_EQ(go.text_settings().size, 18);
    // An empty "styled" list means that nothing comes from the style. That is not the same as
    // leaving the list out, where every setting the layout does not give is styled.
    EXPECT_EQ(go.styled_settings(), 0);
    EXPECT_EQ(go.tab_order(), 3);

    auto& pipe = get<ui::Rectangle>("Pipe");
    EXPECT_EQ(pipe.x_radius(), 3);
    EXPECT_EQ(pipe.y_radius(), 5);
    EXPECT_TRUE(pipe.stroke().enabled);
    EXPECT_EQ(pipe.stroke().color, 0xFF2B2B2Bu);
    EXPECT_EQ(pipe.stroke().thickness, 4);
    // An object with "linear" makes the brush a gradient, while a plain colour string, as on Slice
    // below, makes it solid.
    EXPECT_EQ(pipe.fill().kind, ui::Brush::Kind::Linear);
    EXPECT_EQ(pipe.fill().start, (ui::PointF { 0, 0.5f }));
    EXPECT_EQ(pipe.fill().stop, (ui::PointF { 1, 0.25f }));
    ASSERT_EQ(pipe.fill().stops.size(), 2u);
    EXPECT_EQ(pipe.fill().stops[0].color, 0xFF1AE700u);
    EXPECT_EQ(pipe.fill().stops[1].color, 0xFF13A700u);
    EXPECT_EQ(pipe.fill().stops[1].offset, 1);

    auto& flat = get<ui::Rectangle>("Flat");
    // The word "none" turns off both, but in different ways: the fill gets a brush kind of its
    // own, the stroke a cleared enabled flag.
    EXPECT_EQ(flat.fill().kind, ui::Brush::Kind::None);
    EXPECT_FALSE(flat.stroke().enabled);

    auto& slice = get<ui::Pie>("Slice");
    EXPECT_EQ(slice.start_angle(), 10);
    // A negative angle is kept as written, not turned into 270.
    EXPECT_EQ(slice.end_angle(), -90);
    EXPECT_EQ(slice.fill().kind, ui::Brush::Kind::Solid);
    EXPECT_EQ(slice.fill().color, 0x80FF0000u);

    auto& halo = get<ui::GlowEffect>("Halo");
    EXPECT_EQ(halo.color(), ui::claBlack);
    // Has no exact binary form, so the loaded number must be rounded to float just as the literal
    // is for this exact comparison to hold.
    EXPECT_EQ(halo.softness(), 0.2f);
    EXPECT_EQ(halo.opacity(), 0.5f);

    auto& tick = get<ui::Timer>("Tick");
    EXPECT_EQ(tick.interval(), 33);
    EXPECT_FALSE(tick.enabled());

    auto& fl = get<ui::FloatAnimation>("Float");
    EXPECT_EQ(fl.property_name, "Opacity");
    EXPECT_EQ(fl.start_value, 1);
    EXPECT_EQ(fl.stop_value, 0.5f);
    EXPECT_EQ(fl.duration, 2);
    EXPECT_TRUE(fl.auto_reverse);
    EXPECT_TRUE(fl.loop);
    // The layout does not mention "enabled" for this animation, so this checks the default: it
    // stays off until told otherwise.
    EXPECT_FALSE(fl.enabled());

    EXPECT_EQ(get<ui::Layer3D>("Layer").style_lookup(), "plain");
}

TEST_F(LayoutLoader, TextTakesFromTheStyleWhatTheLayoutDoesNotSetItself)
{
    load(in_form(R"({"kind": "label", "name": "Plain"},
        {"kind": "label", "name": "Sized", "font": {"size": 16, "bold": true}},
        {"kind": "button", "name": "Coloured", "color": "#FFFFFFFF"},
        {"kind": "label", "name": "Listed", "font": {"size": 16}, "styled": ["family", "size", "color"]})"));
    // With neither font nor colour given, everything is left to the style.
    EXPECT_EQ(get<ui::Label>("Plain").styled_settings(), ui::kAllStyled);
    // Size and bold are given, so those two settings drop out of the styled set and family and
    // colour remain.
    EXPECT_EQ(get<ui::Label>("Sized").styled_settings(), ui::ssFamily | ui::ssFontColor);
    // The colour alone is given, so it is the one setting missing from the set.
    EXPECT_EQ(get<ui::Button>("Coloured").styled_settings(), ui::ssFamily | ui::ssSize | ui::ssStyle);
    EXPECT_EQ(get<ui::Button>("Coloured").text_settings().color, ui::claWhite);
    // A listed setting comes from the style even where the layout gives a value.
    EXPECT_EQ(get<ui::Label>("Listed").styled_settings(), ui::ssFamily | ui::ssSize | ui::ssFontColor);
    // The 16 is still stored, although the list says that the size comes from the style.
    EXPECT_EQ(get<ui::Label>("Listed").text_settings().size, 16);
}

TEST_F(LayoutLoader, HandlersAndSettingsAreBoundByName)
{
    load(R"({"name": "F", "on_create": "Created", "on_show": "Shown", "on_mouse_down": "Pressed",
        "settings": {"site_url": "https://example.org/x", "site_name": "example.org"},
        "children": [
            {"kind": "button", "name": "Go", "on_click": "Clicked"},
            {"kind": "layout", "name": "Overlay", "on_click": "Clicked"},
            {"kind": "timer", "name": "Tick", "enabled": false, "on_timer": "Ticked"}]})");
    // Sorted because the order in which settings are reported is not part of what is tested.
    std::sort(settings.begin(), settings.end());
    EXPECT_EQ(settings, (std::vector<std::string> { "site_name=example.org", "site_url=https://example.org/x" }));
    EXPECT_TRUE(fired.empty()) << "loading fires no handler";
    // The layout names no handler for these two events, so they must stay empty rather than hold
    // something that does nothing.
    EXPECT_FALSE(form.on_destroy);
    EXPECT_FALSE(form.on_hide);

    // The events are called by hand, each with its own control as sender. This tests the binding
    // alone, without a window or a running timer.
    form.on_create(&form);
    form.on_show(&form);
    form.on_mouse_down(&form, ui::MouseButton::Left, { 12, 34 });
    auto& go = get<ui::Button>("Go");
    go.on_click(&go);
    auto& overlay = get<ui::Layout>("Overlay");
    overlay.on_click(&overlay);
    auto& tick = get<ui::Timer>("Tick");
    tick.on_timer(&tick);
    // The entries stand in the order of the calls above. "Clicked" appears with two senders, since
    // one handler name may serve several controls.
    EXPECT_EQ(fired,
        (std::vector<std::string> {
            "Created F", "Shown F", "Pressed F 12", "Clicked Go", "Clicked Overlay", "Ticked Tick" }));
}

TEST_F(LayoutLoader, EnabledAnimationStartsOnceTheTreeIsLaidOut)
{
    // Logo has three possible values of y: 10 as stored, 5 from its top alignment with a margin of
    // 5, and 67 from the start of its animation. The last one must win.
    load(in_form(R"(
        {"kind": "label", "name": "Logo", "y": 10, "height": 20, "align": "top", "margins": {"top": 5}, "children": [
            {"kind": "float_animation", "name": "Bob", "property": "Position.Y", "start": 67, "stop": 30,
             "duration": 0.5, "auto_reverse": true, "loop": true, "enabled": true}]},
        {"kind": "label", "name": "Still", "y": 40, "children": [
            {"kind": "float_animation", "name": "Idle", "property": "Position.Y", "start": 99, "stop": 0}]})"));
    EXPECT_TRUE(get<ui::FloatAnimation>("Bob").enabled());
    // Started before the alignment pass, the label would be back at its margin.
    EXPECT_EQ(get<ui::Label>("Logo").y(), 67);
    // Idle has no "enabled", so it never starts. Its start value of 99 must not reach the label,
    // which keeps the stored 40.
    EXPECT_FALSE(get<ui::FloatAnimation>("Idle").enabled());
    EXPECT_EQ(get<ui::Label>("Still").y(), 40);
}

TEST_F(LayoutLoader, ChildrenAreLaidOutForTheStoredClientSize)
{
    // Has a control anchored right and bottom, one aligned to the bottom, and one anchored inside
    // a panel that fills the form, so a change of size has to pass through a nested level too.
    load(R"({"name": "F", "client_width": 200, "client_height": 100, "children": [
        {"kind": "layout", "name": "Corner", "x": 150, "y": 60, "width": 40, "height": 30,
         "anchors": ["right", "bottom"]},
        {"kind": "layout", "name": "Strip", "y": 0, "height": 10, "align": "bottom"},
        {"kind": "layout", "name": "Panel", "x": 0, "y": 0, "width": 200, "height": 100, "align": "contents",
         "children": [{"kind": "layout", "name": "Right", "x": 170, "y": 5, "width": 20, "height": 20,
                       "anchors": ["top", "right"]}]}]})");
    // Anchors act on changes of size only: the designed client size is no change.
    EXPECT_EQ(get<ui::Layout>("Corner").bounds(), (ui::RectF { 150, 60, 40, 30 }));
    // Alignment, unlike anchors, acts during loading: the stored y of 0 gives way to 100 - 10 =
    // 90, and the strip takes the full width of 200.
    EXPECT_EQ(get<ui::Layout>("Strip").bounds(), (ui::RectF { 0, 90, 200, 10 }));
    EXPECT_EQ(get<ui::Layout>("Right").bounds(), (ui::RectF { 170, 5, 20, 20 }));

    // Grows the form by 60 in width and 50 in height, the two amounts by which the anchored
    // controls may move.
    form.set_client_size({ 260, 150 });
    // Anchored right and bottom only, it moves by the whole change and keeps its size: 150 + 60 =
    // 210 and 60 + 50 = 110.
    EXPECT_EQ(get<ui::Layout>("Corner").bounds(), (ui::RectF { 210, 110, 40, 30 }));
    // Aligned afresh for the new size: y is 150 - 10 = 140 and the width becomes 260.
    EXPECT_EQ(get<ui::Layout>("Strip").bounds(), (ui::RectF { 0, 140, 260, 10 }));
    // The panel follows the form and passes the 60 of width on, so x goes from 170 to 230. The top
    // anchor holds y at 5 although the panel grew in height too.
    EXPECT_EQ(get<ui::Layout>("Right").bounds(), (ui::RectF { 230, 5, 20, 20 }));
}

}
