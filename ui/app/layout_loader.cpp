// Stored layouts: one JSON object per form.
//
// The form's own keys:
//   "name", "caption"           strings
//   "client_width", "client_height"  numbers > 0 (the size the boxes below are laid out for)
//   "fill"                      colour, or "none"
//   "border"                    "sizeable" | "single"
//   "on_create", "on_destroy", "on_show", "on_hide"   handler names (bindings.notify)
//   "on_mouse_down"             handler name (bindings.mouse)
//   "settings"                  { key: string } handed to bindings.setting
//   "children"                  array of controls, in child (paint) order
//
// A control is an object with "kind" and optionally "name" (unique in the form):
//   every kind       "tag" (integer)
//   visual kinds     "x", "y", "width", "height", "rotation" (degrees), "visible",
//                    "opacity" (0..1), "hit_test", "align"
//                    (none|top|bottom|most_top|most_bottom|contents|center|fit),
//                    "margins" ([l, t, r, b] or {left, top, right, bottom}),
//                    "anchors" (array of left|top|right|bottom), "on_click", "children"
//   layout           nothing more
//   image            "picture" (name for bindings.picture), "wrap" (center|stretch|fit)
//   label            "text", "font" {size, bold, family}, "color", "text_align"
//                    (center|leading|trailing), "styled" (array of family|size|style|color)
//   button           as label without "text_align", plus "tab_order"
//   rectangle        "fill", "stroke", "radii" [rx, ry]
//   arc, pie         "fill", "stroke", "start_angle", "end_angle"
//   glow             "color", "softness", "opacity"
//   monochrome       nothing
//   timer            "interval" (ms), "enabled", "on_timer"
//   float_animation  "property", "start", "stop", "duration" (s), "auto_reverse",
//                    "loop", "enabled"
//   layer3d          "style_lookup"
// Glow, monochrome, timer and float_animation draw nothing: they take no box
// and no children. A fill is a colour, "none", or
// {"linear": {"start": [x, y], "stop": [x, y], "stops": [[colour, offset], ...]}}
// in units of the shape's box; a stroke is "none" or {"color", "thickness"}.
// Colours are "#AARRGGBB", "#RRGGBB" or a cla* name. Without "styled", a text
// control takes from the style whatever its "font" and "color" do not set.
// A key "//" is a comment anywhere.
#include "ui/app/layout_loader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <set>
#include <vector>

namespace ui {

namespace {

using Json = nlohmann::json;

// The widest range number() accepts by default. It matches what a float can hold, so a value such
// as 1e39 is refused as out of range before it is narrowed.
constexpr float kUnbounded = std::numeric_limits<float>::max();

// One JSON object being read, and whom its errors name.
class Props {
public:
    // Keeps references to `file` and `j`, so both must outlive the reader and the readers nested()
    // makes from it. `who` and `prefix` are held by value and may be temporaries.
    Props(const std::string& file, std::string who, const Json& j, std::string prefix = {})
        : m_file(file)
        , m_who(std::move(who))
        , m_j(j)
        , m_prefix(std::move(prefix))
    {
    }

    // An object inside this one: its errors name the key path ("font.size").
    Props nested(const char* key, std::vector<std::string_view> allowed) const
    {
        // The key must be present: get() gives null for an absent one and the result is
        // dereferenced at once. Callers test for the key first.
        const Json& v = *get(key);
        if (!v.is_object())
            fail(key, "expected an object");
        // The prefix grows with each level. Reading "linear" inside "fill" gives "fill.linear.",
        // so a bad stop list is reported as "fill.linear.stops".
        Props inner(m_file, m_who, v, m_prefix + key + ".");
        inner.only_keys(allowed, key);
        return inner;
    }

    const std::string& who() const { return m_who; }
    // Null means that the key is absent. A JSON null is a present value, so "x": null goes on to
    // fail the type check instead of falling back to the default.
    const Json* get(const char* key) const
    {
        auto it = m_j.find(key);
        return it == m_j.end() ? nullptr : &*it;
    }

    // Does not return, which is why the readers below use a value right after the check and why
    // choice() and kind_of() may end with this call. With file "a.json", control "Title" and
    // prefix "font.", a bad size reads "a.json: Title: font.size: out of range".
    [[noreturn]] void fail(std::string_view key, std::string_view what) const
    {
        throw LayoutError(m_file + ": " + m_who + ": " + m_prefix + std::string(key) + ": " + std::string(what));
    }

