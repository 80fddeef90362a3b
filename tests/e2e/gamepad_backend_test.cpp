// Game controllers on the SDL backend, through SDL's game-controller API
// with SDL's virtual controllers (this machine has no /dev/uinput to make a
// device node from): not looked for until asked, buttons and the left stick
// as the toolkit's pad events for the focused window, controllers plugged
// in later, and one pulled out mid-press posting nothing.
#include "support/xvfb.h"

#include "ui/platform/platform.h"
#include "ui/sdl/sdl_platform.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ui::PadButton;
using ui::PlatformEvent;
using Type = PlatformEvent::Type;

// One real window with the keyboard focus, plus virtual controllers that the tests set by hand. A
// state change goes into SDL through button() or axis(), comes back as a pad event from the
// platform, and pump() collects it in `pads`, where got() waits for it. Controllers can be
// attached only after start().
class GamepadBackend : public e2e::XvfbSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_started()) << server_error();
        std::string error;
        platform = ui::sdl::create_platform(&error);
        ASSERT_NE(platform, nullptr) << error;
        window = platform->create_window({ ui::WindowKind::Raster, "pads", 384, 567, true });
        window->show();
        const e2e::XWindow xw = x().wait_for_window("pads", e2e::kDeadline, [this] { pump(); });
        ASSERT_NE(xw, 0u);
        // Presses reach only a program with the keyboard focus.
        x().focus(xw);
        // Focus set through the X server reaches SDL as an event, so the wait has to keep pumping
        // until SDL knows of it. Without this wait a test could press a button too early.
        ASSERT_TRUE(e2e::wait_until([] { return SDL_GetKeyboardFocus() != nullptr; }, e2e::kDeadline, [this] { pump(); }));
    }
    void TearDown() override
    {
        for (SDL_JoystickID id : attached)
            detach(id);
        // The window goes before the platform that made it.
        window.reset();
        platform.reset();
    }

    // Drains the whole queue and keeps only pad events, in the order they came; window and other
    // events are dropped. The waits run it between checks, which also keeps the backend working.
    void pump()
    {
        PlatformEvent e;
        while (platform->poll_event(e))
            if (e.type == Type::PadDown || e.type == Type::PadUp)
                pads.push_back({ e.pad, e.type == Type::PadDown });
    }

    void start()
    {
        // The subsystem may come up after this call has returned, so SDL itself is asked until it
        // reports the controller API as running.
        platform->start_gamepads();
        ASSERT_TRUE(e2e::wait_until([] { return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; }));
    }

    // A virtual controller of SDL's standard layout.
    SDL_JoystickID attach()
    {
        SDL_VirtualJoystickDesc desc {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // Sizing the axes and buttons by SDL's controller enums lets button() and axis() pass an
        // enum value directly as the raw joystick index.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "sofa pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        // A device index shifts when controllers come and go, while an instance id stays with its
        // controller, so the tests keep the id.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        attached.push_back(id);
        // Ours, to set its state; the backend opens its own.
        joysticks.push_back(SDL_JoystickOpen(index));
        return id;
    }
public:
    // This and the next helpers are public because the case table's lambdas reach them through a
    // GamepadBackend reference, which protected access from a derived test class would not allow.
    SDL_Joystick* joystick(SDL_JoystickID id) { return SDL_JoystickFromInstanceID(id); }
    void detach(SDL_JoystickID id)
    {
        if (SDL_Joystick* j = joystick(id)) {
            const int count = SDL_NumJoysticks();
            // SDL detaches by device index, so the id is looked up among the present devices. The
            // loop stops at the match, since the removal changes the indices and the count.
            for (int i = 0; i < count; ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                    SDL_JoystickDetachVirtual(i);
                    break;
                }
            SDL_JoystickClose(j);
        }
        std::erase(attached, id);
    }
    void button(SDL_JoystickID id, SDL_GameControllerButton b, bool down)
    {
        // This only stores the state; SDL makes an event of it at its next joystick update, so
        // callers must wait with got() before they check.
        SDL_JoystickSetVirtualButton(joystick(id), b, down ? SDL_PRESSED : SDL_RELEASED);
    }
    void axis(SDL_JoystickID id, SDL_GameControllerAxis a, Sint16 value)
    {
        SDL_JoystickSetVirtualAxis(joystick(id), a, value);
    }

protected:
    struct Pad {
        PadButton button;
        bool down;
        bool operator==(const Pad&) const = default;
    };
    // Waits for `count` pad events in all.
    bool got(size_t count)
    {
        // The count runs from the last clear of `pads`, not from this call: after got(1), the next
        // event is awaited with got(2). More may have arrived, so tests compare the contents too.
        return e2e::wait_until([&] { return pads.size() >= count; }, e2e::kDeadline, [this] { pump(); });
    }

    std::unique_ptr<ui::Platform> platform;
    std::unique_ptr<ui::PlatformWindow> window;
    std::vector<SDL_JoystickID> attached;
    std::vector<SDL_Joystick*> joysticks;
    std::vector<Pad> pads;
};

