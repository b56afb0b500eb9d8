/*
 * SystemTrayAvailable asks the installed test double when there is one, else a real service that
 * asks QSystemTrayIcon. The pointer is plain, not atomic, because both calls stay on the UI
 * thread.
 */
#include "system/SystemTray.h"

#include <QSystemTrayIcon>

namespace {

class QtSystemTray : public SystemTrayService {
 public:
  bool SystemTrayAvailable() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
};

QtSystemTray real;
SystemTrayService* installed = nullptr;  // UI thread only

}  // namespace

bool SystemTrayAvailable() {
  return (installed != nullptr ? *installed : static_cast<SystemTrayService&>(real))
      .SystemTrayAvailable();
}

SystemTrayService* SetSystemTrayServiceForTests(SystemTrayService* Service) {
  SystemTrayService* previous = installed;
  installed = Service;
  return previous;
}