    // Refuses a misspelt or misplaced key instead of ignoring it. "//" passes for any kind, so the
    // key lists need not name it.
    void only_keys(const std::vector<std::string_view>& allowed, std::string_view kind) const
    {
        for (const auto& item : m_j.items()) {
            const std::string& key = item.key();
            if (key != "//" && std::find(allowed.begin(), allowed.end(), key) == allowed.end())
                fail(key, "not a property of " + std::string(kind));
        }
    }

    // Absent gives nullopt, so that callers can keep the current value with value_or(). Both
    // limits are inclusive.
    std::optional<float> number(const char* key, float min = -kUnbounded, float max = kUnbounded) const
    {
        const Json* v = get(key);
        if (!v)
            return std::nullopt;
        if (!v->is_number())
            fail(key, "expected a number");
        const double d = v->get<double>();
        // Written as a negated "inside" test, so that a NaN, which fails each comparison, would be
        // refused as well.
        if (!(d >= min && d <= max))
            fail(key, "out of range");
        return static_cast<float>(d);
    }

    std::optional<int> integer(const char* key, int min = std::numeric_limits<int>::min()) const
    {
        const Json* v = get(key);
        if (!v)
            return std::nullopt;
        // The notation counts: 5 is a whole number here, while 5.0 is parsed as floating point and
        // refused.
        if (!v->is_number_integer())
            fail(key, "expected a whole number");
        auto i = v->get<int64_t>();
        // Compared in 64 bits before narrowing, so 2147483648 is refused and does not wrap to a
        // negative int.
        if (i < min || i > std::numeric_limits<int32_t>::max())
            fail(key, "out of range");
        return static_cast<int>(i);
    }

    std::optional<bool> boolean(const char* key) const
    {
        const Json* v = get(key);
        if (!v)
            return std::nullopt;
        if (!v->is_boolean())
            fail(key, "expected true or false");
        return v->get<bool>();
    }

    std::optional<std::string> string(const char* key) const
    {
        const Json* v = get(key);
        if (!v)
            return std::nullopt;
        if (!v->is_string())
            fail(key, "expected a string");
        return v->get<std::string>();
    }

    // Takes the value itself, not its key, so that it also serves colours inside arrays, such as
    // those of gradient stops. `key` is used only in the error text.
    Color color_of(const Json& v, std::string_view key) const
    {
        if (!v.is_string())
            fail(key, "expected a colour string");
        auto c = parse_color(v.get<std::string>());
        if (!c)
            fail(key, "not a colour: \"" + v.get<std::string>() + "\"");
        return *c;
    }

    std::optional<Color> color(const char* key) const
    {
        const Json* v = get(key);
        return v ? std::optional(color_of(*v, key)) : std::nullopt;
    }

    // A pair of numbers, [a, b].
    PointF pair_of(const Json& v, std::string_view key) const
    {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            fail(key, "expected two numbers");
        return { v[0].get<float>(), v[1].get<float>() };
    }

    // One of the names in `table`.
    template<class E, size_t N>
    std::optional<E> choice(const char* key, const std::array<std::pair<std::string_view, E>, N>& table) const
    {
        // The match is exact, case included. Nullopt means only that the key is absent; a name
        // missing from the table is an error, never a default.
        auto s = string(key);
        if (!s)
            return std::nullopt;
        for (const auto& [name, value] : table) {
            if (name == *s)
                return value;
        }
        fail(key, "unknown value \"" + *s + "\"");
    }

