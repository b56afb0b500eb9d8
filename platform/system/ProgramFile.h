#pragma once
// The running program's own file.
#include "system/Text.h"

// The full path and file name of the running program file; empty when the system gives none.
String ProgramFilePath();
