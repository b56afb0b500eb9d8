#pragma once
// Gives the calling process a private, empty folder in place of the one that holds its own
// program file, so the settings file that lies beside the program is this process's alone:
// tests that run side by side never see each other's settings. Call it before any thread
// starts. Returns false (with the reason on stderr) when the system refuses.
#include <string>

bool EnterPrivateProgramFolder();
// The folder that holds the program file (now private).
std::string ProgramFolder();
