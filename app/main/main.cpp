#include "AppEntry.h"
#include "VoskServices.h"
#include "sdl/SdlDriver.h"

#include <string>

int main(int argc, char** argv)
{
    InstallVoskServices();
    AppSetArgumentVector(argc, argv);
    // The command text as Windows hands it over; WinMain reads the vector.
    std::string commandText;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandText += ' ';
        commandText += argv[i];
    }
    const int result = WinMain(GetModuleHandleW(nullptr), nullptr, commandText.data(), SW_SHOWDEFAULT);
    win32::SdlDriver::Shutdown();
    return result;
}
