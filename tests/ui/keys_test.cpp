// The keyboard in the toolkit: focus travel with Tab and Shift+Tab through
// the shown buttons in tab order, Space and Enter on the focused button, and
// the keys nobody takes going to the form.
#include "support/harness.h"

#include "ui/tree/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using skl::test::Harness;
using ui::Key;
using ui::KeyModifiers;

// Buttons in a container and on the form, their tab orders not in tree
// order, and two that do not show: one hidden, one in a hidden container.
struct KeysForm : ui::Form {
    // Holds b0 and b1, so hiding it takes two of the three showing buttons out of the focus chain
    // at once.
    ui::Layout* box = nullptr;
    ui::Layout* hidden_box = nullptr;
    // Kept in order of creation, so index i is the button named "b" plus i. That is not the tab
    // order: the focus chain runs b1, b0, b2.
    std::vector<ui::Button*> buttons;
    // Clicks and keys that reach the form share one list, so a test can check their order and also
    // that nothing else happened.
    std::vector<std::string> log;

    // The form owns the button wherever it sits; only the parent varies. The click handler holds
    // its own copy of the name, because the string passed in is gone by the time a click comes.
    ui::Button* add_button(ui::Object* parent, const std::string& name, int tab_order, float y)
    {
        auto* b = new ui::Button(this);
        b->set_name(name);
        b->set_tab_order(tab_order);
        b->set_bounds({ 20, y, 200, 40 });
        b->set_parent(parent);
        b->on_click = [this, name](ui::Object*) { log.push_back(name + ".click"); };
        buttons.push_back(b);
        return b;
    }

    void build() override
    {
        set_size({ 384, 567 });
        box = new ui::Layout(this);
        box->set_bounds({ 0, 0, 384, 200 });
        box->set_parent(this);
        add_button(box, "b0", 1, 20);
        add_button(box, "b1", 0, 80);
        add_button(this, "b2", 2, 250);
        hidden_box = new ui::Layout(this);
        hidden_box->set_bounds({ 0, 300, 384, 100 });
        // Only the container is hidden here; b3 keeps its own visible flag. b4 below is the
        // opposite case, hidden itself on a form that shows.
        hidden_box->set_visible(false);
        hidden_box->set_parent(this);
        add_button(hidden_box, "b3", 3, 10);
        add_button(this, "b4", 4, 450)->set_visible(false);
        // Logs the key as its enum number, with "+shift" added when Shift is held, so a key that
        // reached the form with the wrong modifiers gives a different entry.
        on_key_down = [this](ui::Object*, Key k, KeyModifiers m) {
            log.push_back("form.key" + std::to_string(int(k)) + (ui::has(m, KeyModifiers::Shift) ? "+shift" : ""));
        };
    }
};

// Filled in through register_form when a fixture's harness is built. Each test has its own fixture
// object, so focus and log do not carry over from one test to the next.
KeysForm* g_form = nullptr;

class KeysTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test goes on to use
    // the form after a failed start.
    void SetUp() override { ASSERT_TRUE(h.error().empty()) << h.error(); }
    KeysForm& form() { return *g_form; }
    ui::Button& button(int i) { return *form().buttons.at(i); }
    // Gives the name instead of the pointer, so a failed comparison prints which button had the
    // focus; "none" stands for a null focus.
    std::string focused()
    {
        const ui::Control* c = form().focused();
        return c ? c->name() : "none";
    }

    Harness h { [](ui::Application& app) { app.register_form(g_form); } };
};

