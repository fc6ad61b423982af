#pragma once

#include "text/CXString.h"

#include <cstdint>

// Start-up, once, on the main thread before the first message is taken: the
// program's identity, its folders, the settings file, the shared services,
// the asset database, the application object, the command line's commands
// and the local command endpoint (up before the command line's commands run).
// A program without its folders, or whose asset database does not open, ends
// here through Zel::FatalError (message box titled "Error", exit code 1); the
// folders' message says which folder and why.
void AppStartUp();

// The local command endpoint: a TCP server daemon on any free loopback port
// whose sessions run the command-line utility's commands, its port published
// in the database's inter-process record. Start-up calls it before the
// command line runs; a second call does nothing.
void AppStartCommandEndpoint();

// The program folder for a program file: its folder, or for a program built
// inside a developer build tree the folder above that tree. The trees are
// "build/msvs-win32-x86/Debug", "build/msvs-win32-x86/Release",
// "build/msvs/Debug", "build/msvs/Release" and this platform's
// "build/<preset>/app", compared without regard to letter case.
CXString AppProgramFolderOf(const CXString& programFile);
// The running program's folder by that rule; empty when the system cannot
// name the program file.
CXString AppGetProgramFolder();

// The resource folder, the user data folder (override file, redirect map or
// a new "build " folder) and the crash dump's path in it. False when the
// program folder is empty or no writable user data folder can be had.
bool AppLocateDataFolders(const CXString& programFolder);

// The settings file: the per-user temporary folder, "com.q8mgames.vosk"
// (made when missing), "vosk-settings.dat".
CXString AppSettingsFilePath();

// The resource folder + "cage" + "win32" + the file name.
CXString AppToolkitResourcePath(const char* fileName);

// Kernel and engine threads call it as they start (code 1, their name) and
// end (code 0): the engine profiler learns and forgets them.
void AppThreadEventHook(int32_t code, const char* name);

// Warnings of game and script code, to the calling thread's asset log at
// level 1.
void AppScriptWarningHook(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The asset database's change events (its own threads call it).
void AppOnDatabaseEvent(uint32_t changes);
