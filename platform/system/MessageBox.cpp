#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QThread>
#include <QWidget>
#include <atomic>

namespace {

QString ToQString(const String& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon IconOf(unsigned style) {
  switch (style & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

class QtMessageBoxService : public MessageBoxService {
 public:
  int Show(HWND Owner, const String& Text, const String& Caption, unsigned Style) override {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
    QWidget* owner = reinterpret_cast<QWidget*>(Owner);
    QMessageBox box(IconOf(Style), ToQString(Caption), ToQString(Text), QMessageBox::Ok, owner);
    // Blocks the owner and its owners only, as an owned box does; without an owner the whole
    // application waits.
    box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
    return IDOK;
  }
};

QtMessageBoxService qtService;
std::atomic<MessageBoxService*> installed{nullptr};

}  // namespace

int MessageBoxW(HWND Owner, const String& Text, const String& Caption, unsigned Style) {
  MessageBoxService* service = installed.load();
  if (service != nullptr) return service->Show(Owner, Text, Caption, Style);
  // Widgets may only be made on the UI thread; a box asked for elsewhere is passed over.
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() != application->thread()) return 0;
  return qtService.Show(Owner, Text, Caption, Style);
}

MessageBoxService* SetMessageBoxServiceForTests(MessageBoxService* Service) {
  return installed.exchange(Service);
}
