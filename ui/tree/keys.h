// The keys the toolkit and the screens answer. The backend reports only
// these; every other key stays in the window system.
#pragma once

#include <cstdint>

namespace ui {

enum class Key { Tab, Space, Enter, Escape, Up };

enum class KeyModifiers : uint8_t { None = 0, Shift = 1 };

constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b) { return KeyModifiers(uint8_t(a) | uint8_t(b)); }
constexpr bool has(KeyModifiers set, KeyModifiers flag) { return (uint8_t(set) & uint8_t(flag)) != 0; }

// What presses a focused button.
constexpr bool presses_button(Key k) { return k == Key::Space || k == Key::Enter; }

}
