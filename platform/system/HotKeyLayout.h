#pragma once
// Platform-internal: which physical key a virtual key of a hot key stands for on the current
// layout. Most keys are found by their symbol; VK_OEM_3 and VK_OEM_5 follow the layout as the
// other platform has them: on a Swedish layout VK_OEM_5 is the key left of 1 and VK_OEM_3 the
// O-umlaut key, on every other layout (as US) VK_OEM_3 is the key left of 1 and VK_OEM_5 the
// backslash key.
#include <cstdint>

struct HotKeyChoice {
  bool LeftOfOne = false;    // the key left of 1, whatever it carries
  std::uint32_t Keysym = 0;  // else the key that carries this X keysym unshifted; 0: none
};

HotKeyChoice ChooseHotKey(unsigned VirtualKey, bool SwedishLayout);

// Which layout the unshifted symbol of the key left of 1 tells: the section sign is Swedish.
bool IsSwedishLayout(std::uint32_t KeysymLeftOfOne);

constexpr std::uint8_t kFallbackKeycodeLeftOfOne = 49;
