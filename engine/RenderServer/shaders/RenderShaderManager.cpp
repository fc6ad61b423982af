/*
 * Assembles shader programs from text segments, which are cached per slot together with a digest
 * and joined into one source for each pipeline stage. Material and non-material programs take the
 * same route: gather segments, create the program, compile and attach the stages, bind attributes,
 * link, validate and discover uniforms. The digests of the defines and segments describe a
 * material program's inputs, so they can be computed without compiling and compared with stored
 * data. Quad blit and UI programs are built on first request and held until the manager is
 * destroyed.
 */
#include "shaders/RenderShaderManager.h"
#include "manager/ServerBinding.h"

#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "manager/RenderServerManager.h"
#include "materials/BaseMaterial.h"
#include "methods/DrawMethod.h"
#include "methods/ProgramDescription.h"
#include "shaders/GLSLProgram.h"
#include "shaders/GLSLShader.h"
#include "uniforms/GLSLUniforms.h"
#include "system/CXMD5.h"
#include "system/ZelParamList.h"
#include "text/CXString.h"
#include "text/ZelString.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <strings.h>

namespace E2 {
namespace {

// The server settings' shader values; set before the server starts.
std::mutex g_shaderSettingsLock;
// Both values are read and written under the lock above. Initialize takes a copy, so a later
// change does not reach a manager that is already initialized.
bool g_serverTextShaders = false;
Zel::PString g_serverShaderFolder;

void SegmentDigest(const std::string& text, uint8_t out[16])
{
    const CXString digest = CXMD5(CXString(text.data(), text.size()));
    std::memcpy(out, digest.View().data(), 16);
}

bool HasShaderExtension(const std::string& name, const char* ext)
{
    // The size test demands at least one character before the dot: "a.vsh" passes with 5 > 4,
    // while a bare ".vsh" fails. The extension itself matches in either case.
    const size_t n = std::strlen(ext);
    return name.size() > n + 1 && name[name.size() - n - 1] == '.' &&
           strcasecmp(name.c_str() + name.size() - n, ext) == 0;
}

// A whole file, or false when it does not open; `complete` says whether
// every byte came.
bool ReadSegmentFile(const std::string& path, std::string& out, bool& complete)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // A failed tellg gives -1, which leaves the text empty and makes `complete` false below.
    out.assign(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0)
        in.read(out.data(), size);
    // An empty file counts as complete, since no read runs and gcount is still 0. Callers
    // therefore have to test for empty text themselves.
    complete = size >= 0 && in.gcount() == size;
    return true;
}

} // namespace

void ShaderSegmentSet::GetDigestList(uint8_t out[192]) const
{
    // The define digest takes the first 16 bytes and slot n starts at 16 * (n + 1), so slot 3
    // begins at byte 64. Stored descriptions carry this list, so changing the slot order changes
    // what they are compared with.
    std::memcpy(out, defineDigest, 16);
    for (int32_t slot = 0; slot <= RenderShaderManager::kSlotOutput; ++slot) {
        uint8_t* at = out + 16 * (slot + 1);
        // An absent segment still fills its 16 bytes. Otherwise the caller's old buffer contents
        // would remain there and equal sets could give different lists.
        if (segments[slot])
            std::memcpy(at, segments[slot]->digest, 16);
        else
            std::memset(at, 0, 16);
    }
}

RenderShaderManager::RenderShaderManager(RenderServerManager* server) : m_server(server)
{
    // A null server is accepted and leaves this false. Depth programs then get a fragment stage
    // only for masked materials.
    m_alwaysFragment = server && server->IsFeatureSupported(11);
    // Publishing happens in the constructor, so Get() can return this manager before Initialize
    // has run.
    ServerBinding::Publish(ServerBinding::kShaderManager, this);
}

// The two arrays own the reference each build returned. Callers of GetQuadBlitShader and
// GetUIShader were given the bare pointer, so they must not release it or use it after this point.
RenderShaderManager::~RenderShaderManager()
{
    for (GLSLProgram*& p : m_quadBlit)
        if (p) {
            p->Release();
            p = nullptr;
        }
    for (GLSLProgram*& p : m_ui)
        if (p) {
            p->Release();
            p = nullptr;
        }
    ServerBinding::Withdraw(ServerBinding::kShaderManager, this);
}

RenderShaderManager* RenderShaderManager::Get()
{
    return static_cast<RenderShaderManager*>(ServerBinding::Published(ServerBinding::kShaderManager));
}

