#include "ui/paint/paint.h"
#include "ui/tree/controls.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <list>
#include <mutex>

namespace ui {

namespace detail {
// Whether turned pictures are drawn straight onto the target; for tests only.
bool g_turn_direct = false;
}

namespace {

RectF centred_natural(float w, float h, float pw, float ph)
{
    return { round_half_even((w - pw) / 2), round_half_even((h - ph) / 2), pw, ph };
}

// Scaled down uniformly to the largest size that fits, each corner on the
// nearest whole pixel; a picture that fits keeps its natural size.
RectF fitted(float w, float h, float pw, float ph)
{
    if (pw <= w && ph <= h)
        return centred_natural(w, h, pw, ph);
    float scale = std::min(w / pw, h / ph);
    if (scale <= 0)
        return {};
    float sw = pw * scale;
    float sh = ph * scale;
    float left = round_half_even((w - sw) / 2);
    float top = round_half_even((h - sh) / 2);
    float right = round_half_even((w + sw) / 2);
    float bottom = round_half_even((h + sh) / 2);
    return { left, top, right - left, bottom - top };
}

// Smooth downscaling filters every source pixel, and filtered enlarging (a
// picture on a HiDPI screen) touches every target pixel: both cost far more
// than a frame allows. The scaled picture is kept per picture and device
// size instead; the most recent ones, within a pixel budget, stay. That
// covers the sprites that swap between two frames every tick.
class ScaleCache {
public:
    Bitmap get(const Bitmap& source, int w, int h)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->source.same_pixels(source) && it->w == w && it->h == h) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return it->scaled;
            }
        }
        m_entries.push_front({ source, w, h, scale(source, w, h) });
        m_pixels += static_cast<size_t>(w) * static_cast<size_t>(h);
        while (m_entries.size() > 1 && (m_entries.size() > kMaxEntries || m_pixels > kMaxPixels)) {
            m_pixels -= static_cast<size_t>(m_entries.back().w) * static_cast<size_t>(m_entries.back().h);
            m_entries.pop_back();
        }
        return m_entries.front().scaled;
    }

private:
    static constexpr size_t kMaxEntries = 12;
    static constexpr size_t kMaxPixels = 8u << 20; // 32 MB of ARGB32
    size_t m_pixels = 0;
    struct Entry {
        Bitmap source; // keeps the pixels, and so their identity, alive
        int w, h;
        Bitmap scaled;
    };
    static Bitmap scale(const Bitmap& source, int w, int h)
    {
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(out);
        cairo_scale(cr, double(w) / source.width(), double(h) / source.height());
        cairo_set_source_surface(cr, source.surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(out);
        return Bitmap::adopt(out);
    }

    std::mutex m_mutex;
    std::list<Entry> m_entries;
};

ScaleCache& scale_cache()
{
    static ScaleCache cache;
    return cache;
}

// The picture as painted `sx` by `sy` times its box `r`: scaled to whole
// device pixels.
Bitmap device_picture(const Bitmap& bitmap, const RectF& r, double sx, double sy)
{
    const int dw = std::max(1, static_cast<int>(std::lround(r.width * sx)));
    const int dh = std::max(1, static_cast<int>(std::lround(r.height * sy)));
    return dw != bitmap.width() || dh != bitmap.height() ? scale_cache().get(bitmap, dw, dh) : bitmap;
}

// Whether the current transform maps the source 1:1 onto whole device pixels.
bool lands_on_whole_pixels(cairo_t* cr)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double dx = 1, dy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &dx, &dy);
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    return std::abs(m.xx * dx - 1) < 1e-9 && std::abs(m.yy * dy - 1) < 1e-9 && m.xy == 0 && m.yx == 0 && whole(m.x0) && whole(m.y0);
}

// A turned picture takes pixman's general bilinear path, about 118
// instructions a pixel, every frame. The turns come from a few fixed angles,
// so each turned frame is drawn once into a transparent image and then only
// copied: OVER a transparent image gives the samples themselves, and copying
// them OVER the target on whole pixels gives what drawing the turn there
// gives. Kept by picture (its identity, not its pixels) and the device
// transform less its whole-pixel offset.
class TurnCache {
public:
    struct Turned {
        Bitmap image;
        int x, y; // its corner, relative to the whole-pixel offset
    };
    Turned get(const Bitmap& source, const cairo_matrix_t& m)
    {
        const double ix = std::floor(m.x0), iy = std::floor(m.y0);
        const Key key { m.xx, m.yx, m.xy, m.yy, m.x0 - ix, m.y0 - iy };
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->source.same_pixels(source) && it->key == key) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return it->turned;
            }
        }
        m_entries.push_front({ source, key, turn(source, key) });
        m_pixels += pixels(m_entries.front().turned);
        while (m_entries.size() > 1 && (m_entries.size() > kMaxEntries || m_pixels > kMaxPixels)) {
            m_pixels -= pixels(m_entries.back().turned);
            m_entries.pop_back();
        }
        return m_entries.front().turned;
    }

