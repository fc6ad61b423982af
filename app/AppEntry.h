#pragma once

#include "Win32.h"

// The runtime's argument vector, which WinMain reads the command line from;
// the program's main stores it before calling WinMain. Not copied.
void AppSetArgumentVector(int argc, const char* const* argv);
int AppArgumentCount();
const char* const* AppArgumentVector();

// The engine base's fatal-error and report boxes shown through the window
// layer's MessageBoxA with the error icon and no owner (the headless driver
// writes them to standard error). WinMain installs it first.
void AppInstallFatalErrorBox();

// The program: kernel set-up, command line, start-up, the message loop until
// the program quits, every window force-closed, shutdown, the platform layer
// released. The command text is not read: the options come from the argument
// vector. Returns 0 (start-up failures end the process with exit code 1).
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandText, int showCommand);
