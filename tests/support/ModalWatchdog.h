#pragma once
// Closes a modal window (dialog, message box, modal form) that stays open longer than the
// grace time, and records a test failure for it, so no test can hang on a box it did not
// expect. Tests that open a modal window on purpose close it within the grace time.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <map>

class ModalWatchdog {
 public:
  explicit ModalWatchdog(int GraceMilliseconds = 5000);
  ~ModalWatchdog();
  ModalWatchdog(const ModalWatchdog&) = delete;
  ModalWatchdog& operator=(const ModalWatchdog&) = delete;

  // Titles of the windows closed so far.
  const std::vector<QString>& Closed() const { return closed_; }

 private:
  void Check();
  int grace_;
  QTimer timer_;
  std::map<QWidget*, std::pair<QPointer<QWidget>, qint64>> seen_;
  std::vector<QString> closed_;
};
