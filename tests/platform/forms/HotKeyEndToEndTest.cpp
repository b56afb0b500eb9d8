// The global hot key on a real X server: this test starts its own Xvfb, presses keys with
// xdotool, and reads what the form receives.
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "ModalWatchdog.h"
#include "NothingHappens.h"
#include "TestMain.h"
#include "forms/Forms.h"
#include "forms/NativeObjects.h"
#include "system/HotKey.h"

namespace {

constexpr int kHotKeyId = 0xC001;
// What an X server's answer may take, a key's event or a tool's run, on a machine loaded many
// times over (and in a sanitizer build): far beyond what it takes when all is well.
constexpr int kXAnswerMs = 30000;

class THotKeyForm : public TForm {
 public:
  explicit THotKeyForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Hot key", .ClientWidth = 200, .ClientHeight = 60},
          {{&THotKeyForm::txtLine, u"txtLine", u"", 8, 8, 180, 23, {akLeft, akTop}, u"", {}, 0}}});
    // clang-format on
    OnHotKey = [this](TWMHotKey& Message) { ids.push_back(Message.HotKey); };
    txtLine->OnKeyDown = [this](TObject*, WORD& Key, TShiftState Shift) {
      if (Shift == TShiftState{ssCtrl, ssAlt} && Key != VK_CONTROL && Key != VK_MENU)
        keysInWindow.push_back(Key);
    };
  }
  TEdit* txtLine = nullptr;
  std::vector<std::intptr_t> ids;
  std::vector<WORD> keysInWindow;
};

// Runs a command to its end while the UI thread keeps handling events.
int RunTool(const QString& Program, const QStringList& Arguments) {
  QProcess process;
  process.start(Program, Arguments);
  if (!process.waitForStarted(kXAnswerMs)) return -1;
  if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 2 * kXAnswerMs))
    return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int Xdotool(const QStringList& Arguments) { return RunTool(QStringLiteral("xdotool"), Arguments); }

// setxkbmap now and then fails to compile a keymap (exit 5) while the server still applies the
// previous change; the layout switch is the test's set-up, so it is tried again.
int SetLayout(const char* Layout) {
  int status = -1;
  for (int attempt = 0; attempt < 5 && status != 0; ++attempt) {
    status = RunTool(QStringLiteral("setxkbmap"), {QString::fromLatin1(Layout)});
  }
  return status;
}

// A key press event sent straight to Window over a connection of its own.
void SendKeyPress(xcb_window_t Window, xcb_keycode_t Keycode, uint16_t State) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  for (uint8_t type : {uint8_t{XCB_KEY_PRESS}, uint8_t{XCB_KEY_RELEASE}}) {
    xcb_key_press_event_t event{};
    event.response_type = type;
    event.detail = Keycode;
    event.time = XCB_CURRENT_TIME;
    event.root = root;
    event.event = Window;
    event.child = XCB_NONE;
    event.state = State;
    event.same_screen = 1;
    xcb_send_event(c, 0, Window,
                   type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&event));
  }
  xcb_flush(c);
  xcb_disconnect(c);
}

// Another program asking for the same key.
int RegisterInChild(unsigned VirtualKey) {
  return RunTool(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--register-child"), QString::number(VirtualKey)});
}

class HotKeyEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetLayout("us"), 0);
    form = new THotKeyForm(nullptr);
    form->Show();
    QApplication::processEvents();
  }
  void TearDown() override {
    if (form == nullptr) return;  // the set-up failed before the window was made
    UnregisterHotKey(form->Handle(), kHotKeyId);
    form->Free();
  }
  THotKeyForm* form = nullptr;
  ModalWatchdog watchdog;
};

TEST_F(HotKeyEndToEnd, CtrlAltKeyLeftOfOneArrivesWithItsIdAlsoWithNumLock) {
  ASSERT_TRUE(RegisterHotKey(form->Handle(), kHotKeyId, MOD_CONTROL | MOD_ALT, VK_OEM_3));
  // Pressed again while none has come: on a loaded machine a press was seen to be lost now and
  // then (the tool's key before the server took the grab or the lock's state), never one doubled.
  auto pressUntilOneMore = [&] {
    const std::size_t before = form->ids.size();
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (Xdotool({"key", "ctrl+alt+49"}) != 0) return false;
      if (QTest::qWaitFor([&] { return form->ids.size() > before; }, kXAnswerMs / 10)) return true;
    }
    return false;
  };
  ASSERT_TRUE(pressUntilOneMore());
  ASSERT_EQ(Xdotool({"key", "Num_Lock"}), 0);
  ASSERT_TRUE(pressUntilOneMore()) << "with Num Lock on";
  ASSERT_EQ(Xdotool({"key", "Num_Lock"}), 0);
  for (const auto id : form->ids) EXPECT_EQ(id, kHotKeyId);
  // Another key with the same modifiers is not the hot key.
  const std::size_t arrived = form->ids.size();
  ASSERT_EQ(Xdotool({"key", "ctrl+alt+51"}), 0);
  EXPECT_TRUE(NothingHappens([&] { return form->ids.size() != arrived; })) << "another key arrived";
}

