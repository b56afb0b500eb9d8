/*
 * Installs itself as the message box service, records each Show call, and puts back the previous
 * service when destroyed.
 */
#include "MessageBoxRecorder.h"

MessageBoxRecorder::MessageBoxRecorder() : previous_(SetMessageBoxServiceForTests(this)) {}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxServiceForTests(previous_); }

int MessageBoxRecorder::Show(HWND Owner, const String& Text, const String& Caption,
                             unsigned Style) {
  boxes_.push_back(Box{Owner, Text, Caption, Style});
  return IDOK;
}
