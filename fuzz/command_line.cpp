// The program's command line: arguments (split at NUL bytes) parse into entries of
// the option table only, an option that may not repeat is kept once, and every
// value is one of the arguments given.

#include "FuzzSupport.h"
#include "AppCommandLine.h"
#include "system/CXCommandLine.h"
#include "system/CXCommandLineOptionDef.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::vector<std::string> arguments{"vosk"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    arguments.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(a.c_str());

    CXCommandLine line;
    line.SetDefinitions(AppCommandLineOptions);
    line.Parse(int(argv.size()), argv.data());
    std::map<const CXCommandLineOptionDef*, int> seen;
    for (const CXCommandLine::Entry& entry : line.Entries()) {
        bool known = false;
        for (const CXCommandLineOptionDef* d = AppCommandLineOptions; d->name; ++d)
            known = known || d == entry.definition;
        VFUZZ_CHECK(known);
        if (++seen[entry.definition] > 1)
            VFUZZ_CHECK(entry.definition->flags & CXCommandLineOptionDef::kRepeatable);
        if (!entry.value.IsEmpty()) {
            bool given = false;
            for (const std::string& a : arguments)
                given = given || a.find(entry.value.Text()) != std::string::npos;
            VFUZZ_CHECK(given);
        }
    }
    return 0;
}
