// The server's window offscreen: captions, the window state rule with the settings file,
// the tray, the log view's keys, the password dialog and the About box.
#include <QApplication>
#include <QKeySequence>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <thread>

#include "ContextMenu.h"
#include "DesktopDoubles.h"
#include "Icons.h"
#include "ScopedCommandLine.h"
#include "ServerFixture.h"
#include "forms/NativeObjects.h"

namespace tollos_test {
namespace {

using namespace std::chrono_literals;

// Each test gets its own tray and foreground doubles, built before any test starts the server and
// destroyed only after TearDown has stopped it.
class Window_ : public ServerFixture {
 protected:
  // A notification area, and a window in front that the test decides.
  SystemTrayDouble tray_;
  // Tests set front to the window's handle to have it count as in front, or to nullptr for another
  // program's window; broughtToFront collects the handles brought to front.
  ForegroundWindowDouble foreground_;
  void DoubleClickTray() { Window()->TrayIconMain->Activated(QSystemTrayIcon::DoubleClick); }
  // Short-cuts reach only the active window; offscreen, a test makes it active itself.
  void PressOnWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* window = WidgetOf(Window());
    window->activateWindow();
    // A failed ASSERT here returns only from this helper; the test goes on and fails at its own
    // checks.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The key goes to the focused widget when there is one, so a short-cut is reached the way a
    // user's press reaches it.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, key, modifiers);
  }
  // Runs Act once the dialog is open modally (checked every 10 ms from the dialog's own loop).
  void WhenModal(TForm* dialog, std::function<void()> Act) {
    // On the heap because the timer must outlive this call: the caller opens the dialog next, and
    // the timer then fires from the dialog's modal loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, Act] {
      if (!dialog->Modal()) return;
      // Stopped and scheduled for deletion before Act runs, so Act, which may close the dialog,
      // runs once only.
      timer->stop();
      timer->deleteLater();
      Act();
    });
    timer->start(10);
  }
};

