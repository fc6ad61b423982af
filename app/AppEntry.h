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

// Initialises the engine log with the engine's default settings, so that
// every line carries its time since start-up.
void AppInitialiseEngineLog();

// The program's exit code once it has shut down: 1 when it was to quit after
// its command line ("quit") and the start-up commands' report had an error
// or could not be written, else 0.
int AppExitCode();

// The program: kernel set-up, command line, start-up, the message loop until
// the program is asked to end (a quit request, its last window closed,
// SIGINT or SIGTERM), every window force-closed, shutdown, the platform layer
// released. The command text is not read: the options come from the argument
// vector. "--help", "-h" and "--version" print their text and return 0 at
// once. Returns AppExitCode (start-up failures end the process with exit
// code 1).
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandText, int showCommand);
