#pragma once
// A message box double: records every box asked for and returns at once, so no test waits
// for a person. It replaces the real boxes for its lifetime and puts back what was there.
#include <vector>

#include "system/MessageBox.h"

class MessageBoxRecorder : public MessageBoxService {
 public:
  struct Box {
    HWND owner;
    String text;
    String caption;
    unsigned style;
  };

  MessageBoxRecorder();
  ~MessageBoxRecorder() override;
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  // Records the box and answers IDOK, as a user pressing OK at once would.
  int Show(HWND Owner, const String& Text, const String& Caption, unsigned Style) override;

  // Every box asked for, oldest first. Read it from the thread that shows the boxes.
  const std::vector<Box>& boxes() const { return boxes_; }
  void clear() { boxes_.clear(); }

 private:
  MessageBoxService* previous_;
  std::vector<Box> boxes_;
};
