#include "ui/paint/paint.h"
#include "ui/tree/controls.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace ui {

namespace detail {
// How many times any glow blurred its target afresh.
int g_glow_blurs = 0;
int glow_blurs() { return g_glow_blurs; }
// Whether halos are painted whole, clear margins and all; for tests only.
bool g_glow_whole = false;
// Whether the blur runs over the whole mask, not just where coverage can reach; for tests only.
bool g_glow_full_blur = false;

// Rec. 709 luma of premultiplied pixels: the weights sum to one, so the
// transform is linear and commutes with premultiplication.
void apply_monochrome(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    cairo_surface_t* image = cairo_surface_map_to_image(surface, nullptr);
    if (cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32) {
        unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        const int w = cairo_image_surface_get_width(image);
        const int h = cairo_image_surface_get_height(image);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
            for (int x = 0; x < w; ++x) {
                const uint32_t p = row[x];
                const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // 0.2126, 0.7152, 0.0722 in 16-bit fixed point (sum 65536).
                const uint32_t grey = (r * 13933 + g * 46871 + b * 4732 + 32768) >> 16;
                row[x] = (p & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
            }
        }
        cairo_surface_mark_dirty(image);
    }
    cairo_surface_unmap_image(surface, image);
}
}

namespace {

// Box blurs of radius r, treating everything outside the mask as empty. Both
// passes walk memory in row order: the vertical one keeps a running sum per
// column. Division by the window is a multiply by its fixed-point reciprocal.
class BoxBlur {
public:
    BoxBlur(uint8_t* data, int w, int h, int stride, int r)
        : m_data(data), m_w(w), m_h(h), m_stride(stride), m_r(r)
        , m_mul((1u << 24) / static_cast<uint32_t>(2 * r + 1) + 1)
        // The last row ends at its width: the block may be part of a wider mask.
        , m_copy(static_cast<size_t>(stride) * static_cast<size_t>(h - 1) + static_cast<size_t>(w))
        , m_sums(static_cast<size_t>(w))
    {
    }

    void horizontal()
    {
        for (int y = 0; y < m_h; ++y) {
            uint8_t* row = m_data + static_cast<ptrdiff_t>(y) * m_stride;
            uint8_t* src = m_copy.data();
            std::copy(row, row + m_w, src);
            uint32_t sum = 0;
            for (int i = 0; i <= m_r && i < m_w; ++i)
                sum += src[i];
            // The window's two ends enter and leave the row at different x:
            // each stretch gets its own loop, free of tests per pixel.
            const int enter_end = std::max(0, m_w - m_r - 1); // x + r + 1 < w below this
            const int leave_start = std::min(m_w, m_r); // x - r >= 0 from this
            int x = 0;
            for (; x < std::min(enter_end, leave_start); ++x) {
                row[x] = average(sum);
                sum += src[x + m_r + 1];
            }
            for (; x < leave_start; ++x)
                row[x] = average(sum);
            for (; x < enter_end; ++x) {
                row[x] = average(sum);
                sum += src[x + m_r + 1];
                sum -= src[x - m_r];
            }
            for (; x < m_w; ++x) {
                row[x] = average(sum);
                sum -= src[x - m_r];
            }
        }
    }

    void vertical()
    {
        std::copy(m_data, m_data + m_copy.size(), m_copy.begin());
        std::fill(m_sums.begin(), m_sums.end(), 0);
        for (int y = 0; y <= m_r && y < m_h; ++y)
            add_row(y, 1);
        for (int y = 0; y < m_h; ++y) {
            uint8_t* row = m_data + static_cast<ptrdiff_t>(y) * m_stride;
            for (int x = 0; x < m_w; ++x)
                row[x] = average(m_sums[static_cast<size_t>(x)]);
            if (y + m_r + 1 < m_h)
                add_row(y + m_r + 1, 1);
            if (y - m_r >= 0)
                add_row(y - m_r, -1);
        }
    }

private:
    uint8_t average(uint32_t sum) const { return static_cast<uint8_t>((sum * m_mul) >> 24); }
    void add_row(int y, int sign)
    {
        const uint8_t* src = m_copy.data() + static_cast<ptrdiff_t>(y) * m_stride;
        for (int x = 0; x < m_w; ++x)
            m_sums[static_cast<size_t>(x)] += static_cast<uint32_t>(sign * src[x]);
    }