void RenderShaderManager::SetServerShaderSettings(bool textShaders, const Zel::PString& folder)
{
    std::lock_guard<std::mutex> hold(g_shaderSettingsLock);
    g_serverTextShaders = textShaders;
    g_serverShaderFolder = folder;
}

void RenderShaderManager::GetServerShaderSettings(bool& textShaders, Zel::PString& folder)
{
    std::lock_guard<std::mutex> hold(g_shaderSettingsLock);
    textShaders = g_serverTextShaders;
    folder = g_serverShaderFolder;
}

const char* RenderShaderManager::StageExtension(int32_t stage)
{
    switch (stage) {
    case 0:
        return ".vsh";
    case 1:
        return ".gsh";
    case 2:
        return ".fsh";
    default:
        return ".error";
    }
}

// The folder name serves both the path on disk and the banner text. Slots that share a folder,
// such as the two "Glue" ones, still keep separate caches; an index outside the table gives an
// empty name.
const char* RenderShaderManager::SlotFolder(int32_t slot)
{
    static constexpr const char* kFolders[ShaderSegmentSet::kSlots] = {
        "Common", "VertexSetup", "VertexSetup",  "Glue",         "Geometry",       "Glue",
        "Common", "Common",      "MaterialDefn", "MaterialDefn", "MaterialOutput", "NonMaterial"};
    return slot >= 0 && slot < ShaderSegmentSet::kSlots ? kFolders[slot] : "";
}

bool RenderShaderManager::Initialize(Zel::ParamList* settings)
{
    m_logUniforms = settings && settings->Has("logShaderUniforms");
    bool defaultMode = false;
    Zel::PString defaultFolder;
    GetServerShaderSettings(defaultMode, defaultFolder);
    Zel::String folder;
    // A "TextShaders" setting overrides the server's folder and also switches text mode on,
    // whatever the server default says.
    const bool given = settings && settings->GetString("TextShaders", folder);
    m_shaderFolder = given ? folder.Text() : defaultFolder.TextOrEmpty();
    m_textShaders = given || defaultMode;
    // The suffix is added in text mode only: "data" becomes "data/Shaders", and an empty folder
    // becomes the relative "Shaders".
    if (m_textShaders)
        m_shaderFolder = m_shaderFolder.empty() ? "Shaders" : m_shaderFolder + "/Shaders";
    // Builds the six UI programs of thread kind 3 up front. The results are ignored: a build that
    // fails leaves its entry null, and the next GetUIShader call for it tries again.
    for (int32_t textures = 0; textures <= 2; ++textures)
        for (int32_t voa = 0; voa <= 1; ++voa)
            GetUIShader(3, textures, voa != 0);
    return true;
}

// The log gets the message in every case; the failure record exists only with a server. The
// details are appended so that text already in the record is kept.
void RenderShaderManager::Report(int32_t line, const char* summary, const std::string& details) const
{
    Zel::LogWarning("RenderShaderManager> %s %s", summary, details.c_str());
    if (!m_server)
        return;
    RenderIface::RenderFailure* failure = m_server->ReportFailure(2, summary, kSourceFile, line);
    failure->details += details;
}

size_t RenderShaderManager::GetSegmentCount() const
{
    size_t n = 0;
    for (const SlotCache& c : m_caches)
        n += c.segments.size();
    return n;
}

void RenderShaderManager::IndexMaterialShaderFiles(const std::string& folder)
{
    IndexShaderFolder(folder, m_materialVertex, m_materialFragment);
}

void RenderShaderManager::IndexNonMaterialShaderFiles(const std::string& folder)
{
    IndexShaderFolder(folder, m_nonMaterialVertex, m_nonMaterialFragment);
}

void RenderShaderManager::IndexShaderFolder(const std::string& folder, Index& vertex, Index& fragment)
{
    const std::string root = folder + "/Shaders";
    for (const std::string& api : m_apiFolders) {
        const std::string dir = api.empty() ? root : root + "/" + api;
        std::error_code error;
        std::filesystem::directory_iterator it(dir, error);
        // An API folder that is absent or cannot be listed is passed over, so a tree needs only
        // the folders it uses.
        if (error)
            continue;
        // Sorted, so that the index does not depend on the directory's order.
        std::vector<std::string> names;
        for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
            if (error)
                break;
            names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // Only vertex and fragment files are indexed. Geometry segments can therefore come
            // only from the text shader folder.
            Index* index = HasShaderExtension(name, "vsh")   ? &vertex
                           : HasShaderExtension(name, "fsh") ? &fragment
                                                             : nullptr;
            // emplace leaves an existing entry alone, so the first file found under a name wins.
            // The order of m_apiFolders is thus a priority, and a folder indexed earlier takes
            // precedence over one indexed later.
            if (index)
                index->emplace(name, dir + "/" + name);
        }
    }
}

