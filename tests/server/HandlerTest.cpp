// The connection handler against real clients over loopback: the log-in with its refusals,
// the join, the relay and the leave, byte for byte.
#include <string_view>
#include <thread>

#include "ChatConnection.h"
#include "LogStamp.h"
#include "NothingHappens.h"
#include "ServerFixture.h"

namespace tollos_test {
namespace {

using namespace std::string_literals;

// The rest of a log line matches no line break, as a pattern's "." would not.
bool OnOneLine(std::string_view text) {
  // find_first_of looks for either character, so a lone CR or a lone LF also counts as a break.
  return text.find_first_of("\r\n") == std::string_view::npos;
}

// The kinds of log line the handler writes; Capture gives group 1 or 2 of one.
enum class LogLine { Join, Leave, Chat };

// A failure returns "(no match: " followed by the line, so a wrong line shows up whole in the test
// output. When AfterStamp yields nothing, or the rest holds a line break, no kind matches.
std::string Capture(const std::string& line, LogLine kind, int group = 1) {
  const std::string noMatch = "(no match: " + line + ")";
  auto rest = AfterStamp(line);
  if (!rest || !OnOneLine(*rest)) return noMatch;
  if (kind == LogLine::Chat) {
    // "<name> text": the name ends at the first "> ".
    std::size_t close = rest->find("> ");
    // For "<bob> Hej", close is 4: group 1 is substr(1, 3) = "bob" and group 2 is substr(6) =
    // "Hej". A name that itself holds "> " is cut there.
    if (!rest->starts_with('<') || close == std::string_view::npos) return noMatch;
    return std::string(group == 1 ? rest->substr(1, close - 1) : rest->substr(close + 2));
  }
  constexpr std::string_view kBefore = "* User \"";
  const std::string_view after =
      kind == LogLine::Join ? "\" (127.0.0.1) has logged in." : "\" (127.0.0.1) has logged out.";
  if (rest->size() < kBefore.size() + after.size() || !rest->starts_with(kBefore) ||
      !rest->ends_with(after))
    return noMatch;
  return std::string(rest->substr(kBefore.size(), rest->size() - kBefore.size() - after.size()));
}

// Builds an expected join, leave or first-list message with an empty text. Relay below builds an
// "M" message with no names.
ChatMessage List(const char* kind, const char* name, std::vector<std::string> names) {
  return {kind, name, std::move(names), ""};
}
ChatMessage Relay(const char* name, std::string text) { return {"M", name, {}, std::move(text)}; }

class Handler : public ServerFixture {};

TEST_F(Handler, WithoutPasswordEveryConnectionIsRefusedAtOnce) {
  // With nullptr the server starts without a password. It says so in its only message box, answers
  // every connection with "N/A", closes it, and logs nothing.
  StartServer(nullptr);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text),
            "Set password in \"File => Set password...\" to activate the server.");
  for (int i = 0; i < 2; ++i) {
    auto peer = ChatPeer::Connect();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->ReadLine(), "N/A");
    EXPECT_TRUE(peer->ClosedSilently());
  }
  EXPECT_TRUE(LogLines().empty());
}

struct Refusal {
  const char* why;
  std::string name;
  std::string password;
  std::string ready;                 // sent only when all three replies were "OK!"
  std::vector<std::string> replies;  // what the server answers before it closes
};

