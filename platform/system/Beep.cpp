#include "system/Beep.h"

#include <QApplication>

namespace {

class QtBeep : public BeepService {
 public:
  bool MessageBeep(unsigned) override {
    if (qApp == nullptr) return false;
    QApplication::beep();
    return true;
  }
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