private:
    struct Key {
        double xx, yx, xy, yy, fx, fy;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Bitmap source; // keeps the pixels, and so their identity, alive
        Key key;
        Turned turned;
    };
    // Two frames at each of the angles a fall goes through, and some to spare.
    static constexpr size_t kMaxEntries = 64;
    static constexpr size_t kMaxPixels = 1u << 20; // 4 MB of ARGB32
    static size_t pixels(const Turned& t) { return size_t(t.image.width()) * size_t(t.image.height()); }

    static Turned turn(const Bitmap& source, const Key& k)
    {
        // The box the samples can land in: the turned corners, and one pixel
        // more for the bilinear fade over the edges.
        const double w = source.width(), h = source.height();
        double minx = 1e30, miny = 1e30, maxx = -1e30, maxy = -1e30;
        for (auto [x, y] : { std::pair { 0.0, 0.0 }, { w, 0.0 }, { 0.0, h }, { w, h } }) {
            const double dx = k.xx * x + k.xy * y + k.fx, dy = k.yx * x + k.yy * y + k.fy;
            minx = std::min(minx, dx), maxx = std::max(maxx, dx);
            miny = std::min(miny, dy), maxy = std::max(maxy, dy);
        }
        const int left = int(std::floor(minx)) - 1, top = int(std::floor(miny)) - 1;
        const int right = int(std::ceil(maxx)) + 1, bottom = int(std::ceil(maxy)) + 1;
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, right - left, bottom - top);
        cairo_t* cr = cairo_create(out);
        cairo_matrix_t m { k.xx, k.yx, k.xy, k.yy, k.fx - left, k.fy - top };
        cairo_set_matrix(cr, &m);
        cairo_set_source_surface(cr, source.surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(out);
        return tight({ Bitmap::adopt(out), left, top });
    }

    // The turned box's corners are clear, and so is the source beyond a
    // picture: only the box of the samples is kept, a third less at a slant.
    static Turned tight(Turned t)
    {
        cairo_surface_t* s = t.image.surface();
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        int left = w, top = h, right = 0, bottom = 0;
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < w; ++x)
                if (row[x] != 0) {
                    left = std::min(left, x), right = std::max(right, x + 1);
                    top = std::min(top, y), bottom = y + 1;
                }
        }
        if (right <= left || (right - left == w && bottom - top == h))
            return t;
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, right - left, bottom - top);
        cairo_t* cr = cairo_create(out);
        cairo_set_source_surface(cr, s, -left, -top);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(out);
        return { Bitmap::adopt(out), t.x + left, t.y + top };
    }

    std::mutex m_mutex;
    std::list<Entry> m_entries;
    size_t m_pixels = 0;
};

TurnCache& turn_cache()
{
    static TurnCache cache;
    return cache;
}

// Paints the picture, set up in the current transform, through the turn cache.
void paint_turned(cairo_t* cr, const Bitmap& picture)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double dx = 1, dy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &dx, &dy);
    const cairo_matrix_t device { m.xx * dx, m.yx * dy, m.xy * dx, m.yy * dy, m.x0 * dx, m.y0 * dy };
    const TurnCache::Turned t = turn_cache().get(picture, device);
    cairo_identity_matrix(cr);
    cairo_scale(cr, 1 / dx, 1 / dy);
    const double x = std::floor(device.x0) + t.x, y = std::floor(device.y0) + t.y;
    int ox = 0, oy = 0;
    if (whole_pixel_at(cr, x, y, ox, oy) && paint_over(cr, t.image.surface(), ox, oy, 0, 0, INT_MAX, INT_MAX))
        return;
    cairo_set_source_surface(cr, t.image.surface(), x, y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
}

// Device pixels per local unit along each axis, rotation aside.
void device_scale(cairo_t* cr, double& sx, double& sy, bool& rotated)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double dx = 1, dy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &dx, &dy);
    sx = std::hypot(m.xx, m.yx) * dx;
    sy = std::hypot(m.xy, m.yy) * dy;
    rotated = m.xy != 0 || m.yx != 0;
}

