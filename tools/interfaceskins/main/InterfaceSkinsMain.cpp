// Writes the installation's interface skins into a folder (the source tree's
// data/skins when they change):
//
//   vosk-interfaceskins <folder>
#include "InterfaceSkins.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vosk-interfaceskins <folder>\n");
        return 2;
    }
    std::string error;
    if (!interfaceskins::WriteInterfaceSkins(argv[1], error)) {
        std::fprintf(stderr, "vosk-interfaceskins: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
