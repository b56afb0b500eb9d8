/*
 * Backs global hot keys with X11 key grabs and keeps an in-process atom table. A registration
 * finds the keycode its virtual key has on the current layout and grabs it on the root window for
 * each CapsLock/NumLock combination. On the first success it also installs a native event filter.
 * The filter grabs everything again when the keymap changes, and turns matching root-window
 * presses into a posted HotKeyEvent. The free functions use a test double when one is installed,
 * else one X11HotKeys that is never destroyed.
 */
#include "system/HotKey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <map>
#include <vector>

#include "system/HotKeyEvent.h"
#include "system/HotKeyLayout.h"
#include "system/UpperCase.h"

namespace {

// The four lock states a grab must cover: plain, CapsLock, NumLock, both.
constexpr uint16_t kLockVariants[4] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                       XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Only these bits are compared with a press, so CapsLock, NumLock and other modifiers in its state
// never prevent a match.
constexpr uint16_t kModifierMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Alt becomes Mod1 and the Windows key Mod4; flags other than these four are dropped.
uint16_t XModifiers(unsigned Modifiers) {
  uint16_t mask = 0;
  if (Modifiers & MOD_SHIFT) mask |= XCB_MOD_MASK_SHIFT;
  if (Modifiers & MOD_CONTROL) mask |= XCB_MOD_MASK_CONTROL;
  if (Modifiers & MOD_ALT) mask |= XCB_MOD_MASK_1;
  if (Modifiers & MOD_WIN) mask |= XCB_MOD_MASK_4;
  return mask;
}

// handle is kept beside the QPointer because unregistering matches on it even after the widget is
// gone; keycode is the key actually grabbed, which Regrab can change.
struct Registration {
  QPointer<QWidget> window;
  HWND handle;
  int id;
  unsigned modifiers;
  unsigned virtualKey;
  xcb_keycode_t keycode;
};

// Grabs on the X11 root window, and the filter that turns their presses into hot-key events.
// UI thread only (registrations and the native event filter both run there).
class X11HotKeys : public HotKeyService, public QAbstractNativeEventFilter {
 public:
  // A copy of the name is uppercased, so "Foo" then "FOO" give one atom with count 2. New atoms
  // count up from 0xC000; once 0xFFFF is handed out, nextAtom_ becomes 0 and every later new name
  // gets 0, since deleted atoms are not reused.
  ATOM GlobalAddAtomW(const String& Name) override {
    if (Name.empty()) return 0;
    String key = Name;
    CharUpperBuffW(key.data(), static_cast<uint32_t>(key.size()));
    auto it = atoms_.find(key);
    if (it != atoms_.end()) {
      ++it->second.count;
      return it->second.atom;
    }
    if (nextAtom_ == 0) return 0;  // table full
    const ATOM atom = nextAtom_;
    nextAtom_ = nextAtom_ == 0xFFFF ? 0 : static_cast<ATOM>(nextAtom_ + 1);
    atoms_[key] = {atom, 1};
    return atom;
  }

  // Linear scan by atom value; the name is erased only when its count reaches zero.
  ATOM GlobalDeleteAtom(ATOM Atom) override {
    for (auto it = atoms_.begin(); it != atoms_.end(); ++it) {
      if (it->second.atom != Atom) continue;
      if (--it->second.count == 0) atoms_.erase(it);
      return 0;
    }
    return Atom;
  }

  // Refuses the same window and id, or the same modifiers and key from any window, before touching
  // X. The XKEYBOARD query runs once, together with installing the filter, to learn the first XKB
  // event code. Without the extension xkbEvent_ stays 0, and only core mapping notices lead to a
  // regrab.
  bool RegisterHotKey(HWND Window, int Id, unsigned Modifiers, unsigned VirtualKey) override {
    xcb_connection_t* c = Connection();
    if (c == nullptr) return false;
    for (const Registration& r : registrations_)
      if ((r.handle == Window && r.id == Id) ||
          (r.modifiers == Modifiers && r.virtualKey == VirtualKey))
        return false;
    const xcb_keycode_t keycode = KeycodeFor(c, VirtualKey);
    if (keycode == 0) return false;
    if (!Grab(c, keycode, XModifiers(Modifiers))) return false;
    if (!filtering_) {
      const char name[] = "XKEYBOARD";
      if (xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
              c, xcb_query_extension(c, sizeof name - 1, name), nullptr)) {
        if (reply->present) xkbEvent_ = reply->first_event;
        free(reply);
      }
      QCoreApplication::instance()->installNativeEventFilter(this);
      filtering_ = true;
    }
    registrations_.push_back({QPointer<QWidget>(reinterpret_cast<QWidget*>(Window)), Window, Id,
                              Modifiers, VirtualKey, keycode});
    return true;
  }

