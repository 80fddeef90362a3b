#include "ui/paint/paint.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKL_X86 1
#endif

namespace ui {

namespace detail {
// Pixels copy_opaque and paint_over have written; for tests only.
long long g_pixels_blended = 0;
}

namespace {

bool whole(double v) { return v == std::floor(v) && std::abs(v) < 1e9; }

// Premultiplied OVER of one pixel, two channels at a time, rounded as
// pixman rounds it: each channel of d times (255 - a) / 255 to the nearest,
// plus s, saturated.
inline uint32_t over_pixel(uint32_t s, uint32_t d)
{
    const uint32_t ia = 255 - (s >> 24);
    uint32_t rb = (d & 0xFF00FFu) * ia + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    uint32_t ag = ((d >> 8) & 0xFF00FFu) * ia + 0x800080u;
    ag = ((ag + ((ag >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    rb += s & 0xFF00FFu;
    ag += (s >> 8) & 0xFF00FFu;
    rb = (rb | (0x1000100u - ((rb >> 8) & 0xFF00FFu))) & 0xFF00FFu;
    ag = (ag | (0x1000100u - ((ag >> 8) & 0xFF00FFu))) & 0xFF00FFu;
    return rb | ag << 8;
}

void over_row_plain(uint32_t* d, const uint32_t* s, int n)
{
    for (int i = 0; i < n; ++i) {
        const uint32_t src = s[i];
        if (src == 0)
            continue;
        d[i] = src >= 0xFF000000u ? src : over_pixel(src, d[i]);
    }
}

#ifdef SKL_X86
void over_row_sse2(uint32_t* d, const uint32_t* s, int n);

// Eight pixels at a time, with the same rounding: pixman's SSE2 path does
// these very steps four pixels at a time. Blocks of clear pixels are
// skipped and blocks of opaque ones copied, as there.
__attribute__((target("avx2"))) void over_row_avx2(uint32_t* d, const uint32_t* s, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i spread = _mm256_set1_epi16(0x101);
    const __m256i full = _mm256_set1_epi16(0xFF);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        if (_mm256_testz_si256(src, src))
            continue;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(src, alpha), alpha)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), src);
            continue;
        }
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i s_lo = _mm256_unpacklo_epi8(src, zero), s_hi = _mm256_unpackhi_epi8(src, zero);
        const __m256i ia_lo = _mm256_xor_si256(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s_lo, 0xFF), 0xFF), full);
        const __m256i ia_hi = _mm256_xor_si256(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s_hi, 0xFF), 0xFF), full);
        __m256i d_lo = _mm256_unpacklo_epi8(dst, zero), d_hi = _mm256_unpackhi_epi8(dst, zero);
        d_lo = _mm256_mulhi_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(d_lo, ia_lo), half), spread);
        d_hi = _mm256_mulhi_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(d_hi, ia_hi), half), spread);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_adds_epu8(_mm256_packus_epi16(d_lo, d_hi), src));
    }
    over_row_sse2(d + i, s + i, n - i);
}

// Four pixels at a time, as pixman's SSE2 path does them, then one by one.
void over_row_sse2(uint32_t* d, const uint32_t* s, int n)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i spread = _mm_set1_epi16(0x101);
    const __m128i full = _mm_set1_epi16(0xFF);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(src, zero)) == 0xFFFF)
            continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(src, alpha), alpha)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), src);
            continue;
        }
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i s_lo = _mm_unpacklo_epi8(src, zero), s_hi = _mm_unpackhi_epi8(src, zero);
        const __m128i ia_lo = _mm_xor_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(s_lo, 0xFF), 0xFF), full);
        const __m128i ia_hi = _mm_xor_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(s_hi, 0xFF), 0xFF), full);
        __m128i d_lo = _mm_unpacklo_epi8(dst, zero), d_hi = _mm_unpackhi_epi8(dst, zero);
        d_lo = _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(d_lo, ia_lo), half), spread);
        d_hi = _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(d_hi, ia_hi), half), spread);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(_mm_packus_epi16(d_lo, d_hi), src));
    }
    over_row_plain(d + i, s + i, n - i);
}

using OverRow = void (*)(uint32_t*, const uint32_t*, int);
OverRow pick_over_row()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? over_row_avx2 : over_row_sse2;
}
#endif

void over_row(uint32_t* d, const uint32_t* s, int n)
{
#ifdef SKL_X86
    static const OverRow row = pick_over_row();
    row(d, s, n);
#else
    over_row_plain(d, s, n);
#endif
}

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Box&) const = default;
};

// The clip of the frame being painted, as begin_frame_clip read it.
struct FrameClip {
    cairo_t* cr = nullptr;
    cairo_surface_t* target = nullptr;
    Box bounds;
    std::vector<Box> boxes;
};
thread_local FrameClip g_frame;

