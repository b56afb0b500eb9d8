#pragma once
// Whether the desktop has a notification area. Without one a window hidden to the tray could
// never be brought back, so the forms layer then minimises normally. The offscreen platform
// never has one; tests install a double to say that it has.

class SystemTrayService {
 public:
  virtual ~SystemTrayService() = default;
  virtual bool SystemTrayAvailable() = 0;
};

// UI thread only.
bool SystemTrayAvailable();
// Installs Service (nullptr: the real one again) and returns the one it replaces (nullptr
// when that was the real one). The caller keeps ownership.
SystemTrayService* SetSystemTrayServiceForTests(SystemTrayService* Service);
