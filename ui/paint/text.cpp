#include "ui/paint/bundled_fonts.h"
#include "ui/paint/paint.h"
#include "ui/paint/style.h"
#include "ui/tree/controls.h"

#include <pango/pangocairo.h>

#include <climits>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace ui {

namespace detail {
// How many times any text block laid its text out afresh.
int g_text_layout_builds = 0;
int text_layout_builds() { return g_text_layout_builds; }
// How many times a text was blended from its picture.
int g_text_pictures_blended = 0;
int text_pictures_blended() { return g_text_pictures_blended; }
}

const TextSettings& style_text_defaults()
{
    static const TextSettings defaults { "DejaVu Sans", 11, false, claBlack };
    return defaults;
}

TextSettings resolve_text(const TextSettings& own, StyledSettings styled)
{
    const TextSettings& style = style_text_defaults();
    TextSettings out = own;
    if (styled & ssFamily)
        out.family = style.family;
    if (styled & ssSize)
        out.size = style.size;
    if (styled & ssStyle)
        out.bold = style.bold;
    if (styled & ssFontColor)
        out.color = style.color;
    return out;
}

namespace {

// One font map and context for the process. pango's default font map is per
// thread, and the UI thread of a test is not the main one. Unhinted outlines
// and unrounded metrics make the same text land on the same pixels at any
// scale and on any machine.
PangoContext* make_context()
{
    start_fontconfig();
    const TextLibrary& lib = text_library();
    PangoFontMap* fonts = new_text_font_map();
    PangoContext* c = lib.pango_font_map_create_context(fonts);
    lib.g_object_unref(fonts);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    lib.pango_cairo_context_set_font_options(c, options);
    cairo_font_options_destroy(options);
    lib.pango_context_set_round_glyph_positions(c, FALSE);
    return c;
}

PangoContext* g_context = nullptr;
std::once_flag g_context_made;
// Looks the fonts up ahead of the first text; pango is used by one thread
// at a time, so the first text waits for it.
struct FontLookup {
    std::thread thread;
    bool started = false;
    ~FontLookup()
    {
        if (thread.joinable())
            thread.join();
    }
} g_font_lookup;

PangoContext* context_once()
{
    std::call_once(g_context_made, [] { g_context = make_context(); });
    return g_context;
}

PangoContext* shared_context()
{
    if (g_font_lookup.thread.joinable())
        g_font_lookup.thread.join();
    return context_once();
}

PangoAlignment pango_alignment(TextAlign a)
{
    switch (a) {
    case TextAlign::Center:
        return PANGO_ALIGN_CENTER;
    case TextAlign::Trailing:
        return PANGO_ALIGN_RIGHT;
    case TextAlign::Leading:
        break;
    }
    return PANGO_ALIGN_LEFT;
}

PangoLayout* new_layout(std::string_view text, const TextSettings& s, TextAlign align, float width)
{
    PangoContext* context = shared_context();
    const TextLibrary& lib = text_library();
    PangoLayout* layout = lib.pango_layout_new(context);
    PangoFontDescription* font = lib.pango_font_description_new();
    lib.pango_font_description_set_family(font, s.family.c_str());
    lib.pango_font_description_set_absolute_size(font, s.size * PANGO_SCALE);
    lib.pango_font_description_set_weight(font, s.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    lib.pango_layout_set_font_description(layout, font);
    lib.pango_font_description_free(font);
    lib.pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    lib.pango_layout_set_alignment(layout, pango_alignment(align));
    if (width > 0)
        lib.pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    return layout;
}

}

struct TextBlock::Cache {
    bool valid = false;
    std::string text;
    TextSettings settings;
    TextAlign align = TextAlign::Leading;
    float width = 0;

    // Either the one wrapped layout, or one layout per line when a line had
    // to be cut; each with the top of its line in the block.
    std::vector<PangoLayout*> layouts;
    std::vector<double> tops;
    double height = 0;
    // Each layout's ink, asked of pango once.
    std::vector<PangoRectangle> inks;

    // A text drawn again and again in the same place within a device pixel
    // (a floating title moves by whole ones) is drawn once into a picture of
    // its own and then only blended: OVER a clear picture leaves each
    // glyph's coverage times the colour, which is exactly what drawing it
    // onto the target blends there, and a whole-pixel shift moves every
    // glyph by the same whole pixels.
    struct Picture {
        cairo_surface_t* surface = nullptr;
        // What it is drawn for: the transform's scale, the text's origin in
        // the user space, the translation's part within a device pixel.
        double xx = 0, yy = 0, ux = 0, uy = 0, fx = 0, fy = 0;
        int left = 0, top = 0; // its corner, from the translation's whole part
        int draws = 0;         // in a row for this key
        bool same(double xx_, double yy_, double ux_, double uy_, double fx_, double fy_) const
        {
            return xx == xx_ && yy == yy_ && ux == ux_ && uy == uy_ && fx == fx_ && fy == fy_;
        }
        void drop()
        {
            if (surface)
                cairo_surface_destroy(surface);
            surface = nullptr;
        }
    };
    std::vector<Picture> pictures;

