// Reads and writes of lines, counts and texts over a real loopback connection, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ConnectedPair.h"
#include "sockets/IdMessageBytes.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The raw bytes the peer sends and the lines ReadLn must return from them, in order.
struct LineCase {
  const char* name;
  std::string wire;
  std::vector<String> lines;
};

// Every line case is read with receives of 1, 3 and 4096 bytes, so each is also split.
class LineReads : public ::testing::TestWithParam<int> {};

TEST_P(LineReads, FramingRulesHoldWhateverTheReceiveSize) {
  // clang-format off
  const std::vector<LineCase> cases = {
      {"CR LF ends a line", Hex("4F 4B 21 0D 0A"), {u"OK!"}},
      {"bare LF ends a line", Hex("4F 4B 21 0A"), {u"OK!"}},
      {"only the CR before the LF goes", Hex("41 0D 0D 0A"), {u"A\r"}},
      {"a CR inside stays", Hex("41 0D 42 0D 0A"), {u"A\rB"}},
      {"empty lines", Hex("0D 0A 0A"), {u"", u""}},
      {"lone CR is no line end", Hex("41 0D 42 0A"), {u"A\rB"}},
      {"several lines in one receive", "LF\r\nbob\r\nann\nbob\r\n@\r\n",
       {u"LF", u"bob", u"ann", u"bob", u"@"}},
      {"every byte is the code point of its value", Hex("E5 AC FF 00 80 0D 0A"),
       {String{u'\u00E5', u'\u00AC', u'\u00FF', u'\0', u'\u0080'}}},
  };
  // clang-format on
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectedPair pair;
    // Each receive takes at most this many bytes: with 1 every CR LF is split across receives,
    // with 3 most lines are, and 4096 takes each case in one.
    pair.io().SetRecvBufferSize(GetParam());
    pair.peer->Send(c.wire);
    // Only the listed lines are read; any bytes left over stay unread and do not fail the case.
    for (const String& expected : c.lines) EXPECT_EQ(pair.io().ReadLn(), expected);
  }
}

// The sizes every line case runs under.
INSTANTIATE_TEST_SUITE_P(ReceiveSizes, LineReads, ::testing::Values(1, 3, 4096));

