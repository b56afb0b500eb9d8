// The log-in exchange through the window: the pre-checks, each step's refusal and box, the
// captions, and the window after success, against the stand-in server.
#include <QWidget>

#include <chrono>

#include "ChatConnection.h"
#include "ClientWindow.h"
#include "forms/NativeObjects.h"

namespace {

using scripted::Close;
using scripted::Line;
using scripted::ReadLine;
using scripted::ScriptedServer;
using scripted::Send;
using scripted::Step;

// Adds nothing to ClientWindowTest. It only groups the log-in cases under their own suite name.
class LogInTest : public ClientWindowTest {};

// The box texts shared by several cases below. The connection box belongs to the first step; the
// other three belong to the permission, name and password steps in that order.
const char kConnectionFailed[] = "Connection failed.";
const char kNoPermission[] = "You do not have permission to log in on this remote host.";
const char kNameRefused[] = "Username already in use or invalid.";
const char kPasswordRefused[] = "Wrong password or invalid password.";

// The pre-checks go in a fixed order: host, then name, then password. Only the first one that
// fails shows a box. In the second case, name and password are set but the host is empty, so the
// host box still wins.
TEST_F(LogInTest, PreChecksShowOnlyTheFirstMissingSetting) {
  const struct {
    String host, name, password;
    std::string box;
  } cases[] = {
      {u"", u"", u"", "Enter a remote host. Go to \"File => Options...\"."},
      {u"", u"ann", u"pw", "Enter a remote host. Go to \"File => Options...\"."},
      {u"127.0.0.1", u"", u"", "Enter a username. Go to \"File => Options...\"."},
      {u"127.0.0.1", u"ann", u"", "Enter a password. Go to \"File => Options...\"."},
  };
  // A server is running, yet none of the clicks may reach it; the count of zero after the loop
  // proves this.
  ScriptedServer server;
  StartProgram();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    // Cleared on each pass, so the size check counts only the box from this click.
    boxes_.clear();
    tollo::RemoteHost = c.host;
    tollo::UserName = c.name;
    tollo::Password = c.password;
    Click(form().btnLogIn);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text), c.box);
    EXPECT_EQ(ToUtf8(boxes_.boxes()[0].caption), "Error");
    EXPECT_EQ(boxes_.boxes()[0].owner, form().Handle());
    // Nothing else changes: no copy, no caption, no connection.
    EXPECT_TRUE(tollo::LogInUserName.empty());
    EXPECT_EQ(ToUtf8(form().Caption()), "Vallemo 2010");
    EXPECT_TRUE(LoggedOutState());
  }
  EXPECT_EQ(server.Connections(), 0);
}

// Each case scripts the server's side of the exchange. The table's count is the number of lines
// the client had sent before the refusal. For example, the password cases read two lines: the name
// and then the password.
TEST_F(LogInTest, EachRefusalShowsItsStepsBoxAndLeavesTheWindowLoggedOut) {
  // clang-format off
  const struct {
    const char* what;
    std::vector<Step> script;
    std::string box;
    size_t linesRead;  // what the client wrote before it gave up
  } cases[] = {
      {"no password on the server", {Send(Line("N/A")), Close()}, kNoPermission, 0},
      {"first reply in another case", {Send(Line("ok!"))}, kNoPermission, 0},
      {"first reply without the mark", {Send(Line("OK"))}, kNoPermission, 0},
      {"first reply with a blank after it", {Send(Line("OK! "))}, kNoPermission, 0},
      {"closed before any reply", {Close()}, kNoPermission, 0},
      {"name refused", {Send(Line("OK!")), ReadLine(), Send(Line("N/A")), Close()}, kNameRefused,
       1},
      {"closed after the name", {Send(Line("OK!")), ReadLine(), Close()}, kNameRefused, 1},
      {"password refused",
       {Send(Line("OK!")), ReadLine(), Send(Line("OK!")), ReadLine(), Send(Line("N/A")), Close()},
       kPasswordRefused, 2},
      {"password reply cut before its line end",
       {Send(Line("OK!")), ReadLine(), Send(Line("OK!")), ReadLine(), Send("OK!"), Close()},
       kPasswordRefused, 2},
  };
  // clang-format on
  ScriptedServer server;
  StartProgram();
  tollo::UserName = u"ann";
  tollo::Password = u"secret";
  // One connection per click. The server's own count keeps growing across the cases, so it must
  // match this running total.
  int connections = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    server.SetScript(c.script);
    Click(form().btnLogIn);
    ++connections;
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text), c.box);
    EXPECT_EQ(ToUtf8(form().Caption()), "Vallemo 2010");
    EXPECT_TRUE(LoggedOutState());
    // Once it refuses, the client must close its socket; a kept connection would never set
    // PeerClosed.
    EXPECT_TRUE(WaitUntil([&] { return server.PeerClosed(); }))
        << "the client keeps the connection";
    EXPECT_EQ(server.Connections(), connections);
    // The counts in the table do not add up across cases (the seventh expects 1 after the sixth's
    // 1), so these are the lines read under the current script only.
    std::vector<std::string> lines = server.LinesRead();
    ASSERT_EQ(lines.size(), c.linesRead);
    if (lines.size() > 0) {
      EXPECT_EQ(lines[0], "ann");
    }
    if (lines.size() > 1) {
      EXPECT_EQ(lines[1], "secret");
    }
  }
}