TEST_F(Window_, EnglishAndSwedishCaptions) {
  struct Case {
    const char* language;
    std::vector<std::string> expected;  // caption, File, Set password, Quit, Help, About, labels
    std::vector<std::string> logMenu;   // the log's context menu
  };
  const Case cases[] = {
      {"/ENGLISH",
       {"Vallemo - Server 2010", "&File", "&Set password...", "&Quit!", "&Help", "&About...",
        "Messages:", "Users: (0)"},
       {"&Copy|Ctrl+C", "Select &All|Ctrl+A"}},
      {"/SWEDISH",
       {"Vallemo - Server 2010", "&Arkiv", "&Ange lösenord...", "&Avsluta!", "&Hjälp", "&Om...",
        "Meddelanden:", "Användare: (0)"},
       {"&Kopiera|Ctrl+C", "Markera &allt|Ctrl+A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Declared before StartServer in the loop body, so the language argument stays in place until
    // after StopServer ends the iteration.
    ScopedCommandLine language({c.language});
    StartServer();
    tollos::TfrmMain* w = Window();
    std::vector<std::string> actual = {ToUtf8(w->Caption()),
                                       ToUtf8(w->mnuMainFile->Caption()),
                                       ToUtf8(w->mnuMainFileSetPassword->Caption()),
                                       ToUtf8(w->mnuMainFileQuit->Caption()),
                                       ToUtf8(w->mnuMainHelp->Caption()),
                                       ToUtf8(w->mnuMainHelpAbout->Caption()),
                                       ToUtf8(w->lblMessages->Caption()),
                                       ToUtf8(w->lblUsers->Caption())};
    EXPECT_EQ(actual, c.expected);
    EXPECT_EQ(ContextMenuEntries(WidgetOf(w->RE_Messages)), c.logMenu);
    EXPECT_EQ(ToUtf8(w->TrayIconMain->Hint()), "Vallemo - Server 2010");
    EXPECT_TRUE(w->TrayIconMain->Visible());
    ASSERT_EQ(w->mnuMainFile->Count(), 3);
    EXPECT_TRUE(w->mnuMainFile->Items(1)->IsLine());
    EXPECT_EQ(w->mnuMainFileSetPassword->ShortCut(), ShortCut('P', {ssCtrl}));
    EXPECT_EQ(w->mnuMainFileQuit->ShortCut(), ShortCut('Q', {ssCtrl}));
    EXPECT_EQ(w->mnuMainHelpAbout->ShortCut(), ShortCut(VK_F1, {}));
    StopServer();
  }
}

struct StateCase {
  const char* why;
  const char* settings;
  TWindowState state;
  int width, height;  // 0: the design size
};

TEST_F(Window_, RestoresStateAndSizeByTheRule) {
  // A first, hidden start only to take the design size, which is also the minimum the restore
  // cases fall back to.
  StartServer("[Main]\nPassword=secret\n", false);
  const int designWidth = Window()->Width(), designHeight = Window()->Height();
  EXPECT_EQ(Window()->Constraints()->MinWidth(), designWidth);
  EXPECT_EQ(Window()->Constraints()->MinHeight(), designHeight);
  EXPECT_EQ(Window()->ClientWidth(), 577);
  EXPECT_EQ(Window()->ClientHeight(), 281);
  StopServer();
  // clang-format off
  const StateCase cases[] = {
      {"no settings file", nullptr, wsNormal, 0, 0},
      {"a stored normal size", "[Main]\nState=Normal\nWidth=800\nHeight=500\n", wsNormal, 800, 500},
      {"a size below the minimum", "[Main]\nState=Normal\nWidth=100\nHeight=100\n", wsNormal, 0, 0},
      {"a size that is no number", "[Main]\nState=Normal\nWidth=wide\nHeight=500\n", wsNormal, 0, 500},
      {"maximized", "[Main]\nState=Maximized\nWidth=800\nHeight=500\n", wsMaximized, 0, 0},
      {"maximized in other case", "[Main]\nState=maximized\nWidth=800\nHeight=500\n", wsNormal, 0, 0},
      {"minimized", "[Main]\nState=Minimized\n", wsMinimized, 0, 0},
      {"an unknown state", "[Main]\nState=Big\nWidth=800\n", wsNormal, 0, 0},
  };
  // clang-format on
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.why);
    StartServer(c.settings, false);
    EXPECT_EQ(Window()->WindowState(), c.state);
    // A stored size applies only with State=Normal spelled exactly: "maximized" and "Big" give the
    // design size. A size under the minimum falls back whole (100 by 100), while one that is no
    // number falls back alone (Width=wide, Height=500 gives the design width and 500).
    if (c.state == wsNormal) {
      EXPECT_EQ(Window()->Width(), c.width ? c.width : designWidth);
      EXPECT_EQ(Window()->Height(), c.height ? c.height : designHeight);
    }
    StopServer();
  }
}

struct ExitCase {
  const char* why;
  // Acts on the running window just before StopServer, to set what the exit has to write.
  std::function<void(tollos::TfrmMain&)> before;
  const char* state;
  const char* width;  // "(none)": not written, the earlier value stays (here: not in the file)
  const char* height;
};