TEST(LineLimit, SixteenKiBBeforeTheLfIsReadOneMoreFails) {
  struct Case {
    const char* name;
    std::string wire;
    bool fails;
    std::size_t length;
  };
  // The CR before the LF counts toward the limit: 16383 x plus CR is 16384 bytes and passes as a
  // line of 16383, while 16384 x plus CR is 16385 and fails.
  const std::vector<Case> cases = {
      {"16384 bytes, CR counted", std::string(16383, 'x') + "\r\n", false, 16383},
      {"16384 bytes, bare LF", std::string(16384, 'x') + "\n", false, 16384},
      {"16385 bytes, CR counted", std::string(16384, 'x') + "\r\n", true, 0},
      {"16385 bytes, bare LF", std::string(16385, 'x') + "\n", true, 0},
      {"16385 bytes and no LF yet", std::string(16385, 'x'), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectedPair pair;
    // "next" follows each case, so a passing case must leave the reader exactly after the LF.
    pair.peer->Send(c.wire + "next\r\n");
    auto start = Clock::now();
    if (c.fails) {
      // The last case has no LF at all; the read must still fail once 16385 bytes are held instead
      // of waiting for more.
      EXPECT_THROW(pair.io().ReadLn(), EIdReadLnMaxLineLengthExceeded);
    } else {
      String line = pair.io().ReadLn();
      EXPECT_EQ(line.size(), c.length);
      EXPECT_EQ(line.find_first_not_of(u'x'), String::npos);
      EXPECT_EQ(pair.io().ReadLn(), u"next");
    }
    EXPECT_LT(Clock::now() - start, 2s) << "the limit is found without waiting";
  }
}

TEST(LineLimit, ALowerLimitAppliesTheSameWay) {
  ConnectedPair pair;
  // With a limit of 4, "abc\r" and "abcd" are 4 bytes before the LF and pass, and "abcde" is 5 and
  // fails.
  pair.io().SetMaxLineLength(4);
  pair.peer->Send("abc\r\nabcd\nabcde\n");
  EXPECT_EQ(pair.io().ReadLn(), u"abc");
  EXPECT_EQ(pair.io().ReadLn(), u"abcd");
  EXPECT_THROW(pair.io().ReadLn(), EIdReadLnMaxLineLengthExceeded);
}

TEST(LineSplits, ALineWithPausesShorterThanTheTimeOutIsNeverCut) {
  ConnectedPair pair;
  // The time-out covers each wait for more bytes, not the whole line: each 300 ms pause stays
  // under 800 ms.
  pair.io().SetReadTimeout(800);
  std::thread sender([&] {
    // Five pauses of 300 ms: 1.5 s in all, longer than one time-out, each wait shorter.
    for (const char* piece : {"He", "j d", "\xE4r", "!", "\r", "\n"}) {
      pair.peer->Send(piece);
      std::this_thread::sleep_for(300ms);
    }
  });
  // The byte E4 arrives as the code point U+00E4, one code unit per byte.
  EXPECT_EQ(pair.io().ReadLn(), u"Hej d\u00E4r!");
  sender.join();
}

TEST(LineSplits, APauseWithinTheRealTimeOutJoinsTheLine) {
  ConnectedPair pair;  // default ReadTimeout, 5000 ms
  // The first part arrives without a line end, so ReadLn must wait 1500 ms for the rest and join
  // both sends into one line.
  pair.peer->Send("MS");
  std::thread sender([&] {
    std::this_thread::sleep_for(1500ms);
    pair.peer->Send("G\r\n");
  });
  EXPECT_EQ(pair.io().ReadLn(), u"MSG");
  sender.join();
}

TEST(Counts, BigEndianSignedThirtyTwoBits) {
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {Hex("00 00 00 00"), 0},         {Hex("00 00 00 03"), 3},
      {Hex("FF FF FF FF"), -1},        {Hex("7F FF FF FF"), 2147483647},
      {Hex("80 00 00 00"), INT32_MIN}, {Hex("01 02 03 04"), 0x01020304},
  };
  for (const auto& [wire, value] : cases) {
    SCOPED_TRACE(value);
    ConnectedPair pair;
    // With one byte per receive, the count must be put together over four receives.
    pair.io().SetRecvBufferSize(1);  // the 4 bytes come over four receives
    pair.peer->Send(wire);
    EXPECT_EQ(pair.io().ReadInt32(), value);
    // Writing the same value must give back the same four big-endian bytes.
    pair.io().Write(value);
    EXPECT_EQ(pair.peer->Receive(4), wire);
  }
}

TEST(CountedText, ACountBelowOneIsTheEmptyTextAndTakesNothing) {
  for (std::int32_t count : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(count);
    ConnectedPair pair;
    // The line is still whole afterwards, so ReadString took no bytes for a count below 1.
    pair.peer->Send("M\r\n");
    EXPECT_EQ(pair.io().ReadString(count), u"");
    EXPECT_EQ(pair.io().ReadLn(), u"M") << "the next line starts right after the count";
  }
}

TEST(CountedText, TextsOfNBytesWholeAndSplit) {
  ConnectedPair pair;
  // Receives of 3: "Hej" fills one receive exactly, and the 4-byte text starts in the next and
  // ends in a later one.
  pair.io().SetRecvBufferSize(3);
  pair.peer->Send("Hej" + std::string("a\r\nb") + "tail\r\n");
  EXPECT_EQ(pair.io().ReadString(3), u"Hej");
  EXPECT_EQ(pair.io().ReadString(4), u"a\r\nb") << "line ends inside a text are text";
  EXPECT_EQ(pair.io().ReadLn(), u"tail");
}

TEST(CountedText, FourKiBIsTheLargestCountWholeOrSplit) {
  for (int receive : {1, 1000, 4096}) {
    SCOPED_TRACE(receive);
    ConnectedPair pair;
    pair.io().SetRecvBufferSize(receive);
    // Behind a line, so the text also starts inside a receive and ends inside another.
    pair.peer->Send("M\r\n" + std::string(IdMaxCountedBytes, 'z') + "after\n");
    EXPECT_EQ(pair.io().ReadLn(), u"M");
    String text = pair.io().ReadString(IdMaxCountedBytes);
    EXPECT_EQ(text.size(), 4096u);
    EXPECT_EQ(text.find_first_not_of(u'z'), String::npos);
    EXPECT_EQ(pair.io().ReadLn(), u"after");
  }
}

