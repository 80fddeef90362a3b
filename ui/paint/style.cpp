// The light grey, glossy look shared by every screen. The button face is
// drawn from paths so it stretches to any size while its corners keep their
// size, as a nine-slice image would.
#include "ui/paint/style.h"
#include "ui/paint/per_thread.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdint>

namespace ui::style {

namespace {

constexpr double kRadius = 4;
constexpr double kCorner = 7;  // the fixed-size corner of the nine slices
constexpr double kSliceHeight = 22; // height of the face the slices are cut from
constexpr double kFocusReach = 8; // a glow of softness 0.2 reaches trunc(0.2 * 23) + 4
constexpr Color kFocusGlow = 0xFFB1B1B1;

struct Face {
    Color top, bottom;
};

constexpr Face kNormal { 0xFFFAFAFA, 0xFFD4D4D5 };
constexpr Face kLit { 0xFFFCFCFC, 0xFFEBEBEC };   // hovered or focused
constexpr Face kPressed { 0xFFD2D3D4, 0xFFF2F2F3 };

constexpr Color kBorderTop = 0xFFC4C3C3;
constexpr Color kBorderSide = 0xFFAAA9A9;
constexpr Color kBorderBottom = 0xFF909090;

void add_stop(cairo_pattern_t* p, double offset, Color c)
{
    cairo_pattern_add_color_stop_rgba(p, offset, color_r(c), color_g(c), color_b(c), color_a(c));
}

Color lerp(Color a, Color b, double t)
{
    auto channel = [&](int shift) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        return uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    };
    return channel(24) | channel(16) | channel(8) | channel(0);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    r = std::min({ r, w / 2, h / 2 });
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A soft halo outside the box: nested rounded rectangles of faint grey build
// up toward the edge, so the glow fades out over its reach.
void paint_focus_glow(cairo_t* cr, double w, double h)
{
    cairo_save(cr);
    cairo_rectangle(cr, -kFocusReach, -kFocusReach, w + 2 * kFocusReach, h + 2 * kFocusReach);
    rounded_rect(cr, 0, 0, w, h, kRadius);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr, color_r(kFocusGlow), color_g(kFocusGlow), color_b(kFocusGlow), 0.11);
    for (double d = kFocusReach; d > 0; d -= 1) {
        rounded_rect(cr, -d, -d, w + 2 * d, h + 2 * d, kRadius + d);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

const Face& face_of(ButtonState state)
{
    switch (state) {
    case ButtonState::Hovered:
    case ButtonState::Focused:
        return kLit;
    case ButtonState::Pressed:
        return kPressed;
    case ButtonState::Normal:
        break;
    }
    return kNormal;
}

}

namespace {

void draw_button_face(cairo_t* cr, double w, double h, ButtonState state, FocusGlow glow)
{
    cairo_save(cr);
    if (glow == FocusGlow::Drawn)
        paint_focus_glow(cr, w, h);

    // the face leaves its bottom row to the shadow line
    const double fh = std::max(1.0, h - 1);
    rounded_rect(cr, 0.5, 1.5, w - 1, fh - 1, kRadius);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.10);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    // the top and bottom slices keep their own shading; only the middle stretches
    const Face& face = face_of(state);
    const double corner = std::min(kCorner / fh, 0.5);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, fh);
    add_stop(fill, 0, face.top);
    add_stop(fill, corner, lerp(face.top, face.bottom, kCorner / kSliceHeight));
    add_stop(fill, 1 - corner, lerp(face.top, face.bottom, 1 - kCorner / kSliceHeight));
    add_stop(fill, 1, face.bottom);
    rounded_rect(cr, 0, 0, w, fh, kRadius);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);

    // a gloss line just inside the top edge
    if (state != ButtonState::Pressed) {
        cairo_move_to(cr, kRadius, 1.5);
        cairo_line_to(cr, w - kRadius, 1.5);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
        cairo_stroke(cr);
    }

    // the border: lighter across the top corners, grey sides, darker bottom
    cairo_pattern_t* border = cairo_pattern_create_linear(0, 0, 0, fh);
    add_stop(border, 0, kBorderTop);
    add_stop(border, corner, kBorderSide);
    add_stop(border, 1 - corner, kBorderSide);
    add_stop(border, 1, kBorderBottom);
    rounded_rect(cr, 0.5, 0.5, w - 1, fh - 1, kRadius - 0.5);
    cairo_set_source(cr, border);
    cairo_stroke(cr);
    cairo_pattern_destroy(border);
    cairo_restore(cr);
}

// How far the focus glow reaches outside the face.
constexpr int kFaceMargin = 8;

// Faces drawn once per size, state and scale: a face is a handful of
// anti-aliased gradient fills, far dearer than copying its pixels.
struct FaceCache {
    struct Entry {
        int w, h;
        ButtonState state;
        FocusGlow glow;
        double scale;
        cairo_surface_t* surface;
    };
    std::vector<Entry> entries;
    ~FaceCache()
    {
        for (auto& e : entries)
            cairo_surface_destroy(e.surface);
    }
    cairo_surface_t* get(double w, double h, ButtonState state, FocusGlow glow, double scale)
    {
        const int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
        for (auto& e : entries)
            if (e.w == iw && e.h == ih && e.state == state && e.glow == glow && e.scale == scale)
                return e.surface;
        if (entries.size() >= 32) {
            cairo_surface_destroy(entries.front().surface);
            entries.erase(entries.begin());
        }
        const int pw = static_cast<int>(std::ceil((w + 2 * kFaceMargin) * scale));
        const int ph = static_cast<int>(std::ceil((h + 2 * kFaceMargin) * scale));
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, kFaceMargin, kFaceMargin);
        draw_button_face(cr, w, h, state, glow);
        cairo_destroy(cr);
        entries.push_back({ iw, ih, state, glow, scale, s });
        return s;
    }
};

}