const ShaderSegment* RenderShaderManager::MakeSegment(int32_t slot, const std::string& key, std::string text)
{
    // The segment is allocated on its own so that the returned pointer stays valid while the cache
    // grows. The cache owns it; callers only borrow it. If the key is already present, the older
    // segment is kept and returned.
    auto segment = std::make_unique<ShaderSegment>();
    segment->key = Zel::PString(key.c_str());
    segment->text = std::move(text);
    SegmentDigest(segment->text, segment->digest);
    auto [it, added] = m_caches[slot].segments.emplace(key, std::move(segment));
    (void)added;
    return it->second.get();
}

// Looks for the segment in the slot's last result, its cache, the file index and finally the text
// shader folder, and caches what it finds. A miss is not remembered, so a segment whose file is
// indexed later can still be found by a repeated call.
const ShaderSegment* RenderShaderManager::GetShaderSegment(int32_t slot, const Zel::PString& name, int32_t stage)
{
    if (slot < 0 || slot >= ShaderSegmentSet::kSlots || name.IsNull())
        return nullptr;
    const char* ext = StageExtension(stage);
    const std::string key = std::string(name.Text()) + ext;
    SlotCache& cache = m_caches[slot];
    // Consecutive requests for the same name and stage skip the map lookup. The pointer is only
    // ever set to a segment owned by this same cache.
    if (cache.lastFound && key == cache.lastFound->key.TextOrEmpty())
        return cache.lastFound;
    if (auto it = cache.segments.find(key); it != cache.segments.end()) {
        cache.lastFound = it->second.get();
        return cache.lastFound;
    }

    // The banner becomes part of the segment's text and so of its digest. Changing even its
    // spacing gives every segment a new digest, and stored programs no longer match.
    std::string banner = "\n\n\n//";
    banner.append(78, '#');
    banner += "\n";
    char line[512];
    std::snprintf(line, sizeof(line), "// %s    %s    %s\n//\n\n\n", SlotFolder(slot), name.Text(), ext);
    banner += line;

    const Index* index = nullptr;
    // Only the material and non-material slots have an index, and only for stages 0 and 2. For
    // everything else the pointer stays null and the text shader folder is the sole source.
    if (slot == kSlotMaterialVertex || slot == kSlotMaterialFragment)
        index = stage == 0 ? &m_materialVertex : stage == 2 ? &m_materialFragment : nullptr;
    else if (slot == kSlotNonMaterial)
        index = stage == 0 ? &m_nonMaterialVertex : stage == 2 ? &m_nonMaterialFragment : nullptr;
    if (index) {
        if (auto it = index->find(key); it != index->end()) {
            std::string bytes;
            bool complete = false;
            // An indexed file that is missing, cut short or empty does not end the search. Control
            // falls through to the text shader folder when that mode is on.
            if (ReadSegmentFile(it->second, bytes, complete) && complete && !bytes.empty())
                return MakeSegment(slot, key, banner + bytes);
        }
    }
    if (!m_textShaders)
        return nullptr;
    for (const std::string& api : m_apiFolders) {
        // With folder "data/Shaders", slot folder "Glue", API folder "gl" and key "StdVertex.vsh"
        // the path is "data/Shaders/Glue/gl/StdVertex.vsh". An empty API entry drops that level.
        std::string path = m_shaderFolder + "/" + SlotFolder(slot);
        if (!api.empty())
            path += "/" + api;
        path += "/" + key;
        std::string bytes;
        bool complete = false;
        if (!ReadSegmentFile(path, bytes, complete))
            continue;
        // A file that does not open sends the loop on to the next API folder, but one that opens
        // and is empty or incomplete ends the search. Falling back would hide the damaged file
        // behind a less specific one.
        if (bytes.empty()) {
            Report(1758, "GetShaderSegment: zero-length shader segment file.", "Filename: " + path);
            return nullptr;
        }
        if (!complete) {
            Report(1777, "GetShaderSegment: unable to read shader segment file.", "Filename: " + path);
            return nullptr;
        }
        return MakeSegment(slot, key, banner + bytes);
    }
    return nullptr;
}

