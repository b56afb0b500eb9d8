#pragma once
// Sets the locale variables for one test and puts the old values back afterwards, refreshing
// the platform's locale settings both times, so one test's locale never leaks into the next.
// Use it on the test's own thread, before any other thread reads the environment.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "system/Locale.h"

class ScopedLocaleEnvironment {
 public:
  // Each of LC_ALL, LC_MESSAGES, LC_NUMERIC and LANG is set to the value given for it and
  // unset when none is given.
  explicit ScopedLocaleEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
      auto given = values.find(name);
      if (given != values.end()) {
        setenv(name, given->second.c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    RefreshLocaleSettings();
  }
  // Only Name set to Value, the others unset.
  ScopedLocaleEnvironment(const std::string& Name, const std::string& Value)
      : ScopedLocaleEnvironment(std::map<std::string, std::string>{{Name, Value}}) {}

  ~ScopedLocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    RefreshLocaleSettings();
  }

  ScopedLocaleEnvironment(const ScopedLocaleEnvironment&) = delete;
  ScopedLocaleEnvironment& operator=(const ScopedLocaleEnvironment&) = delete;

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG"};
  std::map<std::string, std::optional<std::string>> saved_;
};
