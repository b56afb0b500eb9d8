#pragma once
// Keyboard events and menu short-cuts.
#include <cstdint>
#include <functional>

#include "forms/Component.h"
#include "forms/Set.h"
#include "system/VirtualKeys.h"

enum TShiftStateElement { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateElement>;

// Key is the virtual-key code; a handler that sets it to 0 keeps the key from the control.
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;

// A short-cut: the virtual key in the low byte, with flags for Shift, Ctrl and Alt.
using TShortCut = std::uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut ShortCut(WORD Key, TShiftState Shift) {
  return static_cast<TShortCut>((Key & 0xFF) | (Shift.Contains(ssShift) ? scShift : 0) |
                                (Shift.Contains(ssCtrl) ? scCtrl : 0) |
                                (Shift.Contains(ssAlt) ? scAlt : 0));
}