TEST_F(GamepadBackend, NoControllerIsLookedForUntilTheToolkitAsks)
{
    pump();
    // With a mask SDL_WasInit returns the subset that is running, so zero means neither of the
    // two.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0u);
    start();
}

TEST_F(GamepadBackend, ButtonsAndTheLeftStickOfAControllerPluggedInLaterReachTheFocusedWindow)
{
    start();
    const SDL_JoystickID pad = attach();
    // The cases run in order on one controller and build on each other's state. On the left
    // stick's X axis 16000 is short of half of 32767 and posts nothing, 20000 presses Right, 9000
    // is still over a quarter and keeps it held, and 0 releases it.
    const struct {
        void (*act)(GamepadBackend&, SDL_JoystickID);
        std::vector<Pad> expected;
    } cases[] = {
        { [](GamepadBackend& t, SDL_JoystickID p) { t.button(p, SDL_CONTROLLER_BUTTON_A, true); }, { { PadButton::A, true } } },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.button(p, SDL_CONTROLLER_BUTTON_A, false); }, { { PadButton::A, false } } },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.button(p, SDL_CONTROLLER_BUTTON_B, true); }, { { PadButton::B, true } } },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.button(p, SDL_CONTROLLER_BUTTON_B, false); }, { { PadButton::B, false } } },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.button(p, SDL_CONTROLLER_BUTTON_START, true); }, { { PadButton::Start, true } } },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.button(p, SDL_CONTROLLER_BUTTON_X, true); }, {} },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.button(p, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true); }, { { PadButton::Down, true } } },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.button(p, SDL_CONTROLLER_BUTTON_DPAD_DOWN, false); }, { { PadButton::Down, false } } },
        // The stick presses a direction past half its travel, and lets go
        // under a quarter.
        { [](GamepadBackend& t, SDL_JoystickID p) { t.axis(p, SDL_CONTROLLER_AXIS_LEFTX, 16000); }, {} },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.axis(p, SDL_CONTROLLER_AXIS_LEFTX, 20000); }, { { PadButton::Right, true } } },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.axis(p, SDL_CONTROLLER_AXIS_LEFTX, 9000); }, {} },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.axis(p, SDL_CONTROLLER_AXIS_LEFTX, 0); }, { { PadButton::Right, false } } },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.axis(p, SDL_CONTROLLER_AXIS_LEFTY, -32768); }, { { PadButton::Up, true } } },
        { [](GamepadBackend& t, SDL_JoystickID p) { t.axis(p, SDL_CONTROLLER_AXIS_RIGHTY, 32767); }, {} },
    };
    int step = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(step++);
        // Each case is compared with its own events alone.
        pads.clear();
        c.act(*this, pad);
        if (c.expected.empty()) {
            // A marker: B, the first change to come after the action.
            button(pad, SDL_CONTROLLER_BUTTON_B, true);
            ASSERT_TRUE(got(1));
            EXPECT_EQ(pads.front(), (Pad { PadButton::B, true })) << "the action posted something";
            button(pad, SDL_CONTROLLER_BUTTON_B, false);
            // The marker's release is awaited as well, so that it cannot land in the next case's
            // list and B is up again for the next marker.
            ASSERT_TRUE(got(2));
            continue;
        }
        ASSERT_TRUE(got(c.expected.size()));
        EXPECT_EQ(pads, c.expected);
    }
}

TEST_F(GamepadBackend, AControllerPulledOutMidPressPostsNothingAndAnotherStillWorks)
{
    start();
    const SDL_JoystickID first = attach();
    button(first, SDL_CONTROLLER_BUTTON_A, true);
    // The press must have arrived before the controller goes, or the test would not be pulling it
    // out mid-press.
    ASSERT_TRUE(got(1));
    detach(first);
    const SDL_JoystickID second = attach();
    button(second, SDL_CONTROLLER_BUTTON_B, true);
    // `pads` was not cleared, so this counts the first controller's A too. A release of A posted
    // by the removal would show up as an extra entry in the comparison.
    ASSERT_TRUE(got(2));
    EXPECT_EQ(pads, (std::vector<Pad> { { PadButton::A, true }, { PadButton::B, true } }))
        << "the pulled-out controller's A was not let go";
}

TEST_F(GamepadBackend, APressEndsAWaitWhoseDeadlineIsFarOff)
{
    start();
    const SDL_JoystickID pad = attach();
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    // The controllers' thread posts it while this thread sleeps: only a
    // wake from that thread ends the wait before its deadline.
    const uint64_t deadline = platform->now_us() + 20'000'000;
    bool pressed = false;
    PlatformEvent e;
    // Other events may end a single wait, so the loop goes on with the same absolute deadline, 20
    // seconds after the start, until the press comes or a wait returns false.
    while (!pressed && platform->wait_event(e, deadline))
        pressed = e.type == Type::PadDown && e.pad == PadButton::A;
    EXPECT_TRUE(pressed);
    // A press that was only noticed once the time had run out would pass the check above, but not
    // this one.
    EXPECT_LT(platform->now_us(), deadline) << "the press waited for the deadline";
}

}
