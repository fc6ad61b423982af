#pragma once

#include <cstdio>

struct CXCommandLineOptionDef;

// The program's command-line options, ending with a record whose name is null.
extern const CXCommandLineOptionDef AppCommandLineOptions[];

// Installs the program's options in the process's command-line table and
// parses the arguments into it. Always true: a wrong argument loses only that
// option and never stops start-up.
bool AppParseCommandLine(int argc, const char* const* argv);

// Acts on the parsed options at the end of start-up. So far only "echo",
// whose text goes to out followed by a line feed.
void AppRunCommandLine(std::FILE* out);