    ~Cache() { clear(); }
    void clear()
    {
        for (PangoLayout* l : layouts)
            text_library().g_object_unref(l);
        layouts.clear();
        tops.clear();
        inks.clear();
        for (Picture& p : pictures)
            p.drop();
        pictures.clear();
        height = 0;
        valid = false;
    }
    void ensure_inks()
    {
        if (inks.size() == layouts.size())
            return;
        inks.resize(layouts.size());
        for (size_t i = 0; i < layouts.size(); ++i)
            text_library().pango_layout_get_extents(layouts[i], &inks[i], nullptr);
    }
    bool draw_pictured(cairo_t* cr, size_t i, double ux, double uy, Color c);
    bool matches(const std::string& t, const TextSettings& s, TextAlign a, float w) const
    {
        return valid && text == t && settings == s && align == a && width == w;
    }
    void build(const std::string& t, const TextSettings& s, TextAlign a, float w);
    void split_into_lines(PangoLayout* wrapped);
};

void TextBlock::Cache::build(const std::string& t, const TextSettings& s, TextAlign a, float w)
{
    clear();
    text = t;
    settings = s;
    align = a;
    width = w;
    valid = true;
    ++detail::g_text_layout_builds;
    if (text.empty())
        return;

    // Pass 1: wrap at words. A word longer than the width stays whole here.
    PangoLayout* wrapped = new_layout(text, settings, align, width);
    const TextLibrary& lib = text_library();
    lib.pango_layout_set_wrap(wrapped, PANGO_WRAP_WORD);
    PangoRectangle logical;
    lib.pango_layout_get_extents(wrapped, nullptr, &logical);
    height = static_cast<double>(logical.height) / PANGO_SCALE;

    bool too_wide = false;
    PangoLayoutIter* it = lib.pango_layout_get_iter(wrapped);
    do {
        PangoRectangle line;
        lib.pango_layout_iter_get_line_extents(it, nullptr, &line);
        too_wide = too_wide || (width > 0 && line.width > width * PANGO_SCALE);
    } while (lib.pango_layout_iter_next_line(it));
    lib.pango_layout_iter_free(it);

    if (!too_wide) {
        layouts.push_back(wrapped);
        tops.push_back(0);
        return;
    }
    // Pass 2: lay every line out alone, cutting the ones that do not fit.
    split_into_lines(wrapped);
    lib.g_object_unref(wrapped);
}

void TextBlock::Cache::split_into_lines(PangoLayout* wrapped)
{
    const TextLibrary& lib = text_library();
    PangoLayoutIter* it = lib.pango_layout_get_iter(wrapped);
    do {
        PangoLayoutLine* line = lib.pango_layout_iter_get_line_readonly(it);
        PangoRectangle extents;
        lib.pango_layout_iter_get_line_extents(it, nullptr, &extents);
        std::string_view piece(text);
        piece = piece.substr(static_cast<size_t>(line->start_index), static_cast<size_t>(line->length));
        // The break's trailing blanks do not count when a line is centred.
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\n' || piece.back() == '\r'))
            piece.remove_suffix(1);
        PangoLayout* alone = new_layout(piece, settings, align, width);
        if (extents.width > width * PANGO_SCALE)
            lib.pango_layout_set_ellipsize(alone, PANGO_ELLIPSIZE_END);
        layouts.push_back(alone);
        tops.push_back(static_cast<double>(extents.y) / PANGO_SCALE);
    } while (lib.pango_layout_iter_next_line(it));
    lib.pango_layout_iter_free(it);
}

TextBlock::TextBlock()
    : m_cache(std::make_unique<Cache>())
{
}

TextBlock::~TextBlock() = default;

void TextBlock::draw(cairo_t* cr, const std::string& text, const TextSettings& settings, TextAlign align, const RectF& box) const
{
    if (!m_cache->matches(text, settings, align, box.width))
        m_cache->build(text, settings, align, box.width);
    if (m_cache->layouts.empty())
        return;
    const Color c = settings.color;
    cairo_save(cr);
    cairo_set_source_rgba(cr, color_r(c), color_g(c), color_b(c), color_a(c));
    double top = box.y + (box.height - m_cache->height) / 2;
    for (size_t i = 0; i < m_cache->layouts.size(); ++i) {
        if (m_cache->draw_pictured(cr, i, box.x, top + m_cache->tops[i], c))
            continue;
        cairo_move_to(cr, box.x, top + m_cache->tops[i]);
        text_library().pango_cairo_show_layout(cr, m_cache->layouts[i]);
    }
    cairo_restore(cr);
}

bool TextBlock::Cache::draw_pictured(cairo_t* cr, size_t i, double ux, double uy, Color c)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0 || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER
        || std::abs(m.x0) > 1e6 || std::abs(m.y0) > 1e6)
        return false;
    const double ix = std::floor(m.x0), iy = std::floor(m.y0);
    const double fx = m.x0 - ix, fy = m.y0 - iy;
    pictures.resize(layouts.size());
    Picture& p = pictures[i];
    if (!p.same(m.xx, m.yy, ux, uy, fx, fy)) {
        p.drop();
        p = { nullptr, m.xx, m.yy, ux, uy, fx, fy, 0, 0, 0 };
    }
    // Only a text drawn frame after frame pays for the memory of a picture:
    // one drawn a few times, as a caption or a score, is drawn as it comes.
    constexpr int kDrawsBeforePicture = 8;
    if (p.draws < kDrawsBeforePicture) {
        ++p.draws;
        return false;
    }
    if (!p.surface) {
        ensure_inks();
        const PangoRectangle& ink = inks[i];
        if (ink.width <= 0 || ink.height <= 0)
            return false;
        // The ink's box in device pixels from the whole part of the
        // translation, and a margin for smoothing past the outlines.
        constexpr int kMargin = 3;
        const double x0 = m.xx * (ux + double(ink.x) / PANGO_SCALE) + fx;
        const double y0 = m.yy * (uy + double(ink.y) / PANGO_SCALE) + fy;
        const double x1 = m.xx * (ux + double(ink.x + ink.width) / PANGO_SCALE) + fx;
        const double y1 = m.yy * (uy + double(ink.y + ink.height) / PANGO_SCALE) + fy;
        p.left = int(std::floor(x0)) - kMargin, p.top = int(std::floor(y0)) - kMargin;
        const int w = int(std::ceil(x1)) + kMargin - p.left, h = int(std::ceil(y1)) + kMargin - p.top;
        if (w <= 0 || h <= 0 || double(w) * h > double(4 << 20))
            return false;
        p.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(p.surface) != CAIRO_STATUS_SUCCESS) {
            // No memory for it: drawn as it comes, and tried again next time.
            p.drop();
            return false;
        }
        cairo_t* t = cairo_create(p.surface);
        const cairo_matrix_t at { m.xx, 0, 0, m.yy, fx - p.left, fy - p.top };
        cairo_set_matrix(t, &at);
        cairo_set_source_rgba(t, color_r(c), color_g(c), color_b(c), color_a(c));
        cairo_move_to(t, ux, uy);
        text_library().pango_cairo_show_layout(t, layouts[i]);
        cairo_destroy(t);
        cairo_surface_flush(p.surface);
    }
    if (!paint_over(cr, p.surface, int(ix) + p.left, int(iy) + p.top, 0, 0, INT_MAX, INT_MAX))
        return false;
    ++detail::g_text_pictures_blended;
    return true;
}

