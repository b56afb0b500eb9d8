/*
 * Implements the application object. Initialize creates the Qt application, or ends the process
 * when no display is reachable. CreateForm constructs each form and runs its create handler, and
 * the first form becomes the main form. Run shows the main form and spins a QEventLoop until
 * Terminate quits it, then destroys the forms, last created first. End-of-program signals travel
 * through a pipe from the signal handler to the UI thread, where they close the main form.
 */
#include "forms/Application.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QEventLoop>
#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "forms/Form.h"
#include "forms/HandOff.h"
#include "forms/Native.h"
#include "forms/Thread.h"
#include "system/CommandLine.h"
#include "system/DesktopDisplay.h"
#include "system/Locale.h"
#include "system/MessageBox.h"
#include "system/SystemTray.h"

// Created during static initialisation, so it is usable from the first line of main.
TApplication* Application = new TApplication;

namespace {

// The end-of-program signals reach the UI thread through this pipe.
int signalPipe[2] = {-1, -1};

// Only write is called here, because it is async-signal-safe. The pipe is non-blocking, so when it
// is full the byte is dropped instead of blocking; the bytes already waiting still trigger the
// close.
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
}

// While Run runs: SIGTERM, SIGINT and SIGHUP close the main form.
class SignalWatch {
 public:
  SignalWatch() {
    // The pipe is made once and kept across Run calls. If pipe2 fails, notifier_ stays null, no
    // handlers are installed, and the destructor does nothing.
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [] {
      char buffer[16];
      // The non-blocking read returns -1 once the pipe is empty, so several signals collapse into
      // one Close.
      while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
      }
      if (TForm* main = Application->MainForm()) main->Close();
    });
    // SA_RESTART makes system calls interrupted by the signal restart instead of failing with
    // EINTR. The previous actions are kept in old_ so the destructor can restore them.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &old_[i]);
  }
  // Restores the earlier signal actions. The pipe stays open for the next Run.
  ~SignalWatch() {
    if (notifier_ == nullptr) return;
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &old_[i], nullptr);
    delete notifier_;
  }

 private:
  static constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction old_[3]{};
};

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {}
TApplication::~TApplication() = default;

void TApplication::Initialize(int& argc, char** argv) {
  CaptureCommandLine(argc, argv);
  // A Qt application that already exists, such as one made by a test, is used as it is.
  if (QCoreApplication::instance() == nullptr) {
    // Without a display Qt would abort the process with a message about reinstalling it.
    if (!DesktopDisplayReachable()) {
      // A name with no slash gives npos from rfind, and npos + 1 wraps to 0, so the whole name is
      // kept. For example, "/usr/bin/tollo" becomes "tollo".
      const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "This program";
      const std::string message =
          NoDesktopDisplayMessage(program.substr(program.rfind('/') + 1)) + "\n";
      [[maybe_unused]] ssize_t n = write(STDERR_FILENO, message.data(), message.size());
      std::_Exit(1);
    }
    new QApplication(argc, argv);  // lives to the end
  }
  // With this off, closing or hiding the last window does not end the loop; only Terminate ends
  // it.
  qApp->setQuitOnLastWindowClosed(false);
  WatchLocaleChanges();
}

void TApplication::SetTitle(const String& Title) { title_ = Title; }

void TApplication::SetIcon(const TBitmap& Icon) {
  if (qApp != nullptr) qApp->setWindowIcon(QIcon(QPixmap::fromImage(ToQImage(Icon))));
}

// The form is listed, and made the main form when it is the first, before its create handler runs.
// Any exception shows its box, and fflush(nullptr) empties the stdio buffers that _Exit would
// otherwise drop.
void TApplication::CreateFormWith(const std::function<TForm*()>& Make) {
  try {
    TForm* form = Make();
    forms_.push_back(form);
    if (mainForm_ == nullptr) mainForm_ = form;
    form->DoCreate();
  } catch (const std::exception& e) {
    ShowException(e);
    std::fflush(nullptr);
    std::_Exit(1);
  } catch (...) {
    ShowException(std::current_exception());
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

int TApplication::Run() {
  if (qApp != nullptr) qApp->setQuitOnLastWindowClosed(false);
  SignalWatch endSignals;
  // A Terminate made before Run, for example from a create handler, skips both showing the form
  // and the loop, and goes straight to destroying the forms.
  if (mainForm_ != nullptr && !terminated_) {
    if (mainForm_->WindowState() == wsMinimized) {
      // With a notification area the tray icon alone stands for the window; without one the
      // window goes to the taskbar minimised, so it can always be brought back.
      if (!SystemTrayAvailable()) mainForm_->Show();
    } else {
      mainForm_->Show();
    }
  }
  if (!terminated_ && mainForm_ != nullptr) {
    QEventLoop loop;
    // The lambda refers to the local loop, so it is cleared once exec returns. A Terminate outside
    // Run only sets the flag.
    quitMainLoop_ = [&loop] { loop.quit(); };
    loop.exec();
    quitMainLoop_ = nullptr;
  }
  DestroyForms();
  return 0;
}

// Posted events are delivered first, then every pending event is handled. processEvents without
// WaitForMoreEvents does not block.
void TApplication::ProcessMessages() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  handoff::Serve();
}

// Each modal form gets mrCancel, so the options dialog's caller, for example, keeps the old
// settings.
void TApplication::Terminate() {
  terminated_ = true;
  for (TForm* form : forms_)
    if (form->Modal()) form->SetModalResult(mrCancel);
  if (quitMainLoop_) quitMainLoop_();
}

void TApplication::ShowException(const std::exception& Error) {
  MessageBoxW(nullptr, FromUtf8(Error.what()), title_, MB_OK | MB_ICONERROR);
}

// Rethrowing recovers the message of a std::exception; any other exception gives "Unknown error".
void TApplication::ShowException(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    MessageBoxW(nullptr, u"Unknown error", title_, MB_OK | MB_ICONERROR);
  }
}

void TApplication::QueueCall(std::function<void()> Method) { TThread::Queue(std::move(Method)); }
void TApplication::Synchronize(std::function<void()> Method) {
  TThread::Synchronize(std::move(Method));
}

// The loop relies on Free calling FormDestroyed, which takes the form off the list; otherwise
// back() would repeat. Resetting terminated_ lets a later Run start again.
void TApplication::DestroyForms() {
  while (!forms_.empty()) {
    TForm* form = forms_.back();
    form->Free();  // takes itself off the list
  }
  mainForm_ = nullptr;
  terminated_ = false;
}

// The remove-erase drops every entry of Form; a form that is not listed changes nothing.
void TApplication::FormDestroyed(TForm* Form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), Form), forms_.end());
  if (mainForm_ == Form) mainForm_ = nullptr;
}

void TApplication::MainFormClosed() { Terminate(); }
