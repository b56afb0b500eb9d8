/*
 * Decides, for a virtual key, either the key left of 1 or an X keysym to look up. Only VK_OEM_3
 * and VK_OEM_5 depend on the layout flag; every other key maps straight to a keysym.
 */
#include "system/HotKeyLayout.h"

#include "system/VirtualKeys.h"

namespace {
constexpr std::uint32_t kSection = 0x00a7;
constexpr std::uint32_t kODiaeresis = 0x00f6;
constexpr std::uint32_t kBackslash = 0x005c;
}  // namespace

bool IsSwedishLayout(std::uint32_t KeysymLeftOfOne) { return KeysymLeftOfOne == kSection; }

HotKeyChoice ChooseHotKey(unsigned VirtualKey, bool SwedishLayout) {
  HotKeyChoice choice;
  if (VirtualKey == VK_OEM_3) {
    if (SwedishLayout)
      choice.Keysym = kODiaeresis;
    else
      choice.LeftOfOne = true;
  } else if (VirtualKey == VK_OEM_5) {
    if (SwedishLayout)
      choice.LeftOfOne = true;
    else
      choice.Keysym = kBackslash;
  } else if (VirtualKey >= 'A' && VirtualKey <= 'Z') {
    // Letter keysyms are the lowercase ASCII codes, so 'Q' gives 'q'; digit keysyms equal the
    // digit's code.
    choice.Keysym = VirtualKey - 'A' + 'a';
  } else if (VirtualKey >= '0' && VirtualKey <= '9') {
    choice.Keysym = VirtualKey;
  } else if (VirtualKey >= VK_F1 && VirtualKey <= VK_F12) {
    // Function keys run consecutively from 0xffbe, so VK_F5 gives 0xffbe + 4 = 0xffc2.
    choice.Keysym = 0xffbe + (VirtualKey - VK_F1);
  } else {
    switch (VirtualKey) {
      case VK_SPACE: choice.Keysym = 0x0020; break;
      case VK_RETURN: choice.Keysym = 0xff0d; break;
      case VK_TAB: choice.Keysym = 0xff09; break;
      case VK_ESCAPE: choice.Keysym = 0xff1b; break;
      case VK_HOME: choice.Keysym = 0xff50; break;
      case VK_END: choice.Keysym = 0xff57; break;
      case VK_INSERT: choice.Keysym = 0xff63; break;
      case VK_DELETE: choice.Keysym = 0xffff; break;
      case VK_OEM_MINUS: choice.Keysym = 0x002d; break;
      case VK_OEM_PLUS: choice.Keysym = 0x003d; break;
      case VK_OEM_COMMA: choice.Keysym = 0x002c; break;
      case VK_OEM_PERIOD: choice.Keysym = 0x002e; break;
      // Any other virtual key leaves Keysym 0 and LeftOfOne false, which names no key.
      default: break;
    }
  }
  return choice;
}