TEST_F(Window_, WritesStateSizeAndProtectedPasswordAtExit) {
  const ExitCase cases[] = {
      {"normal, resized", [](tollos::TfrmMain& w) { w.SetBounds(w.Left(), w.Top(), 700, 400); },
       "Normal", "700", "400"},
      {"maximized", [](tollos::TfrmMain& w) { w.SetWindowState(wsMaximized); }, "Maximized",
       "(none)", "(none)"},
      {"minimized", [](tollos::TfrmMain& w) { w.SetWindowState(wsMinimized); }, "Minimized",
       "(none)", "(none)"},
      {"hidden to the tray",
       [](tollos::TfrmMain& w) {
         w.SetBounds(w.Left(), w.Top(), 650, 420);
         // SC_MINIMIZE hides to the tray and leaves the state normal, so the exit writes Normal
         // with the 650 by 420 set just before.
         w.DispatchSysCommand(SC_MINIMIZE);
       },
       "Normal", "650", "420"},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case starts from a file holding only the password, so "(none)" means this exit wrote no
    // size, not one left from an earlier case.
    StartServer("[Main]\nPassword=secret\n");
    c.before(*Window());
    StopServer();
    EXPECT_EQ(ToUtf8(Setting(u"State")), c.state);
    EXPECT_EQ(ToUtf8(Setting(u"Width")), c.width);
    EXPECT_EQ(ToUtf8(Setting(u"Height")), c.height);
    // The password goes back protected, and reads back whole.
    EXPECT_EQ(ReadSettings().find("secret"), std::string::npos) << ReadSettings();
    EXPECT_EQ(ToUtf8(IniReadProtectedString(u"Main", u"Password", u"")), "secret");
  }
}

TEST_F(Window_, WithoutSettingsTheFileIsWrittenWithDesignSizeAndEmptyPassword) {
  StartServer(nullptr);
  const int width = Window()->Width(), height = Window()->Height();
  StopServer();
  EXPECT_EQ(ToUtf8(Setting(u"State")), "Normal");
  EXPECT_EQ(ToUtf8(Setting(u"Width")), std::to_string(width));
  EXPECT_EQ(ToUtf8(Setting(u"Height")), std::to_string(height));
  // The default "(none)" differs from the expected empty text, so this passes only if the exit
  // wrote a Password entry that opens to nothing.
  EXPECT_EQ(ToUtf8(IniReadProtectedString(u"Main", u"Password", u"(none)")), "");
}

