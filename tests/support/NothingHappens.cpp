/*
 * Looks at Happened every 10 ms until the span ends.
 */
#include "NothingHappens.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <thread>

bool NothingHappens(const std::function<bool()>& Happened, std::chrono::milliseconds Span) {
  constexpr std::chrono::milliseconds kLook{10};
  const QCoreApplication* app = QCoreApplication::instance();
  // Qt events are delivered only on the application's own thread; other threads just sleep between
  // looks.
  const bool deliverEvents = app != nullptr && app->thread() == QThread::currentThread();
  const auto end = std::chrono::steady_clock::now() + Span;
  while (std::chrono::steady_clock::now() < end) {
    if (Happened()) return false;
    if (deliverEvents)
      QTest::qWait(static_cast<int>(kLook.count()));
    else
      std::this_thread::sleep_for(kLook);
  }
  // A last look after the span, so a change in the final interval still counts.
  return !Happened();
}