    // Flags from an array of the names in `table`.
    template<class F, size_t N>
    std::optional<F> flags(const char* key, const std::array<std::pair<std::string_view, F>, N>& table) const
    {
        const Json* v = get(key);
        if (!v)
            return std::nullopt;
        if (!v->is_array())
            fail(key, "expected an array of names");
        // An empty array returns 0, which differs from nullopt for an absent key: "anchors": []
        // clears the anchors, while leaving the key out keeps them. A name given twice changes
        // nothing, because the flags are or-ed.
        F out = 0;
        for (const Json& e : *v) {
            // is_string() has to come first, since get<std::string>() throws the JSON library's
            // own exception on another type. A number in the array thus ends as "unknown name 5".
            auto it = std::find_if(table.begin(), table.end(),
                [&](const auto& entry) { return e.is_string() && entry.first == e.get<std::string>(); });
            if (it == table.end())
                fail(key, "unknown name " + e.dump());
            out |= it->second;
        }
        return out;
    }

private:
    const std::string& m_file;
    std::string m_who;
    const Json& m_j;
    std::string m_prefix;
};

constexpr std::array<std::pair<std::string_view, Align>, 8> kAligns { {
    { "none", Align::None }, { "top", Align::Top }, { "bottom", Align::Bottom }, { "most_top", Align::MostTop },
    { "most_bottom", Align::MostBottom }, { "contents", Align::Contents }, { "center", Align::Center },
    { "fit", Align::Fit },
} };

constexpr std::array<std::pair<std::string_view, Anchors>, 4> kAnchors { {
    { "left", akLeft }, { "top", akTop }, { "right", akRight }, { "bottom", akBottom },
} };

constexpr std::array<std::pair<std::string_view, StyledSettings>, 4> kStyled { {
    { "family", ssFamily }, { "size", ssSize }, { "style", ssStyle }, { "color", ssFontColor },
} };

constexpr std::array<std::pair<std::string_view, WrapMode>, 3> kWraps { {
    { "center", WrapMode::Center }, { "stretch", WrapMode::Stretch }, { "fit", WrapMode::Fit },
} };

constexpr std::array<std::pair<std::string_view, TextAlign>, 3> kTextAligns { {
    { "center", TextAlign::Center }, { "leading", TextAlign::Leading }, { "trailing", TextAlign::Trailing },
} };

constexpr std::array<std::pair<std::string_view, BorderStyle>, 2> kBorders { {
    { "sizeable", BorderStyle::Sizeable }, { "single", BorderStyle::Single },
} };

// The names an animation's "property" may have. They are compared exactly and stored as they stand
// in property_name, so a further one must also be known to the animation.
constexpr std::array<std::string_view, 6> kAnimatable { "Position.X", "Position.Y", "Opacity", "RotationAngle", "Width",
    "Height" };

class Loader;

// One row of the table that drives build(): how to create a kind, which keys it allows and who
// reads those that are its own.
struct Kind {
    std::string_view name;
    // True means that as_control() is used on the new object, for the common control keys and for
    // children. It may be set only where `make` yields a Control.
    bool visual;
    Object* (*make)(Object* owner);
    // Casts the object to its concrete type without a check, so it must fit what `make` of the
    // same row creates.
    void (*apply)(Loader&, Object&, const Props&);
    std::vector<std::string_view> keys;
};

// kinds() copies these two lists on its first call, so that call has to come after this file's
// statics are initialized.
const std::vector<std::string_view> kObjectKeys { "kind", "name", "tag" };
// "children" stands here and not in the list above; that is how children under a timer or a glow
// are refused, as a key the kind does not have.
const std::vector<std::string_view> kControlKeys { "kind", "name", "tag", "x", "y", "width", "height", "rotation",
    "visible", "opacity", "hit_test", "align", "margins", "anchors", "on_click", "children" };

// Declared ahead because kind_of() searches the table, while the table itself needs the members of
// the complete Loader.
const std::vector<Kind>& kinds();

// Reads one layout into one form. load() sets up the form and then walks the children depth first:
// build() finds the kind, creates the object, applies the common and the special keys, attaches it
// and descends. The first error throws a LayoutError, and what was set or built until then stays
// as it is. The names and waiting animations gather over the walk, so an object serves a single
// load.
class Loader {
public:
    Loader(Form& form, const std::string& file, const LayoutBindings& bindings)
        : m_form(form)
        , m_file(file)
        , m_bindings(bindings)
    {
    }

    void load(std::string_view text);

