#pragma once
// Platform-internal: the event by which the hot-key service hands a press to the window that
// registered it; it is posted, so it arrives after the native event filter has returned.
#include <QEvent>
#include <cstdint>

class HotKeyEvent : public QEvent {
 public:
  explicit HotKeyEvent(std::intptr_t Id) : QEvent(Type()), id_(Id) {}
  std::intptr_t Id() const { return id_; }
  static QEvent::Type Type() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

 private:
  std::intptr_t id_;
};
