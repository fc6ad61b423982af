#pragma once
// Every folder of the installation's sample content (data/sample) installed
// into the test program's asset database, the copies' textures compiled by
// the program's texture tools (kept for the program's run, as the database
// is), with the spec factories the caller registers. Made once per test
// program, as SpecAssetDatabase is. The program links holvarkernel_textures.

#include "SpecAssetDatabase.h"
#include "textures/KOBTextureOperationServices.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vosktest {

inline bool SampleContentInstalled(const SpecAssetDatabase::RegisterFactories& registerFactories)
{
    static KOBTextureOperationServices tools;
    KOBOperationServices::Install(&tools);
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(VOSK_SOURCE_DIR "/data/sample"))
        if (entry.is_directory())
            folders.push_back(entry.path().filename().string());
    return SpecAssetDatabase::Ensure(VOSK_SOURCE_DIR "/data/sample", folders, registerFactories).Ready();
}

} // namespace vosktest
