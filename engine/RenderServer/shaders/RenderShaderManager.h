#pragma once

#include "methods/DefineList.h"
#include "shaders/BlockBinding.h"
#include "shaders/UniformBlockTables.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zel {
class ParamList;
}

namespace E2 {

class BaseMaterial;
class DrawMethod;
class FileAbstractor;
class GLSLProgram;
class GLSLShader;
class RenderServerManager;
class VertexDecl;
struct ProgramDescription;

// One named piece of shader text: a banner naming its folder, name and
// extension, then the file's bytes, with the MD5 of the whole text. Owned
// by its slot's cache until the manager goes.
struct ShaderSegment
{
    Zel::PString key; // name + stage extension
    std::string text;
    uint8_t digest[16] = {};
};

// What one build collects: the define segment and its digest, and the
// segment of each slot (null when absent).
struct ShaderSegmentSet
{
    static constexpr int32_t kSlots = 12;
    std::string defineSegment;
    uint8_t defineDigest[16] = {};
    const ShaderSegment* segments[kSlots] = {};
    // The 192-byte digest list: the define digest, then slots 0 to 10
    // (zeros for an absent one).
    void GetDigestList(uint8_t out[192]) const;
};

// Builds every GPU program of the server out of segments: named pieces of
// shader text chosen by material, vertex declaration and draw method,
// found in folders indexed in advance (material and post-processing data)
// or in the text-shader tree (slot folder / API folder / name.ext, the
// first API folder holding the file wins). Each back end derives its own
// class: it writes the define segment and makes the programs and shaders.
//
// Segment caches and indexes are not locked: lookups and builds run on one
// thread at a time (start-up, then the draw thread). The manager's lock
// guards only the creation of the shared QuadBlit and UI programs; it nests
// inside a material group's lock.
class RenderShaderManager
{
public:
    enum Slot : int32_t
    {
        kSlotCommonUniforms = 0,
        kSlotVertexDecl = 1,
        kSlotProjection = 2,
        kSlotVertexGlue = 3,
        kSlotGeometry = 4,
        kSlotFragmentGlue = 5,
        kSlotLighting = 6,
        kSlotUtilities = 7,
        kSlotMaterialVertex = 8,
        kSlotMaterialFragment = 9,
        kSlotOutput = 10,
        kSlotNonMaterial = 11
    };
    static constexpr int32_t kDrawThreadFlag = 2048;
    static constexpr int32_t kSwapThreadFlag = 4096;
    static constexpr const char* kSourceFile = "engine/RenderServer/RenderShaderManager";

    explicit RenderShaderManager(RenderServerManager* server);
    virtual ~RenderShaderManager();
    RenderShaderManager(const RenderShaderManager&) = delete;
    RenderShaderManager& operator=(const RenderShaderManager&) = delete;

    // The server's shader manager, or null.
    static RenderShaderManager* Get();

    // Slot 1: the back end's preamble, "#define %s %s\n" per stage define
    // then per define, then the back end's own, the declaration's and the
    // material's interpolant definitions. False on failure.
    virtual bool BuildDefineSegment(ShaderSegmentSet& set, const DefineList& stageDefines, const DefineList& defines,
                                    const VertexDecl* decl, const BaseMaterial* material) = 0;
    // The back end's factories: a program (one reference) and a stage shader.
    virtual GLSLProgram* CreateProgram(const char* name, int32_t threadFlag) = 0;
    virtual GLSLShader* CreateShader(int32_t stage) = 0;
    // Whether the material manager compiles the standard sets while it
    // loads; otherwise each program is compiled at its first draw (and then
    // cached like the others).
    virtual bool CompilesStandardSetsAtStart() const { return true; }

    // Text-shader mode and folder from the settings ("TextShaders",
    // "logShaderUniforms", the server shader settings); then the swap
    // thread's six UI programs. True.
    bool Initialize(Zel::ParamList* settings);
    // What the back end says of its device: the API name ("OpenGL",
    // "DirectX") names the cache folder, the four texts key the cache.
    struct RendererDescription
    {
        std::string apiName;
        std::string apiVersion;
        std::string version;
        std::string vendor;
        std::string renderer;
    };
    void SetRendererDescription(const RendererDescription& description) { m_renderer = description; }
    const RendererDescription& GetRendererDescription() const { return m_renderer; }
    // The API folders in precedence order ("" is the root itself).
    void SetApiFolders(std::vector<std::string> folders) { m_apiFolders = std::move(folders); }
    const std::vector<std::string>& GetApiFolders() const { return m_apiFolders; }

