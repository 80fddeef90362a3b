// The keys the toolkit and the screens answer. The backend reports only
// these; every other key stays in the window system.
#pragma once

#include <cstdint>

namespace ui {

enum class Key { Tab, Space, Enter, Escape, Up, F11 };

enum class KeyModifiers : uint8_t { None = 0, Shift = 1, Alt = 2 };

constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b) { return KeyModifiers(uint8_t(a) | uint8_t(b)); }
constexpr bool has(KeyModifiers set, KeyModifiers flag) { return (uint8_t(set) & uint8_t(flag)) != 0; }

// A game controller's buttons, in the layout SDL names them by: A is the
// lower face button, B the right one; the directions are the D-pad's, and
// the left stick's once it is pushed past half way.
enum class PadButton { A, B, Start, Up, Down, Left, Right };

// What presses a focused button.
constexpr bool presses_button(Key k) { return k == Key::Space || k == Key::Enter; }

}