    void apply_image(Image&, const Props&);
    template<class T>
    void apply_text(T&, const Props&);
    void apply_label(Label&, const Props&);
    void apply_button(Button&, const Props&);
    void apply_shape(Shape&, const Props&);
    void apply_rectangle(Rectangle&, const Props&);
    void apply_arc(Arc&, const Props&);
    void apply_glow(GlowEffect&, const Props&);
    void apply_timer(Timer&, const Props&);
    void apply_animation(FloatAnimation&, const Props&);
    void apply_layer(Layer3D&, const Props&);

private:
    void apply_form(const Props&);
    // Like the other optional handlers, these are assigned only when their key is present, so a
    // handler already set from code survives a layout that does not mention it.
    void bind_form_events(const Props&);
    void pass_settings(const Props&);
    void build_children(const Props&, Control& parent);
    void build(const Json&, Control& parent);
    const Kind& kind_of(const Props&) const;
    void apply_control(Control&, const Props&);
    Margins margins(const Props&) const;
    Brush brush(const Props&) const;
    NotifyEvent notify(const Props&, const char* key) const;

    Form& m_form;
    const std::string& m_file;
    const LayoutBindings& m_bindings;
    // Control names met so far, at any depth. The form's own name is not entered, and unnamed
    // controls are not either.
    std::set<std::string> m_names;
    // Enabled animations in the order the walk met them; load() starts them once the update
    // bracket has closed.
    std::vector<FloatAnimation*> m_to_start;
};

// Re-alignment waits for the whole tree, even when a load fails half-way.
class UpdateBracket {
public:
    explicit UpdateBracket(Form& f)
        : m_form(f)
    {
        m_form.begin_update();
    }
    ~UpdateBracket() { m_form.end_update(); }
    // A copy would call end_update() a second time for a single begin_update() and upset the
    // count.
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    Form& m_form;
};

// The order of the steps matters: the keys are checked before the form is touched, the form has
// its size before children join, and the settings are handed over before any picture is looked up.
void Loader::load(std::string_view text)
{
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        // Gives callers one exception type for bad layouts, with the file's name in front of the
        // parser's message.
        throw LayoutError(m_file + ": not valid JSON: " + e.what());
    }
    if (!root.is_object())
        throw LayoutError(m_file + ": expected an object at the top");