    uint8_t* m_data;
    int m_w, m_h, m_stride, m_r;
    uint32_t m_mul;
    std::vector<uint8_t> m_copy;
    std::vector<uint32_t> m_sums;
};

// A block of a mask, inclusive; empty when x1 < x0.
struct Block {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// Three box blurs each way approximate a Gaussian reaching 3r. Coverage
// spreads at most 3r from what was drawn, and the blur treats the outside as
// empty, so blurring only the drawn box grown by 3r gives the same pixels.
// Returns the block blurred: the mask is clear outside it.
Block blur_a8(cairo_surface_t* mask, int r)
{
    cairo_surface_flush(mask);
    uint8_t* data = cairo_image_surface_get_data(mask);
    const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    int x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1;
    if (!detail::g_glow_full_blur) {
        x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = data + static_cast<ptrdiff_t>(y) * stride;
            const uint8_t* end = row + w;
            const uint8_t* first = std::find_if(row, end, [](uint8_t v) { return v != 0; });
            if (first == end)
                continue;
            const uint8_t* last = std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first),
                [](uint8_t v) { return v != 0; }).base() - 1;
            x0 = std::min(x0, static_cast<int>(first - row));
            x1 = std::max(x1, static_cast<int>(last - row));
            y0 = std::min(y0, y);
            y1 = y;
        }
        if (x1 < 0) {
            cairo_surface_mark_dirty(mask);
            return {};
        }
        x0 = std::max(0, x0 - 3 * r), y0 = std::max(0, y0 - 3 * r);
        x1 = std::min(w - 1, x1 + 3 * r), y1 = std::min(h - 1, y1 + 3 * r);
    }
    BoxBlur blur(data + static_cast<ptrdiff_t>(y0) * stride + x0, x1 - x0 + 1, y1 - y0 + 1, stride, r);
    for (int pass = 0; pass < 3; ++pass) {
        blur.horizontal();
        blur.vertical();
    }
    cairo_surface_mark_dirty(mask);
    return { x0, y0, x1, y1 };
}

// The blurred coverage, strengthened (a plain blur of thin strokes is too
// faint to read as a glow), in the glow's colour and opacity, premultiplied.
// Only the block of the mask is tinted: the halo is that block's.
cairo_surface_t* tint(cairo_surface_t* mask, const Block& block, Color color, float opacity)
{
    const double alpha = color_a(color) * std::clamp(opacity, 0.0f, 1.0f);
    const double cr = color_r(color), cg = color_g(color), cb = color_b(color);
    uint32_t pixel_of[256];
    for (int v = 0; v < 256; ++v) {
        const double a = std::min(255.0, v * 2.0) * alpha;
        const auto ch = [a](double c) { return static_cast<uint32_t>(std::lround(c * a)); };
        pixel_of[v] = (ch(1.0) << 24) | (ch(cr) << 16) | (ch(cg) << 8) | ch(cb);
    }
    const int w = block.x1 - block.x0 + 1;
    const int h = block.y1 - block.y0 + 1;
    cairo_surface_t* halo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(halo);
    const int src_stride = cairo_image_surface_get_stride(mask);
    const uint8_t* src = cairo_image_surface_get_data(mask) + static_cast<ptrdiff_t>(block.y0) * src_stride + block.x0;
    uint8_t* dst = cairo_image_surface_get_data(halo);
    const int dst_stride = cairo_image_surface_get_stride(halo);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * src_stride;
        auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dst_stride);
        for (int x = 0; x < w; ++x)
            d[x] = pixel_of[s[x]];
    }
    cairo_surface_mark_dirty(halo);
    return halo;
}

// The halo less its clear margins, and where that part starts: painting
// nothing over a pixel leaves it as it was, so only this part is painted.
cairo_surface_t* crop_clear(cairo_surface_t* halo, int& left, int& top)
{
    const int w = cairo_image_surface_get_width(halo), h = cairo_image_surface_get_height(halo);
    const int stride = cairo_image_surface_get_stride(halo);
    const uint8_t* data = cairo_image_surface_get_data(halo);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x)
            if (row[x] != 0)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    left = top = 0;
    if (x1 < 0) {
        cairo_surface_destroy(halo);
        return nullptr;
    }
    if (x0 == 0 && y0 == 0 && x1 == w - 1 && y1 == h - 1)
        return halo;
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0 + 1, y1 - y0 + 1);
    cairo_surface_flush(part);
    uint8_t* out = cairo_image_surface_get_data(part);
    const int out_stride = cairo_image_surface_get_stride(part);
    for (int y = y0; y <= y1; ++y)
        std::copy_n(data + static_cast<ptrdiff_t>(y) * stride + x0 * 4, (x1 - x0 + 1) * 4,
            out + static_cast<ptrdiff_t>(y - y0) * out_stride);
    cairo_surface_mark_dirty(part);
    cairo_surface_destroy(halo);
    left = x0, top = y0;
    return part;
}

}

