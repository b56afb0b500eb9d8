#pragma once
// A TCP server with one thread per accepted connection, running OnExecute for it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sockets/IdContext.h"
#include "sockets/IdException.h"
#include "sockets/IdGlobal.h"
#include "sockets/IdSocketHandle.h"
#include "system/ThreadSafety.h"

// Going active binds all IPv4 addresses and, where the system has IPv6, all IPv6 addresses
// (IPV6_V6ONLY, so both hold the same port) on DefaultPort (0: a free port, the same for both),
// with SO_REUSEADDR and ListenQueue; one accepting thread per binding, which retries every
// failed accept() and ends only when the server goes inactive; each accepted connection
// (TCP_NODELAY) gets a new thread with a small stack that runs OnExecute(context) and runs it
// again while the connection still counts as connected, swallows whatever it throws, closes
// the connection and ends; a reaping thread joins the ended ones, so the accepting threads
// never wait for them. Going inactive stops listening, closes every connection without
// writing anything, and waits with no time limit until every connection thread has ended.
// Every connection holds two descriptors, so going active also raises the process's soft limit
// of open descriptors to its hard limit.
// Threads: configure, SetActive and destroy from one controlling thread (the UI thread), never
// from inside OnExecute. Active() and Bindings() may be read from any thread.
class TIdTCPServer {
 public:
  TIdTCPServer();
  ~TIdTCPServer();  // goes inactive first
  TIdTCPServer(const TIdTCPServer&) = delete;
  TIdTCPServer& operator=(const TIdTCPServer&) = delete;

  // Port of the two default bindings (0: any free port). Only while inactive.
  void SetDefaultPort(std::uint16_t port);
  // Backlog of each listening socket. Only while inactive.
  void SetListenQueue(int connections);

  // Runs in the connection's own thread. Set before going active.
  std::function<void(TIdContext& AContext)> OnExecute;

  // true: binds and listens; on a failed binding closes what it had opened and throws
  // EIdCouldNotBindSocket (a port in use: "... already in use"). false: see above. Setting the
  // current state again does nothing.
  void SetActive(bool active);
  bool Active() const noexcept EXCLUDES(stateMutex_);

  // The listening addresses while active (with the real port); empty while inactive.
  std::vector<TIdSocketHandle> Bindings() const EXCLUDES(stateMutex_);

 private:
  struct Listener;
  struct Connection;
  void Start() EXCLUDES(stateMutex_);
  void Stop() EXCLUDES(stateMutex_, connectionsMutex_);
  // Accepting thread of one binding.
  void AcceptLoop(Listener* listener) EXCLUDES(connectionsMutex_);
  static void* ConnectionMain(void* connection);  // a connection's thread
  void RunConnection(Connection* connection) EXCLUDES(connectionsMutex_);
  // Reaping thread: joins ended connection threads.
  void ReapLoop() EXCLUDES(connectionsMutex_);

  std::uint16_t defaultPort_ = 0;
  int listenQueue_ = IdDefaultListenQueue;

  mutable TMutex stateMutex_;  // whether the server is active, and its bindings
  bool active_ GUARDED_BY(stateMutex_) = false;
  std::vector<TIdSocketHandle> bindings_ GUARDED_BY(stateMutex_);

  // Controlling thread only.
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::thread reaper_;

  TMutex connectionsMutex_;  // the live and the ended connection threads
  std::condition_variable connectionsEnded_;
  std::condition_variable reapable_;  // finished_ has threads, or reaperStop_
  std::list<Connection*> connections_ GUARDED_BY(connectionsMutex_);  // live connection threads
  // Ended threads not yet joined (pthread_t).
  std::vector<unsigned long> finished_ GUARDED_BY(connectionsMutex_);
  // Set by Stop once every connection thread has ended.
  bool reaperStop_ GUARDED_BY(connectionsMutex_) = false;
};