    // The name is read early so that errors can use it. One that is not a string leaves "form"
    // here, and apply_form() then reports its type.
    std::string who = "form";
    if (auto it = root.find("name"); it != root.end() && it->is_string())
        who = it->get<std::string>();
    Props props(m_file, who, root);
    props.only_keys({ "name", "caption", "client_width", "client_height", "fill", "border", "on_create", "on_destroy",
                        "on_show", "on_hide", "on_mouse_down", "settings", "children" },
        "a form");
    {
        // Lives only to the end of this block, so the alignment held back during building runs
        // before the animations below start.
        UpdateBracket bracket(m_form);
        apply_form(props);
        bind_form_events(props);
        pass_settings(props);
        build_children(props, m_form);
    }
    // Animations start on the finished tree, after its first alignment.
    for (FloatAnimation* a : m_to_start)
        a->start();
}

void Loader::apply_form(const Props& p)
{
    if (auto name = p.string("name"))
        m_form.set_name(*name);
    if (auto caption = p.string("caption"))
        m_form.set_caption(*caption);
    // "none" is tested first because color_of() would take it for a colour name and fail. It
    // removes the fill, and Form::render() then clears the client area to transparent.
    if (const Json* fill = p.get("fill"))
        m_form.set_fill(*fill == "none" ? std::nullopt : std::optional(p.color_of(*fill, "fill")));
    if (auto border = p.choice("border", kBorders))
        m_form.set_border_style(*border);
    // Before any child arrives, so that anchors start from the designed size.
    SizeF client = m_form.size();
    // 1 is the smallest size accepted, so 0.5 is out of range. Either key may be missing; that
    // side keeps the form's present size.
    client.width = p.number("client_width", 1).value_or(client.width);
    client.height = p.number("client_height", 1).value_or(client.height);
    m_form.set_client_size(client);
}

void Loader::bind_form_events(const Props& p)
{
    // notify() returns an empty handler for an absent key, so assigning without this test would
    // wipe a handler set earlier.
    if (p.get("on_create"))
        m_form.on_create = notify(p, "on_create");
    if (p.get("on_destroy"))
        m_form.on_destroy = notify(p, "on_destroy");
    if (p.get("on_show"))
        m_form.on_show = notify(p, "on_show");
    if (p.get("on_hide"))
        m_form.on_hide = notify(p, "on_hide");
    if (auto handler = p.string("on_mouse_down")) {
        // Calling an empty std::function would throw std::bad_function_call. The test turns a
        // missing binding into the same "unknown handler" error as a name the binding does not
        // know.
        MouseEvent e = m_bindings.mouse ? m_bindings.mouse(*handler) : MouseEvent {};
        if (!e)
            p.fail("on_mouse_down", "unknown handler \"" + *handler + "\"");
        m_form.on_mouse_down = std::move(e);
    }
}

void Loader::pass_settings(const Props& p)
{
    const Json* settings = p.get("settings");
    if (!settings)
        return;
    if (!settings->is_object())
        p.fail("settings", "expected an object of strings");
    // The JSON library keeps object keys sorted, so the settings arrive in key order, not in the
    // order of the file. Those ahead of a bad one have already been handed over when it fails.
    for (const auto& item : settings->items()) {
        // Checked even when there is no binding to receive the settings, so a wrong type is
        // reported either way.
        if (!item.value().is_string())
            p.fail("settings", item.key() + ": expected a string");
        if (m_bindings.setting)
            m_bindings.setting(item.key(), item.value().get<std::string>());
    }
}

// Resolves a handler name while loading, so that a mistyped name fails the load and does not
// become a click that does nothing. An empty result means only that the key is absent.
NotifyEvent Loader::notify(const Props& p, const char* key) const
{
    auto handler = p.string(key);
    if (!handler)
        return {};
    NotifyEvent e = m_bindings.notify ? m_bindings.notify(*handler) : NotifyEvent {};
    if (!e)
        p.fail(key, "unknown handler \"" + *handler + "\"");
    return e;
}

// Builds each child completely, with its own children, before the next one. Since build() attaches
// them in turn, the array's order becomes the child order, and later children paint over earlier
// ones.
void Loader::build_children(const Props& p, Control& parent)
{
    const Json* children = p.get("children");
    if (!children)
        return;
    if (!children->is_array())
        p.fail("children", "expected an array");
    for (const Json& child : *children)
        build(child, parent);
}

// The reference points into the static table of kinds(), so it stays valid after the call.
const Kind& Loader::kind_of(const Props& p) const
{
    auto name = p.string("kind");
    if (!name)
        p.fail("kind", "missing");
    for (const Kind& k : kinds()) {
        if (k.name == *name)
            return k;
    }
    p.fail("kind", "unknown kind \"" + *name + "\"");
}

// Checks what it can before creating anything: a wrong kind, an unknown key or a repeated name
// throws before an object exists. Bad property values are found only later, while the object is
// being filled.
void Loader::build(const Json& j, Control& parent)
{
    // Thrown by hand because Props reads an object and names its owner; here there is only the
    // parent to point to.
    if (!j.is_object())
        throw LayoutError(m_file + ": " + parent.name() + ": children: expected objects");
    std::string name;
    if (auto it = j.find("name"); it != j.end() && it->is_string())
        name = it->get<std::string>();
    Props p(m_file, name.empty() ? "(unnamed in " + parent.name() + ")" : name, j);
    // Called only for its type check: a name that is not a string was skipped above and is
    // reported here.
    p.string("name");
    // The kind has to be known first, since it decides which keys are allowed.
    const Kind& kind = kind_of(p);
    p.only_keys(kind.keys, "a " + std::string(kind.name));
    // insert() reports false in `second` for a name already in the set. Controls without a name,
    // or with an empty one, are left out and may repeat.
    if (!name.empty() && !m_names.insert(name).second)
        p.fail("name", "another control already has this name");

    // The form is the owner at any depth; the place in the tree comes from set_parent() below.
    Object* object = kind.make(&m_form);
    object->set_name(name);
    if (auto tag = p.integer("tag"))
        object->set_tag(*tag);
    if (kind.visual)
        apply_control(*object->as_control(), p);
    kind.apply(*this, *object, p);
    // Comes after the properties, so the control joins the tree with its final box and flags, and
    // before the children, who then find a parent that already has its size.
    object->set_parent(&parent);
    if (kind.visual)
        build_children(p, *object->as_control());
}

// To be called only when "margins" is present. In the object form a side left out becomes 0 and
// does not keep its old value: {"top": 5} gives 0, 5, 0, 0.
Margins Loader::margins(const Props& p) const
{
    const Json& v = *p.get("margins");
    if (v.is_array()) {
        if (v.size() != 4 || !std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_number(); }))
            p.fail("margins", "expected [left, top, right, bottom]");
        return { v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>() };
    }
    Props sides = p.nested("margins", { "left", "top", "right", "bottom" });
    return { sides.number("left").value_or(0), sides.number("top").value_or(0), sides.number("right").value_or(0),
        sides.number("bottom").value_or(0) };
}

