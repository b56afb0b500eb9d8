#pragma once
// Captures a command line for one test and puts the previous one back afterwards.
#include <string>
#include <vector>

#include "system/CommandLine.h"

class ScopedCommandLine {
 public:
  // Arguments after the program's name, in UTF-8.
  explicit ScopedCommandLine(const std::vector<std::string>& arguments) {
    for (const String& argument : CommandLineArguments()) saved_.push_back(ToUtf8(argument));
    Capture(arguments);
  }
  ~ScopedCommandLine() { Capture(saved_); }

  ScopedCommandLine(const ScopedCommandLine&) = delete;
  ScopedCommandLine& operator=(const ScopedCommandLine&) = delete;

 private:
  static void Capture(const std::vector<std::string>& arguments) {
    std::vector<std::string> storage{"program"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    CaptureCommandLine(static_cast<int>(storage.size()), argv.data());
  }

  std::vector<std::string> saved_;
};
