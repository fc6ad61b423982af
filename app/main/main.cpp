#include "app/AppCommandLine.h"

#include <cstdio>

int main(int argc, char** argv)
{
    AppParseCommandLine(argc, argv);
    AppRunCommandLine(stdout);
    return 0;
}
