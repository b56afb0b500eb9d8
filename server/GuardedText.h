#pragma once
// A text that one thread replaces while others read it: every read takes a whole copy, the
// old value or the new one, never one in the middle of being replaced.
#include <mutex>

#include "system/Text.h"

namespace tollos {

class TGuardedText {
 public:
  String Get() const {
    std::lock_guard guard(lock_);
    return value_;
  }
  void Set(const String& Value) {
    std::lock_guard guard(lock_);
    value_ = Value;
  }

 private:
  mutable std::mutex lock_;  // guards value_ and nothing else
  String value_;
};

}  // namespace tollos
