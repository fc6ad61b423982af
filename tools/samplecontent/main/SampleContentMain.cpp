// Writes the built-in sample content into a folder (the source tree's
// data/sample when the content changes):
//
//   vosk-samplecontent <folder>
#include "SampleContent.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vosk-samplecontent <folder>\n");
        return 2;
    }
    std::string error;
    if (!samplecontent::WriteSampleContent(argv[1], error)) {
        std::fprintf(stderr, "vosk-samplecontent: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
