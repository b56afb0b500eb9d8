#pragma once
// The system's default beep (MessageBeep with MB_OK, MB_OK being in system/MessageBox.h).
// The real service rings Qt's beep; tests install a double that counts.

// UI thread only.
class BeepService {
 public:
  virtual ~BeepService() = default;
  virtual bool MessageBeep(unsigned Type) = 0;
};

bool MessageBeep(unsigned Type);
// Installs Service (nullptr: the real one again) and returns the one it replaces (nullptr
// when that was the real one). The caller keeps ownership.
BeepService* SetBeepServiceForTests(BeepService* Service);
