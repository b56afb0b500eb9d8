#pragma once
// Many chat clients in a few threads: they log in, send chat messages (as fast as TCP
// takes them, or at a fixed offered rate) and check what comes back.
#include <cstdint>
#include <string>

namespace chatload {

struct LoadOptions {
  int port = 4080;
  std::string password;
  int users = 200;             // healthy clients, each sends and reads
  int messages = 250;          // per user
  int size = 64;               // bytes per message, at least 16
  double offered = 0;          // deliveries per second over all users; 0 = blast
  bool stalledReader = false;  // one more client that logs in and then never reads
  bool chat = true;            // false: log in, stay idle until Finish()
  int threads = 4;
  double timeScale = 1;  // every time bound of the checks, times this (a sanitizer build)
};

struct LoadResult {
  bool ok = false;
  std::string error;
  double logInSeconds = 0;
  double sendSeconds = 0;  // first send to the last delivery
  uint64_t deliveries = 0;
  double deliveriesPerSecond = 0;
  double p50us = 0, p99us = 0, maxus = 0;
  int cut = 0;  // healthy clients whose connection closed
  bool stalledLoggedOut = false;
};

class LoadRun {
 public:
  explicit LoadRun(const LoadOptions& options);
  ~LoadRun();
  // Logs every user in and waits until every user has seen the full list.
  bool LogIn(LoadResult& result);
  // Sends and waits for every delivery.
  void Chat(LoadResult& result);
  // Closes every connection.
  void Finish();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace chatload