// The frame's opaque covers (add_frame_cover), in paint order, and the
// order of the control painting now.
struct Cover {
    Box box;
    int order;
};
thread_local std::vector<Cover> g_covers;
thread_local int g_painting = INT_MAX;

// Calls `f` with the parts of [l, r) x [t, b) that no cover from `from` on,
// of a control painted later, hides.
template<class F>
void each_uncovered(int l, int t, int r, int b, size_t from, const F& f)
{
    for (size_t i = from; i < g_covers.size(); ++i) {
        const Box& c = g_covers[i].box;
        if (g_covers[i].order <= g_painting || c.x1 <= l || c.x0 >= r || c.y1 <= t || c.y0 >= b)
            continue;
        if (c.y0 > t)
            each_uncovered(l, t, r, c.y0, i + 1, f);
        const int top = std::max(t, c.y0), bottom = std::min(b, c.y1);
        if (c.x0 > l)
            each_uncovered(l, top, c.x0, bottom, i + 1, f);
        if (c.x1 < r)
            each_uncovered(c.x1, top, r, bottom, i + 1, f);
        if (c.y1 < b)
            each_uncovered(l, c.y1, r, b, i + 1, f);
        return;
    }
    f(l, t, r, b);
}

// The clip's bounds in device pixels, if they are whole.
bool clip_bounds(cairo_t* cr, Box& out)
{
    // The matrix alone is set aside: cheaper than saving the whole state.
    double x1, y1, x2, y2;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_set_matrix(cr, &m);
    if (!whole(x1) || !whole(y1) || !whole(x2) || !whole(y2))
        return false;
    out = { int(x1), int(y1), int(x2), int(y2) };
    return true;
}

// The clip as whole-pixel rectangles that do not overlap: the frame's as
// read, or else read into `out`; null when it is not that.
const std::vector<Box>* clip_boxes(cairo_t* cr, std::vector<Box>& out)
{
    out.clear();
    if (g_frame.cr == cr && g_frame.target == cairo_get_target(cr)) {
        Box b;
        if (clip_bounds(cr, b) && b == g_frame.bounds)
            return &g_frame.boxes;
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    bool plain = clip->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; plain && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        plain = whole(r.x) && whole(r.y) && whole(r.width) && whole(r.height);
        if (plain)
            out.push_back({ int(r.x), int(r.y), int(r.x + r.width), int(r.y + r.height) });
    }
    cairo_rectangle_list_destroy(clip);
    return plain ? &out : nullptr;
}

enum class Blend { Copy, Over };

// The target of `cr` where pixels may be written into it in place: an
// ARGB32 image, device pixels one to one, drawn on itself (inside a group
// the drawing goes elsewhere); else null.
cairo_surface_t* plain_target(cairo_t* cr)
{
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    double dx = 0, dy = 0, sx = 1, sy = 1;
    cairo_surface_get_device_offset(target, &dx, &dy);
    cairo_surface_get_device_scale(target, &sx, &sy);
    return dx == 0 && dy == 0 && sx == 1 && sy == 1 ? target : nullptr;
}

// Where the frame's covers start for what is painted into `target`: a
// picture made meanwhile has none.
size_t covers_from(cairo_t* cr, cairo_surface_t* target)
{
    return g_frame.cr == cr && g_frame.target == target ? 0 : g_covers.size();
}

// Calls `f` with each part of [x0, x1) x [y0, y1), in device pixels of the
// plain `target`, that the clip keeps and no later cover hides, and marks
// it drawn; false, calling nothing, when the clip is not plain.
template<class F>
bool each_part_to_draw(cairo_t* cr, cairo_surface_t* target, int x0, int y0, int x1, int y1, const F& f)
{
    thread_local std::vector<Box> scratch;
    const std::vector<Box>* boxes = clip_boxes(cr, scratch);
    if (!boxes)
        return false;
    const size_t from_cover = covers_from(cr, target);
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    cairo_surface_flush(target);
    for (const Box& r : *boxes) {
        // The clip's rectangle, the part's place and the target, overlapped.
        const int left = std::max({ r.x0, x0, 0 }), top = std::max({ r.y0, y0, 0 });
        const int right = std::min({ r.x1, x1, tw }), bottom = std::min({ r.y1, y1, th });
        if (right <= left || bottom <= top)
            continue;
        each_uncovered(left, top, right, bottom, from_cover, [&](int l, int t, int r, int b) {
            f(l, t, r, b);
            cairo_surface_mark_dirty_rectangle(target, l, t, r - l, b - t);
            detail::g_pixels_blended += (long long)(r - l) * (b - t);
        });
    }
    return true;
}

