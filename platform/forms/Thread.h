#pragma once
// A thread whose body is Execute. Created idle: Start() begins it (a constructor cannot, since
// the derived part does not exist yet). Hand-offs to the UI thread: Synchronize waits until the
// UI thread has run the method, Queue never waits. The UI thread runs both, in the order they
// were made, whenever it processes messages: in its main loop, in a modal dialog or message
// box, in ProcessMessages / DoEvents, and in WaitFor.
#include <exception>
#include <functional>
#include <memory>

class TThread {
 public:
  TThread();
  // A thread still running is asked to stop and waited for. By then the derived part is
  // gone, so a derived class whose body may still run stops it first (Terminate and WaitFor
  // in its own destructor, or before the object is deleted).
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Any thread; once.
  void Start();
  // The stop request: sets the stop flag (Terminated) and calls TerminatedSet. Any thread.
  void Terminate();
  bool Terminated() const;
  // Execute has returned.
  bool Finished() const;
  // Waits until Execute has returned (at once when never started) and returns the value the
  // body set with SetReturnValue (0 when it set none). Called on the UI thread it serves
  // hand-offs while it waits, so a thread waiting in Synchronize can finish.
  int WaitFor();

  // Runs Method on the UI thread and returns once it has run (at once when called there). An
  // exception from Method comes back to the caller.
  static void Synchronize(std::function<void()> Method);
  // Puts Method in the UI thread's queue and returns at once; an exception from it is shown
  // in the application's error box.
  static void Queue(std::function<void()> Method);
  static bool IsUIThread();

 protected:
  // The body; runs on the new thread.
  virtual void Execute() = 0;
  // Called by Terminate, on the thread that asked: wake the body here if it waits.
  virtual void TerminatedSet() {}
  void SetReturnValue(int Value);

 private:
  struct State;
  std::shared_ptr<State> state_;
};