std::string RenderShaderManager::MaterialProgramName(const BaseMaterial& material, const DrawMethod& method,
                                                     const VertexDecl& decl)
{
    // Material "Rock", variant "Main" and signature "P3f" give "Rock-Main-vcx_P3f"; a skin
    // signature "Wi2B" adds "-Wi2B". Without one, no trailing dash is left.
    std::string name = std::string(material.GetName().TextOrEmpty()) + "-" + method.GetVariantName() + "-vcx_" +
                       decl.GetAttributeSignature().TextOrEmpty();
    if (decl.GetSkinSignature().Length() > 0)
        name += std::string("-") + decl.GetSkinSignature().Text();
    return name;
}

// Fills the set slot by slot and builds the define text last. A missing required segment is
// reported and ends the work with false, leaving the set partly filled, so callers must discard it
// then. CompileShader and GetShaderSegmentHashes both go through here, which is what keeps their
// digests in agreement.
bool RenderShaderManager::GetShaderSegments(ShaderSegmentSet& set, const BaseMaterial& material,
                                            const Zel::PString& baseName, const Zel::PString& projName,
                                            const DefineList& materialDefines, const VertexDecl& decl,
                                            const DrawMethod& method)
{
    // The list is copied because the method's and this function's own defines are added to it; the
    // caller's list has to stay usable for other methods.
    DefineList defines = materialDefines;
    const std::string setup = std::string("vcx_") + decl.GetAttributeSignature().TextOrEmpty();
    set.segments[kSlotVertexDecl] = GetShaderSegment(kSlotVertexDecl, Zel::PString(setup.c_str()), 0);
    if (!set.segments[kSlotVertexDecl]) {
        Report(1208, "GetShaderSegments: Failed to create vertex declaration segment for shader.",
               std::string("Vertex: ") + decl.GetName().TextOrEmpty());
        return false;
    }
    set.segments[kSlotProjection] = GetShaderSegment(kSlotProjection, projName, 0);
    if (!set.segments[kSlotProjection]) {
        Report(1218, "GetShaderSegments: Failed to create vertex projection segment for vertex shader.",
               std::string("Projection: ") + projName.TextOrEmpty());
        return false;
    }
    set.segments[kSlotCommonUniforms] = GetShaderSegment(kSlotCommonUniforms, Zel::PString("StdUniforms"), 2);
    if (!set.segments[kSlotCommonUniforms]) {
        Report(1228, "GetShaderSegments: Failed to create common uniform segment.", std::string());
        return false;
    }
    const Zel::PString output = method.GetOutputName();
    const MaterialTraits traits = material.GetTraits();
    method.AddDefines(&traits, defines);
    defines.Add("BUILD_MATERIAL_SHADERS");
    set.segments[kSlotOutput] = GetShaderSegment(kSlotOutput, output, 2);
    if (!set.segments[kSlotOutput]) {
        Report(1263, "GetShaderSegments: Failed to create material output segment for shader.",
               std::string("Rendering method: ") + output.TextOrEmpty());
        return false;
    }
    const bool depth = method.GetDepthKind() != DrawMethod::kNoShadow;
    // A depth method on an unmasked material needs no fragment stage unless m_alwaysFragment asks
    // for one. For any other method the stage is always built.
    const bool fragment = !depth || material.GetMaskedMode() != 0 || m_alwaysFragment;
    if (method.GetDepthKind() == DrawMethod::kPSSMShadow) {
        const Zel::PString geometry = method.GetGeometrySegmentName();
        set.segments[kSlotGeometry] = GetShaderSegment(kSlotGeometry, geometry, 1);
        if (!set.segments[kSlotGeometry]) {
            Report(1284, "GetShaderSegments: Failed to create geometry shader.",
                   std::string("Geom Shader: ") + geometry.TextOrEmpty());
            return false;
        }
    }
    set.segments[kSlotVertexGlue] = GetShaderSegment(kSlotVertexGlue, Zel::PString("StdVertex"), 0);
    if (!set.segments[kSlotVertexGlue]) {
        Report(1318, "GetShaderSegments: Failed to create vertex glue segment for shader.", "Glue segment: StdVertex");
        return false;
    }
    if (fragment) {
        set.segments[kSlotFragmentGlue] = GetShaderSegment(kSlotFragmentGlue, Zel::PString("StdFrag"), 2);
        if (!set.segments[kSlotFragmentGlue]) {
            Report(1328, "GetShaderSegments: Failed to create fragment glue segment for shader.",
                   "Glue segment: StdFrag");
            return false;
        }
    }
    // The material's vertex segment is optional, so a null here is no failure. CALL_EDIT_VERTEX
    // further down is defined only when it was found, which tells the shared text whether the
    // material supplies that part.
    set.segments[kSlotMaterialVertex] = GetShaderSegment(kSlotMaterialVertex, baseName, 0);
    if (fragment) {
        set.segments[kSlotMaterialFragment] = GetShaderSegment(kSlotMaterialFragment, baseName, 2);
        if (!set.segments[kSlotMaterialFragment]) {
            Report(1343, "GetShaderSegments: Failed to create material segment for fragment shader.",
                   std::string("Shader base: ") + baseName.TextOrEmpty());
            return false;
        }
    }
    // Loaded even without a fragment stage, so its digest enters the list of depth-only programs
    // as well.
    set.segments[kSlotUtilities] = GetShaderSegment(kSlotUtilities, Zel::PString("StdUtilities"), 2);
    if (!set.segments[kSlotUtilities]) {
        Report(1360, "GetShaderSegments: Failed to create utility segment for shader.",
               "Utility segment: StdUtilities");
        return false;
    }
    const bool lit =
        (traits.typeFlags & (MaterialTraits::kLit | MaterialTraits::kSpeedTree | MaterialTraits::kTerrain)) != 0;
    // Lighting is left out for a method that is neither a depth method nor has a light type. A lit
    // material in a depth method with a fragment stage still gets it, even when the light type is
    // kLightNone.
    if (lit && fragment && !(method.GetLightType() == DrawMethod::kLightNone && !depth)) {
        defines.Add("CFG_GEN_LIGHTING");
        set.segments[kSlotLighting] = GetShaderSegment(kSlotLighting, Zel::PString("StdLighting"), 2);
        if (!set.segments[kSlotLighting]) {
            Report(1375, "GetShaderSegments: Failed to create common segment for shader.",
                   "Common segment: StdLighting");
            return false;
        }
    }
    // These defines depend on which segments were found, so this has to follow all the loads
    // above.
    DefineList stage;
    if (set.segments[kSlotGeometry])
        stage.Add("DO_GEOMSHADER");
    if (set.segments[kSlotMaterialVertex])
        stage.Add("CALL_EDIT_VERTEX");
    if (!BuildDefineSegment(set, stage, defines, &decl, &material)) {
        Report(1401, "GetShaderSegments: Failed to create define segment for shader.", std::string());
        return false;
    }
    // The digest covers the finished define text, so two programs with the same segments but
    // different defines still get different digest lists.
    SegmentDigest(set.defineSegment, set.defineDigest);
    return true;
}