    const ShaderSegment* GetShaderSegment(int32_t slot, const Zel::PString& name, int32_t stage);
    // Scan folder + "/Shaders" / API folder for ".vsh" and ".fsh" files;
    // the first path of a name stays.
    void IndexMaterialShaderFiles(const std::string& folder);
    void IndexNonMaterialShaderFiles(const std::string& folder);

    // The process-wide text-shader flag and folder of the server settings.
    static void SetServerShaderSettings(bool textShaders, const Zel::PString& folder);
    static void GetServerShaderSettings(bool& textShaders, Zel::PString& folder);

    bool GetShaderSegments(ShaderSegmentSet& set, const BaseMaterial& material, const Zel::PString& baseName,
                           const Zel::PString& projName, const DefineList& materialDefines, const VertexDecl& decl,
                           const DrawMethod& method);
    // A new program (one reference) or null; failures are reported.
    GLSLProgram* CompileShader(const BaseMaterial& material, const Zel::PString& baseName, const Zel::PString& projName,
                               const DefineList& materialDefines, const VertexDecl& decl, const DrawMethod& method);
    bool GetShaderSegmentHashes(uint8_t digests[192], const BaseMaterial& material, const Zel::PString& baseName,
                                const Zel::PString& projName, const DefineList& materialDefines, const VertexDecl& decl,
                                const DrawMethod& method);
    GLSLProgram* CreateProgramFromCache(const BaseMaterial& material, const char* programName, FileAbstractor& file,
                                        const ProgramDescription& description);
    GLSLProgram* GetNonMaterialShader(const char* programName, const Zel::PString& baseName, const DefineList& defines,
                                      const std::vector<BlockBinding>& bindings, const VertexDecl& decl,
                                      int32_t threadFlag, const Zel::PString& vertexBaseName);
    // Shared programs, made on first use; null for a thread kind other than
    // 2 (draw) and 3 (swap).
    GLSLProgram* GetQuadBlitShader(int32_t threadKind, bool multisampled, bool colour, bool masked, bool layered);
    GLSLProgram* GetUIShader(int32_t threadKind, int32_t textureCount, bool vertexOnlyAlpha);

    // "Name" + "-" + variant + "-vcx_" + vertex setup (+ "-" + variant).
    static std::string MaterialProgramName(const BaseMaterial& material, const DrawMethod& method,
                                           const VertexDecl& decl);
    static const char* StageExtension(int32_t stage);
    static const char* SlotFolder(int32_t slot);

    RenderServerManager* GetServer() const { return m_server; }
    bool IsTextShaderMode() const { return m_textShaders; }
    const std::string& GetShaderFolder() const { return m_shaderFolder; }
    bool GetLogShaderUniforms() const { return m_logUniforms; }
    // How many segments the caches hold and how many programs were compiled
    // from sources (for tests and statistics).
    size_t GetSegmentCount() const;
    int32_t GetCompileCount() const { return m_compiles; }

    // Files a failure of the shader build kind (2) with its detail lines.
    void Report(int32_t line, const char* summary, const std::string& details) const;

private:
    using Index = std::unordered_map<std::string, std::string>;
    struct SlotCache
    {
        std::unordered_map<std::string, std::unique_ptr<ShaderSegment>> segments;
        const ShaderSegment* lastFound = nullptr;
    };

    void IndexShaderFolder(const std::string& folder, Index& vertex, Index& fragment);
    const ShaderSegment* MakeSegment(int32_t slot, const std::string& key, std::string text);
    bool BuildProgramStages(GLSLProgram* program, const std::string& programName, const ShaderSegmentSet& set,
                            const std::string sources[3], const std::vector<BlockBinding>& bindings,
                            bool reportFailures);
    bool FinishProgram(GLSLProgram* program, const BaseMaterial* material, const std::vector<BlockBinding>& bindings,
                       bool nonMaterial);
    GLSLProgram* BuildQuadBlit(int32_t index, int32_t threadFlag, bool ms, bool colour, bool masked, bool layered);
    GLSLProgram* BuildUI(int32_t index, int32_t threadFlag, int32_t textures, bool voa);

    RenderServerManager* m_server;
    bool m_textShaders = false;
    std::string m_shaderFolder;
    std::vector<std::string> m_apiFolders{""};
    RendererDescription m_renderer;
    Index m_materialVertex, m_materialFragment, m_nonMaterialVertex, m_nonMaterialFragment;
    SlotCache m_caches[ShaderSegmentSet::kSlots];
    bool m_logUniforms = false;
    bool m_alwaysFragment = false;
    int32_t m_compiles = 0;
    std::mutex m_lock;
    GLSLProgram* m_quadBlit[32] = {};
    GLSLProgram* m_ui[12] = {};
};

} // namespace E2