// Box, align, margins and anchors are all set while the control has no
// parent yet, so none of them starts an alignment pass of its own.
void Loader::apply_control(Control& c, const Props& p)
{
    // Starts from the box the new control already has, so {"x": 10} moves it and leaves the other
    // three values alone. Position may be negative, size may not.
    RectF box = c.bounds();
    box.x = p.number("x").value_or(box.x);
    box.y = p.number("y").value_or(box.y);
    box.width = p.number("width", 0).value_or(box.width);
    box.height = p.number("height", 0).value_or(box.height);
    c.set_bounds(box);
    if (auto r = p.number("rotation"))
        c.set_rotation_angle(*r);
    // The condition asks whether the key was given, not what it says, so "visible": false still
    // reaches the setter. The same holds for an opacity of 0 and an empty anchor list below.
    if (auto v = p.boolean("visible"))
        c.set_visible(*v);
    if (auto o = p.number("opacity", 0, 1))
        c.set_opacity(*o);
    if (auto h = p.boolean("hit_test"))
        c.set_hit_test(*h);
    if (auto a = p.choice("align", kAligns))
        c.set_align(*a);
    if (p.get("margins"))
        c.set_margins(margins(p));
    if (auto a = p.flags("anchors", kAnchors))
        c.set_anchors(*a);
    if (p.get("on_click"))
        c.on_click = notify(p, "on_click");
}

// Without "picture" the image is left without a change to its bitmap, to be filled from code if
// wanted.
void Loader::apply_image(Image& image, const Props& p)
{
    if (auto w = p.choice("wrap", kWraps))
        image.set_wrap_mode(*w);
    auto name = p.string("picture");
    if (!name)
        return;
    Bitmap bitmap;
    // Turns what the binding throws into a LayoutError that names the control and the picture,
    // with the original message in brackets.
    try {
        if (m_bindings.picture)
            bitmap = m_bindings.picture(*name);
    } catch (const std::exception& e) {
        p.fail("picture", "unknown picture \"" + *name + "\" (" + e.what() + ")");
    }
    // An empty bitmap counts as unknown too. It also covers a missing picture binding, under which
    // any named picture fails the load.
    if (bitmap.empty())
        p.fail("picture", "unknown picture \"" + *name + "\"");
    image.set_bitmap(bitmap);
}

// Shared by labels and buttons. It changes only the text settings the layout names and notes them
// in `given`, so that the style stops supplying exactly those.
template<class T>
void Loader::apply_text(T& control, const Props& p)
{
    if (auto text = p.string("text"))
        control.set_text(*text);
    TextSettings own = control.text_settings();
    StyledSettings given = 0;
    if (p.get("font")) {
        Props font = p.nested("font", { "size", "bold", "family" });
        // The comma joins both assignments into the one statement under the `if`; the value and
        // its flag must change together, or the style would still override the value.
        if (auto size = font.number("size", 0.1f))
            own.size = *size, given |= ssSize;
        if (auto bold = font.boolean("bold"))
            own.bold = *bold, given |= ssStyle;
        if (auto family = font.string("family"))
            own.family = *family, given |= ssFamily;
    }
    if (auto c = p.color("color"))
        own.color = *c, given |= ssFontColor;
    control.set_text_settings(own);
    auto styled = p.flags("styled", kStyled);
    // An explicit "styled" wins, even over settings given here. Otherwise the given ones are taken
    // out: a font with size and bold clears ssSize and ssStyle, and family and colour stay as the
    // control had them. The cast is needed because ~ and & may widen to int.
    control.set_styled_settings(styled ? *styled : static_cast<StyledSettings>(control.styled_settings() & ~given));
}

void Loader::apply_label(Label& label, const Props& p)
{
    apply_text(label, p);
    if (auto a = p.choice("text_align", kTextAligns))
        label.set_text_align(*a);
}

void Loader::apply_button(Button& button, const Props& p)
{
    apply_text(button, p);
    if (auto order = p.integer("tab_order", 0))
        button.set_tab_order(*order);
}

