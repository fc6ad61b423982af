#pragma once

#include "materials/BaseMaterial.h"
#include "methods/ProgramDescription.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zel {
class ParamList;
}

namespace E2 {

class DrawMethod;
class GLSLProgram;
class RenderServerManager;
class RenderShaderManager;
class VertexDecl;

// The render server's registry of material types: the 30 built-in types,
// then the XML material files of the materials folder (a type of a
// built-in's name replaces it and keeps its index). At start-up it brings
// the programs up to date: the shader cache file's programs are loaded,
// the standard sets and the prebuild lists compiled, the cache saved.
//
// Concurrency: the registry is filled on the initialising thread before
// the render threads exist and only read afterwards, so lookups take no
// lock. The compiled-program table and the cache file belong to the
// initialising thread, then to the draw thread (saves, invalidations).
class RenderMaterialManager
{
public:
    static constexpr const char* kSourceFile = "engine/RenderServer/RenderMaterialManager";
    static constexpr int32_t kKinds = 22;

    enum SupportStatus : int32_t
    {
        kUnknown = 0,
        kSupported = 1,
        kUnsupported = 2,
        kFallback = 3
    };
    struct SupportRecord
    {
        Zel::PString requested;
        Zel::PString resolved;
        int32_t status = kUnknown;
        // Sets the resolved name as the status says.
        void SetStatus(int32_t value, const Zel::PString& fallback = Zel::PString());
    };
    using LineSink = std::function<void(const char*)>;

    RenderMaterialManager(RenderServerManager* server, RenderShaderManager* shaders);
    ~RenderMaterialManager();
    RenderMaterialManager(const RenderMaterialManager&) = delete;
    RenderMaterialManager& operator=(const RenderMaterialManager&) = delete;

    // The server's material manager, or null.
    static RenderMaterialManager* Get();

    // The start-up sequence; false has the server abandon start-up.
    bool LoadMaterials(Zel::ParamList* settings);
    // Registers under the material's name; an existing name is kept
    // without replace, replaced (its index taken over) with it.
    bool AddMaterial(BaseMaterial* material, bool replace);
    BaseMaterial* FindMaterial(const Zel::PString& name) const;
    const SupportRecord& GetMaterialSupport(const Zel::PString& name) const;
    const std::vector<BaseMaterial::Slot>& GetMaterialSlots(const Zel::PString& name) const;
    void EnumerateMaterials(std::vector<Zel::PString>& names) const;
    void DumpMaterialTypes(const LineSink& sink) const;
    size_t GetMaterialCount() const { return m_entries.size(); }

    bool LoadBuiltInMaterials();
    static void AddSpeedTreeSlots(BaseMaterial& material);

    // The seven standard sets; false after reporting the first that fails.
    bool CompileStandardShaders();
    bool CompileDefaultShaders(const std::vector<const char*>& formats, DrawMethod& method);
    bool PrebuildMaterialShaders(Zel::ParamList* settings);
    // Compiles the material's first program of the standard sets it takes
    // part in (main light unshadowed, then the alpha sets), so that its
    // programs have described their blocks before a first proxy fixes its
    // uniform group; a server that compiles at first draw calls it where
    // programs are made. True when the group holds that program.
    static bool CompileFirstProgram(BaseMaterial& material);
    // The same program (compiled when it is not yet), or null when the
    // material takes part in none of those sets.
    static GLSLProgram* FirstProgram(BaseMaterial& material);
    // Never deletes the list: damage is logged and skipped.
    bool ReadPrebuildList(const std::string& path);

    // ShaderCacheDir + "/" + API name + "/materialShaderCache_f.csh".
    bool GetShaderCachePath(Zel::ParamList* settings, std::string& path) const;
    std::string MakeShaderCacheKey() const;
    bool LoadShaderCache(Zel::ParamList* settings);
    bool SaveShaderCache(bool discard);
    const std::string& GetCachePath() const { return m_cachePath; }
    bool IsCacheDirty() const { return m_cacheDirty; }
    // Forget the programs of one draw-method kind, so the next use
    // compiles and the next save writes them again.
    void InvalidateDrawMethod(int32_t kind);
    // Runs the invalidations a render option change asks for on the draw
    // thread, where the programs are used.
    void InstallOptionRebuilds();

    // Statistics of the last cache load and save (entries loaded, refused,
    // written).
    int32_t GetCacheLoads() const { return m_cacheLoads; }
    int32_t GetCacheWrites() const { return m_cacheWrites; }

    RenderServerManager* GetServer() const { return m_server; }
    RenderShaderManager* GetShaderManager() const { return m_shaders; }
    // Files a failure of a kind with its detail lines.
    void Report(int32_t kind, int32_t line, const char* summary, const std::string& details = std::string()) const;

private:
    struct Entry
    {
        Zel::PString name;
        BaseMaterial* material = nullptr;
        SupportRecord support;
    };
    struct PrebuildRecord;

    bool LoadXMLMaterials(Zel::ParamList* settings);
    bool CompileDefaultShadersFromFile(BaseMaterial& material, const VertexDecl& decl, const char* formatName,
                                       int32_t kind, const DrawMethodOptions& options);
    void AllocateTable();
    size_t TableIndex(int32_t material, int32_t format, int32_t kind) const;
    void ReleaseCacheOnlyData();
    void RunDumps(Zel::ParamList* settings) const;

    RenderServerManager* m_server;
    RenderShaderManager* m_shaders;
    std::map<std::string, Entry> m_entries;
    int32_t m_nextIndex = 0;
    std::vector<uint8_t> m_table;
    size_t m_tableFormats = 0;
    bool m_cacheDirty = false;
    std::string m_cachePath;
    SupportRecord m_default;
    int32_t m_cacheLoads = 0;
    int32_t m_cacheWrites = 0;
    std::unique_ptr<class MaterialOptionRebuilds> m_rebuilds;
};

// The server settings' shader cache folder (empty until a client sets it)
// and materials folder ("Materials"): the defaults of "ShaderCacheDir" and
// "XMLMaterialDir".
void SetMaterialFolders(const std::string& shaderCacheFolder, const std::string& materialFolder);
// The shader cache folder's default alone; the materials folder stays.
void SetShaderCacheFolderDefault(const std::string& shaderCacheFolder);
std::string ShaderCacheFolderDefault();

} // namespace E2
