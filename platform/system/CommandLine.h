#pragma once
// The program's command line: the arguments after the program's name, as main() received
// them (the shell has already split them and taken the quotes away).
#include <vector>

#include "system/Text.h"

// Keeps argv[1..argc-1], each converted from UTF-8; the application object calls it once at
// start. Calling it again replaces what was kept. Any thread.
void CaptureCommandLine(int argc, char** argv);
// A copy of the kept arguments in their order; empty before the first capture. Any thread.
std::vector<String> CommandLineArguments();