// To be called only when "fill" is present. The three forms are told apart in order: "none", a
// colour string, then an object with "linear".
Brush Loader::brush(const Props& p) const
{
    const Json& v = *p.get("fill");
    Brush b;
    // Must precede the string case, where "none" would be parsed as a colour.
    if (v == "none") {
        b.kind = Brush::Kind::None;
        return b;
    }
    if (v.is_string()) {
        b.kind = Brush::Kind::Solid;
        b.color = p.color_of(v, "fill");
        return b;
    }
    // Guarantees that "linear" exists, which nested() relies on when it dereferences the key.
    if (!v.is_object() || !v.contains("linear"))
        p.fail("fill", "expected a colour, \"none\" or {\"linear\": {...}}");
    Props fill = p.nested("fill", { "linear" });
    Props g = fill.nested("linear", { "start", "stop", "stops" });
    b.kind = Brush::Kind::Linear;
    // Without "start" or "stop" the end points of a default Brush remain.
    if (const Json* s = g.get("start"))
        b.start = g.pair_of(*s, "start");
    if (const Json* s = g.get("stop"))
        b.stop = g.pair_of(*s, "stop");
    const Json* stops = g.get("stops");
    if (!stops || !stops->is_array() || stops->empty())
        g.fail("stops", "expected [[colour, offset], ...]");
    // Stops are kept in the order given and are not sorted by offset: [["#FF0000", 0], ["#0000FF",
    // 1]] adds red at 0, then blue at 1.
    for (const Json& s : *stops) {
        if (!s.is_array() || s.size() != 2 || !s[1].is_number() || s[1] < 0 || s[1] > 1)
            g.fail("stops", "a stop is [colour, offset from 0 to 1]");
        b.stops.push_back({ g.color_of(s[0], "stops"), s[1].get<float>() });
    }
    return b;
}

void Loader::apply_shape(Shape& shape, const Props& p)
{
    if (p.get("fill"))
        shape.set_fill(brush(p));
    const Json* stroke = p.get("stroke");
    if (!stroke)
        return;
    // Works on a copy of the present stroke, so "none" only switches it off and keeps colour and
    // thickness, and {"thickness": 2} keeps the colour. A string other than "none" fails in
    // nested() as not an object.
    Stroke s = shape.stroke();
    s.enabled = *stroke != "none";
    if (s.enabled) {
        Props sp = p.nested("stroke", { "color", "thickness" });
        s.color = sp.color("color").value_or(s.color);
        s.thickness = sp.number("thickness", 0).value_or(s.thickness);
    }
    shape.set_stroke(s);
}

void Loader::apply_rectangle(Rectangle& rect, const Props& p)
{
    apply_shape(rect, p);
    if (const Json* r = p.get("radii")) {
        PointF radii = p.pair_of(*r, "radii");
        rect.set_radii(radii.x, radii.y);
    }
}

void Loader::apply_arc(Arc& arc, const Props& p)
{
    apply_shape(arc, p);
    // set_angles() takes both angles at once, so one that is not given is filled in from the arc
    // itself.
    float start = p.number("start_angle").value_or(arc.start_angle());
    float end = p.number("end_angle").value_or(arc.end_angle());
    arc.set_angles(start, end);
}

void Loader::apply_glow(GlowEffect& glow, const Props& p)
{
    if (auto c = p.color("color"))
        glow.set_color(*c);
    if (auto s = p.number("softness", 0))
        glow.set_softness(*s);
    if (auto o = p.number("opacity", 0, 1))
        glow.set_opacity(*o);
}

void Loader::apply_timer(Timer& timer, const Props& p)
{
    // Set before "enabled", so a timer switched on by the layout already has its interval. 0 is
    // refused; the least is 1 ms.
    if (auto i = p.integer("interval", 1))
        timer.set_interval(*i);
    if (auto e = p.boolean("enabled"))
        timer.set_enabled(*e);
    if (p.get("on_timer"))
        timer.on_timer = notify(p, "on_timer");
}