namespace detail {
// The glow's blur of a coverage mask; for tests.
void blur_mask(cairo_surface_t* mask, int r) { (void)blur_a8(mask, r); }
}

struct GlowEffect::Cache {
    const Control* target = nullptr;
    uint32_t version = 0;
    SizeF size;
    Color color = 0;
    float softness = 0;
    float opacity = 0;
    double scale = 1; // device pixels per local unit
    int reach = 0;
    bool whole = false;
    cairo_surface_t* halo = nullptr;
    int left = 0, top = 0; // where the halo starts, in device pixels from the glow's corner

    ~Cache()
    {
        if (halo)
            cairo_surface_destroy(halo);
    }
    bool matches(const GlowEffect& glow, const Control& t, double s) const
    {
        return halo && target == &t && version == t.content_version() && size == t.size() && scale == s
            && color == glow.color() && softness == glow.softness() && opacity == glow.opacity()
            && whole == detail::g_glow_whole;
    }
    void rebuild(const GlowEffect& glow, const Control& t, double s);
};

// The halo is made at the target's device resolution, so that it stays as
// fine as the text on a HiDPI screen and needs no filtering when painted.
void GlowEffect::Cache::rebuild(const GlowEffect& glow, const Control& t, double s)
{
    if (halo)
        cairo_surface_destroy(halo);
    halo = nullptr;
    target = &t;
    version = t.content_version();
    size = t.size();
    scale = s;
    color = glow.color();
    softness = glow.softness();
    opacity = glow.opacity();
    reach = std::max(0, glow.reach());
    whole = detail::g_glow_whole;
    left = top = 0;
    if (size.width <= 0 || size.height <= 0)
        return;
    // The surface ends reach() px beyond the box, so nothing can go further.
    const int w = static_cast<int>(std::ceil((size.width + 2 * reach) * s));
    const int h = static_cast<int>(std::ceil((size.height + 2 * reach) * s));
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* mcr = cairo_create(mask);
    cairo_scale(mcr, s, s);
    cairo_translate(mcr, reach, reach);
    t.paint(mcr);
    cairo_destroy(mcr);
    const Block blurred = blur_a8(mask, std::max(1, static_cast<int>((reach - 1) / 3 * s)));
    if (whole) {
        halo = tint(mask, { 0, 0, w - 1, h - 1 }, color, opacity);
    } else if (blurred.x1 >= blurred.x0) {
        halo = tint(mask, blurred, color, opacity);
        int l = 0, t = 0;
        halo = crop_clear(halo, l, t);
        left = blurred.x0 + l, top = blurred.y0 + t;
    }
    cairo_surface_destroy(mask);
    ++detail::g_glow_blurs;
}

GlowEffect::GlowEffect(Object* owner)
    : Object(owner)
{
    set_kind(Kind::Glow);
}

GlowEffect::~GlowEffect() { set_kind(Kind::Other); }

void GlowEffect::set_softness(float s)
{
    if (s == m_softness)
        return;
    m_softness = s;
    // The halo's reach is part of how far the parent draws.
    if (Control* target = parent() ? parent()->as_control() : nullptr)
        target->extents_changed();
}

void GlowEffect::paint_behind(cairo_t* cr, const Control& target) const
{
    if (!m_cache)
        m_cache = std::make_unique<Cache>();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double dx = 1, dy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &dx, &dy);
    // Quarter steps keep a slowly changing transform from blurring anew.
    const double scale = std::max(0.25, std::round(std::hypot(m.xx, m.yx) * dx * 4) / 4);
    if (!m_cache->matches(*this, target, scale))
        m_cache->rebuild(*this, target, scale);
    if (!m_cache->halo)
        return;
    cairo_save(cr);
    cairo_translate(cr, -m_cache->reach, -m_cache->reach);
    cairo_scale(cr, 1 / scale, 1 / scale);
    int ox = 0, oy = 0;
    if (!whole_pixel_at(cr, m_cache->left, m_cache->top, ox, oy)
        || !paint_over(cr, m_cache->halo, ox, oy, 0, 0, INT_MAX, INT_MAX)) {
        cairo_set_source_surface(cr, m_cache->halo, m_cache->left, m_cache->top);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

}