TEST_F(Window_, TheSizeWrittenAtExitComesBackUnchangedAtEveryStart) {
  const struct {
    const char* why;
    const char* first;  // the file of the first start; nullptr: none
  } cases[] = {
      {"without settings", nullptr},
      {"a stored size", "[Main]\nPassword=secret\nState=Normal\nWidth=760\nHeight=480\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    StartServer(c.first);
    const int width = Window()->Width(), height = Window()->Height(),
              client = Window()->ClientWidth();
    StopServer();
    // Starts 2 and 3 each take the file the previous exit wrote; equal sizes every time show that
    // writing a size and reading it back shifts nothing.
    for (int start = 2; start <= 3; ++start) {
      SCOPED_TRACE(start);
      const std::string written = ReadSettings();
      StartServer(written.c_str());
      EXPECT_EQ(Window()->Width(), width);
      EXPECT_EQ(Window()->Height(), height);
      EXPECT_EQ(Window()->ClientWidth(), client);
      StopServer();
      EXPECT_EQ(ToUtf8(Setting(u"Width")), std::to_string(width));
      EXPECT_EQ(ToUtf8(Setting(u"Height")), std::to_string(height));
    }
  }
}

TEST_F(Window_, AnOlderPlainPasswordIsReadAndRewrittenProtected) {
  // A plain password that does not open as protected text is taken as it stands: no box, and a
  // login with it works.
  StartServer("[Main]\nState=Normal\nPassword=old plain\n");
  EXPECT_TRUE(boxes_.boxes().empty()) << "no box about a missing password";
  auto peer = Join("ann", "old plain");
  ASSERT_TRUE(peer);
  StopServer();
  EXPECT_NE(ToUtf8(Setting(u"Password")), "old plain");
  EXPECT_EQ(ToUtf8(IniReadProtectedString(u"Main", u"Password", u"")), "old plain");
}

TEST_F(Window_, MinimiseHidesToTheTrayAndTheTrayBringsItBack) {
  StartServer();
  tollos::TfrmMain* w = Window();
  foreground_.front = w->Handle();
  // SC_MINIMIZE hides the window to the tray instead of minimizing it: it stops showing and its
  // state stays normal.
  w->DispatchSysCommand(SC_MINIMIZE);
  EXPECT_FALSE(w->Showing());
  EXPECT_EQ(w->WindowState(), wsNormal);

  // With another window in front, the double click shows the window and brings it to front exactly
  // once.
  foreground_.front = nullptr;
  DoubleClickTray();
  EXPECT_TRUE(w->Showing());
  EXPECT_EQ(foreground_.broughtToFront, std::vector<HWND>{w->Handle()});
  // Waited for because the focus moves only as the event loop runs; lbUsers is the first control
  // in the Tab order.
  EXPECT_TRUE(WaitFor([&] { return w->lbUsers->Focused(); }));

  // In front: a double click hides it. Behind others: it comes to the front.
  DoubleClickTray();
  EXPECT_FALSE(w->Showing());
  foreground_.front = nullptr;
  DoubleClickTray();
  EXPECT_TRUE(w->Showing());
  EXPECT_EQ(foreground_.broughtToFront.size(), 2u);
  foreground_.front = nullptr;  // another program's window went in front
  DoubleClickTray();
  EXPECT_TRUE(w->Showing());
  EXPECT_EQ(foreground_.broughtToFront.size(), 3u);
}

TEST_F(Window_, AMinimiseWithOtherLowBitsMinimisesAndTheTrayRestoresNormal) {
  StartServer();
  tollos::TfrmMain* w = Window();
  w->SetWindowState(wsMaximized);
  // SC_MINIMIZE with other bits set in its low part takes the ordinary minimize, not the hide to
  // the tray, and the tray's double click then gives a normal window, not the maximized one it
  // left.
  w->DispatchSysCommand(SC_MINIMIZE | 0x2);
  EXPECT_EQ(w->WindowState(), wsMinimized);
  DoubleClickTray();
  EXPECT_EQ(w->WindowState(), wsNormal);
  EXPECT_TRUE(w->Showing());
}

TEST_F(Window_, CtrlASelectsTheWholeLogAndNothingElseDoes) {
  StartServer();
  auto ann = Join("ann");
  ann->SendPost("one");
  ann->SendPost("two");
  ASSERT_TRUE(WaitForLogLines(3));
  TRichEdit* log = Window()->RE_Messages;
  // Each appended line leaves the caret at the end: past every line and its line break.
  int end = 0;
  // Each line's length plus one for its line break: lines of 30, 28 and 28 characters give an end
  // of 89.
  for (int i = 0; i < log->Lines()->Count(); ++i) end += int(log->Lines()->Strings(i).size()) + 1;
  EXPECT_EQ(log->SelStart(), end);
  EXPECT_EQ(log->SelLength(), 0);
  struct KeyCase {
    const char* why;
    Qt::KeyboardModifiers modifiers;
    bool selectsAll;
  };
  const KeyCase cases[] = {
      {"Ctrl+Shift+A", Qt::ControlModifier | Qt::ShiftModifier, false},
      {"Ctrl+Alt+A", Qt::ControlModifier | Qt::AltModifier, false},
      {"Ctrl+A", Qt::ControlModifier, true},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Reset before each key so a case passes only by its own key's effect, not by a selection an
    // earlier case left.
    log->SetSelStart(end);
    log->SetSelLength(0);
    // Shift or Alt together with Ctrl must leave the selection empty; only Ctrl alone with A
    // selects everything.
    QTest::keyClick(WidgetOf(log), Qt::Key_A, c.modifiers);
    if (c.selectsAll) {
      EXPECT_EQ(log->SelStart(), 0);
      EXPECT_EQ(log->SelLength(), end);
    } else {
      EXPECT_EQ(log->SelLength(), 0);
    }
  }
}

TEST_F(Window_, LogLinesInTheirColours) {
  StartServer();
  auto ann = Join("ann");
  ann->SendPost("hello");
  ann->Close();
  ASSERT_TRUE(WaitForLogLines(3));
  TRichEdit* log = Window()->RE_Messages;
  const TColor expected[] = {clGreen, clNavy, clGreen};
  int position = 0;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Looks at the colour of each line's first character; position then skips the line and its
    // break to the next line's start.
    log->SetSelStart(position);
    log->SetSelLength(1);
    EXPECT_EQ(log->SelAttributes()->Color(), expected[i]);
    position += static_cast<int>(log->Lines()->Strings(i).size()) + 1;
  }
}