// Compiles each stage that has a source and attaches the shaders only once all have compiled. On
// false the program may hold some of the stages; the caller is expected to release it whole.
bool RenderShaderManager::BuildProgramStages(GLSLProgram* program, const std::string& programName,
                                             const ShaderSegmentSet& set, const std::string sources[3],
                                             const std::vector<BlockBinding>& bindings, bool reportFailures)
{
    static constexpr int32_t kLines[3] = {778, 794, 810};
    static constexpr const char* kMessages[3] = {"CompileShader: Failed to load vertex shader.",
                                                 "CompileShader: Failed to load geometry shader.",
                                                 "CompileShader: Failed to load fragment shader."};
    GLSLShader* shaders[3] = {};
    bool ok = true;
    for (int32_t stage = 0; stage < 3 && ok; ++stage) {
        // An empty source means that the program does without this stage, which is how geometry
        // and fragment stages are left out.
        if (sources[stage].empty())
            continue;
        shaders[stage] = CreateShader(stage);
        const std::string name = programName + StageExtension(stage);
        // The define text goes in separately from the source, so all stages of one program see the
        // same defines.
        if (!shaders[stage] ||
            !shaders[stage]->Compile(sources[stage].c_str(), name.c_str(), set.defineSegment.c_str(), bindings)) {
            if (reportFailures)
                Report(kLines[stage], kMessages[stage], "Program name: " + programName);
            ok = false;
        }
    }
    for (int32_t stage = 0; stage < 3 && ok; ++stage)
        if (shaders[stage] && !program->AttachShader(shaders[stage]))
            ok = false;
    // Drops the references from creation on success and failure alike. Attached shaders live on
    // through the reference AttachShader took; the others go here.
    for (GLSLShader* shader : shaders)
        if (shader)
            shader->Release();
    return ok;
}