TEST_F(KeysTest, TheFirstButtonInTabOrderHasTheFocusFromTheStartItsCueHiddenUntilAKey)
{
    // b1 was created second but has tab order 0, which puts it ahead of b0 with 1.
    EXPECT_EQ(focused(), "b1");
    EXPECT_FALSE(form().focus_cue_shown());
    EXPECT_EQ(button(1).state(), ui::ButtonState::Normal) << "no glow before the keyboard is used";
    EXPECT_FALSE(button(1).shows_focus());
    // The mouse moves the focus, and still no cue shows.
    h.click(form(), { 100, 40 });
    // The point (100, 40) lies in b0, which covers x 20 to 220 and y 20 to 60.
    EXPECT_EQ(focused(), "b0");
    // Moves the pointer off every button, since x 300 is past their right edge at 220. Otherwise
    // b0 would report Hovered and the check for a missing cue would prove nothing.
    h.move(form(), { 300, 500 });
    EXPECT_EQ(button(0).state(), ui::ButtonState::Normal);
    // Any key shows it from then on; Space on the focused button presses it.
    h.tap(form(), Key::Space);
    EXPECT_TRUE(form().focus_cue_shown());
    EXPECT_EQ(button(0).state(), ui::ButtonState::Focused);
    // The first entry comes from the mouse click, the second from Space.
    EXPECT_EQ(form().log, (std::vector<std::string> { "b0.click", "b0.click" }));
}

TEST_F(KeysTest, TheFocusGlowShowsUnderThePointerAndWhilePressedToo)
{
    // Goes from b1, focused at the start, to b0, and as the first key used it also turns the focus
    // cue on.
    h.tap(form(), Key::Tab);
    ASSERT_EQ(focused(), "b0");
    h.move(form(), { 100, 40 });
    // state() gives a single value, in which hover and press take precedence over focus, so the
    // glow has to be asked for separately with shows_focus().
    EXPECT_EQ(button(0).state(), ui::ButtonState::Hovered);
    EXPECT_TRUE(button(0).shows_focus());
    h.press(form(), { 100, 40 });
    EXPECT_EQ(button(0).state(), ui::ButtonState::Pressed);
    EXPECT_TRUE(button(0).shows_focus());
    h.release(form(), { 100, 40 });
    EXPECT_FALSE(button(1).shows_focus());
}

TEST_F(KeysTest, HoverEndsWhenThePointerLeavesOrTheWindowHidesAndTheGlowStays)
{
    h.tap(form(), Key::Tab);
    ASSERT_EQ(focused(), "b0");
    for (bool hide : { false, true }) {
        SCOPED_TRACE(hide ? "hidden" : "left");
        h.move(form(), { 100, 40 });
        ASSERT_EQ(button(0).state(), ui::ButtonState::Hovered);
        if (hide) {
            // The window is shown again before the checks, with no pointer move in between, so a
            // hover that outlived the hiding would still be seen.
            form().hide();
            form().show();
        } else {
            h.leave(form());
        }
        EXPECT_EQ(button(0).state(), ui::ButtonState::Focused);
        EXPECT_TRUE(button(0).shows_focus());
    }
}

TEST_F(KeysTest, TabAndShiftTabWalkTheShownButtonsInTabOrderRoundTheEnds)
{
    // Drops the focus the form starts with, so the first step tests Tab from nothing.
    form().set_focused(nullptr);
    const struct {
        KeyModifiers modifiers;
        const char* then_focused;
    } steps[] = {
        { KeyModifiers::None, "b1" }, // nothing focused: the first
        { KeyModifiers::None, "b0" },
        { KeyModifiers::None, "b2" },
        { KeyModifiers::None, "b1" }, // round the end
        { KeyModifiers::Shift, "b2" }, // and back round it
        { KeyModifiers::Shift, "b0" },
    };
    for (const auto& s : steps) {
        h.tap(form(), Key::Tab, s.modifiers);
        EXPECT_EQ(focused(), s.then_focused);
    }
    EXPECT_EQ(button(0).state(), ui::ButtonState::Focused) << "the focused button wears the style's glow";
    EXPECT_EQ(button(1).state(), ui::ButtonState::Normal);
    EXPECT_TRUE(form().log.empty()) << "Tab is the form's own, never its handler's";

    form().set_focused(nullptr);
    h.tap(form(), Key::Tab, KeyModifiers::Shift);
    EXPECT_EQ(focused(), "b2") << "Shift+Tab with nothing focused: the last";
}

