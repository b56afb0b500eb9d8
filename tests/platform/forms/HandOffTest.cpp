// Hand-offs to the UI thread, waits for threads, the end-of-program signals, and the error
// at form creation.
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>

#include "ModalWatchdog.h"
#include "TestForm.h"
#include "system/MessageBox.h"

namespace {

// Lets each test give the thread's work as a lambda: Execute runs body on the started thread, so
// body has to be set before Start.
class TCallsThread : public TThread {
 public:
  // The lambdas capture the test's locals by reference; this holds only because every test calls
  // WaitFor before those locals go out of scope.
  std::function<void()> body;

 protected:
  void Execute() override { body(); }
};

// The thread makes 50 queued calls, then one synchronous call, then one through
// Application->QueueCall, and the test expects them to run as 0..51. So Synchronize must not
// overtake the queued calls already waiting, and a call queued after it must come last.
TEST(HandOff, QueuedAndSynchronousCallsRunInTheOrderMade) {
  // Only the UI thread touches order, since every push runs inside a handed-off call, so it needs
  // no lock.
  std::vector<int> order;  // UI thread only
  TCallsThread thread;
  thread.body = [&] {
    for (int i = 0; i < 50; ++i) TThread::Queue([&order, i] { order.push_back(i); });
    TThread::Synchronize([&] { order.push_back(50); });
    Application->QueueCall([&] { order.push_back(51); });
  };
  thread.Start();
  // qWaitFor spins the event loop, and that is what serves the hand-offs. The thread may still be
  // finishing when the count reaches 52, hence the WaitFor after.
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 52; }, 10000));
  thread.WaitFor();
  for (int i = 0; i < 52; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

// The second handed-off call throws on the UI thread. The test expects the exception to come back
// out of Synchronize in the calling thread with its message intact.
TEST(HandOff, SynchronizeRunsOnTheUIThreadAndPassesItsErrorBack) {
  std::atomic<bool> onUI{false};
  std::string error;
  TCallsThread thread;
  thread.body = [&] {
    TThread::Synchronize([&] { onUI = TThread::IsUIThread(); });
    try {
      TThread::Synchronize([] { throw std::runtime_error("from the UI thread"); });
    } catch (const std::exception& e) {
      error = e.what();
    }
  };
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(onUI);
  EXPECT_EQ(error, "from the UI thread");
}

TEST(HandOff, SynchronizeIsServedWhileAModalDialogIsOpen) {
  ModalWatchdog watchdog;
  auto* dialog = new TDialogForm(nullptr);
  bool servedWhileModal = false;
  TCallsThread thread;
  thread.body = [&] {
    TThread::Synchronize([&] { servedWhileModal = dialog->Modal() && dialog->Showing(); });
  };
  QElapsedTimer clock;
  clock.start();
  // A zero timer fires only once ShowModal's loop is running, so the thread starts, and its
  // hand-off waits, while the dialog is modal.
  QTimer::singleShot(0, [&] {
    thread.Start();
    // Closed once the hand-off came through, inside the dialog's own loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread.Finished(); }, 5000));
    // OK ends the modal loop with mrOk. This runs only after the thread has finished, so the
    // hand-off must have been served inside the dialog's loop.
    dialog->btnOK->Click();
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  thread.WaitFor();
  EXPECT_TRUE(servedWhileModal);
  EXPECT_LT(clock.elapsed(), 5000);
  dialog->Free();
}

// All three synchronous calls are expected served within 5 s, although the UI thread does nothing
// but wait.
TEST(HandOff, WaitForOnTheUIThreadServesTheThreadItWaitsFor) {
  int served = 0;
  TCallsThread thread;
  thread.body = [&] {
    for (int i = 0; i < 3; ++i) TThread::Synchronize([&] { ++served; });
  };
  QElapsedTimer clock;
  clock.start();
  thread.Start();
  thread.WaitFor();  // no event loop runs here: only the wait itself can serve the thread
  EXPECT_EQ(served, 3);
  EXPECT_TRUE(thread.Finished());
  EXPECT_LT(clock.elapsed(), 5000);
}

// The body sleeps on a condition variable until Terminated() is true. Terminate is expected to set
// the flag and then call TerminatedSet, whose notify wakes the body.
TEST(HandOff, TerminateSetsTheFlagAndWakesTheBody) {
  class TSleeper : public TThread {
   public:
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;

   protected:
    void Execute() override {
      std::unique_lock lock(m);
      cv.wait(lock, [this] { return Terminated(); });
      woken = true;
    }
    void TerminatedSet() override {
      { std::lock_guard lock(m); }
      cv.notify_all();
    }
  } thread;
  thread.Start();
  EXPECT_FALSE(thread.Terminated());
  thread.Terminate();
  thread.WaitFor();
  EXPECT_TRUE(thread.Terminated());
  EXPECT_TRUE(thread.woken);
}

// The call is queued from the UI thread itself; one ProcessMessages is expected to run it. A
// second call, with nothing waiting, must return within a second rather than block.
TEST(HandOff, ProcessMessagesRunsWaitingCallsAndReturns) {
  bool ran = false;
  TThread::Queue([&] { ran = true; });
  Application->ProcessMessages();
  EXPECT_TRUE(ran);
  QElapsedTimer clock;
  clock.start();
  Application->ProcessMessages();  // nothing waits: back at once
  EXPECT_LT(clock.elapsed(), 1000);
}

// CreateForm builds the form from an Owner alone, so the destroy handler reports through a static
// pointer that the test sets beforehand.
class TDestroyForm : public TForm {
 public:
  explicit TDestroyForm(TComponent* Owner) : TForm(Owner) {
    Load({{.Caption = u"Signals", .ClientWidth = 100, .ClientHeight = 50}, {}});
    OnDestroy = [this](TObject*) { *destroyed = true; };
  }
  // Has to point at a live bool while the form exists, since OnDestroy writes through it.
  static bool* destroyed;
};
bool* TDestroyForm::destroyed = nullptr;

class SignalTest : public ::testing::TestWithParam<int> {};

// The signal is raised from a zero timer, so it arrives while Run's loop is going. Run is expected
// to return 0, the destroy handler to have run and MainForm to be cleared, all within 5 s.
TEST_P(SignalTest, ClosesTheMainFormAndRunsItsDestroyHandler) {
  bool destroyed = false;
  TDestroyForm::destroyed = &destroyed;
  TDestroyForm* form = nullptr;
  Application->CreateForm(form);
  const int signal = GetParam();
  QTimer::singleShot(0, [signal] { std::raise(signal); });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(Application->Run(), 0);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_LT(clock.elapsed(), 5000);
}

// Names each instance by the signal's number.
INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::to_string(info.param); });

// Writes each box to stderr, so the dying child can tell what it showed.
class StderrBoxes : public MessageBoxService {
 public:
  // Returns IDOK as if the user confirmed. The death tests match the printed line, caption, text
  // and style, against the child's stderr.
  int Show(HWND, const String& Text, const String& Caption, unsigned Style) override {
    std::fprintf(stderr, "box [%s] %s style %u\n", ToUtf8(Caption).c_str(), ToUtf8(Text).c_str(),
                 Style);
    return IDOK;
  }
};

class TFailingForm : public TForm {
 public:
  explicit TFailingForm(TComponent* Owner) : TForm(Owner) {
    // The throw comes from the constructor itself, before any Load, which is the error CreateForm
    // must report.
    throw std::runtime_error("Could not bind socket. Address and port are already in use.");
  }
};

class TFailingCreateForm : public TForm {
 public:
  explicit TFailingCreateForm(TComponent* Owner) : TForm(Owner) {
    OnCreate = [](TObject*) { throw std::runtime_error("creation handler failed"); };
  }
};

TEST(CreateFormDeathTest, AnErrorWhileLoadingShowsItsMessageAndEndsWithCodeOne) {
  // With the threadsafe style gtest runs the test binary anew for the child rather than forking
  // the running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected box carries the application title as caption, the exception's text and style 16;
  // the process ends with code 1.
  EXPECT_EXIT(
      {
        StderrBoxes boxes;
        SetMessageBoxServiceForTests(&boxes);
        Application->SetTitle(u"Title");
        TFailingForm* form = nullptr;
        Application->CreateForm(form);
      },
      ::testing::ExitedWithCode(1),
      "box \\[Title\\] Could not bind socket. Address and port are already in use. style 16");
}

// Here construction succeeds and OnCreate throws; CreateForm is expected to end the process with
// code 1 likewise.
TEST(CreateFormDeathTest, AnErrorInTheCreationHandlerEndsWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StderrBoxes boxes;
        SetMessageBoxServiceForTests(&boxes);
        TFailingCreateForm* form = nullptr;
        Application->CreateForm(form);
      },
      ::testing::ExitedWithCode(1), "creation handler failed");
}

}  // namespace

namespace {

// Same as the modal-dialog case, but the modal loop is the message box's own. The timer first
// waits until the box is the active modal widget, then starts the thread. It closes the box only
// after the thread has finished, so the hand-off had to be served inside the box's loop.
TEST(HandOff, SynchronizeIsServedWhileAMessageBoxIsOpen) {
  ModalWatchdog watchdog;
  bool served = false;
  TCallsThread thread;
  thread.body = [&] {
    TThread::Synchronize([&] { served = QApplication::activeModalWidget() != nullptr; });
  };
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
    thread.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread.Finished(); }, 5000));
    QApplication::activeModalWidget()->close();
  });
  // The real box, as the programs show it.
  MessageBoxW(nullptr, u"Information", u"Box", MB_OK | MB_ICONINFORMATION);
  thread.WaitFor();
  EXPECT_TRUE(served);
  // The watchdog was not the one to close anything: the timer closed the box.
  EXPECT_TRUE(watchdog.Closed().empty());
}

}  // namespace
