#pragma once

#include <cstdio>
#include <string>

struct CXCommandLineOptionDef;

// The program's command-line options, ending with a record whose name is null.
extern const CXCommandLineOptionDef AppCommandLineOptions[];

// Installs the program's options in the process's command-line table and
// parses the arguments into it. Always true: a wrong argument loses only that
// option and never stops start-up, but each one (an unknown option, a value
// missing, an option given twice, a plain argument) is named on the log.
// "setinstallationdatapath" takes effect here: the folder (relative to the
// current folder) is made when missing and recorded as this installation's
// user data folder, unless an override file is in force.
bool AppParseCommandLine(int argc, const char* const* argv);

// "--help" or "-h" prints the build line and the option table's help,
// "--version" the build line, to standard output; true when one was given
// (the program then ends at once). A value an option takes never counts.
bool AppAnswerInformationOptions(int argc, const char* const* argv);
void AppPrintHelp(FILE* out);
// "Vosk <version>, build <build number>".
std::string AppBuildLine();

// The "screenshot" option's file as an absolute path (relative to the folder
// the program was started in); empty without the option.
const std::string& AppScreenshotPath();

// Acts on the parsed options at the end of start-up, in a fixed order:
// "echo" (its text to the engine log at warning level), "testrenderer"
// (alone), "repairdatabase", the command-line utility's "scriptfile" and
// "holvarutil" with "outfile", "installcontent", "downloadcontent", "drive"
// (with "session", "frames", "throttle" and "screenshot") and last "quit".
// A start-up commands' report with an error, or one that could not
// be written, marks the state (AppState::IsStartupCommandFailed).
void AppRunCommandLine();
