// The material shader cache file as a disk may hold it: cut, flipped or
// written by anything. Whatever it holds, loading reads nothing outside the
// file, loads at most what it counts, and either keeps a file it could read
// or deletes it; the cache the start-up save then writes loads again whole.
//
// An input is either a whole file (first byte even) or a patch over a good
// cache of a few programs (first byte odd: a 32-bit offset, then the bytes
// written there), so most inputs reach the entries.
#include "FuzzSupport.h"
#include "interface/VertexDecl.h"
#include "materials/MaterialShaderGroup.h"
#include "materials/RenderMaterialManager.h"
#include "methods/AlphaDrawMethod.h"
#include "methods/ProgramDescription.h"
#include "methods/StdDrawMethod.h"
#include "shaders/FileAbstractor.h"
#include "shaders/GLSLProgram.h"
#include "shaders/GLSLShader.h"
#include "shaders/RenderShaderManager.h"
#include "system/ZelParamList.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

VFUZZ_QUIET_INITIALIZE()

namespace {

using namespace E2;

class CacheShader : public GLSLShader
{
public:
    explicit CacheShader(int32_t stage) : GLSLShader(stage) {}
    bool Compile(const char*, const char*, const char*, std::span<const BlockBinding>) override { return true; }
};

// Stores its digest list and a length-prefixed body; reads them back with the
// length checked against the file.
class CacheProgram : public GLSLProgram
{
public:
    explicit CacheProgram(const char* name) : GLSLProgram(name) {}
    bool Apply(bool) override { return true; }
    bool DetermineUniforms(GLSLUniforms*, const BaseMaterial*, const std::vector<SamplerEntry>&,
                           const std::vector<BlockBinding>&, bool, bool) override
    {
        return true;
    }
    bool SaveToCache(FileAbstractor& file) override
    {
        const ProgramDescription* d = GetProgramDescription();
        if (!d)
            return false;
        const uint32_t length = 16;
        const uint8_t body[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        file.Write(d->digests, 1, sizeof(d->digests));
        file.Write(&length, 4, 1);
        file.Write(body, 1, length);
        return true;
    }
    bool LoadFromCache(FileAbstractor& file, const ProgramDescription& description) override
    {
        uint8_t digests[192];
        uint32_t length = 0;
        if (file.Read(digests, 1, 192) != 192 || std::memcmp(digests, description.digests, 192) != 0)
            return false;
        if (file.Read(&length, 4, 1) != 4 || length > file.GetSize() - file.Tell())
            return false;
        std::string body(length, '\0');
        if (file.Read(body.data(), 1, length) != length)
            return false;
        SetProgramDescription(std::make_unique<ProgramDescription>(description));
        return true;
    }
};

class CacheShaderManager : public RenderShaderManager
{
public:
    CacheShaderManager() : RenderShaderManager(nullptr)
    {
        RendererDescription r;
        r.apiName = "OpenGL";
        r.apiVersion = "OpenGL 3.3";
        r.version = "fuzz";
        SetRendererDescription(r);
    }
    bool BuildDefineSegment(ShaderSegmentSet& set, const DefineList& stage, const DefineList& defines,
                            const VertexDecl*, const BaseMaterial*) override
    {
        set.defineSegment.clear();
        for (const DefineList* list : {&stage, &defines})
            for (const auto& [name, value] : list->Entries())
                set.defineSegment += name + " " + value + "\n";
        return true;
    }
    GLSLProgram* CreateProgram(const char* name, int32_t) override { return new CacheProgram(name); }
    GLSLShader* CreateShader(int32_t stage) override { return new CacheShader(stage); }
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct World
{
    std::string root;
    std::string cacheFile;
    Zel::ParamList settings;
    CacheShaderManager shaders;
    std::string good;
    vfuzz::CheckedOutputs checked;

    World() : root(vfuzz::ProcessFolder("shader_cache"))
    {
        for (const char* file :
             {"Common/StdUniforms.fsh", "Common/StdUtilities.fsh", "Common/StdLighting.fsh", "Glue/StdVertex.vsh",
              "Glue/StdFrag.fsh", "VertexSetup/StdProject.vsh", "VertexSetup/vcx_p3c01t02.vsh",
              "VertexSetup/vcx_p3n3tg3t02.vsh", "MaterialDefn/BasicUnlit.fsh", "MaterialDefn/StdLight.fsh",
              "MaterialOutput/MainLight.fsh"}) {
            std::filesystem::create_directories(std::filesystem::path(root + "/tree/Shaders/" + file).parent_path());
            WriteAll(root + "/tree/Shaders/" + file, std::string("// ") + file + "\n");
        }
        settings.Parse(("-TextShaders=" + root + "/tree -ShaderCacheDir=" + root + "/cache").c_str());
        shaders.Initialize(&settings);
        cacheFile = root + "/cache/OpenGL/materialShaderCache_f.csh";
        // The good cache: two materials' programs of two draw methods.
        std::filesystem::remove_all(root + "/cache");
        RenderMaterialManager manager(nullptr, &shaders);
        manager.LoadBuiltInMaterials();
        manager.LoadShaderCache(&settings);
        StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
        AlphaDrawMethod alpha(DrawMethod::kNoShadow, 6, true);
        const VertexDecl& lit = *GetVertexDecl(Zel::PString("S0_P3fN3fTg3fT02f"));
        const VertexDecl& unlit = *GetVertexDecl(Zel::PString("S0_P3fC01CT02f"));
        manager.FindMaterial(Zel::PString("StdOneTex"))->GetShaderGroup()->GetShaderFor(lit, main);
        manager.FindMaterial(Zel::PString("StdZeroTex"))->GetShaderGroup()->GetShaderFor(lit, main);
        manager.FindMaterial(Zel::PString("UnlitOneTex"))->GetShaderGroup()->GetShaderFor(unlit, alpha);
        manager.SaveShaderCache(true);
        good = ReadAll(cacheFile);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    static World world;
    std::string bytes;
    if (data[0] & 1) {
        if (size < 5)
            return 0;
        uint32_t at = 0;
        std::memcpy(&at, data + 1, 4);
        bytes = world.good;
        if (!bytes.empty())
            at %= uint32_t(bytes.size());
        const std::string patch(reinterpret_cast<const char*>(data + 5), size - 5);
        bytes.replace(at, std::min(patch.size(), bytes.size() - at), patch);
    } else {
        bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    std::filesystem::create_directories(world.root + "/cache/OpenGL");
    WriteAll(world.cacheFile, bytes);

    {
        RenderMaterialManager manager(nullptr, &world.shaders);
        manager.LoadBuiltInMaterials();
        const bool kept = manager.LoadShaderCache(&world.settings);
        VFUZZ_CHECK(kept == std::filesystem::exists(world.cacheFile));
        VFUZZ_CHECK(manager.GetCacheLoads() <= 3);
        VFUZZ_CHECK(manager.SaveShaderCache(true));
    }
    // What the start-up save left reads again without refusing anything.
    const std::string saved = ReadAll(world.cacheFile);
    // Nine saves in ten are one already checked below (most damage throws
    // the cache away, and the same empty one is written).
    if (!world.checked.IsNew(saved))
        return 0;
    {
        RenderMaterialManager manager(nullptr, &world.shaders);
        manager.LoadBuiltInMaterials();
        VFUZZ_CHECK(manager.LoadShaderCache(&world.settings));
        VFUZZ_CHECK(!manager.IsCacheDirty());
        VFUZZ_CHECK(manager.SaveShaderCache(true));
    }
    VFUZZ_CHECK(ReadAll(world.cacheFile) == saved);
    return 0;
}
