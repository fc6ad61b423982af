#pragma once

struct CXCommandLineOptionDef;

// The program's command-line options, ending with a record whose name is null.
extern const CXCommandLineOptionDef AppCommandLineOptions[];

// Installs the program's options in the process's command-line table and
// parses the arguments into it. Always true: a wrong argument loses only that
// option and never stops start-up.
bool AppParseCommandLine(int argc, const char* const* argv);

// Acts on the parsed options at the end of start-up, in a fixed order. So far
// "echo", whose text goes to the engine log at warning level, and last
// "quit", which asks the program to quit.
void AppRunCommandLine();