// No server is started here, so nothing accepts on the port. Both hosts fail at the first step,
// not in a pre-check.
TEST_F(LogInTest, AFailedConnectShowsTheFirstStepsBox) {
  StartProgram();
  tollo::UserName = u"ann";
  tollo::Password = u"secret";
  // Nobody listens on the port; a host of blanks passes the pre-checks and cannot be found.
  for (const String host : {u"127.0.0.1", u"   "}) {
    SCOPED_TRACE(ToUtf8(host));
    boxes_.clear();
    tollo::RemoteHost = host;
    Click(form().btnLogIn);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text), kConnectionFailed);
    EXPECT_EQ(ToUtf8(form().Caption()), "Vallemo 2010");
    EXPECT_TRUE(LoggedOutState());
  }
}

TEST_F(LogInTest, CaptionsShowEachStepWhileTheLogInButtonIsDisabled) {
  ScriptedServer server;
  StartProgram();
  // The name keeps its blanks. It is sent as typed and shown as typed in the final caption,
  // "Vallemo 2010 -   Ann B  @ LocalHost". The host keeps its case.
  tollo::UserName = u"  Ann B ";
  tollo::Password = u"secret";
  tollo::RemoteHost = u"LocalHost";
  server.SetScript(scripted::AcceptingHandshake());
  // Every caption the window takes, and the log-in button's state at that moment.
  std::vector<std::string> captions = {ToUtf8(form().Caption())};
  bool buttonEnabledDuringExchange = false;
  QObject::connect(WidgetOf(&form())->window(), &QWidget::windowTitleChanged, [&] {
    captions.push_back(ToUtf8(form().Caption()));
    // The size is tested after the push. The first caption gives 1, and the four step captions
    // give sizes 2 to 5. The logged-in caption gives 6 and is left out, because the button may be
    // enabled again by then.
    if (captions.size() < 6) buttonEnabledDuringExchange |= form().btnLogIn->Enabled();
  });
  Click(form().btnLogIn);
  ASSERT_TRUE(WaitUntil([&] { return server.ScriptDone(); }));
  const std::vector<std::string> expected = {
      "Vallemo 2010",
      "Vallemo 2010 - Trying to connect to the remote host...",
      "Vallemo 2010 - Checking permission...",
      "Vallemo 2010 - Sending username...",
      "Vallemo 2010 - Sending password...",
      "Vallemo 2010 -   Ann B  @ LocalHost",
  };
  EXPECT_EQ(captions, expected);
  EXPECT_FALSE(buttonEnabledDuringExchange);
  // The third line the client writes, "OK!", follows the name and password in the accepting
  // exchange.
  EXPECT_EQ(server.LinesRead(), (std::vector<std::string>{"  Ann B ", "secret", "OK!"}));
}

TEST_F(LogInTest, SuccessEnablesTheWindowFocusesTheMessageBoxAndReadsTheWelcome) {
  ScriptedServer server;
  StartProgram();
  LogInAs(server, u"ann");
  EXPECT_TRUE(boxes_.boxes().empty());
  EXPECT_EQ(ToUtf8(form().Caption()), "Vallemo 2010 - ann @ 127.0.0.1");
  EXPECT_TRUE(form().txtMessage->Focused());
  // Nothing is listed until the welcome arrives.
  EXPECT_TRUE(UserItems().empty());
  EXPECT_EQ(ToUtf8(form().lblUsers->Caption()), "Users: (0)");
  // The welcome lists bob before ann, yet the list box shows them sorted. The welcome produces a
  // single green log line and no beep.
  server.SendNow(WelcomeList({"bob", "ann"}));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 1; }));
  EXPECT_EQ(UserItems(), (std::vector<std::string>{"ann", "bob"}));
  EXPECT_EQ(ToUtf8(form().lblUsers->Caption()), "Users: (2)");
  EXPECT_EQ(WithoutTime(LogLines()[0].text), " * Welcome \"ann\", you are now logged in.");
  EXPECT_EQ(LogLines()[0].color, clGreen);
  EXPECT_TRUE(beeps_.types.empty());
}

// Logging in while the window is hidden still succeeds, but the message box must not take focus.
TEST_F(LogInTest, SuccessWhileHiddenMovesNoFocus) {
  ScriptedServer server;
  StartProgram();
  form().Hide();
  LogInAs(server, u"ann");
  EXPECT_FALSE(form().Showing());
  EXPECT_FALSE(form().txtMessage->Focused());
}

// The silent peer is waited for with a short read time-out of the test's (every connection's
// 5000 ms is checked where it is set up); the next log-in has the protocol's own.
TEST_F(LogInTest, APeerThatSaysNothingForTheReadTimeOutIsRefusedAtTheSecondStep) {
  ScriptedServer server;
  StartProgram();
  tollo::UserName = u"ann";
  tollo::Password = u"secret";
  {
    constexpr int kReadTimeoutMs = 500;
    // The shortened time-out holds only inside this block. The later log-in runs after it ends,
    // with the normal value.
    ScopedChatReadTimeout readTimeout(kReadTimeoutMs);
    const auto start = std::chrono::steady_clock::now();
    Click(form().btnLogIn);
    // The click returns only after the exchange has ended, so the elapsed time must reach the
    // time-out. A shorter time would mean the client refused before waiting.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kReadTimeoutMs))
        << "refused before the read time-out";
  }
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text), kNoPermission);
  EXPECT_TRUE(LoggedOutState());
  // After a failure a new exchange starts from the pre-checks with fresh copies.
  tollo::UserName = u"bob";
  LogInAs(server, u"bob");
  EXPECT_EQ(server.LinesRead()[0], "bob");
}

}  // namespace
