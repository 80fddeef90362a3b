// A platform with no display: a virtual clock that only moves when told,
// synthetic input, windows that keep the last frame as an image, and a
// sound output that writes down what it was asked to play. The same
// application, forms and game code run on it as on the real backend.
#pragma once

#include "ui/platform/platform.h"
#include "ui/platform/presentation.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ui {

class HeadlessWindow : public PlatformWindow {
public:
    explicit HeadlessWindow(const WindowOptions& o);
    ~HeadlessWindow() override;

    void set_caption(const std::string& c) override { caption = c; }
    void set_client_size(int w, int h) override;
    void show() override;
    void hide() override { shown = false; }
    void set_enabled(bool e) override { enabled = e; }
    Margins frame_extents() override { return frame; }
    float pixel_ratio() override { return fullscreen_on ? presentation().scale : ratio; }
    void present(cairo_surface_t* frame, std::span<const RectF> damage) override;
    void present_layer(cairo_surface_t* layer, const LayerFrame&) override;
    PointF screen_origin() override { return screen_at; }
    bool fullscreen() override { return fullscreen_on; }
    // A window manager that grants full screen at once.
    void set_fullscreen(bool on) override { fullscreen_on = on; }
    void set_bar_colour(uint32_t argb) override { bars = argb; }
    // Where the client area lies on the screen in full screen.
    Presentation presentation() const { return fit_presentation(SizeF { float(client_width), float(client_height) }, screen_width, screen_height); }

    // The last frame presented, ARGB32 of the client size times the ratio;
    // in full screen, the whole screen with the frame on it (owned by the
    // window).
    cairo_surface_t* last_frame() const { return m_frame; }
    // Writes the last frame as PNG.
    void save_png(const std::string& path) const;

    WindowOptions options;
    std::string caption;
    int client_width;
    int client_height;
    bool shown = false;
    bool enabled = true;
    int show_count = 0;
    int present_count = 0;
    // The areas the last present said changed; empty for a whole frame
    // (a layer's are in its picture's pixels).
    std::vector<RectF> last_damage;
    // How the last layer was to be shown (3D windows; its damage is in
    // last_damage).
    LayerFrame last_layer;
    Margins frame {}; // all zero: no frame reported
    float ratio = 1; // device pixels per logical pixel
    PointF screen_at {}; // where the client area lies on the screen
    bool fullscreen_on = false;
    int screen_width = 1920; // device px, the screen full screen fills
    int screen_height = 1080;
    uint32_t bars = 0xFF000000;

private:
    // Puts the picture of the client area (window density) on the window:
    // as it is, or in full screen scaled onto the screen between bars.
    void show_client(cairo_surface_t* client, std::span<const RectF> damage);
    cairo_surface_t* m_frame = nullptr;
    PixelRect m_client_box; // where the client was last shown on m_frame
    cairo_surface_t* m_view = nullptr; // a 3D view's picture before it is shown
};

class HeadlessPlatform : public Platform {
public:
    HeadlessPlatform();
    ~HeadlessPlatform() override;

    std::unique_ptr<PlatformWindow> create_window(const WindowOptions&) override;
    uint64_t now_us() override { return m_now; }
    bool wait_event(PlatformEvent& out, std::optional<uint64_t> deadline_us) override;
    bool poll_event(PlatformEvent& out) override;
    void show_message(const std::string& title, const std::string& text) override;
    bool open_url(const std::string& url) override;
    float screen_scale() override { return 1.0f; }
    std::unique_ptr<SoundOutput> open_sound(std::shared_ptr<const SoundBank> bank) override;
    void start_gamepads() override { ++gamepad_starts; }

    // Test controls.
    // The pixel ratio of the windows made from now on.
    float window_ratio = 1;
    // An event that happens now (unless it tells its own time); it waits
    // until the loop takes it.
    void push(PlatformEvent e)
    {
        if (e.time_us == 0)
            e.time_us = m_now;
        m_queue.push_back(e);
    }
    void advance_clock_to(uint64_t us) { if (us > m_now) m_now = us; }
    // wait_event jumps the clock to its deadline, but never past this limit.
    uint64_t clock_limit = 0;
    bool queue_empty() const { return m_queue.empty(); }
    // Called when the loop has nothing to do before the limit; a test
    // harness parks the UI thread here and hands control to the test.
    std::function<void()> on_idle;

    std::vector<HeadlessWindow*> windows;
    std::vector<std::string> messages;
    std::vector<std::string> opened_urls;

    // Sound: whether a device answers, when the output was opened, and
    // every clip played with the clock's time when it was asked for.
    struct Played {
        std::string name;
        uint64_t at_us;
        bool operator==(const Played&) const = default;
    };
    bool sound_device = true;
    int sound_opens = 0;
    uint64_t sound_opened_at_us = 0;
    std::vector<Played> played;
    // How often the program asked for game controllers.
    int gamepad_starts = 0;

private:
    uint64_t m_now = 1'000'000;
    std::deque<PlatformEvent> m_queue;
};

}
