// The log-in and sending against the real server TolloS: each refusal it makes lands at the
// step the window names, and a server that goes away shows at the next send.
#include "ClientWindow.h"
#include "ServerProcess.h"
#include "ChatPeer.h"

namespace {

class RealServerTest : public ClientWindowTest {
 protected:
  void LogInWith(const String& name, const String& password) {
    tollo::UserName = name;
    tollo::Password = password;
    Click(form().btnLogIn);
  }
  std::string OnlyBox() {
    EXPECT_EQ(boxes_.boxes().size(), 1u);
    return boxes_.boxes().empty() ? "" : ToUtf8(boxes_.boxes()[0].text);
  }
};

TEST_F(RealServerTest, AServerWithoutAPasswordRefusesAtTheSecondStep) {
  ServerProcess server(TOLLOS_BINARY, "[Main]\n");
  ASSERT_TRUE(server.Ok());
  StartProgram();
  LogInWith(u"ann", u"secret");
  EXPECT_EQ(OnlyBox(), "You do not have permission to log in on this remote host.");
  EXPECT_TRUE(LoggedOutState());
}

TEST_F(RealServerTest, EachRefusalOfTheServerShowsItsStepsBox) {
  ServerProcess server(TOLLOS_BINARY, "[Main]\nPassword=Secret\n", "Secret");
  ASSERT_TRUE(server.Ok());
  auto ann = ChatPeer::Connect();
  ASSERT_TRUE(ann && ann->Join("ann", "Secret"));
  const struct {
    String name, password;
    std::string box;
  } cases[] = {
      {u"@", u"Secret", "Username already in use or invalid."},
      {u"ANN", u"Secret", "Username already in use or invalid."},
      {u"bob", u"secret", "Wrong password or invalid password."},
      {u"bob", u"Secret ", "Wrong password or invalid password."},
  };
  StartProgram();
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name) + " / " + ToUtf8(c.password));
    boxes_.clear();
    LogInWith(c.name, c.password);
    EXPECT_EQ(OnlyBox(), c.box);
    EXPECT_TRUE(LoggedOutState());
    EXPECT_EQ(ToUtf8(form().Caption()), "Vallemo 2010");
  }
  // The failed attempts were silent: the logged-in user heard of none of them.
  EXPECT_EQ(ann->Received(), "LF\r\nann\r\nann\r\n@\r\n");
}

// The longest name the name box takes and the longest text the message box takes both pass;
// one character more of a name is refused at the name step.
TEST_F(RealServerTest, TheLongestNameAndTextGoThroughALongerNameIsRefused) {
  ServerProcess server(TOLLOS_BINARY, "[Main]\nPassword=Secret\n", "Secret");
  ASSERT_TRUE(server.Ok());
  auto bob = ChatPeer::Connect();
  ASSERT_TRUE(bob && bob->Join("bob", "Secret"));
  StartProgram();
  LogInWith(String(257, u'n'), u"Secret");
  EXPECT_EQ(OnlyBox(), "Username already in use or invalid.");
  EXPECT_TRUE(LoggedOutState());
  boxes_.clear();
  const std::string name(256, 'n');
  LogInWith(String(256, u'n'), u"Secret");
  ASSERT_TRUE(LoggedInState());
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return bob->Contains("LA\r\n" + name + "\r\nbob\r\n"); }));
  const std::string text(4096, 't');
  form().txtMessage->SetText(String(4096, u't'));
  Click(form().btnSend);
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }));
  EXPECT_EQ(WithoutTime(LogLines()[1].text), " <" + name + "> " + text);
  EXPECT_EQ(LogLines()[1].color, clMaroon);
  EXPECT_TRUE(WaitUntil([&] {
    return bob->Contains("M\r\n" + name + "\r\n" + std::string("\0\0\x10\0", 4) + text);
  }));
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(RealServerTest, ALogInChatAndAServerThatGoesAway) {
  ServerProcess server(TOLLOS_BINARY, "[Main]\nPassword=Secret\n", "Secret");
  ASSERT_TRUE(server.Ok());
  auto bob = ChatPeer::Connect();
  ASSERT_TRUE(bob && bob->Join("bob", "Secret"));
  StartProgram();
  LogInWith(u"ann", u"Secret");
  ASSERT_TRUE(LoggedInState());
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 1; }));
  EXPECT_EQ(WithoutTime(LogLines()[0].text), " * Welcome \"ann\", you are now logged in.");
  EXPECT_EQ(UserItems(), (std::vector<std::string>{"ann", "bob"}));
  EXPECT_EQ(ToUtf8(form().lblUsers->Caption()), "Users: (2)");
  ASSERT_TRUE(WaitUntil([&] { return bob->Contains("LA\r\nann\r\nbob\r\nann\r\n@\r\n"); }));
  // Enter in the message box sends; the relay comes back in the own colour.
  Type("hello");
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }));
  EXPECT_EQ(WithoutTime(LogLines()[1].text), " <ann> hello");
  EXPECT_EQ(LogLines()[1].color, clMaroon);
  // Each recipient is sent to on its own thread: bob's copy may come a moment after ann's.
  EXPECT_TRUE(
      WaitUntil([&] { return bob->Contains(std::string("M\r\nann\r\n\0\0\0\x05hello", 14)); }));
  server.Kill();
  // The window learns of it only at the next send; the first write after the close may
  // still be taken by the system, so the box comes at the latest with the second.
  for (int attempt = 0; attempt < 2 && boxes_.boxes().empty(); ++attempt) {
    form().txtMessage->SetText(u"anyone?");
    Click(form().btnSend);
  }
  EXPECT_EQ(OnlyBox(),
            "An error occurred. Possible causes are that you lost the connection to the remote "
            "host. Try to log in again.");
  EXPECT_TRUE(LoggedOutState());
  EXPECT_TRUE(LogLines().empty());
}

}  // namespace
