// Writes the generated files of the installation's built-in packages (the
// source tree's data/builtin when a package's text files change):
//
//   vosk-builtinpackages <builtin folder>
#include "BuiltinPackages.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vosk-builtinpackages <builtin folder>\n");
        return 2;
    }
    std::string error;
    if (!builtinpackages::WriteBuiltinPackages(argv[1], error)) {
        std::fprintf(stderr, "vosk-builtinpackages: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