TEST_F(Handler, HandshakeRefusalsAndDropsAreSilent) {
  StartServer();
  auto ann = Join("ann");
  auto asa = Join("\xE5sa");  // åsa, in the 8-bit encoding
  ASSERT_TRUE(ann && asa);
  EXPECT_EQ(ann->ReadMessage(), List("LA", "\xE5sa", {"ann", "\xE5sa"}));
  ASSERT_TRUE(WaitForLogLines(2));
  const Refusal cases[] = {
      {"empty name", "", "", "", {"OK!", "N/A"}},
      {"the list end as a name", "@", "", "", {"OK!", "N/A"}},
      {"a logged-in name in capitals", "ANN", "", "", {"OK!", "N/A"}},
      {"a logged-in name with one capital", "Ann", "", "", {"OK!", "N/A"}},
      {"a logged-in Swedish name in capitals", "\xC5SA", "", "", {"OK!", "N/A"}},
      {"a password in other case", "carl", "SECRET", "", {"OK!", "OK!", "N/A"}},
      {"an empty password", "carl", "", "", {"OK!", "OK!", "N/A"}},
      {"a password with a blank after it", "carl", "secret ", "", {"OK!", "OK!", "N/A"}},
      {"a ready line in small letters", "carl", "secret", "ok!", {"OK!", "OK!", "OK!"}},
      {"an empty ready line", "carl", "secret", "", {"OK!", "OK!", "OK!"}},
      {"a name over the line limit", std::string(16385, 'x'), "", "", {"OK!"}},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.why);
    auto peer = ChatPeer::Connect();
    ASSERT_TRUE(peer);
    const std::string* sends[] = {&c.name, &c.password, &c.ready};
    // Each step reads its reply when the case has one, stops at any reply other than "OK!", and
    // stops before sending once the replies run out; otherwise it sends the name, the password or
    // the ready line in turn. Traced: "empty name" reads "OK!", sends "", reads "N/A" and stops.
    // The over-long name reads "OK!", sends 16385 bytes and stops, so the close must come with no
    // reply at all.
    for (size_t step = 0; step < 3; ++step) {
      if (step < c.replies.size()) {
        EXPECT_EQ(peer->ReadLine(), c.replies[step]);
        if (c.replies[step] != "OK!") break;
      }
      if (step == c.replies.size()) break;
      peer->SendLine(*sends[step]);
    }
    EXPECT_TRUE(peer->ClosedSilently());
  }
  // Nobody else learnt of any of it: no messages, no log lines, the same two users.
  EXPECT_TRUE(ann->Silent(std::chrono::milliseconds(200)));
  EXPECT_TRUE(asa->Silent(std::chrono::milliseconds(50)));
  // qWait(0) runs the pending events, so any log line or list change queued by the refused
  // attempts would show in the counts below.
  QTest::qWait(0);
  EXPECT_EQ(LogLines().size(), 2u);
  EXPECT_EQ(Window()->lbUsers->Count(), 2);
}

TEST_F(Handler, NamesThatOnlyLookLikeTheListEndAreAccepted) {
  StartServer();
  // The leading blank makes " @" differ from the "@" that is refused above.
  auto peer = Join(" @");
  ASSERT_TRUE(peer);
  ASSERT_TRUE(WaitForLogLines(1));
  EXPECT_EQ(Capture(LogLines()[0], LogLine::Join), " @");
}

TEST_F(Handler, NamesOfUpTo256CharactersAreTakenLongerOnesRefused) {
  StartServer();
  auto ann = Join("ann");
  ASSERT_TRUE(ann);
  const struct {
    size_t length;
    const char* end;  // a 16,384-character name fits the line limit only with a bare LF
    bool taken;
  } cases[] = {{256, "\r\n", true}, {257, "\r\n", false}, {16384, "\n", false}};
  std::vector<std::unique_ptr<ChatPeer>> joined;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string name(c.length, 'n');
    auto peer = ChatPeer::Connect();
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->ReadLine(), "OK!");
    peer->Send(name + c.end);
    if (!c.taken) {
      EXPECT_EQ(peer->ReadLine(), "N/A");
      EXPECT_TRUE(peer->ClosedSilently());
      continue;
    }
    EXPECT_EQ(peer->ReadLine(), "OK!");
    peer->SendLine("secret");
    EXPECT_EQ(peer->ReadLine(), "OK!");
    peer->SendLine("OK!");
    // The newcomer gets "LF" and ann gets "LA". Both lists hold ann and then the 256-character
    // name.
    EXPECT_EQ(peer->ReadMessage(), List("LF", name.c_str(), {"ann", name}));
    EXPECT_EQ(ann->ReadMessage(), List("LA", name.c_str(), {"ann", name}));
    joined.push_back(std::move(peer));
  }
  EXPECT_TRUE(ann->Silent(std::chrono::milliseconds(200))) << "a refused name was announced";
  // Two log lines: ann's join and the join of the 256-character name. Neither refused name adds
  // one.
  ASSERT_TRUE(WaitForLogLines(2));
  QTest::qWait(0);
  EXPECT_EQ(LogLines().size(), 2u);
  EXPECT_EQ(Window()->lbUsers->Count(), 2);
}

