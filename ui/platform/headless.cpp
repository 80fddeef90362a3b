/*
 * Keeps what a program shows, plays or asks for in memory, where a test can inspect it. Both
 * present and present_layer end in show_client, which paints m_frame; a layer is first composed
 * into m_view. Pushed events leave the queue in order, and wait_event moves the clock only once
 * that queue is empty. Played sounds are stamped with the same clock.
 */
#include "ui/platform/headless.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui {

HeadlessWindow::HeadlessWindow(const WindowOptions& o)
    : options(o)
    , caption(o.caption)
    , client_width(o.client_width)
    , client_height(o.client_height)
{
}

HeadlessWindow::~HeadlessWindow()
{
    if (m_frame)
        cairo_surface_destroy(m_frame);
    if (m_view)
        cairo_surface_destroy(m_view);
}

void HeadlessWindow::set_client_size(int w, int h)
{
    client_width = w;
    client_height = h;
}

void HeadlessWindow::show()
{
    shown = true;
    ++show_count;
}

namespace {

// Takes over `s`: a surface of another size is destroyed, so the caller must store the result in
// place of its old pointer. A pointer got from last_frame() can die here too.
cairo_surface_t* ensure_surface(cairo_surface_t* s, int w, int h)
{
    if (s && cairo_image_surface_get_width(s) == w && cairo_image_surface_get_height(s) == h)
        return s;
    if (s)
        cairo_surface_destroy(s);
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
}

}

void HeadlessWindow::show_client(cairo_surface_t* client, std::span<const RectF> damage)
{
    const int w = cairo_image_surface_get_width(client);
    const int h = cairo_image_surface_get_height(client);
    const Presentation p = presentation();
    const bool full = fullscreen_on;
    const PixelRect box { full ? p.x : 0, full ? p.y : 0, w, h };
    const int frame_w = full ? screen_width : w;
    const int frame_h = full ? screen_height : h;
    // As a screen does: only the damaged pixels of a client shown where it
    // was change what is shown, so a test sees a misplaced damage as a
    // player would.
    const bool partial = !damage.empty() && m_frame && cairo_image_surface_get_width(m_frame) == frame_w
        && cairo_image_surface_get_height(m_frame) == frame_h && box == m_client_box;
    // `partial` had to be decided before this call, since a replaced surface has lost the earlier
    // pixels that a partial update relies on.
    m_frame = ensure_surface(m_frame, frame_w, frame_h);
    m_client_box = box;
    cairo_t* cr = cairo_create(m_frame);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (full && !partial) {
        // The alpha byte is ignored: 0xFF336699 paints opaque 0.2, 0.4, 0.6. A partial update
        // skips this, as the bars are still there from before.
        cairo_set_source_rgba(cr, (bars >> 16 & 0xFF) / 255.0, (bars >> 8 & 0xFF) / 255.0, (bars & 0xFF) / 255.0, 1);
        cairo_paint(cr);
    }
    if (partial) {
        for (const RectF& r : damage) {
            // Damage is already in the client picture's pixels, hence the factor 1; adding the
            // box's corner moves it to the client's place on m_frame.
            const PixelRect d = device_pixels(r, 1, w, h);
            cairo_rectangle(cr, box.x + d.x, box.y + d.y, d.width, d.height);
        }
        cairo_clip(cr);
    }
    cairo_set_source_surface(cr, client, box.x, box.y);
    cairo_rectangle(cr, box.x, box.y, w, h);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(m_frame);
    ++present_count;
}

void HeadlessWindow::present(cairo_surface_t* frame, std::span<const RectF> damage)
{
    last_damage.assign(damage.begin(), damage.end());
    show_client(frame, damage);
}

void HeadlessWindow::present_layer(cairo_surface_t* layer, const LayerFrame& f)
{
    // What the 3D view shows: white, then the layer at its box and its
    // opacity.
    last_damage.assign(f.damage.begin(), f.damage.end());
    last_layer = f;
    // The span borrows the caller's memory, so it is dropped here; last_damage holds the copy.
    last_layer.damage = {};
    const float r = pixel_ratio();
    m_view = ensure_surface(m_view, device_length(float(client_width), r), device_length(float(client_height), r));
    cairo_t* cr = cairo_create(m_view);
    compose_layer_view(cr, layer, f, r);
    cairo_destroy(cr);
    cairo_surface_flush(m_view);
    // The view was recomposed whole, and the layer's damage counts in the layer's pixels, not the
    // view's, so none is passed on.
    show_client(m_view, {});
}

void HeadlessWindow::save_png(const std::string& path) const
{
    if (m_frame)
        cairo_surface_write_to_png(m_frame, path.c_str());
}

HeadlessPlatform::HeadlessPlatform() = default;
HeadlessPlatform::~HeadlessPlatform() = default;

std::unique_ptr<PlatformWindow> HeadlessPlatform::create_window(const WindowOptions& o)
{
    auto w = std::make_unique<HeadlessWindow>(o);
    w->ratio = window_ratio;
    // The caller owns the window; this pointer is usable only while the caller keeps it.
    windows.push_back(w.get());
    return w;
}

bool HeadlessPlatform::poll_event(PlatformEvent& out)
{
    if (m_queue.empty())
        return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

// With clock_limit at 5,000,000 and an empty queue, a deadline of 3,000,000 moves the clock there
// and returns false. A deadline of 6,000,000 stops the clock at 5,000,000 and runs on_idle; an
// event pushed there is returned, otherwise the result is false before the deadline has come.
bool HeadlessPlatform::wait_event(PlatformEvent& out, std::optional<uint64_t> deadline_us)
{
    if (poll_event(out))
        return true;
    if (deadline_us && *deadline_us <= clock_limit) {
        advance_clock_to(*deadline_us);
        return false;
    }
    // Nothing is due before the limit: time runs up to it, and whoever
    // drives the clock gets its turn.
    advance_clock_to(clock_limit);
    if (on_idle)
        on_idle();
    return poll_event(out);
}

void HeadlessPlatform::show_message(const std::string& title, const std::string& text)
{
    messages.push_back(title + ": " + text);
}

namespace {

class HeadlessSound final : public SoundOutput {
public:
    HeadlessSound(HeadlessPlatform& platform, std::shared_ptr<const SoundBank> bank)
        : m_platform(platform)
        , m_bank(std::move(bank))
    {
    }
    void play(size_t clip) override
    {
        if (clip < m_bank->size())
            m_platform.played.push_back({ (*m_bank)[clip].name, m_platform.now_us() });
    }

private:
    HeadlessPlatform& m_platform;
    std::shared_ptr<const SoundBank> m_bank;
};

}

std::unique_ptr<SoundOutput> HeadlessPlatform::open_sound(std::shared_ptr<const SoundBank> bank)
{
    // Counted and timed before the device check, so failed attempts show up as well.
    ++sound_opens;
    sound_opened_at_us = m_now;
    if (!sound_device)
        return nullptr;
    return std::make_unique<HeadlessSound>(*this, std::move(bank));
}

bool HeadlessPlatform::open_url(const std::string& url)
{
    opened_urls.push_back(url);
    return true;
}

}