bool RenderShaderManager::FinishProgram(GLSLProgram* program, const BaseMaterial* material,
                                        const std::vector<BlockBinding>& bindings, bool nonMaterial)
{
    // The entries borrow their name pointers from the material's samplers, so the list must not
    // outlive this call.
    std::vector<GLSLProgram::SamplerEntry> samplers;
    if (material)
        for (const BaseMaterial::Sampler& s : material->GetSamplers())
            samplers.push_back(GLSLProgram::SamplerEntry{s.name.TextOrEmpty(), s.kind, s.unit});
    GLSLUniforms* uniforms = m_server ? new GLSLUniforms(*m_server) : new GLSLUniforms();
    const bool found = program->DetermineUniforms(uniforms, material, samplers, bindings, nonMaterial, m_logUniforms);
    // The local reference is dropped whatever the outcome. The set survives only if the program
    // took its own reference during discovery, as SetUniforms does.
    uniforms->Release();
    if (!found)
        return false;
    // Only a material brings a sampler list. Programs without one have their units set by the code
    // that builds them.
    if (material)
        program->ApplySamplers(samplers);
    return true;
}

// Returns a program with one reference that belongs to the caller, or null after releasing
// whatever had been built. The set only borrows its segments from the caches, so a failure here
// leaves them ready for the next program.
GLSLProgram* RenderShaderManager::CompileShader(const BaseMaterial& material, const Zel::PString& baseName,
                                                const Zel::PString& projName, const DefineList& materialDefines,
                                                const VertexDecl& decl, const DrawMethod& method)
{
    ShaderSegmentSet set;
    if (!GetShaderSegments(set, material, baseName, projName, materialDefines, decl, method))
        return nullptr;
    const std::string name = MaterialProgramName(material, method, decl);
    GLSLProgram* program = CreateProgram(name.c_str(), kDrawThreadFlag);
    if (!program)
        return nullptr;
    // Absent segments read as empty text, so the joins below need no tests. The empty string is
    // static because the lambda returns a reference to it.
    const auto text = [&](int32_t slot) -> const std::string& {
        static const std::string kEmpty;
        return set.segments[slot] ? set.segments[slot]->text : kEmpty;
    };
    std::string sources[3];
    // GLSL needs a name declared before it is used, so the order matters: declarations and
    // uniforms come first, then the projection and the material's part, and the glue that draws on
    // them last.
    sources[0] = "#define SHADER_TYPE_VERTEX 1\n" + text(kSlotVertexDecl) + text(kSlotCommonUniforms) +
                 text(kSlotProjection) + text(kSlotMaterialVertex) + text(kSlotVertexGlue);
    if (set.segments[kSlotGeometry])
        sources[1] = "#define SHADER_TYPE_GEOMETRY 1\n" + text(kSlotCommonUniforms) + text(kSlotGeometry);
    if (set.segments[kSlotMaterialFragment])
        sources[2] = "#define SHADER_TYPE_FRAGMENT 1\n" + text(kSlotFragmentGlue) + text(kSlotCommonUniforms) +
                     text(kSlotUtilities) + text(kSlotLighting) + text(kSlotMaterialFragment) + text(kSlotOutput);
    if (!BuildProgramStages(program, name, set, sources, material.GetBlockBindings(), true)) {
        program->Release();
        return nullptr;
    }
    // Attribute locations take effect at the next link, so they have to be bound before Link.
    // Declarations of kind 1 skip this step and so need no row in the attribute table.
    if (decl.GetKind() != 1 && !program->BindVertexDeclAttributes(decl)) {
        Report(856, "CompileShader: Failed to bind vertex decl to shader.",
               "Program name: " + name + "\nVertex: " + decl.GetName().TextOrEmpty());
        program->Release();
        return nullptr;
    }
    if (!program->Link()) {
        program->Release();
        return nullptr;
    }
    if (!program->Validate()) {
        Report(873, "CompileShader: Failed to bind shader.", "Program name: " + name);
        program->Release();
        return nullptr;
    }
    auto description = std::make_unique<ProgramDescription>();
    method.Describe(*description);
    // These are the digests GetShaderSegmentHashes gives for the same inputs, which lets a stored
    // program be recognised without compiling it.
    set.GetDigestList(description->digests);
    program->SetProgramDescription(std::move(description));
    if (!FinishProgram(program, &material, material.GetBlockBindings(), false)) {
        Report(897, "CompileShader: Failed to determine uniforms for material.",
               std::string("Material name: ") + material.GetName().TextOrEmpty() +
                   "\nBase name: " + baseName.TextOrEmpty() + "\nProgram name: " + name);
        program->Release();
        return nullptr;
    }
    // Counts completed builds only; a failure at any step above, or a program restored from the
    // cache, leaves the number unchanged.
    ++m_compiles;
    return program;
}