TEST_F(KeysTest, SpaceOrEnterPressesTheFocusedButtonWhileHeldAndClicksOnRelease)
{
    for (Key key : { Key::Space, Key::Enter }) {
        SCOPED_TRACE(int(key));
        form().log.clear();
        // Both rounds use the same form, so the log is emptied and the focus set afresh for each
        // key.
        form().set_focused(&button(2));
        h.key_down(form(), key);
        EXPECT_EQ(button(2).state(), ui::ButtonState::Pressed);
        h.key_down(form(), key, KeyModifiers::None, true); // the system's repeat
        EXPECT_TRUE(form().log.empty()) << "no click before the release";
        // Releases the key that was not pressed: Enter in the Space round, Space in the Enter
        // round. The button has to remember which key holds it down.
        h.key_up(form(), key == Key::Space ? Key::Enter : Key::Space);
        EXPECT_TRUE(form().log.empty()) << "the other key's release clicks nothing";
        h.key_up(form(), key);
        EXPECT_EQ(form().log, (std::vector<std::string> { "b2.click" }));
        EXPECT_EQ(button(2).state(), ui::ButtonState::Focused);
    }
}

TEST_F(KeysTest, AKeyHeldWhileTheFocusMovesClicksNothing)
{
    form().set_focused(&button(1));
    h.key_down(form(), Key::Space);
    // The focus leaves b1 while Space is still down, which cancels the press there. The release
    // then arrives with b0 focused, and b0 never saw the key go down, so it does not click either.
    h.tap(form(), Key::Tab);
    EXPECT_EQ(focused(), "b0");
    EXPECT_EQ(button(1).state(), ui::ButtonState::Normal);
    h.key_up(form(), Key::Space);
    EXPECT_TRUE(form().log.empty());
}

TEST_F(KeysTest, HidingTheFocusedButtonOrItsContainerTakesTheFocusAway)
{
    form().set_focused(&button(0));
    form().box->set_visible(false);
    EXPECT_EQ(focused(), "none");
    EXPECT_EQ(button(0).state(), ui::ButtonState::Normal);
    // b1 and b0 come first in tab order but sit in the hidden box, so the search from nothing
    // passes over them to b2.
    h.tap(form(), Key::Tab);
    EXPECT_EQ(focused(), "b2") << "the hidden container's buttons are out of the chain";

    button(2).set_visible(false);
    EXPECT_EQ(focused(), "none");
    form().box->set_visible(true);
    button(2).set_visible(true);
    // Everything shows again, and Tab starts at the head of the full chain, b1.
    h.tap(form(), Key::Tab);
    EXPECT_EQ(focused(), "b1");
}

TEST_F(KeysTest, KeysNobodyTakesGoToTheFormOncePerPress)
{
    form().set_focused(nullptr);
    h.tap(form(), Key::Space); // nothing focused
    h.tap(form(), Key::Escape);
    h.key_down(form(), Key::Up);
    // The final true marks this as a repeat. The expected log has a single entry for Up, so
    // repeats are not passed on to the form.
    h.key_down(form(), Key::Up, KeyModifiers::None, true);
    h.key_up(form(), Key::Up);
    form().set_focused(&button(2));
    h.tap(form(), Key::Escape); // a button does not take it
    // Shift does not stop Enter from clicking the button, and the form hears nothing of it.
    h.tap(form(), Key::Enter, KeyModifiers::Shift);
    // The handler logs enum numbers, so the expected entries are built from the enum too and stay
    // right if its values change.
    const std::string space = std::to_string(int(Key::Space));
    const std::string escape = std::to_string(int(Key::Escape));
    const std::string up = std::to_string(int(Key::Up));
    EXPECT_EQ(form().log, (std::vector<std::string> { "form.key" + space, "form.key" + escape, "form.key" + up,
                              "form.key" + escape, "b2.click" }));
}

TEST_F(KeysTest, AButtonTheMouseClickedTakesTheKeysToo)
{
    // One mouse click both logs a click and moves the focus from b1 to b0, so the Enter that
    // follows needs no Tab first.
    h.click(form(), { 100, 40 });
    EXPECT_EQ(focused(), "b0");
    h.tap(form(), Key::Enter);
    EXPECT_EQ(form().log, (std::vector<std::string> { "b0.click", "b0.click" }));
}

}
