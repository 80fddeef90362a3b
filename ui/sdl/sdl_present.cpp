// Presenting finished frames in a raster window.
//
// Supports:
// - cairo ARGB32 frames copied into SDL's plain window surface, only the
//   damaged rectangles (the whole window when none are given), then pushed
//   with SDL_UpdateWindowSurfaceRects; or painted into the surface itself
//   (frame_target), with nothing to copy
// - on the GL path (Wayland), the same rectangles handed to gl_frames
// - HiDPI: the frame and its damage in device px, taken as they come
// - full screen: the frame (painted at the fit's scale) at the fit's place,
//   bars of the window's colour around it on each whole frame (on the GL
//   path, on every frame)
// - a frame whose size differs from the window's (a resize on the way):
//   the overlap is shown
// - a 2D layer (device px) over white, composed in software (the 3D view
//   without GL)
// - showing the last frame again on an expose, without a repaint
#include "ui/sdl/sdl_window.h"

#include "ui/sdl/gl_frames.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace ui::sdl {

namespace {

// Cairo's ARGB32 and SDL's ARGB8888 / RGB888 share one byte layout on a
// little-endian machine; a premultiplied pixel copied as is onto an opaque
// surface shows as if drawn over black.
bool same_layout(Uint32 format)
{
    return SDL_BYTEORDER == SDL_LIL_ENDIAN
        && (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888);
}

// Copies `r` of the frame to the surface, `dx`, `dy` further on.
void copy_rect(const unsigned char* src, int src_stride, SDL_Surface* dst, const SDL_Rect& r, int dx, int dy)
{
    const unsigned char* from = src + size_t(r.y) * src_stride + size_t(r.x) * 4;
    auto* to = static_cast<unsigned char*>(dst->pixels) + size_t(r.y + dy) * dst->pitch
        + size_t(r.x + dx) * dst->format->BytesPerPixel;
    if (same_layout(dst->format->format)) {
        for (int row = 0; row < r.h; ++row)
            std::memcpy(to + size_t(row) * dst->pitch, from + size_t(row) * src_stride, size_t(r.w) * 4);
        return;
    }
    SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, src_stride, dst->format->format, to, dst->pitch);
}

// Everything of the surface around a w x h frame at (x, y).
void fill_bars(SDL_Surface* s, int x, int y, int w, int h, uint32_t argb)
{
    const Uint32 c = SDL_MapRGB(s->format, argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF);
    const SDL_Rect bars[] = { { 0, 0, s->w, y }, { 0, y + h, s->w, s->h - y - h }, { 0, y, x, h }, { x + w, y, s->w - x - w, h } };
    for (const SDL_Rect& r : bars)
        if (r.w > 0 && r.h > 0)
            SDL_FillRect(s, &r, c);
}

}

cairo_surface_t* SdlWindow::frame_target(int width, int height, bool& fresh)
{
    fresh = false;
    SDL_Surface* surface = nullptr;
    if (ensure_window() && !m_gl_frames && !fullscreen() && !oversized())
        surface = SDL_GetWindowSurface(m_window);
    if (!surface || surface->w != width || surface->h != height || !same_layout(surface->format->format)
        || SDL_MUSTLOCK(surface)) {
        drop_target();
        return nullptr;
    }
    // SDL makes a new surface after a resize; the old view would point at
    // freed pixels.
    if (!m_target || m_target_pixels != surface->pixels) {
        drop_target();
        m_target = cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_ARGB32,
            surface->w, surface->h, surface->pitch);
        if (cairo_surface_status(m_target) != CAIRO_STATUS_SUCCESS) {
            drop_target();
            return nullptr;
        }
        m_target_pixels = surface->pixels;
        fresh = true;
    }
    return m_target;
}

void SdlWindow::drop_target()
{
    if (m_target)
        cairo_surface_destroy(m_target);
    m_target = nullptr;
    m_target_pixels = nullptr;
}

void SdlWindow::present(cairo_surface_t* frame, std::span<const RectF> damage)
{
    if (!frame || !ensure_window())
        return;
    blit(frame, damage);
    settle_decoration();
}

void SdlWindow::blit(cairo_surface_t* frame, std::span<const RectF> damage)
{
    // A surface of the oversized window would take gigabytes.
    if (oversized())
        return;
    if (cairo_image_surface_get_format(frame) != CAIRO_FORMAT_ARGB32)
        return;
    // SDL re-creates the surface after a resize, so it is fetched every time.
    SDL_Surface* surface = m_gl_frames ? nullptr : SDL_GetWindowSurface(m_window);
    if (!m_gl_frames && !surface)
        return;
    cairo_surface_flush(frame);
    const int frame_w = cairo_image_surface_get_width(frame);
    const int frame_h = cairo_image_surface_get_height(frame);
    // The GL path keeps the whole frame in its texture; a surface takes
    // what fits. In full screen the frame lies at the fit's place.
    const int ox = surface && fullscreen() ? presentation().x : 0;
    const int oy = surface && fullscreen() ? presentation().y : 0;
    const int limit_w = surface ? std::clamp(surface->w - ox, 0, frame_w) : frame_w;
    const int limit_h = surface ? std::clamp(surface->h - oy, 0, frame_h) : frame_h;
    const bool whole = damage.empty();

    m_rects.clear();
    if (whole)
        m_rects.push_back({ 0, 0, limit_w, limit_h });
    // The damage is in the frame's own pixels already: only clipped here.
    for (const RectF& r : damage) {
        const PixelRect d = device_pixels(r, 1, limit_w, limit_h);
        if (!d.empty())
            m_rects.push_back({ d.x, d.y, d.width, d.height });
    }
    if (m_rects.empty())
        return;

    const unsigned char* data = cairo_image_surface_get_data(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    if (m_gl_frames) {
        const bool full = fullscreen();
        m_gl_frames->place(full ? presentation().x : 0, full ? presentation().y : 0, full ? bar_colour() : 0xFFFFFFFF);
        m_gl_frames->present(data, stride, frame_w, frame_h, m_rects, whole);
        return;
    }
    // A frame painted into the surface is there already.
    const bool in_place = frame == m_target && data == surface->pixels;
    if (!in_place)
        drop_target();
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    for (SDL_Rect& r : m_rects) {
        if (!in_place)
            copy_rect(data, stride, surface, r, ox, oy);
        r.x += ox;
        r.y += oy;
    }
    const bool bars = whole && fullscreen();
    if (bars)
        fill_bars(surface, ox, oy, limit_w, limit_h, bar_colour());
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);

    if (whole) {
        // Whatever the frame does not cover stays as the last frame left it.
        SDL_UpdateWindowSurface(m_window);
        m_surface_filled = bars || (limit_w == surface->w && limit_h == surface->h);
    } else {
        SDL_UpdateWindowSurfaceRects(m_window, m_rects.data(), int(m_rects.size()));
    }
}

void SdlWindow::present_layer(cairo_surface_t* layer, const LayerFrame& f)
{
    if (!ensure_window())
        return;
    const float ratio = pixel_ratio();
    const int w = device_length(float(m_width), ratio);
    const int h = device_length(float(m_height), ratio);
    if (!m_composed || cairo_image_surface_get_width(m_composed) != w
        || cairo_image_surface_get_height(m_composed) != h) {
        if (m_composed)
            cairo_surface_destroy(m_composed);
        m_composed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    cairo_t* cr = cairo_create(m_composed);
    compose_layer_view(cr, layer, f, ratio);
    cairo_destroy(cr);
    blit(m_composed, {});
    settle_decoration();
}

}