TEST_F(Window_, ABurstOfMessagesReachesTheLogInOrder) {
  StartServer();
  auto ann = Join("ann");
  constexpr int kPosts = 3000;
  std::string burst;
  for (int i = 0; i < kPosts; ++i) {
    std::string text = std::to_string(i);
    // Each frame is MSG and a line break, the text's length from CountBytes, then the text; all
    // 3000 go out in one Send, so the server can get many in a single read.
    burst += "MSG\r\n" + CountBytes(static_cast<int32_t>(text.size())) + text;
  }
  ann->Send(burst);
  ASSERT_TRUE(WaitForLogLines(1 + kPosts, 20000));
  auto lines = LogLines();
  for (int i = 0; i < kPosts; ++i) {
    std::string line = lines[1 + i];
    // In "[stamp] <ann> 12" the stamp holds no "> ", so the first one found ends the name, and the
    // text starts two characters later: "12".
    ASSERT_EQ(line.substr(line.find("> ") + 2), std::to_string(i));
  }
}

// Long unbroken texts as fast as TCP takes them: every line reaches the log whole, and the
// window goes back to its event loop all the while (the old one held it for many seconds).
TEST_F(Window_, ALongBurstOfBigPostsIsShownWholeWhileTheEventLoopIsServed) {
  StartServer();
  auto ann = Join("ann");
  ASSERT_TRUE(WaitForLogLines(1));
  constexpr int kPosts = 1500;
  // 4096 characters with no break, the same in every post, so a cut or merged line shows in the
  // final comparison.
  const std::string text(4096, 'w');
  std::string burst;
  for (int i = 0; i < kPosts; ++i) burst += "MSG\r\n" + CountBytes(4096) + text;
  // The longest time between two ticks of a 5 ms timer: how long the event loop went unserved.
  auto last = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest{};
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    longest = std::max(longest, now - last);
    last = now;
  });
  tick.start(5);
  // "reader": ann reads its relays, or the server would stop reading its posts.
  std::thread reader([&] {
    for (int i = 0; i < kPosts; ++i)
      if (!ann->ReadMessage(30s)) break;
  });
  std::thread sender([&] { ann->Send(burst); });  // "sender": as fast as TCP takes it
  // The wait runs the event loop on this thread, which lets the ticks fire and the window fill the
  // log while the two threads send and read.
  const bool all = WaitForLogLines(1 + kPosts, 60000);
  // Both threads are joined before any ASSERT can return, since a std::thread destroyed while
  // joinable ends the program.
  sender.join();
  reader.join();
  tick.stop();
  ASSERT_TRUE(all);
  const std::vector<std::string> lines = LogLines();
  for (int i = 1; i <= kPosts; ++i) ASSERT_EQ(lines[i].substr(lines[i].find("> ") + 2), text) << i;
  EXPECT_LT(longest, std::chrono::milliseconds(1000)) << "a generous bound: a slice lasts 20 ms";
}

