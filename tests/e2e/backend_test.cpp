// The SDL backend on a real X server: windows, frames on screen, real input,
// window-manager requests, the GL view, the event wait.
#include "e2e/frames.h"
#include "support/xvfb.h"

#include "ui/app/application.h"
#include "ui/app/form.h"
#include "ui/platform/platform.h"
#include "ui/sdl/gl_view.h"
#include "ui/sdl/sdl_platform.h"
#include "ui/tree/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using ui::PlatformEvent;
using ui::PlatformWindow;
using ui::WindowKind;
using ui::WindowOptions;
using Type = PlatformEvent::Type;
using e2e::pattern;

// Cairo hands out a new image surface cleared to transparent black, so whatever a caller leaves
// unpainted has alpha 0. The returned Image owns the surface.
e2e::Image new_image(int w, int h) { return e2e::Image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)); }

// The same pixels in an image whose rows are longer than its width, as a
// part of a larger image would be.
e2e::Image with_padded_rows(cairo_surface_t* image, int extra_bytes)
{
    // Builds the surface over a buffer of its own, since cairo would otherwise choose the row
    // length itself. Cairo takes only strides that are a multiple of 4 for this format, so
    // extra_bytes must be one too: 200 pixels with 64 extra bytes give rows of 864 bytes. With 0
    // extra the result is a plain copy.
    const int w = cairo_image_surface_get_width(image);
    const int h = cairo_image_surface_get_height(image);
    const int stride = w * 4 + extra_bytes;
    // Zeroed, so that the bytes past each row's last pixel have a known value.
    auto* data = static_cast<unsigned char*>(std::calloc(size_t(stride) * h, 1));
    e2e::Image padded(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, stride));
    // Cairo tells user data apart by the key's address, not its content, hence a static that
    // outlives the surface.
    static cairo_user_data_key_t key;
    // Ties the buffer to the surface: cairo calls free() on it when the last reference goes.
    // Freeing it in this function would leave the returned image pointing at released memory.
    cairo_surface_set_user_data(padded.get(), &key, data, std::free);
    cairo_t* cr = cairo_create(padded.get());
    // Copies alpha along with colour instead of blending, so translucent pixels arrive unchanged.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return padded;
}

// What the 3D view should show: white, and the layer over it at `origin`.
e2e::Image over_white(cairo_surface_t* layer, int w, int h, int x, int y)
{
    // White is laid down first and the layer is drawn with cairo's default operator, so
    // translucent layer pixels mix with the white and the part outside the layer stays pure white.
    e2e::Image out = new_image(w, h);
    cairo_t* cr = cairo_create(out.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, layer, x, y);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

// Looks through the files and regions mapped into this very process. A shared library that has
// been loaded shows up there by its path, so part of a file name is enough to tell whether it is
// in.
bool maps_contain(const std::string& needle)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

// Gives each test a platform of its own on the running X server. The helpers share `events`:
// whatever waits here also pumps, because the backend must go on taking events while the test
// waits for the server, and what is pumped stays in the list for the test to examine.
class Backend : public e2e::XvfbSuite {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can use `platform`
        // without checking it.
        ASSERT_TRUE(server_started()) << server_error();
        std::string error;
        platform = ui::sdl::create_platform(&error);
        ASSERT_NE(platform, nullptr) << error;
    }
    void TearDown() override
    {
        // Windows go before the platform that created them.
        windows.clear();
        platform.reset();
    }


    // Creates the window without showing it. The fixture keeps ownership and the caller borrows
    // the pointer, which stays good when the vector grows, since only the unique_ptr moves and not
    // the window.
    PlatformWindow* make(const std::string& caption, WindowKind kind = WindowKind::Raster, bool resizable = true)
    {
        windows.push_back(platform->create_window({ kind, caption, 384, 567, resizable }));
        return windows.back().get();
    }

    // Appends to what earlier calls collected. A test that wants to see only the input it is about
    // to send clears `events` first.
    void pump()
    {
        PlatformEvent e;
        while (platform->poll_event(e))
            events.push_back(e);
    }

    // Shows the window and waits until the X server maps it.
    e2e::XWindow show(PlatformWindow* w, const std::string& caption)
    {
        // Showing is a request that the X server carries out later, so the wait is for the window
        // to become viewable. A timeout records a failure and returns 0, which callers check
        // before they use the window.
        w->show();
        const e2e::XWindow xw = x().wait_for_window(caption, e2e::kDeadline, [this] { pump(); });
        EXPECT_NE(xw, 0u) << caption << " never became viewable";
        return xw;
    }

    // The first pumped event matching `match`, waiting for it.
    std::optional<PlatformEvent> wait_for(const std::function<bool(const PlatformEvent&)>& match)
    {
        // Searches the whole list from its start on every round, so an event pumped before the
        // call matches as well, and the earliest match wins. The match is copied out and also
        // stays in `events`. An empty result means that the deadline passed.
        std::optional<PlatformEvent> found;
        e2e::wait_until([&] {
            for (const auto& e : events) {
                if (match(e)) {
                    found = e;
                    return true;
                }
            }
            return false;
        }, e2e::kDeadline, [this] { pump(); });
        return found;
    }

    // Takes a new screenshot each round until it equals `expected`, as a presented frame reaches
    // the screen some time after present() returns. On failure `why` holds the last difference
    // seen; on success it is empty.
    bool screen_shows(e2e::XWindow xw, cairo_surface_t* expected, std::string* why)
    {
        const bool same = e2e::wait_until([&] {
            auto diff = e2e::image_difference(x().screenshot(xw).get(), expected);
            *why = diff.value_or("");
            return !diff;
        }, e2e::kDeadline, [this] { pump(); });
        return same;
    }


    // Declared before the windows, so that it is also destroyed after them if the fixture goes
    // without a TearDown().
    std::unique_ptr<ui::Platform> platform;
    std::vector<std::unique_ptr<PlatformWindow>> windows;
    // Everything pumped since the last clear, in order of arrival. The entries point at windows
    // that `windows` owns.
    std::vector<PlatformEvent> events;
};