bool RenderShaderManager::GetShaderSegmentHashes(uint8_t digests[192], const BaseMaterial& material,
                                                 const Zel::PString& baseName, const Zel::PString& projName,
                                                 const DefineList& materialDefines, const VertexDecl& decl,
                                                 const DrawMethod& method)
{
    ShaderSegmentSet set;
    if (!GetShaderSegments(set, material, baseName, projName, materialDefines, decl, method))
        return false;
    set.GetDigestList(digests);
    return true;
}

// Restores a program without gathering segments or compiling stages. Loading must come first, as
// validation and uniform discovery work on the program it restores. On any failure null is
// returned and the caller can compile instead; on success the caller owns one reference.
GLSLProgram* RenderShaderManager::CreateProgramFromCache(const BaseMaterial& material, const char* programName,
                                                         FileAbstractor& file, const ProgramDescription& description)
{
    GLSLProgram* program = CreateProgram(programName, kDrawThreadFlag);
    if (!program)
        return nullptr;
    if (!program->LoadFromCache(file, description) || !program->Validate() ||
        !FinishProgram(program, &material, material.GetBlockBindings(), false)) {
        program->Release();
        return nullptr;
    }
    return program;
}

GLSLProgram* RenderShaderManager::GetNonMaterialShader(const char* programName, const Zel::PString& baseName,
                                                       const DefineList& defines,
                                                       const std::vector<BlockBinding>& bindings,
                                                       const VertexDecl& decl, int32_t threadFlag,
                                                       const Zel::PString& vertexBaseName)
{
    // Only the define text and its digest are kept in this set. The segments themselves are held
    // in the locals below and joined directly.
    ShaderSegmentSet set;
    DefineList stage;
    stage.Add("BUILD_NON_MATERIAL_SHADERS");
    BuildDefineSegment(set, stage, defines, &decl, nullptr);
    SegmentDigest(set.defineSegment, set.defineDigest);
    const ShaderSegment* common = GetShaderSegment(kSlotCommonUniforms, Zel::PString("StdUniforms"), 2);
    if (!common)
        return nullptr;
    const ShaderSegment* utilities = GetShaderSegment(kSlotUtilities, Zel::PString("StdUtilities"), 2);
    if (!utilities) {
        Report(1010, "GetNonMaterialShader: Failed to create utility segment for shader.",
               "Utility segment: StdUtilities");
        return nullptr;
    }
    // A separate vertex name lets several programs share one vertex shader; when it is empty, both
    // stages use the base name.
    const ShaderSegment* vertex =
        GetShaderSegment(kSlotNonMaterial, vertexBaseName.Length() > 0 ? vertexBaseName : baseName, 0);
    const ShaderSegment* fragment = GetShaderSegment(kSlotNonMaterial, baseName, 2);
    // A null here just means a program without a geometry stage, unlike the vertex and fragment
    // segments, which are required.
    const ShaderSegment* geometry = GetShaderSegment(kSlotNonMaterial, baseName, 1);
    if (!vertex || !fragment)
        return nullptr;
    GLSLProgram* program = CreateProgram(programName, threadFlag);
    if (!program)
        return nullptr;
    std::string sources[3];
    sources[0] = "#define SHADER_TYPE_VERTEX 1\n" + common->text + vertex->text;
    if (geometry)
        sources[1] = "#define SHADER_TYPE_GEOMETRY 1\n" + common->text + geometry->text;
    sources[2] = "#define SHADER_TYPE_FRAGMENT 1\n" + common->text + utilities->text + fragment->text;
    bool ok = BuildProgramStages(program, programName, set, sources, bindings, false);
    // Each step runs only if the ones before it succeeded, which keeps attribute binding ahead of
    // the link and validation after it.
    ok = ok && (decl.GetKind() == 1 || program->BindVertexDeclAttributes(decl));
    ok = ok && program->Link() && program->Validate();
    if (!ok) {
        program->Release();
        return nullptr;
    }
    FinishProgram(program, nullptr, bindings, true);
    program->DropShaders(false);
    return program;
}

GLSLProgram* RenderShaderManager::GetQuadBlitShader(int32_t threadKind, bool ms, bool colour, bool masked, bool layered)
{
    if (threadKind != 2 && threadKind != 3)
        return nullptr;
    const int32_t group = threadKind == 2 ? 1 : 0;
    // Each combination has its own entry: threadKind 2 with ms and masked gives 16 + 8 + 2 = 26.
    // The range is 0 to 31, and the programs of the two thread kinds are kept apart.
    const int32_t index = group * 16 + (ms ? 8 : 0) + (colour ? 4 : 0) + (masked ? 2 : 0) + (layered ? 1 : 0);
    // The lock is held through the build, so two threads cannot build the same entry twice. The
    // mutex is not recursive: nothing on the build path may call this function or GetUIShader.
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_quadBlit[index])
        m_quadBlit[index] =
            BuildQuadBlit(index, threadKind == 2 ? kDrawThreadFlag : kSwapThreadFlag, ms, colour, masked, layered);
    return m_quadBlit[index];
}

