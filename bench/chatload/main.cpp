// chatload: logs users into TolloS and into a minimal relay of its own, has them chat, checks
// that every client got every message exactly once and in one order, and prints TolloS's
// figures beside the relay's. Exits 1 when a check fails, 2 when a figure misses its bar.
#include "LoadClient.h"
#include "MassDisconnect.h"
#include "Processes.h"
#include "Relay.h"
#include "SideClient.h"

#include "PrivateNetwork.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace chatload;

namespace {

// The server under test and the relay use different ports.
constexpr int kTolloSPort = 4080;
constexpr int kRelayPort = 4081;
const char* const kPassword = "chatload";

// One line of the result table, all values already text; pass stays true for rows without a bar.
struct Row {
  std::string scenario, figure, tollos, relay, ratio, bar;
  bool pass = true;
};
// Rows are kept for the Markdown table printed at the end; checksFailed, set when a server did not
// start or a run reported an error, makes the exit code 1.
std::vector<Row> rows;
bool checksFailed = false;

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Rounds to the nearest integer and inserts commas from the right: 1234567.6 gives "1234568", then
// "1234,568", then "1,234,568".
std::string Thousands(double value) {
  std::string digits = std::to_string(static_cast<long long>(value + 0.5));
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

struct Target {
  // With relay true the built-in relay is started and binary is not used.
  bool relay;
  std::string binary;
};

// Time bounds of the checks: a sanitizer build of TolloS (or of chatload) runs many times
// slower, and the bounds grow with it.
double kSlower = 1;

// True when chatload itself was built with a sanitizer, or when the server binary's bytes name a
// sanitizer runtime library; the whole file is read into memory for the search.
bool SanitizerBuild(const std::string& binary) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  (void)binary;
  return true;
#else
  std::FILE* file = std::fopen(binary.c_str(), "rb");
  if (file == nullptr) return false;
  std::string bytes;
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    bytes.append(chunk, got);
  std::fclose(file);
  return bytes.find("libtsan.so") != std::string::npos ||
         bytes.find("libasan.so") != std::string::npos;
#endif
}

// One fresh server, one load run on it.
std::optional<LoadResult> Run(const Target& target, const LoadOptions& base, const char* what) {
  ServerProcess server;
  LoadOptions options = base;
  options.password = kPassword;
  // The port and the time scale follow the target, so the load code needs no other knowledge of
  // it.
  options.port = target.relay ? kRelayPort : kTolloSPort;
  options.timeScale = kSlower;
  bool started = target.relay ? server.StartRelay(kPassword, options.port)
                              : server.StartTolloS(target.binary, kPassword, options.port);
  if (!started) {
    std::fprintf(stderr, "%s: the %s did not start\n", what, target.relay ? "relay" : "server");
    checksFailed = true;
    return std::nullopt;
  }
  LoadResult result;
  LoadRun run(options);
  // Chat runs only after every user logged in and only when options.chat is set; Finish runs
  // either way.
  if (run.LogIn(result) && options.chat) run.Chat(result);
  run.Finish();
  std::fprintf(stderr,
               "  (%s on the %s: log-in %.3f s, %s deliveries in %.3f s, p99 %.3f ms%s%s)\n", what,
               target.relay ? "relay" : "server", result.logInSeconds,
               Thousands(static_cast<double>(result.deliveries)).c_str(), result.sendSeconds,
               result.p99us / 1000, result.ok ? "" : ": ", result.error.c_str());
  // A failed run yields no result, so its figures are left out of the table.
  if (!result.ok) {
    checksFailed = true;
    return std::nullopt;
  }
  return result;
}

void Add(Row row) {
  std::printf("  %-8s %-28s %14s %14s %7s  %s%s\n", row.scenario.c_str(), row.figure.c_str(),
              row.tollos.c_str(), row.relay.c_str(), row.ratio.c_str(), row.bar.c_str(),
              row.bar.empty() ? "" : (row.pass ? " ok" : " MISSED"));
  std::fflush(stdout);
  rows.push_back(std::move(row));
}

void Compare(const char* scenario, const LoadResult& tollos, const std::optional<LoadResult>& relay,
             std::optional<double> minimumRatio, std::optional<double> p99BarUs) {
  // relay may be absent; its cells then stay empty and the ratio is 0. A server at 500,000
  // deliveries per second against a relay at 1,000,000 gives 0.50.
  double ratio = relay ? tollos.deliveriesPerSecond / relay->deliveriesPerSecond : 0;
  Add({scenario, "log-in of all users (s)", Fixed(tollos.logInSeconds, 3),
       relay ? Fixed(relay->logInSeconds, 3) : "", "", ""});
  Row rate{scenario,
           "deliveries per second",
           Thousands(tollos.deliveriesPerSecond),
           relay ? Thousands(relay->deliveriesPerSecond) : "",
           relay ? Fixed(ratio, 2) : "",
           ""};
  if (minimumRatio) {
    rate.bar = "ratio >= " + Fixed(*minimumRatio, 1);
    // Without relay figures a ratio bar is missed.
    rate.pass = relay && ratio >= *minimumRatio;
  }
  Add(rate);
  Add({scenario, "latency p50 (ms)", Fixed(tollos.p50us / 1000, 3),
       relay ? Fixed(relay->p50us / 1000, 3) : "", "", ""});
  Row p99{scenario,
          "latency p99 (ms)",
          Fixed(tollos.p99us / 1000, 3),
          relay ? Fixed(relay->p99us / 1000, 3) : "",
          "",
          ""};
  if (p99BarUs) {
    // The bar is given in microseconds and shown in milliseconds: 4000 gives "< 4 ms".
    p99.bar = "< " + Fixed(*p99BarUs / 1000, 0) + " ms";
    p99.pass = tollos.p99us < *p99BarUs;
  }
  Add(p99);
  Add({scenario, "latency max (ms)", Fixed(tollos.maxus / 1000, 3),
       relay ? Fixed(relay->maxus / 1000, 3) : "", "", ""});
}

void Blast(const Target& tollos, const Target& relay) {
  LoadOptions options;  // 200 users, 250 messages of 64 bytes
  auto a = Run(tollos, options, "blast");
  auto b = Run(relay, options, "blast");
  // The server must reach at least 0.4 of the relay's delivery rate; latency has no bar here.
  if (a) Compare("blast", *a, b, 0.4, std::nullopt);
}

void Paced(const Target& tollos, const Target& relay) {
  LoadOptions options;
  options.offered = 200000;
  options.messages = 15;  // 3 s at 5 messages per user per second
  auto a = Run(tollos, options, "paced");
  auto b = Run(relay, options, "paced");
  // The paced run is judged on latency alone: p99 under 4 ms.
  if (a) Compare("paced", *a, b, std::nullopt, 4000);
}

// The relay's figures are left out here: it has no output limits worth comparing.
void Big(const Target& tollos) {
  LoadOptions options;
  options.users = 40;
  options.size = 3000;
  auto a = Run(tollos, options, "big");
  Add({"big", "healthy readers cut", a ? std::to_string(a->cut) : "failed", "", "", "0",
       a && a->cut == 0});
  if (a) Compare("big", *a, std::nullopt, std::nullopt, std::nullopt);
}

void Stalled(const Target& tollos) {
  LoadOptions options;
  options.size = 256;  // enough bytes to pass the stalled reader's queue limit
  // The same load runs twice, without and with a stalled reader, each on a fresh server.
  auto without = Run(tollos, options, "stalled (without)");
  options.stalledReader = true;
  auto with = Run(tollos, options, "stalled (with)");
  if (!without || !with) return;
  // With 90,000 deliveries per second against 100,000 without, the ratio is 0.90 and just meets
  // its bar.
  double ratio = with->deliveriesPerSecond / without->deliveriesPerSecond;
  Add({"stalled", "deliveries/s with / without", Thousands(with->deliveriesPerSecond),
       Thousands(without->deliveriesPerSecond), Fixed(ratio, 2), "ratio >= 0.9", ratio >= 0.9});
  Add({"stalled", "stalled reader logged out", with->stalledLoggedOut ? "yes" : "no", "", "", "yes",
       with->stalledLoggedOut});
}

// A load run on a fresh TolloS with one more user beside it: logged in after the others, before
// they chat, and reading at its own pace. Also measures how long the side user's log-in took.
struct Beside {
  std::optional<LoadResult> result;
  // Whether the server closed the side user's connection within the wait below.
  bool sideLoggedOut = false;
};
Beside RunWithSideReader(const Target& tollos, const LoadOptions& base, const char* what,
                         std::size_t bytesPerStep, int stepMs) {
  Beside beside;
  ServerProcess server;
  LoadOptions options = base;
  options.password = kPassword;
  options.port = kTolloSPort;
  options.timeScale = kSlower;
  if (!server.StartTolloS(tollos.binary, kPassword, options.port)) {
    std::fprintf(stderr, "%s: the server did not start\n", what);
    checksFailed = true;
    return beside;
  }
  LoadResult result;
  LoadRun run(options);
  // Declared after server and run, so it is destroyed first and its reader stops before those go.
  SideClient side(options.port, kPassword, "side", bytesPerStep, stepMs);
  double welcome = 0;
  std::string why;
  // The side user logs in after all load users and before the chat; if its log-in fails there is
  // no chat.
  if (run.LogIn(result) && side.LogIn(welcome, why)) run.Chat(result);
  // why is set only by a failed side log-in.
  if (!why.empty()) result.ok = false, result.error = "side user: " + why;
  // A reader below the floor is not waited for: it meets the queue limit or the stall bound.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10) * kSlower;
  while (!side.Closed() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  beside.sideLoggedOut = side.Closed();
  // Finish comes after the wait, so the load users stay connected while the side reader is
  // watched.
  run.Finish();
  std::fprintf(stderr, "  (%s: %s deliveries in %.3f s, side reader took %llu bytes%s%s)\n", what,
               Thousands(static_cast<double>(result.deliveries)).c_str(), result.sendSeconds,
               static_cast<unsigned long long>(side.Taken()), result.ok ? "" : ": ",
               result.error.c_str());
  if (!result.ok) {
    checksFailed = true;
    return beside;
  }
  beside.result = result;
  return beside;
}

// 20 users at full speed; one more reads 1 KiB every 100 ms (10 KiB/s, below the floor).
void Slow(const Target& tollos) {
  LoadOptions options;
  options.users = 20;
  options.messages = 40000;
  auto without = Run(tollos, options, "slow (without)");
  // 1024 bytes every 100 ms is the 10 KiB/s pace named above.
  Beside with = RunWithSideReader(tollos, options, "slow (with)", 1024, 100);
  if (!without || !with.result) return;
  double ratio = with.result->deliveriesPerSecond / without->deliveriesPerSecond;
  Add({"slow", "deliveries/s with / without", Thousands(with.result->deliveriesPerSecond),
       Thousands(without->deliveriesPerSecond), Fixed(ratio, 2), "ratio >= 0.9", ratio >= 0.9});
  // Reported only: the row has no bar, so it never fails.
  Add({"slow", "slow reader logged out", with.sideLoggedOut ? "yes" : "no", "", "", "", true});
}

// 300 users each post 8 texts of 4,096 bytes at once. Beside it, a new user logs in during the
// flood, and in a second run the server gets SIGTERM in the middle of it.
void Burst(const Target& tollos) {
  LoadOptions options;
  options.users = 300;
  options.messages = 8;
  options.size = 4096;
  {
    ServerProcess server;
    LoadOptions o = options;
    o.password = kPassword;
    o.port = kTolloSPort;
    o.timeScale = kSlower;
    if (!server.StartTolloS(tollos.binary, kPassword, o.port)) {
      std::fprintf(stderr, "burst: the server did not start\n");
      checksFailed = true;
      return;
    }
    LoadResult result;
    LoadRun run(o);
    double welcome = -1;
    std::string why;
    if (run.LogIn(result)) {
      // A new user logs in while the flood is on.
      std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SideClient side(o.port, kPassword, "late", 1 << 20, 0);
        // welcome stays -1 on failure, the mark read by the row below.
        if (!side.LogIn(welcome, why)) welcome = -1;
      });
      run.Chat(result);
      // Joined before the scope ends, as the thread writes welcome and why by reference.
      late.join();
    }
    run.Finish();
    std::fprintf(stderr, "  (burst: %s deliveries in %.3f s, %d cut%s%s)\n",
                 Thousands(static_cast<double>(result.deliveries)).c_str(), result.sendSeconds,
                 result.cut, result.ok ? "" : ": ", result.error.c_str());
    Add({"burst", "connections cut", std::to_string(result.cut), "", "", "0",
         result.ok && result.cut == 0});
    Add({"burst", "late log-in gets its list (s)",
         welcome < 0 ? "failed: " + why : Fixed(welcome, 3), "", "",
         "< " + Fixed(kSlower, 0) + " s", welcome >= 0 && welcome < 1 * kSlower});
  }
  // SIGTERM in the middle of a flood, of the burst and of a blast: exit code 0 within 2 s.
  LoadOptions blast;
  blast.messages = 2000;
  // Two floods: the burst's options and a blast of 2000 messages per user on the default users.
  for (const LoadOptions* flood : {&options, &blast}) {
    ServerProcess server;
    LoadOptions o = *flood;
    o.password = kPassword;
    o.port = kTolloSPort;
    o.timeScale = kSlower;
    if (!server.StartTolloS(tollos.binary, kPassword, o.port)) {
      checksFailed = true;
      return;
    }
    LoadResult result;
    LoadRun run(o);
    double seconds = -1;
    bool ended = false;
    if (run.LogIn(result)) {
      std::thread stop([&] {
        // The stop comes 30 ms into the burst and 300 ms into the blast, so both are cut off
        // mid-flood.
        std::this_thread::sleep_for(std::chrono::milliseconds(flood == &options ? 30 : 300));
        ended = server.Stop(seconds);
      });
      run.Chat(result);  // fails: the server goes away
      stop.join();
    }
    run.Finish();
    // Passes only if the server ended, exited with code 0 and took under 2 s times kSlower.
    const bool ok = ended && server.ExitCode() == 0 && seconds < 2 * kSlower;
    Add({flood == &options ? "burst" : "blast", "SIGTERM mid-flood: exit (s)",
         ended ? Fixed(seconds, 3) + " code " + std::to_string(server.ExitCode()) : "did not end",
         "", "", "0 in < " + Fixed(2 * kSlower, 0) + " s", ok});
  }
}