// ---- raster windows ---------------------------------------------------------

TEST_F(Backend, RasterWindowStartsHiddenAndShowsAtItsDesignedClientSize)
{
    PlatformWindow* w = make("Backend raster");
    // The X window exists as soon as the platform window is made; it is merely not mapped yet.
    // Compare the 3D view further down, which has no X window before its first showing.
    const e2e::XWindow hidden = x().find_window("Backend raster");
    ASSERT_NE(hidden, 0u);
    EXPECT_FALSE(x().viewable(hidden));

    const e2e::XWindow xw = show(w, "Backend raster");
    ASSERT_NE(xw, 0u);
    const e2e::ScreenRect r = x().client_rect(xw);
    EXPECT_EQ(r.width, 384);
    EXPECT_EQ(r.height, 567);
    const auto [res_name, res_class] = x().wm_class(xw);
    EXPECT_EQ(res_name, "skitterlark");
    EXPECT_EQ(res_class, "skitterlark");
    // No window manager runs here, so no frame is reported.
    EXPECT_EQ(w->frame_extents(), ui::Margins {});
    EXPECT_EQ(w->pixel_ratio(), 1.0f);

    // Unmapping takes effect in the server a little later, so its result is polled for rather than
    // read once.
    w->hide();
    EXPECT_TRUE(e2e::wait_until([&] { return !x().viewable(xw); }, e2e::kDeadline, [this] { pump(); }));
}

TEST_F(Backend, PresentedFramesAppearPixelForPixelWholeOrDamagedOnly)
{
    PlatformWindow* w = make("Backend frames");
    const e2e::XWindow xw = show(w, "Backend frames");
    ASSERT_NE(xw, 0u);
    std::string why;

    e2e::Image frame = pattern(384, 567);
    // An empty damage list stands for the whole frame.
    w->present(frame.get(), {});
    EXPECT_TRUE(screen_shows(xw, frame.get(), &why)) << "whole frame: " << why;

    // Change two separate areas and name only those as damaged.
    const auto damage = e2e::paint_two_areas(frame.get());
    // The screen must match the complete frame, so this checks two things: that the named areas
    // are updated, and that the rest still holds what the first present() put there.
    w->present(frame.get(), damage);
    EXPECT_TRUE(screen_shows(xw, frame.get(), &why)) << "damaged parts: " << why;
}

// Painting into the window's own pixels spares the copy; what shows is still
// exactly what was painted, and a target whose pixels were overwritten or
// replaced says so, so that the next frame is painted whole.
TEST_F(Backend, FramesPaintedIntoTheWindowsOwnPixelsShowAsPaintedAndStaleOnesAreReportedFresh)
{
    PlatformWindow* w = make("Backend target");
    const e2e::XWindow xw = show(w, "Backend target");
    ASSERT_NE(xw, 0u);
    std::string why;
    // Replaces the target's pixels outright, so nothing that an earlier frame left in them can
    // shine through.
    auto paint_whole = [](cairo_surface_t* target, cairo_surface_t* from) {
        cairo_t* cr = cairo_create(target);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, from, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    };

    bool fresh = false;
    // The size asked for must be the window's client size. `fresh` is an output: true tells the
    // painter that it cannot rely on the old content and has to paint everything.
    cairo_surface_t* target = w->frame_target(384, 567, fresh);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(fresh) << "a new target holds nothing painted yet";
    e2e::Image expected = pattern(384, 567);
    paint_whole(target, expected.get());
    w->present(target, {});
    EXPECT_TRUE(screen_shows(xw, expected.get(), &why)) << "whole frame: " << why;

    // Asking again for the same size returns the same surface, still holding the frame, which is
    // what makes painting only the changed areas possible.
    EXPECT_EQ(w->frame_target(384, 567, fresh), target);
    EXPECT_FALSE(fresh) << "the target keeps the frame presented from it";
    // The same change is made to the target and to the separate reference image. The reference is
    // what the screen is compared with, so a fault in the target's own pixels would still show.
    const auto damage = e2e::paint_two_areas(target);
    e2e::paint_two_areas(expected.get());
    w->present(target, damage);
    EXPECT_TRUE(screen_shows(xw, expected.get(), &why)) << "damaged parts: " << why;

    // One pixel of difference in width is enough to be refused; a caller that gets null has to
    // present an image of its own.
    EXPECT_EQ(w->frame_target(383, 567, fresh), nullptr) << "a frame of another size is not shown one to one";
    // A frame copied in from elsewhere overwrites what was painted there.
    e2e::Image other = pattern(384, 567, true);
    // This image is not the target, so its pixels are copied over the ones painted there before.
    // The next frame_target() call has to admit to that, or a painter would add damage to a frame
    // it did not paint.
    w->present(other.get(), {});
    ASSERT_NE(w->frame_target(384, 567, fresh), nullptr);
    EXPECT_TRUE(fresh) << "after a copied frame";

    x().resize(xw, 300, 420);
    // The backend learns of the new size only by taking this event, so asking for a 300 by 420
    // target before it arrived could be refused as the wrong size.
    ASSERT_TRUE(wait_for([&](const PlatformEvent& e) { return e.type == Type::Resized && e.window == w; }));
    target = w->frame_target(300, 420, fresh);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(fresh) << "after a resize";
    e2e::Image small = pattern(300, 420);
    // The target came back fresh, so all of it is painted and then presented without a damage
    // list.
    paint_whole(target, small.get());
    w->present(target, {});
    EXPECT_TRUE(screen_shows(xw, small.get(), &why)) << "after a resize: " << why;
}