void paint_button_face(cairo_t* cr, double w, double h, ButtonState state, FocusGlow glow)
{
    if (w <= 0 || h <= 0)
        return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Only a face on whole device pixels can be copied from the cache.
    const bool aligned = m.xy == 0 && m.yx == 0 && m.xx == m.yy && m.xx > 0 && m.x0 == std::floor(m.x0) && m.y0 == std::floor(m.y0)
        && w == std::floor(w) && h == std::floor(h);
    if (!aligned) {
        draw_button_face(cr, w, h, state, glow);
        return;
    }
    FaceCache& cache = per_thread<FaceCache>();
    const double scale = m.xx;
    cairo_save(cr);
    cairo_translate(cr, -kFaceMargin, -kFaceMargin);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, cache.get(w, h, state, glow, scale), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

RectF button_caption_box(double w, double h)
{
    constexpr float kInsetX = 5, kInsetY = 2;
    return RectF { kInsetX, kInsetY, std::max(0.0f, float(w) - 2 * kInsetX), std::max(0.0f, float(h) - 2 * kInsetY) };
}

namespace {

constexpr int kTextureWidth = 400;
constexpr int kTextureHeight = 300;
constexpr int kTextureGrey = 0xE4;
constexpr int kGrain = 10; // spread of the grain around the grey

// Pale grey with a fine grain, the same on every run.
cairo_surface_t* make_texture()
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTextureWidth, kTextureHeight);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    uint32_t state = 0x9E3779B9u;
    for (int y = 0; y < kTextureHeight; ++y) {
        auto row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < kTextureWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int v = kTextureGrey + int((state >> 24) % (2 * kGrain + 1)) - kGrain;
            row[x] = 0xFF000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* texture()
{
    static cairo_surface_t* const s = make_texture();
    return s;
}

}

namespace {

void draw_background(cairo_t* cr, double w, double h)
{
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_pattern_t* tiles = cairo_pattern_create_for_surface(texture());
    cairo_pattern_set_extend(tiles, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(tiles, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, tiles);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(tiles);

    cairo_pattern_t* band = cairo_pattern_create_linear(0, 0, w, 0);
    add_stop(band, 0, 0x00FFFFFF);
    add_stop(band, 0.15, 0x02FFFFFF);
    add_stop(band, 0.5, 0x64FFFFFF);
    add_stop(band, 0.85, 0x02FFFFFF);
    add_stop(band, 1, 0x00FFFFFF);
    cairo_set_source(cr, band);
    cairo_fill(cr);
    cairo_pattern_destroy(band);
    cairo_restore(cr);
}

// The background drawn once for the last size and density asked for: its
// band is a gradient that pixman works out in floating point for every
// pixel, far dearer than copying the pixels.
class BackgroundCache {
public:
    ~BackgroundCache()
    {
        if (m_surface)
            cairo_surface_destroy(m_surface);
    }
    cairo_surface_t* get(int w, int h, double scale)
    {
        if (m_surface && w == m_w && h == m_h && scale == m_scale)
            return m_surface;
        if (m_surface)
            cairo_surface_destroy(m_surface);
        m_w = w, m_h = h, m_scale = scale;
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::lround(w * scale)), int(std::lround(h * scale)));
        cairo_t* cr = cairo_create(m_surface);
        cairo_scale(cr, scale, scale);
        draw_background(cr, w, h);
        cairo_destroy(cr);
        cairo_surface_flush(m_surface);
        return m_surface;
    }

private:
    int m_w = 0, m_h = 0;
    double m_scale = 0;
    cairo_surface_t* m_surface = nullptr;
};

bool whole(double v) { return v == std::floor(v); }

}

void paint_background(cairo_t* cr, double w, double h)
{
    if (w <= 0 || h <= 0)
        return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double s = m.xx;
    // Only a background on whole device pixels can be copied from the cache.
    const bool aligned = m.xy == 0 && m.yx == 0 && m.yy == s && s > 0 && whole(m.x0) && whole(m.y0) && whole(w) && whole(h)
        && whole(w * s) && whole(h * s);
    if (!aligned) {
        draw_background(cr, w, h);
        return;
    }
    BackgroundCache& cache = per_thread<BackgroundCache>();
    cairo_surface_t* pixels = cache.get(int(w), int(h), s);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, m.x0, m.y0, w * s, h * s);
    cairo_set_source_surface(cr, pixels, m.x0, m.y0);
    // Every pixel is opaque: a plain copy gives what painting over would.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
    cairo_restore(cr);
}

void paint_look(cairo_t* cr, std::string_view lookup, double w, double h)
{
    if (lookup == "backgroundstyle")
        paint_background(cr, w, h);
}

bool look_is_opaque(std::string_view lookup)
{
    return lookup == "backgroundstyle";
}

}