TEST(CountedText, ALargerCountFailsAtOnceAndTakesNothing) {
  for (std::int32_t count : {IdMaxCountedBytes + 1, 1048576, INT32_MAX}) {
    SCOPED_TRACE(count);
    ConnectedPair pair;
    pair.peer->Send("next\r\n");
    auto start = Clock::now();
    // The count is checked before any read, so the throw comes at once and "next" is left in
    // place.
    EXPECT_THROW(pair.io().ReadString(count), EIdCountTooLarge);
    EXPECT_LT(Clock::now() - start, 1s) << "no wait for bytes that may never come";
    EXPECT_EQ(pair.io().ReadLn(), u"next");
  }
}

// Whether a whole record (line, count, text) is already received, so reading it cannot wait.
TEST(CountedRecord, FoundOnlyWhenLineCountAndTextAreAllReceived) {
  // big is 4097 bytes: its substr(1) gives the 4096 of the largest count, and the whole of it
  // gives the 4097 that is one over.
  const std::string big(4097, 'b');
  struct Case {
    const char* name;
    std::u16string line;
    std::string wire;  // after the line "X" that the test reads first
    bool held;
  };
  const std::vector<Case> cases = {
      {"a whole record", u"MSG", "MSG\r\n" + Hex("00 00 00 03") + "abc", true},
      {"a bare LF ends the line", u"MSG", "MSG\n" + Hex("00 00 00 01") + "a", true},
      {"a count of 0 has no text", u"MSG", "MSG\r\n" + Hex("00 00 00 00"), true},
      {"a negative count has no text", u"MSG", "MSG\r\n" + Hex("FF FF FF FF"), true},
      {"the largest count", u"MSG", "MSG\r\n" + Hex("00 00 10 00") + big.substr(1), true},
      {"more after the record", u"MSG", "MSG\r\n" + Hex("00 00 00 01") + "aMSG\r\n", true},
      {"bytes above 7F are their code points", u"MS\u00C7", Hex("4D 53 C7 0D 0A 00 00 00 00"),
       true},
      {"a text not all here", u"MSG", "MSG\r\n" + Hex("00 00 00 03") + "ab", false},
      {"a count not all here", u"MSG", "MSG\r\n" + Hex("00 00"), false},
      {"no line end yet", u"MSG", "MSG", false},
      {"another line", u"MSG", "MSX\r\n" + Hex("00 00 00 00"), false},
      {"the line with a blank", u"MSG", "MSG \r\n" + Hex("00 00 00 00"), false},
      {"a count over the limit", u"MSG", "MSG\r\n" + Hex("00 00 10 01") + big, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectedPair pair;
    // A 16 KiB receive takes the whole send at once, so HoldsCountedRecord sees either all of a
    // case or none of it.
    pair.io().SetRecvBufferSize(16 * 1024);
    EXPECT_FALSE(pair.io().HoldsCountedRecord(c.line)) << "nothing received yet";
    pair.peer->Send("X\r\n" + c.wire);  // one send: one receive takes it all
    ASSERT_EQ(pair.io().ReadLn(), u"X");
    // The check follows ReadLn of "X", so it looks only at the bytes after that line.
    EXPECT_EQ(pair.io().HoldsCountedRecord(c.line), c.held);
    if (!c.held) continue;
    // A read time-out of 0 fails any read that must wait, so a record found as held must read back
    // from the buffer alone.
    pair.io().SetReadTimeout(0);  // any wait would fail the reads below
    EXPECT_EQ(pair.io().ReadLn(), c.line);
    std::int32_t count = pair.io().ReadInt32();
    // A count below 1 reads the empty text, so its expected size is 0.
    EXPECT_EQ(pair.io().ReadString(count).size(), count < 1 ? 0u : std::size_t(count));
  }
}

TEST(PeerClose, CompleteLinesStillReadThenEveryKindOfReadFails) {
  struct Case {
    const char* name;
    std::string wire;
    int reads;  // 0 line, 1 count, 2 text of 5
  };
  const std::vector<Case> cases = {
      {"a partial line", "par", 0},
      {"nothing more", "", 0},
      {"a partial count", Hex("00 00"), 1},
      {"a partial text", "abc", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectedPair pair;
    pair.peer->Send("one\r\ntwo\n" + c.wire);
    // The peer closes straight after sending, so the reads below meet the buffered bytes first and
    // the close after them.
    pair.peer->Close();
    EXPECT_EQ(pair.io().ReadLn(), u"one");
    EXPECT_EQ(pair.io().ReadLn(), u"two");
    auto start = Clock::now();
    // 0 tries a line, 1 a count and 2 a text of 5; each must fail with a graceful close instead of
    // returning the part it holds.
    switch (c.reads) {
      case 0: EXPECT_THROW(pair.io().ReadLn(), EIdConnClosedGracefully); break;
      case 1: EXPECT_THROW(pair.io().ReadInt32(), EIdConnClosedGracefully); break;
      case 2: EXPECT_THROW(pair.io().ReadString(5), EIdConnClosedGracefully); break;
    }
    EXPECT_LT(Clock::now() - start, 1s);
  }
}

// write makes direct calls on the handler, build puts the same message into bytes, and wire holds
// the bytes both must give.
struct ByteExample {
  const char* name;
  void (*write)(TIdIOHandler&);
  void (*build)(TIdMessageBytes&);
  std::string wire;
};

// Built once and shared by both ByteExamples tests.
const std::vector<ByteExample>& ByteExamples() {
  // clang-format off
  static const std::vector<ByteExample> examples = {
      {"ChatPost of Hej",
       [](TIdIOHandler& io) { io.WriteLn(u"MSG"); io.Write(3); io.Write(u"Hej"); },
       [](TIdMessageBytes& m) { m.AddLine(u"MSG"); m.AddInt32(3); m.AddString(u"Hej"); },
       Hex("4D 53 47 0D 0A 00 00 00 03 48 65 6A")},
      {"ChatRelay of Hej from ann",
       [](TIdIOHandler& io) { io.WriteLn(u"M"); io.WriteLn(u"ann"); io.Write(3); io.Write(u"Hej"); },
       [](TIdMessageBytes& m) {
         m.AddLine(u"M"); m.AddLine(u"ann"); m.AddInt32(3); m.AddString(u"Hej");
       },
       Hex("4D 0D 0A 61 6E 6E 0D 0A 00 00 00 03 48 65 6A")},
      {"ChatPost of the empty text",
       [](TIdIOHandler& io) { io.WriteLn(u"MSG"); io.Write(0); io.Write(u""); },
       [](TIdMessageBytes& m) { m.AddLine(u"MSG"); m.AddInt32(0); m.AddString(u""); },
       Hex("4D 53 47 0D 0A 00 00 00 00")},
      {"WelcomeList to bob after ann",
       [](TIdIOHandler& io) {
         for (auto line : {u"LF", u"bob", u"ann", u"bob", u"@"}) io.WriteLn(line);
       },
       [](TIdMessageBytes& m) {
         for (auto line : {u"LF", u"bob", u"ann", u"bob", u"@"}) m.AddLine(line);
       },
       Hex("4C 46 0D 0A 62 6F 62 0D 0A 61 6E 6E 0D 0A 62 6F 62 0D 0A 40 0D 0A")},
  };
  // clang-format on
  return examples;
}

TEST(ByteExamples, DirectWritesPrebuiltMessagesAndQueuedWritesGiveTheSameBytes) {
  for (const ByteExample& example : ByteExamples()) {
    SCOPED_TRACE(example.name);
    ConnectedPair pair;
    // Direct writes go out one call at a time; the peer must get exactly wire.
    example.write(pair.io());
    EXPECT_EQ(pair.peer->Receive(example.wire.size()), example.wire);

    TIdMessageBytes message;
    example.build(message);
    // The built message's bytes must equal wire before it is sent at all.
    EXPECT_EQ(std::string(message.Bytes()), example.wire);
    pair.io().Write(message);
    EXPECT_EQ(pair.peer->Receive(example.wire.size()), example.wire);

    ASSERT_TRUE(pair.io().WriteQueued(message));
    // WriteQueued only queues; SendQueued on this thread sends it.
    pair.io().SendQueued();  // nobody reads on this side, so send it here
    EXPECT_EQ(pair.peer->Receive(example.wire.size()), example.wire);
    EXPECT_TRUE(pair.peer->Silent(50ms)) << "nothing more than the message";
  }
}

TEST(ByteExamples, ReadBackAsTheProtocolParsesThem) {
  ConnectedPair pair;
  // All four examples go out back to back, so each must read back without spilling into the next.
  for (const ByteExample& example : ByteExamples()) pair.peer->Send(example.wire);
  EXPECT_EQ(pair.io().ReadLn(), u"MSG");
  EXPECT_EQ(pair.io().ReadString(pair.io().ReadInt32()), u"Hej");
  EXPECT_EQ(pair.io().ReadLn(), u"M");
  EXPECT_EQ(pair.io().ReadLn(), u"ann");
  EXPECT_EQ(pair.io().ReadString(pair.io().ReadInt32()), u"Hej");
  EXPECT_EQ(pair.io().ReadLn(), u"MSG");
  EXPECT_EQ(pair.io().ReadString(pair.io().ReadInt32()), u"");
  for (auto line : {u"LF", u"bob", u"ann", u"bob", u"@"}) EXPECT_EQ(pair.io().ReadLn(), line);
}

TEST(EightBitText, EachCodeUnitIsItsLowByteAndEachByteItsCodePoint) {
  struct Case {
    const char* name;
    String text;
    std::string wire;
    String readBack;
  };
  const std::vector<Case> cases = {
      {"U+00E5", u"\u00E5", Hex("E5"), u"\u00E5"},
      {"U+20AC keeps its low byte", u"\u20AC", Hex("AC"), u"\u00AC"},
      {"outside the BMP: one byte per surrogate", u"\U0001F600", Hex("3D 00"),
       String{u'\u003D', u'\0'}},
      {"ASCII", u"Hej", "Hej", u"Hej"},
      {"the empty text", u"", "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectedPair pair;
    pair.io().WriteLn(c.text);
    // WriteLn adds CR LF after the one byte per code unit.
    EXPECT_EQ(pair.peer->Receive(c.wire.size() + 2), c.wire + "\r\n");
    // The count is in code units, so the text outside the BMP counts 2, one per surrogate.
    pair.io().Write(static_cast<std::int32_t>(c.text.size()));
    pair.io().Write(c.text);
    std::string counted = pair.peer->Receive(4 + c.wire.size());
    EXPECT_EQ(counted.substr(4), c.wire);
    // Every count here is below 256, so the last big-endian byte holds all of it.
    EXPECT_EQ(static_cast<unsigned char>(counted[3]), c.wire.size()) << "count in code units";
    // The counted text is sent back followed by the same bytes as a line, to test both reads.
    pair.peer->Send(counted + c.wire + "\r\n");
    EXPECT_EQ(pair.io().ReadString(pair.io().ReadInt32()), c.readBack);
    EXPECT_EQ(pair.io().ReadLn(), c.readBack);
  }
}

// Lines and texts are widened in blocks; every length up to a few blocks, with bytes of both
// halves of the range, catches a block that starts or ends one byte off.
TEST(EightBitText, EveryLengthReadsBackByteForByte) {
  ConnectedPair pair;
  for (std::size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    std::string bytes;
    String expected;
    for (std::size_t i = 0; i < length; ++i) {
      // The pattern depends on both i and length, so each length gets different bytes: for length
      // 1, i 0 gives 0x7A + 37 = 0x9F; the cast wraps larger sums into 0 to 255.
      unsigned char byte = static_cast<unsigned char>(0x7A + 37 * (i + length));
      // CR and LF would end the line early, so they become 0xFF.
      if (byte == '\n' || byte == '\r') byte = 0xFF;
      bytes += static_cast<char>(byte);
      expected += static_cast<char16_t>(byte);
    }
    // A big-endian count with only its low byte set, as length is at most 40.
    std::string count = {0, 0, 0, static_cast<char>(length)};
    pair.peer->Send(bytes + "\r\n" + count + bytes);
    EXPECT_EQ(pair.io().ReadLn(), expected);
    EXPECT_EQ(pair.io().ReadString(pair.io().ReadInt32()), expected);
  }
}

TEST(Connected, FollowsEachSidesClose) {
  struct Case {
    const char* name;
    std::string unread;  // bytes the peer sent and nobody read
    bool peerCloses;
    bool selfCloses;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"open", "", false, false, true},
      {"open with unread bytes", "x\n", false, false, true},
      {"peer closed, bytes unread", "x\n", true, false, true},
      {"peer closed, all read", "", true, false, false},
      {"this side closed, bytes unread", "x\n", false, true, false},
      {"both closed", "x\n", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectedPair pair;
    // The client's socket: its ports are the peer's the other way round.
    const std::uint16_t clientPort = pair.peer->RemotePort(), peerPort = pair.peer->LocalPort();
    if (!c.unread.empty()) pair.peer->Send(c.unread);
    if (c.peerCloses) pair.peer->Close();
    // Waits until the client's socket holds the sent bytes and the peer's close, so Connected is
    // not checked before they arrive.
    ASSERT_TRUE(WaitUntilSocketHolds(clientPort, peerPort, c.unread.size(), c.peerCloses))
        << "the bytes or the close never reached the client";
    if (c.selfCloses) pair.client.Disconnect();
    // Connected stays true while bytes from a closed peer remain unread, and becomes false once
    // this side closes.
    EXPECT_EQ(pair.client.Connected(), c.expected);
  }
}

TEST(Connected, PeerClosedAfterBytesStaysConnectedUntilTheyAreRead) {
  ConnectedPair pair;
  pair.peer->Send("first\r\nlast\r\n");
  pair.peer->Close();
  // Both lines come in the same send, so ReadLn keeps "last" buffered after returning "first".
  EXPECT_EQ(pair.io().ReadLn(), u"first");  // "last" now waits in the handler's buffer
  EXPECT_TRUE(pair.client.Connected());
  EXPECT_EQ(pair.io().ReadLn(), u"last");
  // With the buffer empty and the peer closed, Connected turns false before any read has failed.
  EXPECT_FALSE(pair.client.Connected());
  EXPECT_THROW(pair.io().ReadLn(), EIdConnClosedGracefully);
}

TEST(Connected, ThisSideClosedNeverUsesTheConnectionAgain) {
  ConnectedPair pair;
  pair.peer->Send("unread\r\n");
  pair.client.Disconnect();
  pair.client.Disconnect();  // a second close does nothing
  EXPECT_FALSE(pair.client.Connected());
  EXPECT_THROW(pair.io().ReadLn(), EIdNotConnected);
  EXPECT_THROW(pair.io().ReadInt32(), EIdNotConnected);
  EXPECT_THROW(pair.io().WriteLn(u"x"), EIdNotConnected);
  TIdMessageBytes message;
  message.AddLine(u"x");
  // A queued write on a closed connection returns false instead of throwing.
  EXPECT_FALSE(pair.io().WriteQueued(message));
  EXPECT_TRUE(pair.peer->WaitForClose()) << "the peer sees the close";
}

}  // namespace

namespace {

// The look ahead of a reader that hands over what it holds: Unread shows the bytes received
// and not yet read, and ReceiveHeld takes in what the socket holds, never waiting for more.
TEST(LookAhead, ReceiveHeldTakesWhatTheSocketHoldsAndNeverWaits) {
  ConnectedPair pair;
  // Receives take at most 4 bytes, so the 10 bytes sent need several.
  pair.io().SetRecvBufferSize(4);
  EXPECT_TRUE(pair.io().Unread().empty());
  const auto start = std::chrono::steady_clock::now();
  // With nothing in the socket, ReceiveHeld returns false at once instead of waiting.
  EXPECT_FALSE(pair.io().ReceiveHeld()) << "nothing waits";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  pair.peer->Send("ab\r\ncdefgh");
  // All 10 bytes must be in the client's socket before reading, so the receives below find them
  // there.
  ASSERT_TRUE(WaitUntilSocketHolds(pair.peer->RemotePort(), pair.peer->LocalPort(), 10, false));
  ASSERT_EQ(pair.io().ReadLn(), u"ab");  // one receive of at most 4 bytes
  // That receive took exactly "ab\r\n", so nothing is left unread.
  EXPECT_EQ(pair.io().Unread(), "");
  std::string taken;
  while (pair.io().ReceiveHeld()) taken = std::string(pair.io().Unread());
  EXPECT_EQ(taken, "cdefgh") << "each receive appends, at most 4 bytes at a time";
  // The socket is empty again, so it returns false.
  EXPECT_FALSE(pair.io().ReceiveHeld());
  const std::uint16_t clientPort = pair.peer->RemotePort(), serverPort = pair.peer->LocalPort();
  pair.peer->Close();
  // Waits until the peer's close reached the client, so ReceiveHeld meets the close and not an
  // empty socket.
  ASSERT_TRUE(WaitUntilSocketHolds(clientPort, serverPort, 0, true));
  EXPECT_FALSE(pair.io().ReceiveHeld()) << "the peer's close";
  EXPECT_EQ(pair.io().Unread(), "cdefgh") << "what came before the close stays to be read";
  // A time-out of 0 forbids waiting; "cdefgh" has no line end and the peer has closed, so ReadLn
  // must throw the graceful close.
  pair.io().SetReadTimeout(0);
  EXPECT_THROW(pair.io().ReadLn(), EIdConnClosedGracefully);
}

}  // namespace