void Loader::apply_animation(FloatAnimation& a, const Props& p)
{
    if (auto prop = p.string("property")) {
        // Checked here so that an unusable property fails the load with the animation's name, not
        // when the animation runs.
        if (std::find(kAnimatable.begin(), kAnimatable.end(), *prop) == kAnimatable.end())
            p.fail("property", "cannot animate \"" + *prop + "\"");
        a.property_name = *prop;
    }
    a.start_value = p.number("start").value_or(a.start_value);
    a.stop_value = p.number("stop").value_or(a.stop_value);
    a.duration = p.number("duration", 0).value_or(a.duration);
    a.auto_reverse = p.boolean("auto_reverse").value_or(a.auto_reverse);
    a.loop = p.boolean("loop").value_or(a.loop);
    // Does not start the animation, only queues it, because the tree is still being built and not
    // yet aligned. The property is required just for this case; an animation left disabled may get
    // one from code later.
    if (p.boolean("enabled").value_or(false)) {
        if (a.property_name.empty())
            p.fail("property", "an enabled animation needs one");
        m_to_start.push_back(&a);
    }
}

void Loader::apply_layer(Layer3D& layer, const Props& p)
{
    // Without the key the layer keeps its initial look, "backgroundstyle".
    if (auto s = p.string("style_lookup"))
        layer.set_style_lookup(*s);
}

template<class T>
Object* make(Object* owner)
{
    return new T(owner);
}

// Wraps a Loader member in a plain function, so that the table can hold one pointer type for kinds
// whose readers take different classes.
template<class T, void (Loader::*Apply)(T&, const Props&)>
void apply(Loader& l, Object& o, const Props& p)
{
    (l.*Apply)(static_cast<T&>(o), p);
}

// Fills the column for kinds without keys of their own, so build() can call `apply` without a null
// test.
void apply_nothing(Loader&, Object&, const Props&) { }

// `more` is taken by value and extended, leaving the shared base list as it is. The order of the
// result does not matter to only_keys().
std::vector<std::string_view> with(const std::vector<std::string_view>& base, std::vector<std::string_view> more)
{
    more.insert(more.end(), base.begin(), base.end());
    return more;
}

// The single place that knows the kinds. A new one needs a row whose functions agree on the class,
// and each key listed there must also be read by its apply function, or it would be accepted
// without effect. "pie" goes through the arc's reader, which relies on Pie being an Arc.
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all {
        { "layout", true, make<Layout>, apply_nothing, kControlKeys },
        { "image", true, make<Image>, apply<Image, &Loader::apply_image>, with(kControlKeys, { "picture", "wrap" }) },
        { "label", true, make<Label>, apply<Label, &Loader::apply_label>,
            with(kControlKeys, { "text", "font", "color", "styled", "text_align" }) },
        { "button", true, make<Button>, apply<Button, &Loader::apply_button>,
            with(kControlKeys, { "text", "font", "color", "styled", "tab_order" }) },
        { "rectangle", true, make<Rectangle>, apply<Rectangle, &Loader::apply_rectangle>,
            with(kControlKeys, { "fill", "stroke", "radii" }) },
        { "arc", true, make<Arc>, apply<Arc, &Loader::apply_arc>,
            with(kControlKeys, { "fill", "stroke", "start_angle", "end_angle" }) },
        { "pie", true, make<Pie>, apply<Arc, &Loader::apply_arc>,
            with(kControlKeys, { "fill", "stroke", "start_angle", "end_angle" }) },
        { "layer3d", true, make<Layer3D>, apply<Layer3D, &Loader::apply_layer>,
            with(kControlKeys, { "style_lookup" }) },
        { "glow", false, make<GlowEffect>, apply<GlowEffect, &Loader::apply_glow>,
            with(kObjectKeys, { "color", "softness", "opacity" }) },
        { "monochrome", false, make<MonochromeEffect>, apply_nothing, kObjectKeys },
        { "timer", false, make<Timer>, apply<Timer, &Loader::apply_timer>,
            with(kObjectKeys, { "interval", "enabled", "on_timer" }) },
        { "float_animation", false, make<FloatAnimation>, apply<FloatAnimation, &Loader::apply_animation>,
            with(kObjectKeys, { "property", "start", "stop", "duration", "auto_reverse", "loop", "enabled" }) },
    };
    return all;
}

}

// Uses a fresh Loader for each call, so names need to be unique only within one layout. The text,
// file name and bindings are referred to only during the call.
void load_layout(Form& form, std::string_view json, const std::string& file, const LayoutBindings& bindings)
{
    Loader(form, file, bindings).load(json);
}

}
