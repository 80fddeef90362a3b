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

cairo_surface_t* ensure_surface(cairo_surface_t* s, int w, int h)
{
    if (s && cairo_image_surface_get_width(s) == w && cairo_image_surface_get_height(s) == h)
        return s;
    if (s)
        cairo_surface_destroy(s);
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
}

}

void HeadlessWindow::present(cairo_surface_t* frame, std::span<const RectF> damage)
{
    last_damage.assign(damage.begin(), damage.end());
    const int w = cairo_image_surface_get_width(frame);
    const int h = cairo_image_surface_get_height(frame);
    // As a screen does: only the damaged pixels of a frame of the same size
    // change what is shown, so a test sees a misplaced damage as a player
    // would.
    const bool partial = !damage.empty() && m_frame && cairo_image_surface_get_width(m_frame) == w
        && cairo_image_surface_get_height(m_frame) == h;
    m_frame = ensure_surface(m_frame, w, h);
    cairo_t* cr = cairo_create(m_frame);
    if (partial) {
        for (const RectF& r : damage) {
            const PixelRect p = device_pixels(r, 1, w, h);
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
        }
        cairo_clip(cr);
    }
    cairo_set_source_surface(cr, frame, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(m_frame);
    ++present_count;
}

void HeadlessWindow::present_layer(cairo_surface_t* layer, const LayerFrame& f)
{
    // What the 3D view shows: white, then the layer at its box and its
    // opacity.
    last_damage.assign(f.damage.begin(), f.damage.end());
    last_layer = f;
    last_layer.damage = {};
    m_frame = ensure_surface(m_frame, device_length(float(client_width), ratio), device_length(float(client_height), ratio));
    cairo_t* cr = cairo_create(m_frame);
    compose_layer_view(cr, layer, f, ratio);
    cairo_destroy(cr);
    cairo_surface_flush(m_frame);
    ++present_count;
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
