#pragma once
// The running program's own file.
#include "system/Text.h"

// Full path and file name of the running program (from /proc/self/exe), taken once as the
// program loads: a package upgrade that replaces the file while it runs changes nothing, and
// the settings stay beside the program under its own name. Empty when it cannot be read.
// Any thread.
String ProgramFileName();
