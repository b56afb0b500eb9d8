#pragma once
// The client's one reader thread. While the user is logged in it reads every server message
// of the connection and hands the complete ones to the UI thread: one reply it waited for,
// together with every further reply it has already received whole, in one hand-off, where
// each is applied in turn as ProcessReply applies one. It is idle, waiting without using the
// processor, before the first log-in, after a log-out and after a lost connection, and it
// ends only at exit.
//
// Why it is safe: the UI thread and the reader meet only in the run state below, guarded by
// one mutex. The replies are written by the reader alone and read by the UI thread only while
// the reader waits for that very hand-off. The UI thread never waits for a reader that waits
// for it: StopReading and the stop at exit answer a pending hand-off themselves.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include <vector>

#include "ChatCodec.h"
#include "forms/Thread.h"
#include "system/Text.h"

class TIdTCPClient;

namespace tollo {

class TClientThread : public TThread {
 public:
  // Created idle: once started, the body waits for StartReading or the stop request.
  explicit TClientThread(TIdTCPClient* Client);
  ~TClientThread() override;

  // UI thread: the idle reader begins to read replies; returns at once. Nothing changes when
  // it reads already.
  void StartReading();
  // UI thread, after the connection has been closed: returns once the reader is idle with its
  // fields empty; a reply read before the call never reaches the window.
  void StopReading();
  // UI thread, during a hand-off: applies Reply to the window.
  void ProcessReply();

  // The reply being read. Reader thread writes; UI thread reads only during its hand-off.
  ChatCodec::TReply Reply;

 protected:
  void Execute() override;  // the reader thread's body
  // The stop request (UI thread, at exit): wakes an idle reader and answers a pending
  // hand-off without applying it; WaitFor then ends promptly once the connection is closed.
  void TerminatedSet() override;

 private:
  // Guarded by Mutex; shared with the hand-offs queued to the UI thread, which may outlive
  // the thread object at exit.
  struct RunState {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool ReadAsked = false;          // StartReading made, not yet taken by the reader
    bool IdleAsked = false;          // StopReading waits for the reader to go idle
    bool Reading = false;            // the reader is in its read loop
    bool Ending = false;             // the stop at exit has been asked for
    uint64_t Generation = 0;         // advanced by StopReading and the stop; older hand-offs lapse
    bool HandOffApplied = false;     // the pending hand-off has run in the UI thread
    TClientThread* Owner = nullptr;  // cleared when the thread object goes
  };

  void ReadUntilIdle(uint64_t Generation);  // reader thread
  bool ReadReplyParts();                    // reader thread; false when the reader goes idle
  // Reader thread: hands Replies over and waits until the UI thread has applied them; false
  // when the hand-off lapsed. Replies is left empty.
  bool HandOff(uint64_t Generation, std::vector<ChatCodec::TReply>& Replies);
  // UI thread: what one complete reply changes in the window.
  static void ApplyReply(const ChatCodec::TReply& Reply);

  TIdTCPClient* const client_;
  const std::shared_ptr<RunState> state_;
};

}  // namespace tollo
