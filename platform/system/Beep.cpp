#include "system/Beep.h"

#include <QApplication>
#include <chrono>

namespace {

// The bell sounds for about 100 ms (the X server's default). A beep asked for while the last
// one still sounds adds nothing one could hear, so it is not rung again: in a fast chat each
// ring would cost a request to the X server per chat line. UI thread only.
class QtBeep : public BeepService {
 public:
  bool MessageBeep(unsigned) override {
    if (qApp == nullptr) return false;
    const auto now = std::chrono::steady_clock::now();
    if (rang_ && now - last_ < kSounding) return true;
    rang_ = true;
    last_ = now;
    QApplication::beep();
    return true;
  }

 private:
  static constexpr std::chrono::milliseconds kSounding{100};
  bool rang_ = false;
  std::chrono::steady_clock::time_point last_;
};

QtBeep real;
BeepService* installed = nullptr;  // UI thread only

}  // namespace

bool MessageBeep(unsigned Type) {
  return (installed != nullptr ? *installed : static_cast<BeepService&>(real)).MessageBeep(Type);
}

BeepService* SetBeepServiceForTests(BeepService* Service) {
  BeepService* previous = installed;
  installed = Service;
  return previous;
}
