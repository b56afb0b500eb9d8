// Feeds arbitrary bytes, cut into arbitrary receives, to the line, count and text reads, and
// checks every result against a plain model of the framing rules over the same bytes.
//
// Input: a few setting bytes, a script of reads, then the bytes the peer sends, each piece
// going over a sequenced-packet socket pair so the cuts survive into the receives.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sockets/IdIOHandler.h"
#include "sockets/SocketCore.h"

namespace {

enum class Op : std::uint8_t { Line, Count, TextOfCount, TextOfN };

// What the framing rules say a read yields on this byte stream after the peer closed.
struct Model {
  std::string bytes;
  std::size_t at = 0;
  std::size_t maxLine = 0;

  enum class Outcome { Value, TooLong, Closed, TooLarge };
  struct Result {
    Outcome outcome;
    String text;
    std::int32_t count = 0;
  };

  static String Chars(const std::string& b) {
    String s;
    for (char c : b) s += static_cast<char16_t>(static_cast<unsigned char>(c));
    return s;
  }
  Result Line() {
    std::size_t lf = bytes.find('\n', at);
    std::size_t end = lf == std::string::npos ? bytes.size() : lf;
    if (end - at > maxLine) return {Outcome::TooLong, {}};
    if (lf == std::string::npos) return {Outcome::Closed, {}};
    std::size_t textEnd = lf > at && bytes[lf - 1] == '\r' ? lf - 1 : lf;
    Result result{Outcome::Value, Chars(bytes.substr(at, textEnd - at))};
    at = lf + 1;
    return result;
  }
  Result Count() {
    if (bytes.size() - at < 4) return {Outcome::Closed, {}};
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    at += 4;
    return {Outcome::Value, {}, static_cast<std::int32_t>(v)};
  }
  Result Text(std::int32_t n) {
    if (n < 1) return {Outcome::Value, {}};
    if (n > IdMaxCountedBytes) return {Outcome::TooLarge, {}};
    if (bytes.size() - at < static_cast<std::size_t>(n)) return {Outcome::Closed, {}};
    Result result{Outcome::Value, Chars(bytes.substr(at, static_cast<std::size_t>(n)))};
    at += static_cast<std::size_t>(n);
    return result;
  }
};

// The handler disagrees with the framing rules: say where, then crash for the fuzzer.
void Check(bool ok, int op, int expected, int got, std::size_t at) {
  if (ok) return;
  std::fprintf(stderr, "read kind %d at byte %zu: expected outcome %d, got %d\n", op, at, expected,
               got);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int recvSize = input.ConsumeBool() ? 4096 : input.ConsumeIntegralInRange<int>(1, 64);
  const int maxLine =
      input.ConsumeBool() ? IdDefaultMaxLineLength : input.ConsumeIntegralInRange<int>(1, 64);
  std::vector<std::pair<Op, std::int32_t>> script(input.ConsumeIntegralInRange<int>(1, 32));
  for (auto& [op, n] : script) {
    op = static_cast<Op>(input.ConsumeIntegralInRange<int>(0, 3));
    // Mostly near the largest count, so both sides of it come up; sometimes any count at all.
    n = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::int32_t>(-2, IdMaxCountedBytes + 2)
                            : input.ConsumeIntegral<std::int32_t>();
  }
  std::vector<std::string> pieces;
  std::string all;
  while (input.remaining_bytes() > 0) {
    // At most one receive's worth, since a packet longer than the receive would be cut short.
    std::size_t length =
        input.ConsumeIntegralInRange<std::size_t>(1, static_cast<std::size_t>(recvSize));
    std::string piece = input.ConsumeBytesAsString(length);
    if (piece.empty()) break;
    all += piece;
    pieces.push_back(std::move(piece));
  }

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  TIdIOHandler io;
  idsockets_detail::Access::Attach(io, std::make_shared<idsockets_detail::SocketCore>(fds[0]),
                                   TIdSocketHandle{});
  io.SetRecvBufferSize(recvSize);
  io.SetMaxLineLength(maxLine);
  io.SetReadTimeout(20000);  // never reached: the peer sends everything, then closes
  // Peer thread: sends each piece as one packet, then closes its end.
  std::thread peer([&pieces, fd = fds[1]] {
    for (const std::string& piece : pieces) {
      if (send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
    }
    close(fd);
  });

  Model model{all, 0, static_cast<std::size_t>(maxLine)};
  std::int32_t lastCount = 0;
  for (auto [op, n] : script) {
    Model::Result expected{};
    std::optional<Model::Outcome> got;
    String text;
    std::int32_t count = 0;
    try {
      // clang-format off
      switch (op) {
        case Op::Line: expected = model.Line(); text = io.ReadLn(); break;
        case Op::Count: expected = model.Count(); count = io.ReadInt32(); break;
        case Op::TextOfCount: expected = model.Text(lastCount); text = io.ReadString(lastCount); break;
        case Op::TextOfN: expected = model.Text(n); text = io.ReadString(n); break;
      }
      // clang-format on
      got = Model::Outcome::Value;
    } catch (const EIdReadLnMaxLineLengthExceeded&) {
      got = Model::Outcome::TooLong;
    } catch (const EIdConnClosedGracefully&) {
      got = Model::Outcome::Closed;
    } catch (const EIdCountTooLarge&) {
      got = Model::Outcome::TooLarge;
    }
    const std::size_t at = model.at;
    Check(got == expected.outcome, static_cast<int>(op), static_cast<int>(expected.outcome),
          got ? static_cast<int>(*got) : -1, at);
    // A count over the largest takes nothing, so reading goes on from the same byte; any
    // other failed read ends the connection's use.
    if (*got == Model::Outcome::TooLarge) continue;
    if (*got != Model::Outcome::Value) break;
    Check(text == expected.text && count == expected.count, static_cast<int>(op), 0, 0, at);
    if (op == Op::Count) lastCount = count;
  }
  io.Close();  // the peer's blocked send, if any, fails now
  peer.join();
  return 0;
}
