// Sending from the message box and logging out: the bytes of each message, Enter, Shift+Enter
// and Ctrl+A in the box, the failed send to a server that has gone, and the log-out's window.
#include <chrono>

#include "ClientWindow.h"
#include "sockets/IdGlobal.h"

namespace {

using scripted::Count;
using scripted::Counted;
using scripted::Latin1;
using scripted::Line;
using scripted::ScriptedServer;

class SendTest : public ClientWindowTest {
 protected:
  void LogIn() {
    StartProgram();
    LogInAs(server_, u"ann");
    server_.SendNow(WelcomeList({"ann"}));
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 1; }));
    ASSERT_TRUE(form().txtMessage->Focused());
  }
  static std::string Post(const std::u16string& text) {
    return Line("MSG") + Count(static_cast<int32_t>(text.size())) + Latin1(text);
  }

  ScriptedServer server_;
};

TEST_F(SendTest, EachMessageIsOnePostAndIsShownOnlyWhenRelayed) {
  const std::u16string cases[] = {
      u"Hej",
      u"   ",
      u"\r\n\r\n",
      u"two\r\nlines",
      u"\u00e5 and \u20ac",
      std::u16string(4096, u'x'),
  };
  LogIn();
  std::string expected;
  for (const std::u16string& text : cases) {
    SCOPED_TRACE(ToUtf8(text.substr(0, 20)));
    form().txtMessage->SetText(text);
    Click(form().btnSend);
    expected += Post(text);
    ASSERT_TRUE(WaitUntil([&] { return server_.Received().size() >= expected.size(); }));
    EXPECT_EQ(server_.Received(), expected);
    EXPECT_EQ(form().txtMessage->Text(), u"");
    EXPECT_TRUE(form().txtMessage->Enabled());
    EXPECT_TRUE(form().btnSend->Enabled());
    EXPECT_TRUE(form().txtMessage->Focused());
    EXPECT_EQ(LogLines().size(), 1u) << "a sent message is shown before its relay";
  }
  // The relay of the euro text comes back with U+00AC in its place, in the own colour.
  server_.SendNow(Line("M") + Line("ann") + Counted(Latin1(u"\u00e5 and \u20ac")));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }));
  EXPECT_EQ(WithoutTime(LogLines()[1].text), ToUtf8(u" <ann> \u00e5 and \u00ac"));
  EXPECT_EQ(LogLines()[1].color, clMaroon);
}

TEST_F(SendTest, AnEmptyBoxSendsNothingAndKeepsTheFocus) {
  LogIn();
  FocusControl(form().lbUsers);
  Click(form().btnSend);
  EXPECT_TRUE(form().txtMessage->Focused());
  Key(Qt::Key_Return);
  EXPECT_EQ(form().txtMessage->Text(), u"") << "Enter made a line break";
  form().txtMessage->SetText(u"x");
  Click(form().btnSend);
  ASSERT_TRUE(WaitUntil([&] { return server_.Received().size() >= Post(u"x").size(); }));
  EXPECT_EQ(server_.Received(), Post(u"x")) << "something was sent for the empty box";
}

TEST_F(SendTest, EnterSendsShiftEnterBreaksTheLineCtrlASelectsAll) {
  LogIn();
  Type("first");
  Key(Qt::Key_Return, Qt::ShiftModifier);
  Type("second");
  EXPECT_EQ(form().txtMessage->Text(), u"first\r\nsecond");
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(form().txtMessage->SelLength(), 12);
  Key(Qt::Key_End);
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return server_.Received() == Post(u"first\r\nsecond"); }));
  EXPECT_EQ(form().txtMessage->Text(), u"");
  // Only while the message box has the focus is the send button the default button.
  Type("kept");
  FocusControl(form().lbUsers);
  EXPECT_FALSE(form().btnSend->Default());
  Key(Qt::Key_Return);
  EXPECT_EQ(form().txtMessage->Text(), u"kept");
  EXPECT_EQ(server_.Received(), Post(u"first\r\nsecond"));
}