void Idle(const Target& tollos) {
  constexpr int kUsers = 1000;
  ServerProcess server;
  if (!server.StartTolloS(tollos.binary, kPassword, kTolloSPort)) {
    std::fprintf(stderr, "idle: the server did not start\n");
    checksFailed = true;
    return;
  }
  // The baseline is read half a second after the start, so the growth below belongs to the users.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  long before = server.ResidentKiB();
  LoadOptions options;
  options.users = kUsers;
  options.chat = false;
  options.password = kPassword;
  options.timeScale = kSlower;
  options.port = kTolloSPort;
  LoadResult result;
  LoadRun run(options);
  if (!run.LogIn(result)) {
    std::fprintf(stderr, "idle: %s\n", result.error.c_str());
    checksFailed = true;
    return;
  }
  // Idle means after the log-in storm: the window may still be catching up on its display.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  long after = server.ResidentKiB();
  double cpuStart = server.CpuSeconds();
  auto wallStart = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  double cpu = server.CpuSeconds() - cpuStart;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  // With 10,000 KiB before and 42,000 KiB after, 1,000 users cost 32 KiB each.
  double perUser = static_cast<double>(after - before) / kUsers;
  // CPU share in percent over the measured wall time: 0.1 s of CPU over 10 s gives 1%.
  double load = 100 * cpu / wall;
  // These bars do not grow with kSlower.
  Add({"idle", "log-in of 1,000 users (s)", Fixed(result.logInSeconds, 3), "", "", "< 3 s",
       result.logInSeconds < 3});
  Add({"idle", "resident memory per user (KiB)", Fixed(perUser, 1), "", "", "<= 64",
       perUser <= 64});
  Add({"idle", "CPU of 1,000 idle users (%)", Fixed(load, 2), "", "", "< 2", load < 2});
  run.Finish();
}

