/*
 * Every 100 ms the timer looks at the top-level widgets. A visible modal window is timestamped
 * when first seen, then closed with a test failure once it outlasts the grace time.
 */
#include "ModalWatchdog.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <gtest/gtest.h>

ModalWatchdog::ModalWatchdog(int GraceMilliseconds) : grace_(GraceMilliseconds) {
  timer_.setInterval(100);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
  timer_.start();
}

ModalWatchdog::~ModalWatchdog() { timer_.stop(); }

void ModalWatchdog::Check() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Forgetting hidden or non-modal windows means a window that shows again starts a fresh grace
    // time.
    if (!w->isVisible() || w->windowModality() == Qt::NonModal) {
      seen_.erase(w);
      continue;
    }
    auto it = seen_.find(w);
    // A null QPointer means the widget once stored at this address was destroyed, so the entry
    // restarts.
    if (it == seen_.end() || it->second.first.isNull()) {
      seen_[w] = {QPointer<QWidget>(w), now};
      continue;
    }
    if (now - it->second.second < grace_) continue;
    const QString title = w->windowTitle();
    closed_.push_back(title);
    ADD_FAILURE() << "A modal window nobody expected stayed open and was closed: \""
                  << title.toStdString() << "\"";
    seen_.erase(it);
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->reject();
    else
      w->close();
  }
}
