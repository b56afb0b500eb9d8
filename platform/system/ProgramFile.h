#pragma once
// The running program's own file.
#include "system/Text.h"

// Full path and file name of the running program (from /proc/self/exe); empty when it cannot
// be read. Any thread.
String ProgramFileName();