  // The registration is dropped even when there is no connection to ungrab on, so the id can be
  // registered again.
  bool UnregisterHotKey(HWND Window, int Id) override {
    for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
      if (it->handle != Window || it->id != Id) continue;
      if (xcb_connection_t* c = Connection()) Ungrab(c, it->keycode, XModifiers(it->modifiers));
      registrations_.erase(it);
      return true;
    }
    return false;
  }

  // Returning true swallows the event; mapping and XKB notices are always passed on. Masking with
  // 0x7F clears the sent-event bit. Ctrl+Alt pressed with NumLock on has state Control|Mod1|Mod2,
  // which kModifierMask cuts to Control|Mod1, matching a MOD_CONTROL|MOD_ALT registration. A match
  // is swallowed even when its window is gone and nothing is posted.
  bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
    if (Type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(Message);
    const uint8_t kind = event->response_type & 0x7F;
    if (kind == XCB_MAPPING_NOTIFY) {
      auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
      if (mapping->request == XCB_MAPPING_KEYBOARD) Regrab();
      return false;
    }
    // XKB reports a new keymap with its own events (new keyboard, map changed) instead.
    if (xkbEvent_ != 0 && kind == xkbEvent_) {
      const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
      if (xkbType == 0 || xkbType == 1) Regrab();
      return false;
    }
    if (kind != XCB_KEY_PRESS) return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    xcb_connection_t* c = Connection();
    if (c == nullptr || press->event != Root(c)) return false;  // a press in a window of ours
    for (const Registration& r : registrations_) {
      if (r.keycode != press->detail || (press->state & kModifierMask) != XModifiers(r.modifiers))
        continue;
      // Posted, so the form sees it after this filter has returned.
      if (r.window) QCoreApplication::postEvent(r.window, new HotKeyEvent(r.id));
      return true;
    }
    return false;
  }

 private:
  struct AtomEntry {
    ATOM atom;
    int count;
  };

  static xcb_connection_t* Connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
  }

  static xcb_window_t Root(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem > 0 ? it.data->root : 0;
  }

  // The key that carries keysym unshifted; else the first that carries it at all.
  static xcb_keycode_t FirstKeycode(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    // The list ends at XCB_NO_SYMBOL and is freed here. If keysym sits shifted on keycode 10 and
    // unshifted on 20, the loop returns 20; with no unshifted match it keeps 10.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    if (codes == nullptr) return 0;
    xcb_keycode_t code = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
    for (int i = 0; codes[i] != XCB_NO_SYMBOL; ++i) {
      if (xcb_key_symbols_get_keysym(symbols, codes[i], 0) == keysym) {
        code = codes[i];
        break;
      }
    }
    free(codes);
    return code;
  }

  // Key symbols are read anew on each call, so a changed layout is seen. The key left of 1 is
  // found first because both the Swedish test and VK_OEM_3/VK_OEM_5 rely on it; an unsupported
  // virtual key yields keycode 0.
  static xcb_keycode_t KeycodeFor(xcb_connection_t* c, unsigned VirtualKey) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (symbols == nullptr) return 0;
    // The key left of 1 carries the section sign on Swedish-like layouts and the grave accent
    // on US-like ones.
    xcb_keycode_t leftOfOne = FirstKeycode(symbols, 0x00a7);
    if (leftOfOne == 0) leftOfOne = FirstKeycode(symbols, 0x0060);
    if (leftOfOne == 0) leftOfOne = kFallbackKeycodeLeftOfOne;
    const bool swedish = IsSwedishLayout(xcb_key_symbols_get_keysym(symbols, leftOfOne, 0));
    const HotKeyChoice choice = ChooseHotKey(VirtualKey, swedish);
    xcb_keycode_t code = 0;
    if (choice.LeftOfOne)
      code = leftOfOne;
    else if (choice.Keysym != 0)
      code = FirstKeycode(symbols, choice.Keysym);
    xcb_key_symbols_free(symbols);
    return code;
  }

  // All four lock variants, or none: a refused grab (another program holds the key) undoes
  // the ones made.
  static bool Grab(xcb_connection_t* c, xcb_keycode_t Keycode, uint16_t Modifiers) {
    const xcb_window_t root = Root(c);
    // Checked requests report each refusal on its own cookie; all four are sent before any reply
    // is awaited.
    xcb_void_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
      cookies[i] = xcb_grab_key_checked(c, 1, root, Modifiers | kLockVariants[i], Keycode,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool ok = true;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        ok = false;
        free(error);
      }
    }
    if (!ok) Ungrab(c, Keycode, Modifiers);
    xcb_flush(c);
    return ok;
  }

  static void Ungrab(xcb_connection_t* c, xcb_keycode_t Keycode, uint16_t Modifiers) {
    const xcb_window_t root = Root(c);
    for (uint16_t lock : kLockVariants) xcb_ungrab_key(c, Keycode, root, Modifiers | lock);
    xcb_flush(c);
  }

  // Runs on keymap changes: each registration is ungrabbed on its old keycode and grabbed on the
  // one its virtual key now maps to, which is stored only if that grab succeeds.
  void Regrab() {
    xcb_connection_t* c = Connection();
    if (c == nullptr) return;
    for (Registration& r : registrations_) {
      Ungrab(c, r.keycode, XModifiers(r.modifiers));
      const xcb_keycode_t keycode = KeycodeFor(c, r.virtualKey);
      if (keycode != 0 && Grab(c, keycode, XModifiers(r.modifiers))) r.keycode = keycode;
    }
  }

  std::map<String, AtomEntry> atoms_;
  ATOM nextAtom_ = 0xC000;
  std::vector<Registration> registrations_;
  bool filtering_ = false;
  uint8_t xkbEvent_ = 0;
};

X11HotKeys& Real() {
  static X11HotKeys* real = new X11HotKeys;  // lives to the end: it may still filter events
  return *real;
}
HotKeyService* installed = nullptr;  // UI thread only

HotKeyService& Service() { return installed != nullptr ? *installed : Real(); }

}  // namespace

ATOM GlobalAddAtomW(const String& Name) { return Service().GlobalAddAtomW(Name); }
ATOM GlobalDeleteAtom(ATOM Atom) { return Service().GlobalDeleteAtom(Atom); }
bool RegisterHotKey(HWND Window, int Id, unsigned Modifiers, unsigned VirtualKey) {
  return Service().RegisterHotKey(Window, Id, Modifiers, VirtualKey);
}
bool UnregisterHotKey(HWND Window, int Id) { return Service().UnregisterHotKey(Window, Id); }

HotKeyService* SetHotKeyServiceForTests(HotKeyService* Service) {
  HotKeyService* previous = installed;
  installed = Service;
  return previous;
}