// The part of `picture` at (ox, oy) onto the target through the clip, or
// false when the target or clip is not plain (see copy_opaque).
bool blend_part(cairo_t* cr, cairo_surface_t* picture, int ox, int oy, int x0, int y0, int x1, int y1, Blend how)
{
    cairo_surface_t* target = plain_target(cr);
    if (!target || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32)
        return false;
    const int pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, pw), y1 = std::min(y1, ph);
    cairo_surface_flush(picture);
    unsigned char* to = cairo_image_surface_get_data(target);
    const unsigned char* from = cairo_image_surface_get_data(picture);
    const int to_stride = cairo_image_surface_get_stride(target);
    const int from_stride = cairo_image_surface_get_stride(picture);
    return each_part_to_draw(cr, target, ox + x0, oy + y0, ox + x1, oy + y1, [&](int l, int t, int r, int b) {
        unsigned char* d = to + size_t(t) * size_t(to_stride) + size_t(l) * 4;
        const unsigned char* p = from + size_t(t - oy) * size_t(from_stride) + size_t(l - ox) * 4;
        if (how == Blend::Copy) {
            for (int y = t; y < b; ++y, d += to_stride, p += from_stride)
                std::memcpy(d, p, size_t(r - l) * 4);
        } else {
            for (int y = t; y < b; ++y, d += to_stride, p += from_stride)
                over_row(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(p), r - l);
        }
    });
}

}

void begin_frame_clip(cairo_t* cr)
{
    g_frame.cr = nullptr;
    // Read in place: the room it has serves every frame.
    std::vector<Box>& boxes = g_frame.boxes;
    boxes.clear();
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    Box bounds;
    if (!clip_bounds(cr, bounds) || !clip_boxes(cr, boxes)) {
        // No clip at all: the whole target.
        const Box all { 0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target) };
        boxes.clear();
        if (!(bounds == all))
            return;
        boxes.push_back(all);
    }
    g_frame.cr = cr;
    g_frame.target = target;
    g_frame.bounds = bounds;
}

size_t frame_boxes_meeting(cairo_t* cr, const RectF& device_box, std::vector<RectF>& out)
{
    out.clear();
    Box bounds;
    if (g_frame.cr != cr || g_frame.target != cairo_get_target(cr) || g_frame.boxes.size() < 2
        || !clip_bounds(cr, bounds) || !(bounds == g_frame.bounds))
        return 0;
    for (const Box& b : g_frame.boxes)
        if (b.x0 < device_box.right() && b.x1 > device_box.x && b.y0 < device_box.bottom() && b.y1 > device_box.y)
            out.push_back({ float(b.x0), float(b.y0), float(b.x1 - b.x0), float(b.y1 - b.y0) });
    return out.size();
}

void add_frame_cover(const RectF& device_box, int order)
{
    // Only whole pixels are sure to be covered.
    if (on_whole_units(device_box))
        g_covers.push_back({ { int(device_box.x), int(device_box.y), int(device_box.right()), int(device_box.bottom()) }, order });
}

void set_painting_order(int order) { g_painting = order; }

void clear_frame_covers()
{
    g_covers.clear();
    g_painting = INT_MAX;
}

void end_frame_clip(cairo_t* cr)
{
    if (g_frame.cr == cr)
        g_frame.cr = nullptr;
}

bool copy_opaque(cairo_t* cr, cairo_surface_t* picture, int ox, int oy, int x0, int y0, int x1, int y1)
{
    return blend_part(cr, picture, ox, oy, x0, y0, x1, y1, Blend::Copy);
}

bool fill_opaque(cairo_t* cr, uint32_t pixel, int x0, int y0, int x1, int y1)
{
    cairo_surface_t* target = plain_target(cr);
    if (!target || pixel >> 24 != 0xFF)
        return false;
    unsigned char* to = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    return each_part_to_draw(cr, target, x0, y0, x1, y1, [&](int l, int t, int r, int b) {
        unsigned char* d = to + size_t(t) * size_t(stride) + size_t(l) * 4;
        for (int y = t; y < b; ++y, d += stride)
            std::fill_n(reinterpret_cast<uint32_t*>(d), r - l, pixel);
    });
}

bool whole_pixel_at(cairo_t* cr, double x, double y, int& ox, int& oy)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (std::abs(m.xx - 1) > 1e-9 || std::abs(m.yy - 1) > 1e-9 || m.xy != 0 || m.yx != 0)
        return false;
    cairo_user_to_device(cr, &x, &y);
    if (std::abs(x - std::round(x)) > 1e-6 || std::abs(y - std::round(y)) > 1e-6 || std::abs(x) > 1e9 || std::abs(y) > 1e9)
        return false;
    ox = int(std::lround(x)), oy = int(std::lround(y));
    return true;
}

bool paint_over(cairo_t* cr, cairo_surface_t* picture, int ox, int oy, int x0, int y0, int x1, int y1)
{
    if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
        return false;
    return blend_part(cr, picture, ox, oy, x0, y0, x1, y1, Blend::Over);
}

}