TEST_F(Backend, ReshownWindowShowsItsLastFrameWithoutANewOne)
{
    PlatformWindow* w = make("Backend reshown");
    const e2e::XWindow xw = show(w, "Backend reshown");
    ASSERT_NE(xw, 0u);
    e2e::Image frame = pattern(384, 567);
    w->present(frame.get(), {});
    std::string why;
    ASSERT_TRUE(screen_shows(xw, frame.get(), &why)) << why;

    w->hide();
    // Waits until the window is really off the screen. Otherwise the check after show() could be
    // met by a picture that had not gone away yet.
    ASSERT_TRUE(e2e::wait_until([&] { return !x().viewable(xw); }, e2e::kDeadline, [this] { pump(); }));
    show(w, "Backend reshown");
    // No present() has been called since the window was hidden, so the backend itself must have
    // brought the frame back.
    EXPECT_TRUE(screen_shows(xw, frame.get(), &why)) << why;
}

TEST_F(Backend, ResizeByTheWindowSystemIsReportedAndAFrameOfTheNewSizeShows)
{
    PlatformWindow* w = make("Backend resized");
    const e2e::XWindow xw = show(w, "Backend resized");
    ASSERT_NE(xw, 0u);

    // The resize comes from outside, through the test's own connection to the server, as a window
    // manager would do it. The backend has to notice it and tell the toolkit.
    x().resize(xw, 300, 420);
    auto resized = wait_for([&](const PlatformEvent& e) { return e.type == Type::Resized && e.window == w; });
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->size, (ui::SizeF { 300, 420 }));

    // A frame of the old 384 by 567 would not match the window any more, so the new one is made to
    // the reported size.
    e2e::Image frame = pattern(300, 420);
    w->present(frame.get(), {});
    std::string why;
    EXPECT_TRUE(screen_shows(xw, frame.get(), &why)) << why;
}

TEST_F(Backend, ClientSizeSetByTheToolkitReachesTheWindowSystem)
{
    PlatformWindow* w = make("Backend sized");
    const e2e::XWindow xw = show(w, "Backend sized");
    ASSERT_NE(xw, 0u);
    // The opposite direction to the test above: the toolkit asks, and the size is read back from
    // the X server instead of from the backend's own record.
    w->set_client_size(320, 480);
    EXPECT_TRUE(e2e::wait_until([&] {
        const e2e::ScreenRect r = x().client_rect(xw);
        return r.width == 320 && r.height == 480;
    }, e2e::kDeadline, [this] { pump(); }));
}

TEST_F(Backend, FixedFrameHoldsItsClientSizeYetLeavesRoomToMaximise)
{
    // The last argument makes the window a fixed one. It has to hold its size through its hints
    // and decorations alone, since equal limits would cost it the maximise button.
    PlatformWindow* w = make("Backend fixed", WindowKind::Raster, false);
    const e2e::XWindow xw = show(w, "Backend fixed");
    ASSERT_NE(xw, 0u);
    auto hints = x().size_hints(xw);
    ASSERT_TRUE(hints) << "no min and max size set";
    // The pair holds the minimum size first and the maximum second. The minimum equals the client
    // size, so the window cannot be made smaller.
    EXPECT_EQ(hints->first.width, 384);
    EXPECT_EQ(hints->first.height, 567);
    // Equal sizes would take the window manager's maximise away.
    EXPECT_GT(hints->second.width, 384);
    EXPECT_GT(hints->second.height, 567);
    // No resize handles among the decorations; the title bar, system menu,
    // minimise and maximise stay.
    const std::vector<long> motif = x().cardinals(xw, "_MOTIF_WM_HINTS");
    // The property is a row of numbers: flags first, then functions, then decorations. Index 2 is
    // read below, so at least three must be there.
    ASSERT_GE(motif.size(), 3u) << "no Motif hints";
    // Bit 2 of the flags says that the decorations field counts; without it a window manager
    // ignores that field.
    EXPECT_TRUE(motif[0] & 2) << "the decorations are not given";
    EXPECT_EQ(motif[2] & 4, 0) << "resize handles";
    // 0x7a is 2 + 8 + 16 + 32 + 64, the bits for the five named parts. The resize handles are bit
    // 4, which the line above requires to be clear.
    EXPECT_EQ(motif[2] & 0x7a, 0x7a) << "border, title, menu, minimise and maximise";
    // The sizeable kind says nothing of the sort.
    const e2e::XWindow sizeable = show(make("Backend sizeable"), "Backend sizeable");
    const std::vector<long> plain = x().cardinals(sizeable, "_MOTIF_WM_HINTS");
    // Either the property is absent or its decorations field is 1, the Motif value for everything.
    EXPECT_TRUE(plain.size() < 3 || plain[2] == 1) << "all decorations";
}

// ---- input and requests -----------------------------------------------------