RectF TextBlock::ink(const std::string& text, const TextSettings& settings, TextAlign align, const RectF& box) const
{
    if (!m_cache->matches(text, settings, align, box.width))
        m_cache->build(text, settings, align, box.width);
    m_cache->ensure_inks();
    RectF out;
    const double top = box.y + (box.height - m_cache->height) / 2;
    for (size_t i = 0; i < m_cache->layouts.size(); ++i) {
        const PangoRectangle& ink = m_cache->inks[i];
        if (ink.width <= 0 || ink.height <= 0)
            continue;
        const double x = box.x + double(ink.x) / PANGO_SCALE;
        const double y = top + m_cache->tops[i] + double(ink.y) / PANGO_SCALE;
        const float left = float(std::floor(x)), up = float(std::floor(y));
        out = unite(out, { left, up, float(std::ceil(x + double(ink.width) / PANGO_SCALE)) - left,
                             float(std::ceil(y + double(ink.height) / PANGO_SCALE)) - up });
    }
    return out;
}

void Label::paint(cairo_t* cr) const
{
    draw_text(cr, m_align, { 0, 0, width(), height() });
}

void Button::paint(cairo_t* cr) const
{
    style::paint_button_face(cr, width(), height(), state(),
        shows_focus() ? style::FocusGlow::Drawn : style::FocusGlow::None);
    draw_text(cr, TextAlign::Center, style::button_caption_box(width(), height()));
}

void look_up_fonts_in_background()
{
    if (std::exchange(g_font_lookup.started, true))
        return;
    g_font_lookup.thread = std::thread([] {
        // fontconfig reads its configuration and caches, the text library
        // is loaded and each face is opened once: all while the display
        // opens and the windows are made. fontconfig goes first: loading
        // the library holds the dynamic loader's lock, which the opening of
        // the display takes at its start.
        start_fontconfig();
        try {
            PangoContext* c = context_once();
            const TextLibrary& lib = text_library();
            for (const char* face : { "DejaVu Sans 11", "DejaVu Sans Bold 11" }) {
                PangoFontDescription* d = lib.pango_font_description_from_string(face);
                if (PangoFont* font = lib.pango_context_load_font(c, d))
                    lib.g_object_unref(font);
                lib.pango_font_description_free(d);
            }
        } catch (const std::exception&) {
            // The first text loads it again and reports why it cannot.
        }
    });
}

}