TEST_F(Handler, JoinTellsTheOthersFirstAndListsInJoinOrder) {
  StartServer();
  auto ann = Join("ann");
  ASSERT_TRUE(ann);
  auto carl = Join("Carl");
  ASSERT_TRUE(carl);
  EXPECT_EQ(ann->ReadMessage(), List("LA", "Carl", {"ann", "Carl"}));
  auto bob = ChatPeer::Connect();
  ASSERT_TRUE(bob->HandshakeUpToReady("bob", "secret"));
  bob->SendLine("OK!");
  EXPECT_EQ(bob->ReadMessage(), List("LF", "bob", {"ann", "Carl", "bob"}));
  EXPECT_EQ(ann->ReadMessage(), List("LA", "bob", {"ann", "Carl", "bob"}));
  EXPECT_EQ(carl->ReadMessage(), List("LA", "bob", {"ann", "Carl", "bob"}));

  // The list box sorts; the wire keeps join order.
  ASSERT_TRUE(WaitForLogLines(3));
  // "bob" comes before "Carl", so the box's sort ignores case.
  EXPECT_EQ(ListedUsers(), (std::vector<std::string>{"ann", "bob", "Carl"}));
  EXPECT_EQ(ToUtf8(Window()->lblUsers->Caption()), "Users: (3)");
  std::vector<std::string> joined;
  for (const std::string& line : LogLines()) joined.push_back(Capture(line, LogLine::Join));
  EXPECT_EQ(joined, (std::vector<std::string>{"ann", "Carl", "bob"}));
}

TEST_F(Handler, TheLastToLeaveEmptiesTheList) {
  StartServer();
  auto ann = Join("ann");
  ASSERT_TRUE(WaitFor([&] { return Window()->lbUsers->Count() == 1; }));
  EXPECT_EQ(ToUtf8(Window()->lblUsers->Caption()), "Users: (1)");
  ann->Close();
  // Two log lines: ann's join, then her leave.
  ASSERT_TRUE(WaitForLogLines(2));
  EXPECT_EQ(Capture(LogLines()[1], LogLine::Leave), "ann");
  EXPECT_EQ(Window()->lbUsers->Count(), 0);
  EXPECT_EQ(ToUtf8(Window()->lblUsers->Caption()), "Users: (0)");
}

struct PostCase {
  const char* why;
  std::string bytes;
  std::vector<std::string> relayed;  // texts, in order
};

TEST_F(Handler, PostsAreRelayedToEveryoneTheSenderIncluded) {
  StartServer();
  auto ann = Join("ann");
  auto bob = Join("bob");
  ASSERT_TRUE(ann && bob);
  ASSERT_TRUE(ann->ReadMessage());  // bob's "LA"
  // clang-format off
  const PostCase cases[] = {
      {"a plain text", "MSG\r\n\0\0\0\3Hej"s, {"Hej"}},
      {"the empty text", "MSG\r\n\0\0\0\0"s, {""}},
      {"a negative count takes nothing after it", "MSG\r\n\xFF\xFF\xFF\xFFMSG\r\n\0\0\0\1x"s, {"", "x"}},
      {"lines other than MSG are dropped", "msg\r\nMSG \r\nOK!\r\nM\r\nMSG\r\n\0\0\0\2ok"s, {"ok"}},
      {"a bare LF ends the line", "MSG\n\0\0\0\1y"s, {"y"}},
      {"every byte comes back as it went", "MSG\r\n\0\0\0\4\xE5\r\n\xAC"s, {"\xE5\r\n\xAC"}},
  };
  // clang-format on
  size_t lines = 2;
  // A post is "MSG", a line end, a 4-byte big-endian count and that many bytes, so "\0\0\0\3Hej"
  // carries 3 bytes. \xFF\xFF\xFF\xFF is the count -1, which reads as the empty text, so the next
  // "MSG" starts a new post. lines starts at 2 for the two join log lines and grows by one for
  // each relay.
  for (const PostCase& c : cases) {
    SCOPED_TRACE(c.why);
    bob->Send(c.bytes);
    for (const std::string& text : c.relayed) {
      EXPECT_EQ(ann->ReadMessage(), Relay("bob", text));
      EXPECT_EQ(bob->ReadMessage(), Relay("bob", text));
    }
    lines += c.relayed.size();
  }
  // The exact bytes of one relay.
  bob->SendPost("Hej");
  // 15 bytes: "M\r\n" (3), "bob\r\n" (5), the count 3 (4) and "Hej" (3).
  EXPECT_EQ(ann->ReadBytes(15), "\x4D\x0D\x0A\x62\x6F\x62\x0D\x0A\x00\x00\x00\x03\x48\x65\x6A"s);
  ++lines;
  ASSERT_TRUE(WaitForLogLines(lines));
  auto log = LogLines();
  // log[2] is the "Hej" of the first case and log[3] the empty text of the second case.
  EXPECT_EQ(Capture(log[2], LogLine::Chat, 1), "bob");
  EXPECT_EQ(Capture(log[2], LogLine::Chat, 2), "Hej");
  EXPECT_EQ(Capture(log[3], LogLine::Chat, 2), "") << "the empty text leaves the blank after >";
  EXPECT_EQ(log[3].back(), ' ');
}