TEST_F(Window_, MessagesArrivingCloseTogetherAreShownInAFewEdits) {
  StartServer();
  auto ann = Join("ann");
  ASSERT_TRUE(WaitForLogLines(1));
  int edits = 0;
  // The handler already set is kept and called from the wrapper, so the log shows lines as before
  // while each change is counted.
  TNotifyEvent shown = Window()->RE_Messages->OnChange;
  Window()->RE_Messages->OnChange = [&](TObject* Sender) {
    ++edits;
    shown(Sender);
  };
  // One post every 2 ms: each would be an edit of its own if every arrival were shown at once.
  constexpr int kPosts = 100;
  const auto start = std::chrono::steady_clock::now();
  std::thread sender([&] {
    for (int i = 0; i < kPosts; ++i) {
      ann->SendPost(std::to_string(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const bool all = WaitForLogLines(1 + kPosts, 20000);
  sender.join();
  ASSERT_TRUE(all);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // At most one batch per 40 ms, one edit per batch of lines in one colour.
  EXPECT_LE(edits, took.count() / 40 + 2) << "in " << took.count() << " ms";
  EXPECT_GE(edits, 1);
}

TEST_F(Window_, PasswordDialogOkSetsThePasswordForNewConnections) {
  StartServer();
  auto ann = Join("ann");
  tollos::TfrmPassword* dialog = tollos::frmPassword;
  // Set up first because Ctrl+P opens the dialog modally inside the key press, and Act can only
  // run from the dialog's own loop.
  WhenModal(dialog, [&] {
    EXPECT_EQ(ToUtf8(dialog->txtPassword->Text()), "secret");
    EXPECT_EQ(dialog->txtPassword->PasswordChar(), u'*');
    dialog->txtPassword->SetText(u"");
    QTest::keyClicks(WidgetOf(dialog->txtPassword), "next1");
    QTest::keyClick(WidgetOf(dialog->txtPassword), Qt::Key_Return);
  });
  PressOnWindow(Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return !dialog->Modal(); }));
  EXPECT_EQ(ToUtf8(tollos::ServerPassword.Get()), "next1");
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text), "The changes apply to new connections from now on.");
  EXPECT_EQ(boxes_.boxes()[0].owner, Window()->Handle());
  // The old password no longer lets anybody in; the logged-in user stays and chats.
  auto late = ChatPeer::Connect();
  // The connection is made, but a handshake with the old password does not get through.
  EXPECT_FALSE(late->HandshakeUpToReady("bob", "secret"));
  auto carl = Join("carl", "next1");
  EXPECT_TRUE(carl);
  ann->SendPost("still in");
  // Read and dropped so that the next message read is the relay.
  EXPECT_TRUE(ann->ReadMessage());  // carl's "LA"
  auto relay = ann->ReadMessage();
  ASSERT_TRUE(relay);
  EXPECT_EQ(relay->text, "still in");
}

TEST_F(Window_, PasswordDialogCancelChangesNothing) {
  StartServer();
  tollos::TfrmPassword* dialog = tollos::frmPassword;
  // Two rounds: the second shows that text typed and cancelled in the first is not shown when the
  // dialog opens again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    WhenModal(dialog, [&] {
      EXPECT_EQ(ToUtf8(dialog->txtPassword->Text()), "secret") << "the current one is shown";
      QTest::keyClicks(WidgetOf(dialog->txtPassword), "typed");
      QTest::keyClick(WidgetOf(dialog->txtPassword), Qt::Key_Escape);
    });
    // Click runs the dialog modally and returns after Escape has closed it, so the check below
    // sees the result.
    Window()->mnuMainFileSetPassword->Click();
    EXPECT_EQ(ToUtf8(tollos::ServerPassword.Get()), "secret");
  }
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(Window_, PasswordDialogOkWithNothingTypedRefusesNewConnections) {
  StartServer();
  auto ann = Join("ann");
  WhenModal(tollos::frmPassword, [&] {
    tollos::frmPassword->txtPassword->SetText(u"");
    tollos::frmPassword->btnOK->Click();
  });
  Window()->mnuMainFileSetPassword->Click();
  EXPECT_EQ(boxes_.boxes().size(), 1u);
  auto late = ChatPeer::Connect();
  // With no password set, a new connection is answered with "N/A" instead of a handshake.
  EXPECT_EQ(late->ReadLine(), "N/A");
  ann->SendPost("fine");
  EXPECT_EQ(ann->ReadMessage()->text, "fine");
}

