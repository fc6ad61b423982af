#pragma once

// The render plug-in libraries installed as the program's script start-up
// installs them, for tests of a world's plug-ins: the plug-in folder and the
// allowed plug-in assets set, the plug-in libraries' maker in place. All of
// it is put back as it was when the set-up goes, also when a test stops
// early, so the next test starts from the plain script libraries.

#include "AppRenderPlugins.h"
#include "kuid/KUID.h"
#include "ORUPluginModule.h"
#include "library/GSOLibrary.h"
#include "library/GSOLibraryRenderPlugin.h"
#include "manager/KOBSpecLookup.h"
#include "pluginthread/ORURenderPluginThread.h"
#include "spec/MeshObjectSpecMixin.h"
#include "table/MeshTableSpecMixin.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class RenderPluginTestInstall
{
public:
    RenderPluginTestInstall(const CXString& folder, std::vector<KUID> allowed)
    {
        ORURenderPluginThread::SetPluginFolder(folder);
        MeshTableSpecMixin::SetRenderPluginAllowList(std::move(allowed));
        GSOLibrary::InstallMaker();
        InstallRenderPluginLibraries();
    }
    ~RenderPluginTestInstall()
    {
        HolvarScriptLibrary::SetMaker(m_before);
        GSOLibraryRenderPlugin::SetWorldFinder(nullptr);
        MeshObjectSpecMixin::SetPluginMeshSource(nullptr);
        MeshTableSpecMixin::SetRenderPluginAllowList({});
        ORURenderPluginThread::SetPluginFolder(CXString());
    }
    RenderPluginTestInstall(const RenderPluginTestInstall&) = delete;
    RenderPluginTestInstall& operator=(const RenderPluginTestInstall&) = delete;

private:
    const HolvarScriptLibrary::Maker m_before = HolvarScriptLibrary::GetMaker();
};

// The in-tree test plug-in's module (its calls' log and its reset) and the
// installed plug-in and mesh assets: the mesh's first table entry is the
// one the plug-in draws. The plug-in is reset when this goes.
struct TestPluginAssets
{
    // False, with why, when the module or an asset is missing.
    bool Load(const KUID& plugin, const KUID& meshAsset, std::string& why)
    {
        if (!module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &why))
            return false;
        take = reinterpret_cast<size_t (*)(char*, size_t)>(module.GetSymbol("ORUTestPluginTakeLog"));
        reset = reinterpret_cast<void (*)()>(module.GetSymbol("ORUTestPluginReset"));
        if (!take || !reset) {
            why = "the test plug-in has no log or reset call";
            return false;
        }
        reset();
        pluginSpec = Find(plugin);
        mesh = Find(meshAsset);
        table = dynamic_cast<MeshTableSpecMixin*>(mesh.Get());
        if (!pluginSpec || !table) {
            why = "the plug-in or its mesh asset is not installed";
            return false;
        }
        file = table->GetMeshFile(0, holder);
        return true;
    }
    ~TestPluginAssets()
    {
        if (reset)
            reset();
    }

    static SpecReference Find(const KUID& kuid)
    {
        SpecReference spec;
        KUID wanted = kuid;
        KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
        return spec;
    }

    ORUPluginModule module;
    size_t (*take)(char*, size_t) = nullptr;
    void (*reset)() = nullptr;
    SpecReference pluginSpec;
    SpecReference mesh;
    MeshTableSpecMixin* table = nullptr;
    KUID holder;
    CXString file;
};

// A scenery asset (<kuid:400:9933>) in `folder`, made from the test
// plug-in's mesh asset copied at `pluginMesh`: its default mesh the sample
// level crossing's skinned, animated one, and the plug-in's mesh hung from
// the tip of its first barrier arm ("a.lamp0"). The folder to install.
inline std::string WritePluginLampOnArmAsset(const std::string& pluginMesh, const std::string& folder)
{
    std::filesystem::copy(pluginMesh, folder, std::filesystem::copy_options::recursive);
    for (const char* file : {"crossing.im", "anim.kin", "body.texture", "body.texture.txt", "body.tga"})
        std::filesystem::copy_file(std::string(VOSK_SOURCE_DIR "/data/sample/level-crossing/") + file,
                                   folder + "/" + file, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder + "/config.txt", std::ios::trunc)
        << "kuid <kuid:400:9933>\nkind \"scenery\"\nusername \"Plug-in Lamp On An Arm\"\nholvar-build 3.5\n"
           "mesh-table\n{\n  default\n  {\n    mesh \"crossing.im\"\n    anim \"anim.kin\"\n    auto-create 1\n  }\n"
           "  tree\n  {\n    mesh \"trees/oak.im\"\n    custom-render-plugin <kuid:400:990>\n"
           "    att \"a.lamp0\"\n    att-parent \"default\"\n  }\n}\n";
    return folder;
}
