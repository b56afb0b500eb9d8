/*
 * Implements the foreground-window calls with Qt, treating an HWND as a QWidget pointer. The free
 * functions go to a test double when one is installed, else to this file's QtForegroundWindow.
 */
#include "system/ForegroundWindow.h"

#include <QApplication>
#include <QWidget>

namespace {

class QtForegroundWindow : public ForegroundWindowService {
 public:
  HWND GetForegroundWindow() override {
    return reinterpret_cast<HWND>(QApplication::activeWindow());
  }
  bool SetForegroundWindow(HWND Window) override {
    // The cast takes any non-null HWND here to be a QWidget pointer.
    auto* widget = reinterpret_cast<QWidget*>(Window);
    if (widget == nullptr) return false;
    widget->show();
    widget->raise();
    widget->activateWindow();
    return true;
  }
};

QtForegroundWindow real;
ForegroundWindowService* installed = nullptr;  // UI thread only

ForegroundWindowService& Service() { return installed != nullptr ? *installed : real; }

}  // namespace

HWND GetForegroundWindow() { return Service().GetForegroundWindow(); }
bool SetForegroundWindow(HWND Window) { return Service().SetForegroundWindow(Window); }

ForegroundWindowService* SetForegroundWindowServiceForTests(ForegroundWindowService* Service) {
  ForegroundWindowService* previous = installed;
  installed = Service;
  return previous;
}
