#pragma once
// Global hot keys and the atoms that name them. The real service grabs the key on the X11
// root window (Ctrl+Alt and friends, also with CapsLock and NumLock on) and posts the hot-key
// message with its id to the window that registered it, whose form hands it to OnHotKey.
// Without X11 (Wayland, the offscreen platform) a registration fails silently.
// Virtual keys map to the key that carries them on the current keyboard layout: on a US
// layout VK_OEM_3 is the key left of 1 and VK_OEM_5 the backslash key; on a Swedish layout
// VK_OEM_5 is the key left of 1 and VK_OEM_3 the O-umlaut key.
#include <cstdint>

#include "system/Text.h"
#include "system/VirtualKeys.h"
#include "system/WindowHandle.h"

using ATOM = std::uint16_t;

// UI thread only.
class HotKeyService {
 public:
  virtual ~HotKeyService() = default;
  // A string atom (0xC000 and up) for Name, the same one for the same name ignoring case,
  // counted per add; 0 for an empty name or when the table is full.
  virtual ATOM GlobalAddAtomW(const String& Name) = 0;
  // Drops one count of Atom; returns 0 when it worked, else Atom.
  virtual ATOM GlobalDeleteAtom(ATOM Atom) = 0;
  // False when the key is already grabbed by this or another program, or there is no X11.
  virtual bool RegisterHotKey(HWND Window, int Id, unsigned Modifiers, unsigned VirtualKey) = 0;
  virtual bool UnregisterHotKey(HWND Window, int Id) = 0;
};

ATOM GlobalAddAtomW(const String& Name);
ATOM GlobalDeleteAtom(ATOM Atom);
bool RegisterHotKey(HWND Window, int Id, unsigned Modifiers, unsigned VirtualKey);
bool UnregisterHotKey(HWND Window, int Id);
// Installs Service (nullptr: the real one again) and returns the one it replaces (nullptr
// when that was the real one). The caller keeps ownership.
HotKeyService* SetHotKeyServiceForTests(HotKeyService* Service);