// Posts that reach the server in one piece go out as they came, each its own relay and its
// own log line, whatever ends the piece.
TEST_F(Handler, PostsArrivingTogetherAreRelayedAndLoggedOneByOneInOrder) {
  std::string many;
  std::vector<std::string> manyTexts;
  for (int i = 0; i < 150; ++i) {
    // Posts 7, 57 and 107 are 4096 bytes of 'L'; the others are "n" and the number. Each case
    // below starts its own server and stops it at the end.
    std::string text = i % 50 == 7 ? std::string(4096, 'L') : "n" + std::to_string(i);
    many += "MSG\r\n" + CountBytes(static_cast<std::int32_t>(text.size())) + text;
    manyTexts.push_back(text);
  }
  struct Case {
    const char* why;
    std::string bytes;
    std::vector<std::string> relayed;
    bool leaves;  // the sender is logged out after the relays
  };
  // clang-format off
  const Case cases[] = {
      {"more posts than one pass takes, long ones among them", many, manyTexts, false},
      {"the empty text, a negative count and a dropped line between posts",
       "MSG\r\n\0\0\0\0MSG\r\n\xFF\xFF\xFF\xFFOK!\r\nMSG\n\0\0\0\1zMSG\r\n\0\0\0\2ab"s,
       {"", "", "z", "ab"}, false},
      {"whole posts before a count over the limit", "MSG\r\n\0\0\0\1aMSG\r\n\0\0\0\1b"s +
       "MSG\r\n" + CountBytes(4097) + std::string(5000, 'q'), {"a", "b"}, true},
      {"whole posts before a post cut short by the close",
       "MSG\r\n\0\0\0\1cMSG\r\n\0\0\0\1dMSG\r\n\0\0\0\5ef"s, {"c", "d"}, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    StartServer();
    auto ann = Join("ann");
    auto bob = Join("bob");
    ASSERT_TRUE(ann && bob);
    ASSERT_TRUE(ann->ReadMessage());  // bob's "LA"
    bob->Send(c.bytes);
    // Closing right after the send puts the close behind the bytes, so bob's own copies of the
    // relays are not read in these cases.
    if (c.leaves) bob->Close();
    for (const std::string& text : c.relayed) {
      ASSERT_EQ(ann->ReadMessage(), Relay("bob", text));
      if (!c.leaves) {
        ASSERT_EQ(bob->ReadMessage(), Relay("bob", text));
      }
    }
    if (c.leaves) {
      EXPECT_EQ(ann->ReadMessage(), List("LD", "bob", {"ann"}));
    }
    EXPECT_TRUE(ann->Silent(std::chrono::milliseconds(100))) << "nothing more";
    // Two joins, one log line for each relay, and the leave when there is one.
    const std::size_t lines = 2 + c.relayed.size() + (c.leaves ? 1 : 0);
    ASSERT_TRUE(WaitForLogLines(lines));
    auto log = LogLines();
    ASSERT_EQ(log.size(), lines);
    for (std::size_t i = 0; i < c.relayed.size(); ++i) {
      EXPECT_EQ(Capture(log[2 + i], LogLine::Chat, 2), c.relayed[i]) << i;
    }
    StopServer();
  }
}

TEST_F(Handler, PostFollowedByAnImmediateCloseIsRelayedBeforeTheLeave) {
  StartServer();
  auto ann = Join("ann");
  auto bob = Join("bob");
  ASSERT_TRUE(ann->ReadMessage());
  bob->SendPost("bye");
  bob->Close();
  EXPECT_EQ(ann->ReadMessage(), Relay("bob", "bye"));
  // The leave comes only after the relay of what bob sent before closing. The log keeps the same
  // order after the two joins.
  EXPECT_EQ(ann->ReadMessage(), List("LD", "bob", {"ann"}));
  ASSERT_TRUE(WaitForLogLines(4));
  EXPECT_EQ(Capture(LogLines()[2], LogLine::Chat, 2), "bye");
  EXPECT_EQ(Capture(LogLines()[3], LogLine::Leave), "bob");
}

TEST_F(Handler, LineOverTheLimitAfterTheJoinLogsTheSenderOut) {
  StartServer();
  auto ann = Join("ann");
  auto bob = Join("bob");
  ASSERT_TRUE(ann->ReadMessage());
  // 16385 bytes with no line end go over the line limit, and bob is logged out with nothing
  // relayed.
  bob->Send(std::string(16385, 'x'));
  EXPECT_EQ(ann->ReadMessage(), List("LD", "bob", {"ann"}));
  EXPECT_TRUE(bob->ClosedSilently());
}

TEST_F(Handler, PostsUpTo4096BytesAreRelayedALargerCountLogsTheSenderOut) {
  StartServer();
  auto ann = Join("ann");
  ASSERT_TRUE(ann);
  const std::string longest(4096, 'p');
  for (std::int32_t count : {4097, 1048576}) {
    SCOPED_TRACE(count);
    // A new "bob" joins each round; the one before was logged out, so the name is free again.
    auto bob = Join("bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(ann->ReadMessage(), List("LA", "bob", {"ann", "bob"}));
    bob->SendPost(longest);
    EXPECT_EQ(ann->ReadMessage(), Relay("bob", longest));
    EXPECT_EQ(bob->ReadMessage(), Relay("bob", longest));
    // The count, and more of the text than the reader takes in one go.
    bob->Send("MSG\r\n" + CountBytes(count) + std::string(64 * 1024, 'q'));
    EXPECT_EQ(ann->ReadMessage(), List("LD", "bob", {"ann"})) << "nothing is relayed first";
    EXPECT_TRUE(bob->ClosedSilently());
  }
  // Seven log lines: ann's join, then for each round bob's join, his post and his leave. log[2]
  // and log[3] belong to the first round.
  ASSERT_TRUE(WaitForLogLines(7));
  EXPECT_EQ(Capture(LogLines()[2], LogLine::Chat, 2), longest);
  EXPECT_EQ(Capture(LogLines()[3], LogLine::Leave), "bob");
}

// A sender that stalls inside a post for longer than the read time-out is logged out; its
// partial post never goes out. The time-out is the test's own, far shorter than the protocol's
// (the real one is waited out end to end).
class StalledPost : public Handler, public ::testing::WithParamInterface<std::string> {
 protected:
  static constexpr int kReadTimeoutMs = 500;
  // As a member it is in place from the fixture's construction, before StartServer runs in the
  // test body, and it is held for the whole test.
  ScopedChatReadTimeout readTimeout_{kReadTimeoutMs};
};

TEST_P(StalledPost, DisconnectsTheSenderAndTellsTheOthers) {
  StartServer();
  auto ann = Join("ann");
  auto bob = Join("bob");
  ASSERT_TRUE(ann->ReadMessage());
  bob->Send(GetParam());
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ann->ReadMessage(std::chrono::seconds(20)), List("LD", "bob", {"ann"}));
  // Allows a tenth of slack, so at least 450 ms must pass.
  EXPECT_GE(std::chrono::steady_clock::now() - started,
            std::chrono::milliseconds(kReadTimeoutMs * 9 / 10));
  EXPECT_TRUE(bob->ClosedSilently());
}

// The first value stops after two of the four count bytes. The second stops after three of the
// five text bytes its count promises.
INSTANTIATE_TEST_SUITE_P(Handler, StalledPost,
                         ::testing::Values("MSG\r\n\0\0"s, "MSG\r\n\0\0\0\5Hej"s),
                         [](const auto& info) {
                           return info.index == 0 ? "InTheCount" : "InTheText";
                         });

TEST_F(Handler, TwoClientsRacingForOneNameInDifferentCase) {
  StartServer();
  auto first = ChatPeer::Connect();
  auto second = ChatPeer::Connect();
  // Both clients reach the ready step before either sends it, so the clash between "ann" and "ANN"
  // is decided only at the join.
  ASSERT_TRUE(first->HandshakeUpToReady("ann", "secret"));
  ASSERT_TRUE(second->HandshakeUpToReady("ANN", "secret"));
  first->SendLine("OK!");
  second->SendLine("OK!");
  auto a = first->ReadMessage(std::chrono::seconds(2));
  auto b = second->ReadMessage(std::chrono::seconds(2));
  // Exactly one client gets a message within 2 s, and the winner's list holds only itself.
  ASSERT_NE(a.has_value(), b.has_value()) << "exactly one of them joins";
  ChatPeer& loser = a ? *second : *first;
  EXPECT_EQ((a ? a : b)->names.size(), 1u);
  EXPECT_TRUE(loser.ClosedSilently());
  ASSERT_TRUE(WaitForLogLines(1));
  // NothingHappens watches for the log growing past its one line.
  EXPECT_TRUE(NothingHappens([&] { return LogLines().size() != 1; })) << "the loser was logged";
  EXPECT_EQ(Window()->lbUsers->Count(), 1);
}

TEST_F(Handler, ConnectionsThatVanishOrSendGarbageHarmNobody) {
  StartServer();
  auto ann = Join("ann");
  ASSERT_TRUE(ann);
  {
    // The fifty peers live only inside this block, and leaving it destroys every one of them, the
    // two that sent bytes included.
    std::vector<std::unique_ptr<ChatPeer>> flood;
    for (int i = 0; i < 50; ++i) {
      flood.push_back(ChatPeer::Connect());
      ASSERT_TRUE(flood.back());
    }
    flood[0]->Send("\x00\xFF\r\n\r\n"s);    // garbage as the name
    flood[1]->Send("bob\r\nsecret\r\nOK");  // stops inside the ready line
  }
  // All fifty have vanished.
  auto carl = Join("carl");
  ASSERT_TRUE(carl);
  // ann hears carl's join and then his relay, so the server still serves the users who stayed.
  EXPECT_EQ(ann->ReadMessage(), List("LA", "carl", {"ann", "carl"}));
  carl->SendPost("still here");
  EXPECT_EQ(ann->ReadMessage(), Relay("carl", "still here"));
}

TEST_F(Handler, ExitWithUsersLoggedInClosesEveryConnection) {
  StartServer();
  std::vector<std::unique_ptr<ChatPeer>> users;
  for (const char* name : {"ann", "bob", "carl"}) users.push_back(Join(name));
  auto started = std::chrono::steady_clock::now();
  // StopServer must return within 2 s while three users are still logged in.
  StopServer();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  for (auto& user : users) {
    // What the leaves of the others sent before the close may still come first.
    while (user->ReadMessage(std::chrono::milliseconds(500))) {
    }
    EXPECT_TRUE(user->ClosedSilently(std::chrono::milliseconds(100)));
  }
  // After the stop, the saved State setting must read "Normal".
  EXPECT_EQ(ToUtf8(Setting(u"State")), "Normal");
}

}  // namespace
}  // namespace tollos_test
