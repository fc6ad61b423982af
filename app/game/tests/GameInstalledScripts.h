#pragma once

#include "GameScriptStartUp.h"

#include "folders/KOBDatabaseFolders.h"
#include "startup/GSScriptStartup.h"

#include <filesystem>
#include <system_error>

namespace gametest {

// The installation's script sources (data/scripts) in the database's
// scripts folder, the core libraries compiled, then the program's classes
// and their natives started as the program starts them; false when any
// step failed. The classes start once per process.
inline bool StartInstalledScriptClasses()
{
    namespace fs = std::filesystem;
    const fs::path scripts = KOBGetScriptsFolder().Text();
    std::error_code error;
    fs::create_directories(scripts, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(VOSK_RESOURCES_DIR "/scripts"))
        if (entry.path().extension() == ".gs")
            fs::copy_file(entry.path(), scripts / entry.path().filename(), fs::copy_options::overwrite_existing,
                          error);
    return !error && CoreScriptLibraryCheck() && game::StartProgramScriptClasses();
}

} // namespace gametest