GLSLProgram* RenderShaderManager::BuildQuadBlit(int32_t, int32_t threadFlag, bool ms, bool colour, bool masked,
                                                bool layered)
{
    std::string name = "QuadBlit";
    DefineList defines;
    // Pairs each option with its name suffix and its define, so the two cannot drift apart. The
    // suffixes follow the order of this list: ms and masked give "QuadBlit-ms-mask".
    const std::pair<bool, std::pair<const char*, const char*>> flags[] = {{ms, {"-ms", "MULTISAMPLED"}},
                                                                          {colour, {"-color", "DO_COLOR"}},
                                                                          {masked, {"-mask", "DO_MASKED"}},
                                                                          {layered, {"-lyr", "USE_LAYERS"}}};
    for (const auto& [on, texts] : flags)
        if (on) {
            name += texts.first;
            defines.Add(texts.second);
        }
    const std::vector<BlockBinding> bindings = {
        BlockBinding{Zel::PString("SizeData"), UniformBlockTables::kSizeData, true},
        BlockBinding{Zel::PString("BlitData"), UniformBlockTables::kBlitData, true}};
    // "NoVertex" has no row in the attribute table, so the build gets past the attribute step only
    // because that step is skipped for declarations of kind 1.
    VertexDecl* decl = GetVertexDecl(Zel::PString("NoVertex"));
    if (!decl)
        return nullptr;
    GLSLProgram* program =
        GetNonMaterialShader(name.c_str(), Zel::PString("QuadBlit"), defines, bindings, *decl, threadFlag, {});
    if (program)
        program->SetSamplerUnit(GLSLProgram::SamplerEntry{"texture0", 1, 0}, 0);
    return program;
}

GLSLProgram* RenderShaderManager::GetUIShader(int32_t threadKind, int32_t textureCount, bool voa)
{
    if ((threadKind != 2 && threadKind != 3) || textureCount < 0 || textureCount > 2)
        return nullptr;
    const int32_t group = threadKind == 2 ? 1 : 0;
    // Two voa variants for each texture count make six entries per thread kind: kind 3 with two
    // textures and voa gives 0 + 4 + 1 = 5, and kind 2 gives 11.
    const int32_t index = group * 6 + textureCount * 2 + (voa ? 1 : 0);
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_ui[index])
        m_ui[index] = BuildUI(index, threadKind == 2 ? kDrawThreadFlag : kSwapThreadFlag, textureCount, voa);
    return m_ui[index];
}

GLSLProgram* RenderShaderManager::BuildUI(int32_t, int32_t threadFlag, int32_t textures, bool voa)
{
    std::string name = "UIShader";
    DefineList defines;
    if (textures == 1) {
        name += "-tex";
        defines.Add("USE_TEX0");
    } else if (textures == 2) {
        name += "-tex2";
        defines.Add("USE_TEX0");
        defines.Add("USE_TEX1");
    }
    if (voa) {
        name += "-voa";
        defines.Add("VERTEX_ONLY_ALPHA");
    }
    // Indexed by the texture count, which GetUIShader has already limited to 0 to 2. Each name
    // needs a row in the attribute table, or binding its attributes fails and no program is
    // returned.
    static constexpr const char* kDecls[3] = {"S0_P3fC01C", "S0_P3fC01CT02f", "S0_P3fC01CT02fT12f"};
    VertexDecl* decl = GetVertexDecl(Zel::PString(kDecls[textures]));
    if (!decl)
        return nullptr;
    const std::vector<BlockBinding> bindings = {
        BlockBinding{Zel::PString("ScaleOffset"), UniformBlockTables::kScaleOffset, true}};
    GLSLProgram* program =
        GetNonMaterialShader(name.c_str(), Zel::PString("UIShader"), defines, bindings, *decl, threadFlag, {});
    // The units are set here because FinishProgram applies samplers only for a material. With two
    // textures, texture0 takes unit 0 and texture1 unit 1.
    if (program && textures >= 1)
        program->SetSamplerUnit(GLSLProgram::SamplerEntry{"texture0", 1, 0}, 0);
    if (program && textures == 2)
        program->SetSamplerUnit(GLSLProgram::SamplerEntry{"texture1", 1, 1}, 1);
    return program;
}

} // namespace E2
