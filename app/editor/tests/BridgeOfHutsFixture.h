#pragma once

// A bridge asset for the tests that draw one: its deck the sample hut's box
// in sections of 20 m with no end pieces, raised 4 m, carrying the default
// track 6 m to its left. Installed once for the program.

#include "TestSupport.h"
#include "ThreeAssetFixture.h"
#include "kuid/KUID.h"

#include <filesystem>
#include <fstream>

namespace editortest {

// The sample hut's mesh and texture files copied into a new asset's folder.
inline void CopySampleHutMesh(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path sample(VOSK_SOURCE_DIR "/data/sample");
    for (const char* file : {"body.im", "body.texture", "body.texture.txt", "body.tga"})
        std::filesystem::copy_file(sample / "scenery-hut" / file, folder / file);
}

inline KUID BridgeOfHuts()
{
    static const KUID kuid = [] {
        static vosktest::TempFolder temp("vosk-bridge-of-huts");
        const std::filesystem::path folder = std::filesystem::path(temp.Path()) / "bridge-of-huts";
        CopySampleHutMesh(folder);
        std::ofstream(folder / "config.txt") << "kuid <kuid:-1:990941>\n"
                                                "kind \"bridge\"\n"
                                                "username \"Bridge Of Huts\"\n"
                                                "holvar-build 3.5\n"
                                                "length 20\n"
                                                "width 6\n"
                                                "height -4\n"
                                                "endlength 0\n"
                                                "trackoffsets 0,6\n"
                                                "trackdirections 0,1\n"
                                                "bridgetrack <kuid:523:1124>\n"
                                                "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n  }\n}\n";
        return vosktest::InstallFixtureFolder(folder.string());
    }();
    return kuid;
}

} // namespace editortest