TEST_F(Backend, RealClickArrivesAsPressThenReleaseAtTheClientPosition)
{
    // Pairs the X server's button number with the toolkit's button. X counts 1 left, 2 middle, 3
    // right, so the middle and right buttons are the ones a mix-up would swap.
    struct Case {
        WindowKind kind;
        int x_button;
        ui::MouseButton button;
    };
    const Case cases[] = {
        { WindowKind::Raster, 1, ui::MouseButton::Left },
        { WindowKind::Raster, 3, ui::MouseButton::Right },
        { WindowKind::Raster, 2, ui::MouseButton::Middle },
        { WindowKind::View3D, 1, ui::MouseButton::Left },
    };
    int n = 0;
    for (const Case& c : cases) {
        // The X window is looked up by its caption, so each case needs one that no earlier window
        // in this test has.
        const std::string caption = "Backend click " + std::to_string(++n);
        SCOPED_TRACE(caption);
        PlatformWindow* w = make(caption, c.kind);
        const e2e::XWindow xw = show(w, caption);
        ASSERT_NE(xw, 0u);
        const e2e::ScreenRect r = x().client_rect(xw);
        events.clear();
        // The pointer is driven in screen coordinates, so the client's origin is added here; the
        // events checked below must have it taken off again.
        x().click(r.x + 100, r.y + 200, c.x_button);

        // Waits for the release, the later of the two, so that the press is already in the list
        // when both are looked up.
        ASSERT_TRUE(wait_for([&](const PlatformEvent& e) { return e.type == Type::MouseUp && e.window == w; }))
            << "no release";
        // Returns an iterator into `events`, which stays valid only as long as nothing is pumped.
        // The checks below therefore compare the two without waiting in between.
        auto first = [&](Type type) {
            return std::find_if(events.begin(), events.end(),
                [&](const PlatformEvent& e) { return e.type == type && e.window == w; });
        };
        const auto down = first(Type::MouseDown);
        const auto up = first(Type::MouseUp);
        ASSERT_NE(down, events.end()) << "no press";
        // Both iterators walk the same list, so the smaller one arrived earlier.
        EXPECT_LT(down, up) << "release before press";
        EXPECT_EQ(down->button, c.button);
        EXPECT_EQ(down->position, (ui::PointF { 100, 200 }));
        EXPECT_EQ(up->button, c.button);
        EXPECT_EQ(up->position, (ui::PointF { 100, 200 }));
        w->hide();
    }
}

