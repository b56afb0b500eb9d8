/*
 * RAII guard for one environment variable: the constructor records its value or its absence, and
 * the destructor sets that value back or unsets the variable; copying is deleted, so only one
 * guard restores it.
 */
#pragma once
// Restores one environment variable when the test ends.
#include <cstdlib>
#include <optional>
#include <string>

class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~SavedVariable() {
    if (saved_)
      ::setenv(name_, saved_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name it points to must outlive the guard.
  const char* name_;
  std::optional<std::string> saved_;
};