void Disconnect(const Target& tollos) {
  constexpr int kConnections = 5000;
  ServerProcess server;
  if (!server.StartTolloS(tollos.binary, kPassword, kTolloSPort)) {
    std::fprintf(stderr, "disconnect: the server did not start\n");
    checksFailed = true;
    return;
  }
  DisconnectResult result = MassDisconnect(kTolloSPort, kPassword, kConnections);
  std::fprintf(stderr, "  (disconnect: %d connections opened in %.3f s%s%s)\n", result.connections,
               result.openSeconds, result.ok ? "" : ": ", result.error.c_str());
  if (!result.ok) {
    checksFailed = true;
    return;
  }
  // Reported only: the row has no bar.
  Add({"reset", "connections reset at once", Thousands(result.connections), "", "", "", true});
  Add({"reset", "new user logs in, chats (s)", Fixed(result.newUserSeconds, 3), "", "", "< 0.5 s",
       result.newUserSeconds < 0.5});
}

void Usage() {
  std::fprintf(stderr,
               "usage: chatload [--server PATH-TO-TolloS] [--only "
               "blast|paced|big|stalled|slow|burst|idle|reset]...\n");
}

}  // namespace

int main(int argc, char** argv) {
  // With exactly --relay PORT PASSWORD the process only runs the relay and returns its result.
  if (argc == 4 && std::strcmp(argv[1], "--relay") == 0)
    return RunRelay(std::atoi(argv[2]), argv[3]);
  std::string binary =
      (std::filesystem::canonical("/proc/self/exe").parent_path() / "../../server/TolloS").string();
  std::set<std::string> only;
  // --only may repeat; an unknown argument, or --server or --only without a value, prints the
  // usage and exits 1.
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--server" && i + 1 < argc)
      binary = argv[++i];
    else if (argument == "--only" && i + 1 < argc)
      only.insert(argv[++i]);
    else
      return Usage(), 1;
  }
  if (!std::filesystem::exists(binary)) {
    std::fprintf(stderr, "no server at %s (build it, or pass --server)\n", binary.c_str());
    return 1;
  }
  if (SanitizerBuild(binary)) {
    // Read by every later run through options.timeScale and by the bounds of the checks.
    kSlower = 10;
    std::fprintf(stderr, "a sanitizer build: the checks' time bounds are ten times as long\n");
  }
  // A network namespace of its own: port 4080 is free, and nothing else on the machine sees it.
  if (!EnterPrivateNetwork()) return 1;
  Target tollos{false, binary}, relay{true, ""};
  // Without --only every scenario runs; names not in the list are ignored, so an unknown name runs
  // nothing.
  auto wanted = [&](const char* name) { return only.empty() || only.count(name); };
  std::printf("  %-8s %-28s %14s %14s %7s  %s\n", "scenario", "figure", "TolloS", "relay", "ratio",
              "bar");
  // Scenarios run in this fixed order, whatever the order of --only.
  if (wanted("blast")) Blast(tollos, relay);
  if (wanted("paced")) Paced(tollos, relay);
  if (wanted("big")) Big(tollos);
  if (wanted("stalled")) Stalled(tollos);
  if (wanted("slow")) Slow(tollos);
  if (wanted("burst")) Burst(tollos);
  if (wanted("idle")) Idle(tollos);
  if (wanted("reset")) Disconnect(tollos);
  // The same rows again as a Markdown table, after all the live output.
  std::printf(
      "\n| scenario | figure | TolloS | relay | ratio | bar |\n|---|---|---:|---:|---:|---|\n");
  bool barsMet = true;
  for (const Row& row : rows) {
    std::printf("| %s | %s | %s | %s | %s | %s%s |\n", row.scenario.c_str(), row.figure.c_str(),
                row.tollos.c_str(), row.relay.c_str(), row.ratio.c_str(), row.bar.c_str(),
                row.bar.empty() ? "" : (row.pass ? " (met)" : " (MISSED)"));
    barsMet = barsMet && row.pass;
  }
  // A failed check outranks missed bars: the exit code is 1 even when bars were missed too.
  if (checksFailed) {
    std::printf("\nA check failed: see the messages above.\n");
    return 1;
  }
  return barsMet ? 0 : 2;
}