// Presses that wait in the X server while nothing takes events (a slow
// frame, a stopped process) carry when they happened, not when they were
// taken: the server's own time of each.
TEST_F(Backend, PressesThatWaitedCarryWhenTheyHappened)
{
    const std::string caption = "Backend stalled presses";
    PlatformWindow* w = make(caption);
    const e2e::XWindow xw = show(w, caption);
    ASSERT_NE(xw, 0u);
    const e2e::ScreenRect r = x().client_rect(xw);
    // Input before the stall, so that the two clocks are known.
    for (int i = 0; i < 5; ++i) {
        x().move_pointer(r.x + 10 + i, r.y + 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pump();
    }
    // The clicks from here on are sent without a pump() until the stall is over, so both presses
    // wait outside the program.
    events.clear();
    const uint64_t before = platform->now_us();
    x().click(r.x + 100, r.y + 200);
    // The first press was made between `before` and this moment. Together with `second_sending`
    // this gives the shortest time that can lie between the two presses.
    const uint64_t first_sent = platform->now_us();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const uint64_t second_sending = platform->now_us();
    x().click(r.x + 100, r.y + 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Read before the first pump after the clicks, so a press stamped at the time it was taken
    // would carry a time no earlier than this.
    const uint64_t taken = platform->now_us();

    std::vector<PlatformEvent> downs;
    e2e::wait_until([&] {
        pump();
        // Rebuilt from the full list each round, so a press is not counted twice.
        downs.clear();
        std::copy_if(events.begin(), events.end(), std::back_inserter(downs),
            [&](const PlatformEvent& e) { return e.type == Type::MouseDown && e.window == w; });
        return downs.size() == 2;
    });
    const uint64_t received = platform->now_us();
    ASSERT_EQ(downs.size(), 2u);
    // Within what the sending allows: the server handles each request a
    // little after it is sent, and its stamps are whole milliseconds.
    const uint64_t apart = downs[1].time_us - downs[0].time_us;
    // The allowance of 50 ms is added on the left rather than subtracted on the right, as the
    // values are unsigned. With 700 ms between the sends, a gap of 650 ms would pass. Stamps made
    // on taking the presses would lie almost together and fail.
    EXPECT_GE(apart + 50'000, second_sending - first_sent) << "us between the two presses";
    // The upper bound is the whole span from before the first click to after both were received,
    // so a wrong unit or clock offset is noticed as well.
    EXPECT_LE(apart, received - before) << "us between the two presses";
    // Allows the first stamp to lie up to 2 ms before the click was sent, for rounding and for the
    // conversion between the two clocks.
    EXPECT_GE(downs[0].time_us + 2000, before);
    EXPECT_LT(downs[1].time_us, taken) << "stamped when taken, after the stall";
}

TEST_F(Backend, DisabledWindowTakesNoMouseEventsUntilEnabledAgain)
{
    PlatformWindow* w = make("Backend disabled");
    const e2e::XWindow xw = show(w, "Backend disabled");
    ASSERT_NE(xw, 0u);
    const e2e::ScreenRect r = x().client_rect(xw);
    // Takes whatever showing the window produced, so that only input sent after the disabling is
    // examined.
    pump();
    events.clear();

    w->set_enabled(false);
    x().click(r.x + 10, r.y + 20);
    // The close request is handled after the click, so once it is here the
    // click has been seen and dropped.
    x().request_close(xw);
    // Also shows that a disabled window still passes on close requests; only its mouse events are
    // held back.
    ASSERT_TRUE(wait_for([&](const PlatformEvent& e) { return e.type == Type::CloseRequest; }));
    for (const auto& e : events) {
        EXPECT_NE(e.type, Type::MouseDown);
        EXPECT_NE(e.type, Type::MouseUp);
        // The click moves the pointer into the window before pressing, so a move could slip
        // through even where the buttons do not.
        EXPECT_NE(e.type, Type::MouseMove);
    }

    w->set_enabled(true);
    // A different place from the dropped click, so a late delivery of that one would be recognised
    // by its position.
    x().click(r.x + 30, r.y + 40);
    auto down = wait_for([&](const PlatformEvent& e) { return e.type == Type::MouseDown; });
    ASSERT_TRUE(down);
    EXPECT_EQ(down->position, (ui::PointF { 30, 40 }));
}

TEST_F(Backend, WindowManagerCloseRequestNamesItsWindowAndClosesNothing)
{
    PlatformWindow* first = make("Backend close one");
    PlatformWindow* second = make("Backend close two");
    const e2e::XWindow x1 = show(first, "Backend close one");
    const e2e::XWindow x2 = show(second, "Backend close two");
    ASSERT_NE(x1, 0u);
    ASSERT_NE(x2, 0u);

    x().request_close(x2);
    auto closing = wait_for([](const PlatformEvent& e) { return e.type == Type::CloseRequest; });
    ASSERT_TRUE(closing);
    // The second window is the one asked to close, so a backend that simply named the first or
    // main window would fail.
    EXPECT_EQ(closing->window, second);
    // One more round, to catch a Quit that follows the close request instead of arriving with it.
    pump();
    for (const auto& e : events)
        EXPECT_NE(e.type, Type::Quit) << "closing a window must not end the program by itself";
    EXPECT_TRUE(x().viewable(x1));
    EXPECT_TRUE(x().viewable(x2));
}

TEST_F(Backend, InterruptSignalBecomesAQuitEvent)
{
    make("Backend quit");
    // raise() returns only after the handler has run on this thread. Without a handler in place
    // the signal would end the test program.
    std::raise(SIGINT);
    auto quit = wait_for([](const PlatformEvent& e) { return e.type == Type::Quit; });
    ASSERT_TRUE(quit);
    // Quit concerns the program as a whole, so it names no window.
    EXPECT_EQ(quit->window, nullptr);
}

TEST_F(Backend, AQuitSignalEndsAWaitWhereverItLands)
{
    PlatformWindow* w = make("Backend quit wait");
    ASSERT_NE(show(w, "Backend quit wait"), 0u);
    // Drained first, so that the quit is what ends the wait.
    PlatformEvent e;
    // The deadline is worked out anew on each pass, so the loop ends only after 200 ms in which no
    // event came.
    while (platform->wait_event(e, platform->now_us() + 200'000)) {
    }
    const struct {
        const char* name;
        bool on_another_thread;
    } cases[] = {
        // Caught on this thread between two waits: no sleep to break.
        { "before the wait", false },
        // Caught by another thread while this one sleeps on the display.
        { "on another thread during the wait", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the branch so that it can be joined after the wait; in the first case
        // it stays empty.
        std::thread sender;
        if (c.on_another_thread) {
            // raise() runs the handler on the thread that calls it.
            sender = std::thread([] {
                // Gives the main thread time to be asleep in wait_event() when the signal comes.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::raise(SIGTERM);
            });
        } else {
            std::raise(SIGINT);
        }
        // The deadline is far off: only the quit ends this wait in time.
        bool quit = false;
        // Passes over other events. If nothing comes for 20 seconds, wait_event() returns false
        // and the loop ends with `quit` still false, so a missed signal fails the test instead of
        // hanging it.
        while (!quit && platform->wait_event(e, platform->now_us() + 20'000'000))
            quit = e.type == Type::Quit;
        // Destroying a thread that is still joinable terminates the program, so the join comes
        // before the check.
        if (sender.joinable())
            sender.join();
        EXPECT_TRUE(quit);
    }
}

// ---- waiting ----------------------------------------------------------------

TEST_F(Backend, IdleWaitReturnsNoEventOnceItsDeadlineHasPassed)
{
    PlatformWindow* w = make("Backend idle");
    ASSERT_NE(show(w, "Backend idle"), 0u);
    PlatformEvent e;
    // Fixed once, unlike the rolling deadline in the test above: events left over from showing the
    // window use up the time but do not extend it.
    const uint64_t deadline = platform->now_us() + 250'000;
    while (platform->wait_event(e, deadline)) {
    }
    // Guards against a wait that gives up early, which would make a caller spin.
    EXPECT_GE(platform->now_us(), deadline);
    // A deadline already behind: nothing waiting, so no event at once.
    EXPECT_FALSE(platform->wait_event(e, platform->now_us() - 1));
    EXPECT_FALSE(platform->poll_event(e));
}

// ---- the 3D view ------------------------------------------------------------

TEST_F(Backend, ViewWindowLoadsNoGlDriverUntilItIsShown)
{
    PlatformWindow* w = make("Backend view lazy", WindowKind::View3D);
    // The GL calls are not part of PlatformWindow, so the tests reach them through the concrete
    // type. A null result would mean that the platform made some other kind of window for View3D.
    auto* view = dynamic_cast<ui::sdl::GlView*>(w);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(x().find_window("Backend view lazy"), 0u) << "the 3D window was made before its first showing";
    // The driver may stay mapped after an earlier test's window is gone, and then its presence
    // says nothing about this window. The check is skipped rather than failed.
    if (maps_contain("_dri.so"))
        GTEST_SKIP() << "an earlier test in this process loaded the GL driver";

    ASSERT_NE(show(w, "Backend view lazy"), 0u);
    EXPECT_TRUE(view->has_gl()) << view->gl_error();
    EXPECT_TRUE(maps_contain("_dri.so"));
}

// What the 3D view should show at `opacity`: white, and the layer over it.
e2e::Image over_white_at(cairo_surface_t* layer, int x, int y, double opacity)
{
    e2e::Image out = new_image(384, 567);
    cairo_t* cr = cairo_create(out.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // A null layer or an opacity of 0 leaves the image plain white.
    if (layer && opacity > 0) {
        cairo_set_source_surface(cr, layer, x, y);
        // Scales the layer's own alpha by `opacity`, so a translucent pixel in a layer that is
        // fading becomes more transparent still.
        cairo_paint_with_alpha(cr, opacity);
    }
    cairo_destroy(cr);
    return out;
}

// The largest difference of one channel between two same-sized images.
int largest_channel_difference(cairo_surface_t* a, cairo_surface_t* b)
{
    // Cairo may hold drawing back, so it is flushed before the pixels are read straight from
    // memory.
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    int worst = 0;
    // The bounds come from `a` alone, so `b` must be at least as large.
    for (int y = 0; y < cairo_image_surface_get_height(a); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(a); ++x) {
            // Compares red, green and blue at shifts 16, 8 and 0 and leaves alpha out. The values
            // are made int before the subtraction, as an unsigned difference would wrap round when
            // the second is larger.
            const uint32_t p = e2e::pixel_at(a, x, y), q = e2e::pixel_at(b, x, y);
            for (int shift : { 16, 8, 0 })
                worst = std::max(worst, std::abs(int(p >> shift & 0xff) - int(q >> shift & 0xff)));
        }
    return worst;
}

TEST_F(Backend, ViewWindowShowsTheLayerPixelForPixelOverWhite)
{
    PlatformWindow* w = make("Backend view", WindowKind::View3D);
    auto* view = dynamic_cast<ui::sdl::GlView*>(w);
    ASSERT_NE(view, nullptr);
    const e2e::XWindow xw = show(w, "Backend view");
    ASSERT_NE(xw, 0u);
    ASSERT_TRUE(view->has_gl()) << view->gl_error();
    EXPECT_TRUE(view->blits()) << "no framebuffer objects: every frame goes through a textured quad";

    // One layer to show: its size and place in the client, whether its pixels are declared opaque,
    // its opacity, and the extra bytes at the end of each row. The cases run in order on the same
    // window, so each also checks that nothing of the one before it remains.
    struct Case {
        const char* what;
        int w, h, x, y;
        bool opaque;      // the blit; else the blended quad
        double opacity;
        int row_padding;
    };
    // The third case comes back to the full size: the texture is made anew.
    const Case cases[] = {
        { "opaque, whole client", 384, 567, 0, 0, true, 1, 0 },
        { "opaque, white around it", 100, 50, 30, 40, true, 1, 0 },
        { "translucent pixels", 384, 567, 0, 0, false, 1, 0 },
        { "opaque again", 384, 567, 0, 0, true, 1, 0 },
        { "opaque, padded rows", 200, 300, 5, 7, true, 1, 64 },
        { "at opacity 0.6", 384, 567, 0, 0, true, 0.6, 0 },
        { "hidden", 384, 567, 0, 0, true, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::Image layer = pattern(c.w, c.h, !c.opaque);
        // The padded copy is finished before the assignment lets the original go.
        if (c.row_padding)
            layer = with_padded_rows(layer.get(), c.row_padding);
        ui::LayerFrame f;
        f.box = { float(c.x), float(c.y), float(c.w), float(c.h) };
        f.opacity = float(c.opacity);
        // Speaks of the layer's pixels, not of the result: the case at opacity 0.6 has opaque
        // pixels and still has to be blended.
        f.opaque = c.opaque;
        view->present_layer(layer.get(), f);
        e2e::Image expected = over_white_at(layer.get(), c.x, c.y, c.opacity);

        // Reads what GL has drawn, apart from what the X server shows, so a failure tells whether
        // the drawing or its way to the screen went wrong.
        e2e::Image back(view->read_back());
        ASSERT_NE(back, nullptr);
        // Only true blends get the tolerance. A black channel over white at 0.6 should read 102,
        // and 101 or 103 passes too. The screen check is left out for this case because
        // screen_shows() accepts exact matches only.
        if (c.opacity > 0 && c.opacity < 1) {
            // GL and cairo may round the blend apart by one.
            EXPECT_LE(largest_channel_difference(back.get(), expected.get()), 1) << "read back";
            continue;
        }
        EXPECT_EQ(e2e::image_difference(back.get(), expected.get()), std::nullopt) << "read back";
        std::string why;
        EXPECT_TRUE(screen_shows(xw, expected.get(), &why)) << "on screen: " << why;
    }
}

TEST_F(Backend, ViewWindowUploadsOnlyTheDamagedRectanglesOfTheLayer)
{
    PlatformWindow* w = make("Backend view damage", WindowKind::View3D);
    auto* view = dynamic_cast<ui::sdl::GlView*>(w);
    ASSERT_NE(view, nullptr);
    const e2e::XWindow xw = show(w, "Backend view damage");
    ASSERT_NE(xw, 0u);
    ASSERT_TRUE(view->has_gl()) << view->gl_error();

    // Rows of 384 * 4 + 32 = 1568 bytes. An upload of a part must step by that length, or each row
    // after the first would be shifted.
    e2e::Image layer = with_padded_rows(pattern(384, 567).get(), 32);
    ui::LayerFrame f;
    f.box = { 0, 0, 384, 567 };
    f.opaque = true;
    // Without damage the whole layer is sent, which gives the partial upload below a known picture
    // to change.
    view->present_layer(layer.get(), f);

    // Two areas change; a third changes too but is not named, so the view
    // keeps its old pixels there: only what the damage names is sent.
    auto paint = [&](const ui::RectF& r, double red) {
        cairo_t* cr = cairo_create(layer.get());
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_set_source_rgb(cr, red, 0.5, 0.25);
        cairo_fill(cr);
        cairo_destroy(cr);
    };
    // The second rectangle ends exactly at the layer's lower right corner (301 + 83 = 384, 500 +
    // 67 = 567), where an error of one in the bounds would show.
    const ui::RectF changed[] = { { 10, 20, 30, 40 }, { 301, 500, 83, 67 } };
    const ui::RectF unnamed { 150, 150, 20, 20 };
    // Copied before anything is painted, so it keeps the old pixels where `unnamed` is about to
    // change the layer.
    e2e::Image expected = with_padded_rows(layer.get(), 0);
    paint(unnamed, 0.1);
    // Each named area is painted in the layer and, in the same colour, in the expected picture.
    for (const ui::RectF& r : changed) {
        paint(r, 0.9);
        cairo_t* cr = cairo_create(expected.get());
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_set_source_rgb(cr, 0.9, 0.5, 0.25);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    f.damage = changed;
    view->present_layer(layer.get(), f);
    e2e::Image back(view->read_back());
    ASSERT_NE(back, nullptr);
    e2e::Image want = over_white_at(expected.get(), 0, 0, 1);
    // Fails both when a named area is missing and when the view sends too much, as the unnamed
    // square would then appear in its new colour.
    EXPECT_EQ(e2e::image_difference(back.get(), want.get()), std::nullopt);
    std::string why;
    EXPECT_TRUE(screen_shows(xw, want.get(), &why)) << "on screen: " << why;
}

// Uses no fixture, because it needs a server started differently and a platform opened on that
// one; a process can hold only one platform at a time.
TEST(BackendWithoutGlx, ViewWindowStillShowsTheLayerOverWhite)
{
    std::unique_ptr<e2e::Xvfb> server;
    try {
        // Runs X with its GLX extension switched off, so the view finds no way to get a GL context
        // and has to show its layer without one.
        server = std::make_unique<e2e::Xvfb>(std::vector<std::string> { "-extension", "GLX" });
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    e2e::ScopedEnv env;
    env.set("DISPLAY", server->name().c_str());
    {
        // The inner block destroys the window and the platform while the server they are connected
        // to is still running.
        std::string error;
        auto platform = ui::sdl::create_platform(&error);
        ASSERT_NE(platform, nullptr) << error;
        auto window = platform->create_window({ WindowKind::View3D, "Backend no GLX", 384, 567, true });
        auto* view = dynamic_cast<ui::sdl::GlView*>(window.get());
        ASSERT_NE(view, nullptr);
        // Discards the events; it is here to keep the backend going during the waits.
        auto pump = [&] {
            PlatformEvent e;
            while (platform->poll_event(e)) {
            }
        };
        window->show();
        const e2e::XWindow xw = server->wait_for_window("Backend no GLX", e2e::kDeadline, pump);
        ASSERT_NE(xw, 0u);
        // Asked only after the window has been shown, since the view does not try to set up GL
        // before that.
        EXPECT_FALSE(view->has_gl());
        EXPECT_FALSE(view->gl_error().empty());

        e2e::Image layer = pattern(200, 300, true);
        ui::LayerFrame f;
        f.box = { 5, 7, 200, 300 };
        view->present_layer(layer.get(), f);
        // The layer has translucent pixels, so the path without GL must blend over white too, and
        // not just copy.
        e2e::Image expected = over_white(layer.get(), 384, 567, 5, 7);
        std::optional<std::string> diff;
        EXPECT_TRUE(e2e::wait_until([&] {
            diff = e2e::image_difference(server->screenshot(xw).get(), expected.get());
            return !diff;
        }, e2e::kDeadline, pump)) << diff.value_or("");
    }
}

// ---- the toolkit on the real backend ----------------------------------------

std::vector<std::string> g_clicks;

// Two buttons side by side over the form's own background.
struct ClickForm : ui::Form {
    // The form's own handler records "form", so a press that no button takes can be told from one
    // that a button does.
    void build() override
    {
        set_caption("Backend form");
        set_size({ 384, 567 });
        set_fill(0xFF5AA6FF);
        add_button("Left", { 20, 20, 150, 60 });
        add_button("Right", { 200, 20, 150, 60 });
        on_mouse_down = [](ui::Object*, ui::MouseButton, ui::PointF) { g_clicks.push_back("form"); };
    }
    void add_button(const std::string& text, const ui::RectF& box)
    {
        auto* b = new ui::Button(this);
        b->set_bounds(box);
        b->set_text(text);
        b->set_parent(this);
        // Captures the text by value, as the handler runs long after the argument has gone.
        b->on_click = [text](ui::Object*) { g_clicks.push_back(text); };
    }
};

// Null until the application has created the form: the test passes this variable to
// register_form() and uses it once the window is up. It is null again after finish().
ClickForm* g_click_form = nullptr;

TEST_F(Backend, RealClicksReachTheControlUnderThePointerOfAFormOnTheRealLoop)
{
    g_clicks.clear();
    x().move_pointer(1200, 1000);
    ui::Application app(*platform);
    app.register_form(g_click_form);
    app.initialize();
    // A single pass of the loop that does not sleep, used as the pump in the waits below; without
    // it the form would neither paint nor take input.
    auto turn = [&] { app.step(ui::Application::Wait::NoWait); };
    const e2e::XWindow xw = x().wait_for_window("Backend form", e2e::kDeadline, turn);
    ASSERT_NE(xw, 0u);

    // What the toolkit paints is what the screen shows.
    e2e::Image painted = new_image(384, 567);
    cairo_t* cr = cairo_create(painted.get());
    // The form paints straight into an image, bypassing the window. That image is then the
    // reference for what came through the backend.
    g_click_form->render(cr);
    cairo_destroy(cr);
    std::optional<std::string> diff;
    EXPECT_TRUE(e2e::wait_until([&] {
        diff = e2e::image_difference(x().screenshot(xw).get(), painted.get());
        return !diff;
    }, e2e::kDeadline, turn)) << diff.value_or("");

    const e2e::ScreenRect r = x().client_rect(xw);
    struct Case {
        int x, y;
        const char* expected;
    };
    // The buttons cover x 20 to 170 and 200 to 350, both y 20 to 80. The first two clicks hit
    // their centres, the third lies below both on the bare form, and the last is 5 pixels inside
    // the lower right corner of "Right".
    const Case cases[] = { { 275, 50, "Right" }, { 95, 50, "Left" }, { 100, 300, "form" }, { 345, 75, "Right" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("click at ") + std::to_string(c.x) + "," + std::to_string(c.y));
        g_clicks.clear();
        x().click(r.x + c.x, r.y + c.y);
        EXPECT_TRUE(e2e::wait_until([] { return !g_clicks.empty(); }, e2e::kDeadline, turn));
        // Compares the whole list, so a press on a button that also reached the form behind it
        // would fail, as the form's entry would come first.
        EXPECT_EQ(g_clicks, std::vector<std::string> { c.expected });
    }

    // The main window's close control ends the loop.
    x().request_close(xw);
    EXPECT_TRUE(e2e::wait_until([&] { return app.terminated(); }, e2e::kDeadline, turn));
    // Winds the application up after the loop has ended; the check below relies on it to clear the
    // form's variable.
    app.finish();
    EXPECT_EQ(g_click_form, nullptr);
}

// ---- start-up and the opener ------------------------------------------------

TEST_F(Backend, SecondPlatformInOneProcessIsRefused)
{
    // The fixture's platform is still open at this point, which is what the second call runs into.
    std::string error;
    EXPECT_EQ(ui::sdl::create_platform(&error), nullptr);
    EXPECT_NE(error.find("already"), std::string::npos) << error;
}

TEST(BackendStart, NoDisplayGivesAClearReason)
{
    int free_number = 189;
    while (std::ifstream("/tmp/.X11-unix/X" + std::to_string(free_number)))
        --free_number;
    e2e::ScopedEnv env;
    env.set("DISPLAY", (":" + std::to_string(free_number)).c_str());
    // Setting null removes the variable. With a Wayland display or a chosen driver left in the
    // environment, SDL could open something other than the missing X display.
    env.set("WAYLAND_DISPLAY", nullptr);
    env.set("SDL_VIDEODRIVER", nullptr);

    std::string error;
    auto platform = ui::sdl::create_platform(&error);
    EXPECT_EQ(platform, nullptr);
    // Looks for one word of the reason instead of the full text, so the wording can change as long
    // as it still speaks of the display.
    EXPECT_NE(error.find("display"), std::string::npos) << error;
}

// The display opens with an empty compose table; whatever the opening
// came to, the user's compose setting is back afterwards for all that the
// program starts later (xdg-open and the browser it may start).
class BackendEnvironment : public e2e::XvfbSuite { };

TEST_F(BackendEnvironment, OpeningTheDisplayLeavesTheUsersComposeFileAsItWas)
{
    // This fixture starts the X server but opens no platform, so that the test can open one itself
    // for each case.
    ASSERT_TRUE(server_started()) << server_error();
    int free_number = 189;
    while (std::ifstream("/tmp/.X11-unix/X" + std::to_string(free_number)))
        --free_number;
    const std::string no_server = ":" + std::to_string(free_number);
    // The setting has to survive both outcomes, so the cases cross the user's value with an
    // opening that succeeds and one that fails.
    struct Case {
        const char* compose_file; // the user's; null: none set
        bool display_answers;
    };
    const Case cases[] = {
        { nullptr, true },
        { "/home/player/.XCompose", true },
        { "", true },
        { nullptr, false },
        { "/home/player/.XCompose", false },
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.compose_file ? c.compose_file : "(unset)")
            + (c.display_answers ? ", display answers" : ", no display");
        e2e::ScopedEnv env;
        // Set before the platform is created, because this is the value that the opening has to
        // put back.
        env.set("XCOMPOSEFILE", c.compose_file);
        if (!c.display_answers) {
            env.set("DISPLAY", no_server.c_str());
            env.set("WAYLAND_DISPLAY", nullptr);
            env.set("SDL_VIDEODRIVER", nullptr);
        }
        std::string error;
        // Lives until the end of this pass, so it is closed before the next case opens its own; a
        // second one at the same time would be refused.
        auto platform = ui::sdl::create_platform(&error);
        EXPECT_EQ(platform != nullptr, c.display_answers) << what << ": " << error;
        // Read while the platform, if there is one, is still open: the setting must be back as
        // soon as create_platform() returns, not only after closing. A null result means unset.
        const char* after = std::getenv("XCOMPOSEFILE");
        if (c.compose_file)
            EXPECT_STREQ(after, c.compose_file) << what;
        else
            EXPECT_EQ(after, nullptr) << what << ": left as " << after;
    }
}

TEST(BackendUrl, OnlyPlainHttpsAddressesGoToTheOpener)
{
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        { "https://example.org/", true },
        { "https://example.org/a?b=c&d=%20e#f", true },
        { "https://xn--bcher-kva.example/b\xc3\xbc", true },
        { "http://example.org/", false },
        { "HTTPS://example.org/", false },
        { "https://", false },
        { "", false },
        { "-https://example.org/", false },
        { "--help", false },
        { " https://example.org/", false },
        { "https://example.org/a b", false },
        { "https://example.org/\n", false },
        { "https://example.org/\t", false },
        { "https://example.org/\x7f", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::sdl::acceptable_url(c.url), c.accepted) << '"' << c.url << '"';
}

TEST_F(Backend, RefusedAddressIsNotHandedOn)
{
    // Goes through open_url() itself, where the test above asks only acceptable_url(): a refusal
    // has to reach the caller as false.
    for (const char* url : { "http://example.org/", "-x", "file:///etc/passwd", "https://a b" })
        EXPECT_FALSE(platform->open_url(url)) << url;
}

}