TEST_F(Window_, PasswordDialogInEnglish) {
  ScopedCommandLine language({"/ENGLISH"});
  StartServer();
  tollos::TfrmPassword* d = tollos::frmPassword;
  EXPECT_EQ(ToUtf8(d->Caption()), "Password...");
  EXPECT_EQ(ToUtf8(d->lblPassword->Caption()), "Password:");
  EXPECT_EQ(ToUtf8(d->btnOK->Caption()), "OK");
  EXPECT_EQ(ToUtf8(d->btnCancel->Caption()), "Cancel");
  EXPECT_EQ(d->ClientWidth(), 249);
  EXPECT_EQ(d->ClientHeight(), 129);
  EXPECT_EQ(d->txtPassword->MaxLength(), 256);
}

TEST_F(Window_, AboutBoxNamesTheMakers) {
  struct Case {
    const char* language;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {"/ENGLISH", "About Vallemo - Server 2010", "Vallemo - Server 2010 by the Tollo team."},
      {"/SWEDISH", "Om Vallemo - Server 2010", "Vallemo - Server 2010 av Tollo-teamet."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ScopedCommandLine language({c.language});
    StartServer();
    // Cleared after the start so only the box that F1 opens is counted.
    boxes_.clear();
    PressOnWindow(Qt::Key_F1);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(ToUtf8(boxes_.boxes()[0].caption), c.caption);
    EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text), c.text);
    StopServer();
  }
}

TEST_F(Window_, IconsAreSixteenPixelsSquareWithAPicture) {
  struct Case {
    const char* name;
    TBitmap picture;
    TColor background;
  };
  const Case cases[] = {{"program and tray", tollos::ServerIcon(), clNone},
                        {"OK glyph", tollos::OkGlyph(), clFuchsia},
                        {"Cancel glyph", tollos::CancelGlyph(), clFuchsia}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.picture.Width(), 16);
    EXPECT_EQ(c.picture.Height(), 16);
    // Counts pixels unlike the case's background colour: more than 16 rules out a near-empty
    // picture.
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) drawn += c.picture.Pixel(x, y) != c.background;
    EXPECT_GT(drawn, 16);
    EXPECT_LT(drawn, 256) << "the background shows through somewhere";
  }
  StartServer();
  EXPECT_EQ(Window()->ilIcons->GetBitmap(Window()->TrayIconMain->IconIndex()),
            tollos::ServerIcon());
  EXPECT_EQ(tollos::frmPassword->btnOK->Glyph(), tollos::OkGlyph());
  // Set by hand here, then read back through Qt to show the icon reaches the application.
  Application->SetIcon(tollos::ServerIcon());
  EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST_F(Window_, QuitByItsShortCutEndsTheProgram) {
  StartServer();
  bool closed = false;
  Window()->OnHide = [&](TObject*) { closed = true; };
  PressOnWindow(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([&] { return closed || Application->Terminated(); }));
}

TEST_F(Window_, APortInUseFailsTheWindowAndLeavesTheSettingsAlone) {
  // Holds port 4080 before the window is made, dropping each connection it gets.
  auto holder = std::make_unique<TIdTCPServer>();
  holder->SetDefaultPort(4080);
  holder->OnExecute = [](TIdContext& c) { c.Connection->Disconnect(); };
  holder->SetActive(true);
  const std::string settings = "[Main]\nState=Maximized\nPassword=secret\n";
  WriteSettings(settings);
  tollos::ServerPassword.Set(u"");
  try {
    // Made directly rather than through StartServer, so the bind error reaches this test as an
    // exception and running_ stays false for TearDown.
    new tollos::TfrmMain(Application);
    ADD_FAILURE() << "the window was created on a port in use";
  } catch (const EIdCouldNotBindSocket& error) {
    EXPECT_NE(ToUtf8(error.Message()).find("already in use"), std::string::npos);
  }
  EXPECT_EQ(ReadSettings(), settings);
  EXPECT_TRUE(tollos::ServerPassword.Get().empty()) << "no setting was read";
}

}  // namespace
}  // namespace tollos_test