// Painting opaque pixels over anything gives the pixels themselves, so the
// picture's opaque rows are copied outright (about half the cost of
// compositing them) and only the rest is composited.
void paint_copy(cairo_t* cr, const Bitmap& picture)
{
    const auto [first, last] = picture.opaque_rows();
    const int w = picture.width(), h = picture.height();
    cairo_surface_t* s = picture.surface();
    int ox = 0, oy = 0;
    const bool over = cairo_get_operator(cr) == CAIRO_OPERATOR_OVER;
    const bool plain = over && whole_pixel_at(cr, 0, 0, ox, oy);
    if (last <= first || !over) {
        if (!plain || !paint_over(cr, s, ox, oy, 0, 0, w, h))
            cairo_paint(cr);
        return;
    }
    if (!plain || !copy_opaque(cr, s, ox, oy, 0, first, w, last)) {
        cairo_rectangle(cr, 0, first, w, last - first);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    // The target and the clip are the same for both: both go or neither.
    if (plain && paint_over(cr, s, ox, oy, 0, 0, w, first) && paint_over(cr, s, ox, oy, 0, last, w, h))
        return;
    if (first > 0)
        cairo_rectangle(cr, 0, 0, w, first);
    if (last < h)
        cairo_rectangle(cr, 0, last, w, h - last);
    cairo_fill(cr);
}

}

RectF Image::picture_rect() const
{
    if (m_bitmap.empty())
        return {};
    float w = width();
    float h = height();
    auto pw = static_cast<float>(m_bitmap.width());
    auto ph = static_cast<float>(m_bitmap.height());
    switch (m_wrap) {
    case WrapMode::Center:
        return centred_natural(w, h, pw, ph);
    case WrapMode::Stretch:
        return { 0, 0, w, h };
    case WrapMode::Fit:
        return fitted(w, h, pw, ph);
    }
    return {};
}

RectF Image::opaque_cover(const cairo_matrix_t& m) const
{
    // Unturned, the picture goes onto whole pixels and its opaque rows are
    // copied whole, as paint does it.
    const RectF r = picture_rect();
    if (r.width <= 0 || r.height <= 0 || m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0)
        return {};
    const Bitmap picture = device_picture(m_bitmap, r, m.xx, m.yy);
    const auto [first, last] = picture.opaque_rows();
    if (last <= first)
        return {};
    const double x = std::round(m.x0 + m.xx * r.x), y = std::round(m.y0 + m.yy * r.y);
    return { float(x), float(y + first), float(picture.width()), float(last - first) };
}

void Image::paint(cairo_t* cr) const
{
    RectF r = picture_rect();
    if (r.width <= 0 || r.height <= 0)
        return;
    double sx, sy;
    bool rotated;
    device_scale(cr, sx, sy, rotated);
    Bitmap picture = device_picture(m_bitmap, r, sx, sy);

    cairo_save(cr);
    if (rotated) {
        cairo_translate(cr, r.x, r.y);
        cairo_scale(cr, r.width / picture.width(), r.height / picture.height());
    } else {
        // The picture was scaled to whole device pixels: its corner goes on
        // the nearest one and each of its pixels on one, even where the box
        // ends inside a device pixel (a 567-px window at 150 %).
        double x = r.x, y = r.y;
        cairo_user_to_device(cr, &x, &y);
        x = std::round(x), y = std::round(y);
        cairo_device_to_user(cr, &x, &y);
        cairo_translate(cr, x, y);
        cairo_scale(cr, 1 / sx, 1 / sy);
    }
    cairo_set_source_surface(cr, picture.surface(), 0, 0);
    if (!rotated && lands_on_whole_pixels(cr)) {
        // One picture pixel on one device pixel: a plain copy, the fast path.
        // What the clip lets through may all lie in the part stored apart.
        const Bitmap::Part* part = picture.shown_part();
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        x1 = std::max(x1, 0.0), y1 = std::max(y1, 0.0);
        x2 = std::min(x2, double(picture.width())), y2 = std::min(y2, double(picture.height()));
        if (part && x1 >= part->x && y1 >= part->y && x2 <= part->x + part->pixels.width()
            && y2 <= part->y + part->pixels.height()) {
            cairo_translate(cr, part->x, part->y);
            cairo_set_source_surface(cr, part->pixels.surface(), 0, 0);
            picture = part->pixels;
        }
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        paint_copy(cr, picture);
        cairo_restore(cr);
        return;
    }
    // What is left is at most a turn or a fraction of a pixel, where bilinear
    // is smooth; at 1:1 on whole pixels cairo makes it a plain copy.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    if (rotated) {
        // A turned picture fades out over its edge pixels, which smooths them.
        if (detail::g_turn_direct)
            cairo_paint(cr);
        else
            paint_turned(cr, picture);
    } else {
        // Padding keeps the scaled edges crisp instead of fading into nothing.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, picture.width(), picture.height());
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

}
