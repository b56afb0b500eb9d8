#pragma once
// Which lock guards what, said in clang's thread-safety attributes so that a clang build with
// -Wthread-safety checks every access; other compilers ignore them. std::mutex carries no
// attributes in libstdc++, so the locks that are checked are TMutex, held through TLock.
#include <mutex>

#if defined(__clang__)
#define TOLLO_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TOLLO_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) TOLLO_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY TOLLO_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) TOLLO_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) TOLLO_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) TOLLO_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) TOLLO_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TOLLO_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) TOLLO_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) TOLLO_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) TOLLO_THREAD_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS TOLLO_THREAD_ATTRIBUTE(no_thread_safety_analysis)

// A std::mutex the analysis knows as a lock.
class CAPABILITY("mutex") TMutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  // For a std::condition_variable, through TLock::Native().
  std::mutex& Native() { return mutex_; }

 private:
  std::mutex mutex_;
};

// Holds a TMutex for its scope; Native() lets a std::condition_variable wait on it, which
// gives the lock back before the wait returns.
class SCOPED_CAPABILITY TLock {
 public:
  explicit TLock(TMutex& Mutex) ACQUIRE(Mutex) : lock_(Mutex.Native()) {}
  ~TLock() RELEASE() {}
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;
  std::unique_lock<std::mutex>& Native() { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
};
