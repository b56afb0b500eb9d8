// The Qt side of the locale service: a filter on the application object that re-reads the
// locale settings when Qt reports that the locale changed.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "Locale.h"

namespace {

constexpr const char* kWatcherName = "LocaleChangeWatcher";

// Lives as a child of the application object, so it goes when the application goes.
class LocaleChangeWatcher : public QObject {
 public:
  explicit LocaleChangeWatcher(QObject* application) : QObject(application) {
    setObjectName(kWatcherName);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LocaleChange) RefreshLocaleSettings();
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

bool WatchLocaleChanges() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  RefreshLocaleSettings();
  // Once per application object, however often it is asked.
  if (application->findChild<QObject*>(kWatcherName, Qt::FindDirectChildrenOnly) == nullptr) {
    application->installEventFilter(new LocaleChangeWatcher(application));
  }
  return true;
}