TEST_F(HotKeyEndToEnd, ASecondRegistrationFromAnotherProgramFails) {
  ASSERT_EQ(RegisterInChild(VK_OEM_3), 0) << "the key is free before we take it";
  ASSERT_TRUE(RegisterHotKey(form->Handle(), kHotKeyId, MOD_CONTROL | MOD_ALT, VK_OEM_3));
  EXPECT_EQ(RegisterInChild(VK_OEM_3), 3);
  ASSERT_TRUE(UnregisterHotKey(form->Handle(), kHotKeyId));
  EXPECT_EQ(RegisterInChild(VK_OEM_3), 0);
}

TEST_F(HotKeyEndToEnd, AKeyPressSentToOurOwnWindowIsNotTheHotKey) {
  ASSERT_TRUE(RegisterHotKey(form->Handle(), kHotKeyId, MOD_CONTROL | MOD_ALT, VK_OEM_3));
  form->txtLine->SetFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form), kXAnswerMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->txtLine->Focused(); }, kXAnswerMs));
  // The keys sent to our window itself, as a program may send them, not pressed on the desktop;
  // sent again while the window has not yet taken them.
  bool arrived = false;
  for (int attempt = 0; attempt < 15 && !arrived; ++attempt) {
    SendKeyPress(static_cast<xcb_window_t>(WidgetOf(form)->winId()), 49,
                 XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    arrived = QTest::qWaitFor([&] { return !form->keysInWindow.empty(); }, 2000);
  }
  ASSERT_TRUE(arrived);
  EXPECT_EQ(form->keysInWindow[0], VK_OEM_3);
  EXPECT_TRUE(form->ids.empty());
}

TEST_F(HotKeyEndToEnd, SwedishLayoutAndARegrabAfterTheMappingChanges) {
  ASSERT_EQ(SetLayout("se"), 0);
  ASSERT_TRUE(RegisterHotKey(form->Handle(), kHotKeyId, MOD_CONTROL | MOD_ALT, VK_OEM_5));
  ASSERT_EQ(Xdotool({"key", "ctrl+alt+49"}), 0);  // the section-sign key
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->ids.size() == 1; }, kXAnswerMs));
  // Back on US the same virtual key is the backslash key, grabbed anew once the keymap's
  // change has come through; pressed until then.
  ASSERT_EQ(SetLayout("us"), 0);
  bool arrived = false;
  for (int attempt = 0; attempt < 15 && !arrived; ++attempt) {
    ASSERT_EQ(Xdotool({"key", "ctrl+alt+backslash"}), 0);
    arrived = QTest::qWaitFor([&] { return form->ids.size() == 2; }, 2000);
  }
  ASSERT_TRUE(arrived);
  EXPECT_EQ(form->ids[1], kHotKeyId);
}

TEST_F(HotKeyEndToEnd, UnregisteredKeysAreNoLongerTaken) {
  ASSERT_TRUE(RegisterHotKey(form->Handle(), kHotKeyId, MOD_CONTROL | MOD_ALT, VK_OEM_3));
  ASSERT_TRUE(UnregisterHotKey(form->Handle(), kHotKeyId));
  EXPECT_FALSE(UnregisterHotKey(form->Handle(), kHotKeyId));
  ASSERT_EQ(Xdotool({"key", "ctrl+alt+49"}), 0);
  EXPECT_TRUE(NothingHappens([&] { return !form->ids.empty(); })) << "an unregistered key arrived";
}

TEST(Atoms, SameNameIgnoringCaseIsOneCountedAtom) {
  const ATOM a = GlobalAddAtomW(u"[CTRL+ALT+\u00a7]");
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(GlobalAddAtomW(u"[ctrl+alt+\u00a7]"), a);
  EXPECT_NE(GlobalAddAtomW(u"[CTRL+ALT+`]"), a);
  EXPECT_EQ(GlobalAddAtomW(u""), 0);
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalDeleteAtom(a), a);  // gone after its second delete
}

// Starts Xvfb on a free display and returns its pid; the display number goes to Display.
pid_t StartXvfb(std::string& Display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
           "640x480x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buffer[32] = {};
  ssize_t n = 0, got = 0;
  while (got < static_cast<ssize_t>(sizeof buffer) - 1 && (n = read(fds[0], buffer + got, 1)) > 0) {
    if (buffer[got] == '\n') break;
    ++got;
  }
  close(fds[0]);
  buffer[got] = 0;
  if (got == 0) return -1;
  Display = std::string(":") + buffer;
  return pid;
}

// The binary run by its own test as the other program that asks for the key.
std::optional<int> RegisterAsChild(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--register-child") return std::nullopt;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication app(argc, argv);
  QWidget window;
  const bool ok = RegisterHotKey(reinterpret_cast<HWND>(&window), 1, MOD_CONTROL | MOD_ALT,
                                 static_cast<unsigned>(std::stoul(argv[2])));
  return ok ? 0 : 3;
}

pid_t xvfb = -1;

bool StartOwnXvfb() {
  std::string display;
  xvfb = StartXvfb(display);
  if (xvfb <= 0) {
    std::fprintf(stderr, "Xvfb could not be started\n");
    return false;
  }
  setenv("DISPLAY", display.c_str(), 1);
  return true;
}

void StopOwnXvfb() {
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
}

const TestMainHooks hooks(RegisterAsChild, StartOwnXvfb, StopOwnXvfb);

}  // namespace