TEST_F(SendTest, ASendToAServerThatHasGoneShowsTheBoxAndLogsOut) {
  LogIn();
  server_.CloseNow();
  ASSERT_TRUE(WaitUntil([&] { return server_.PeerClosed(); }));
  // The window learns nothing until it sends; a write may still be taken once by the
  // system after the close, so the box comes at the latest with the second message.
  for (int attempt = 0; attempt < 2 && boxes_.boxes().empty(); ++attempt) {
    form().txtMessage->SetText(u"anyone?");
    Click(form().btnSend);
  }
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text),
            "An error occurred. Possible causes are that you lost the connection to the remote "
            "host. Try to log in again.");
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].caption), "Error");
  EXPECT_TRUE(LoggedOutState());
  EXPECT_EQ(form().txtMessage->Text(), u"");
  EXPECT_TRUE(LogLines().empty());
  EXPECT_EQ(ToUtf8(form().Caption()), "Vallemo 2010");
}

// Waits out a shortened write bound (the socket tests wait out the real one): its own test, so
// it runs beside the others.
TEST_F(SendTest, ASendTheServerDoesNotTakeFailsWithinTheWriteBound) {
  constexpr int kStallMs = 300;
  TIdScopedWriteStallTimeout stall(kStallMs);
  StartProgram();
  std::vector<scripted::Step> script = scripted::AcceptingHandshake();
  script.push_back(scripted::Hold());
  server_.SetScript(script);
  tollo::UserName = u"ann";
  tollo::Password = u"secret";
  Click(form().btnLogIn);
  ASSERT_TRUE(WaitUntil([&] { return server_.ScriptDone(); }));
  ASSERT_TRUE(LoggedInState());
  // Messages pile up unread until the system's buffers are full; then one write waits. The
  // window is hidden meanwhile, so the message box lays out none of the texts.
  form().Hide();
  const String text(4096, u'z');
  std::chrono::milliseconds longest{0};
  int sent = 0;
  for (; sent < 100000 && boxes_.boxes().empty(); ++sent) {
    form().txtMessage->SetText(text);
    auto start = std::chrono::steady_clock::now();
    form().btnSend->Click();
    longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start));
  }
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text),
            "An error occurred. Possible causes are that you lost the connection to the remote "
            "host. Try to log in again.");
  EXPECT_TRUE(LoggedOutState());
  EXPECT_GE(longest.count(), kStallMs * 9 / 10) << "the failed write did not wait for the peer";
  // Far below the real bound, which a write that ignored the short one would have waited.
  EXPECT_LE(longest.count(), 4000) << "the window hung longer than the write bound";
}

TEST_F(SendTest, TheLogOutClosesWithoutWritingAndClearsTheWindow) {
  LogIn();
  server_.SendNow(Line("LA") + Line("bob") + Line("ann") + Line("bob") + Line("@"));
  ASSERT_TRUE(WaitUntil([&] { return UserItems().size() == 2; }));
  form().txtMessage->SetText(u"unsent");
  Click(form().btnLogOut);
  ASSERT_TRUE(WaitUntil([&] { return server_.PeerClosed(); }));
  EXPECT_EQ(server_.Received(), "") << "the log-out wrote something";
  EXPECT_TRUE(LoggedOutState());
  EXPECT_TRUE(UserItems().empty());
  EXPECT_EQ(ToUtf8(form().lblUsers->Caption()), "Users: (0)");
  EXPECT_TRUE(LogLines().empty());
  EXPECT_EQ(form().txtMessage->Text(), u"");
  EXPECT_EQ(ToUtf8(form().Caption()), "Vallemo 2010");
  EXPECT_TRUE(tollo::LogInHost.empty());
  EXPECT_TRUE(tollo::LogInUserName.empty());
  EXPECT_TRUE(tollo::LogInPassword.empty());
  EXPECT_TRUE(boxes_.boxes().empty());
}

}  // namespace
