/*
 * Registers material types by name and drives the start-up sequence that gets their shader
 * programs compiled. LoadMaterials sets the order: the registry is filled first, because the
 * compile steps look materials up in it or walk all of its entries, and a failed step ends
 * start-up with false. The standard sets and the prebuild lists both end in a material's shader
 * group, which is asked for one program per vertex format and draw method. Later option changes
 * come in through MaterialOptionRebuilds, which has InvalidateDrawMethod drop programs by
 * draw-method kind. The default folders are shared by the whole process and have their own lock.
 */
#include "materials/RenderMaterialManager.h"
#include "manager/ServerBinding.h"

#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "manager/RenderServerManager.h"
#include "materials/MaterialShaderGroup.h"
#include "materials/MarkerMaterials.h"
#include "materials/CoronaMaterial.h"
#include "materials/PFXMaterials.h"
#include "materials/RenderMaterialXMLParser.h"
#include "methods/AlphaDrawMethod.h"
#include "methods/DepthDrawMethod.h"
#include "methods/DrawMethodRegistry.h"
#include "methods/StdDrawMethod.h"
#include "options/RenderOptionsState.h"
#include "shadercache/ShaderCacheFormat.h"
#include "shaders/GLSLProgram.h"
#include "shaders/RenderShaderManager.h"
#include "system/ZelParamList.h"
#include "text/ZelString.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <strings.h>

namespace E2 {
namespace {

// The names stand in the order of the SupportStatus values, so a new status needs its name at the
// same place. 2 gives "Unsupported"; -1 or 4 gives "Unknown".
const char* SupportStatusName(int32_t status)
{
    static constexpr const char* kNames[] = {"Unknown", "Supported", "Unsupported", "Fallback"};
    return status >= 0 && status <= 3 ? kNames[status] : "Unknown";
}

// Indexed by the group number: 4 gives "PFX", and a number outside 0 to 5 reads as "UseDefault".
const char* MaterialBlendGroupName(int32_t group)
{
    static constexpr const char* kNames[] = {"UseDefault", "NoBlend", "DistanceSort", "AlphaCoverage", "PFX", "Decal"};
    return group >= 0 && group <= 5 ? kNames[group] : "UseDefault";
}

const char* SlotSourceName(int32_t source)
{
    static constexpr const char* kNames[] = {"Undefined", "User", "System", "Geometry"};
    return source >= 0 && source <= 3 ? kNames[source] : "Undefined";
}

// One printf-formatted dump line; a line longer than the buffer is cut.
void DumpLine(const RenderMaterialManager::LineSink& sink, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void DumpLine(const RenderMaterialManager::LineSink& sink, const char* format, ...)
{
    // vsnprintf ends the text with a null even when it cuts it, so at most 1023 characters reach
    // the sink. The buffer lives on this stack frame: a sink that keeps a line must copy it.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    sink(buffer);
}

// Only presence counts, not the value, and null settings hold no setting at all.
bool SettingPresent(Zel::ParamList* settings, const char* name)
{
    return settings && settings->Has(name);
}

// A setting that GetString finds wins over the fallback even when its text is empty, so an empty
// folder setting hides the default folder. Null settings or a missing name give the fallback, and
// a null fallback gives an empty string.
std::string SettingText(Zel::ParamList* settings, const char* name, const char* fallback)
{
    Zel::String value;
    if (settings && settings->GetString(name, value))
        return value.Text();
    return fallback ? fallback : "";
}

// The order matters to FirstProgram, which takes the first format a material supports.
// CompileDefaultShaders goes through the whole list whatever the order. A name that GetVertexDecl
// does not resolve is passed over by both.
const std::vector<const char*>& StandardFormatsA()
{
    static const std::vector<const char*> list = {"S0_P3fN3fTg3fT02f",
                                                  "S0_G04fG14fG24fG34fG44fG54fG62f",
                                                  "S0_G04fG14fG24fG34fG44fG54fG63f",
                                                  "S0_G04fG14fG24fG34fG44fG53f",
                                                  "S0_G04fG14fG24f",
                                                  "S0_G04fG14fG24fG31fG44f",
                                                  "S0_G04fG14fG24fG34fG44fG53fG64f"};
    return list;
}

const std::vector<const char*>& StandardFormatsB()
{
    static const std::vector<const char*> list = {"NoVertex", "S0_P3fC01CT02f"};
    return list;
}

// The server settings' folders, through which a client sets the defaults.
std::mutex g_materialFolderLock;
// While this is empty and the settings name no "ShaderCacheDir", PrebuildMaterialShaders reads no
// list from a cache folder.
std::string g_serverCacheFolder;
std::string g_serverMaterialFolder = "Materials";

} // namespace

// Queues the invalidations of an option change to the draw thread: the
// programs are dropped where they are drawn, never under a running stage.
class MaterialOptionRebuilds : public RenderOptionRebuilds
{
public:
    // The previous object is not owned and must outlive this one: shadow view rebuilds are
    // forwarded to it, and the manager's destructor installs it again.
    MaterialOptionRebuilds(RenderMaterialManager* manager, RenderOptionRebuilds* previous)
        : m_manager(manager), m_previous(previous)
    {
    }
    RenderOptionRebuilds* Previous() const { return m_previous; }
    // Shadow views are the view side's: whoever was installed before.
    void RebuildShadowViews() override { m_previous->RebuildShadowViews(); }
    // The numbers are draw-method kinds as InvalidateDrawMethod takes them. They must stay below
    // kKinds, since a kind out of range is ignored there without a message. Kind 5 stands in this
    // list and the next, so either option change drops its programs.
    void RebuildSplitShaders() override { Queue({5, 14, 15, 16, 17}); }
    void RebuildShadowReceivingShaders() override { Queue({4, 5, 6, 7, 9, 10, 12}); }

private:
    void Queue(std::vector<int32_t> kinds)
    {
        // The manager is copied to a local so that the lambda captures it and not this object,
        // which the manager owns and which may be gone when the queued work runs. The kinds are
        // captured by value for the same reason.
        RenderMaterialManager* manager = m_manager;
        RenderServerManager* server = manager->GetServer();
        auto run = [manager, kinds] {
            // Work queued before a shutdown can run after it. The captured pointer is only
            // compared here, and it is used only while it is still the published manager.
            if (RenderMaterialManager::Get() != manager)
                return;
            for (int32_t kind : kinds)
                manager->InvalidateDrawMethod(kind);
        };
        // Without a server there is no draw thread to queue to, so the programs are dropped at
        // once on the calling thread.
        if (server)
            server->RunOnDrawThread(run);
        else
            run();
    }
    RenderMaterialManager* m_manager;
    RenderOptionRebuilds* m_previous;
};

// The requested name must be set before this is called, because kSupported copies it into the
// resolved name. The fallback is read for kFallback only; any value outside the three handled
// cases resolves to "UnknownMaterial".
void RenderMaterialManager::SupportRecord::SetStatus(int32_t value, const Zel::PString& fallback)
{
    status = value;
    switch (value) {
    case kSupported:
        resolved = requested;
        break;
    case kUnsupported:
        resolved = Zel::PString("UnsupportedMaterial");
        break;
    case kFallback:
        resolved = fallback;
        break;
    default:
        resolved = Zel::PString("UnknownMaterial");
        break;
    }
}

RenderMaterialManager::RenderMaterialManager(RenderServerManager* server, RenderShaderManager* shaders)
    : m_server(server), m_shaders(shaders)
{
    // This record is what GetMaterialSupport returns for a null or unregistered name, so its
    // callers get a filled record and need no null check.
    m_default.requested = Zel::PString("UnknownMaterial");
    m_default.SetStatus(kUnknown);
    // Published last, so that whoever finds the manager through Get() sees its default record
    // already set.
    ServerBinding::Publish(ServerBinding::kMaterialManager, this);
}

RenderMaterialManager::~RenderMaterialManager()
{
    // The previous handler comes back only when this manager's own is still the installed one;
    // otherwise a handler installed later would be thrown out. This must happen before m_rebuilds
    // is destroyed with the other members, or the installed handler would point at freed memory.
    if (m_rebuilds && &RenderOptionRebuilds::Get() == m_rebuilds.get())
        RenderOptionRebuilds::Install(m_rebuilds->Previous());
    // Withdrawn before the materials are released, so that code going through Get() is not handed
    // a registry that is being emptied.
    ServerBinding::Withdraw(ServerBinding::kMaterialManager, this);
    // Gives back the one reference AddMaterial took for each entry.
    for (auto& [key, entry] : m_entries)
        entry.material->Release();
    m_entries.clear();
}

RenderMaterialManager* RenderMaterialManager::Get()
{
    return static_cast<RenderMaterialManager*>(ServerBinding::Published(ServerBinding::kMaterialManager));
}

void RenderMaterialManager::InstallOptionRebuilds()
{
    // A second call does nothing. Without this check the handler would record itself as its own
    // previous one, and RebuildShadowViews would forward to a handler that is already destroyed.
    if (m_rebuilds)
        return;
    m_rebuilds = std::make_unique<MaterialOptionRebuilds>(this, &RenderOptionRebuilds::Get());
    RenderOptionRebuilds::Install(m_rebuilds.get());
}

// The warning is logged in every case, while the failure record is filed only when there is a
// server. Callers in these files pass kind 3 for materials that fail to load and kind 2 for
// shaders that fail to compile, with __LINE__ as the line.
void RenderMaterialManager::Report(int32_t kind, int32_t line, const char* summary, const std::string& details) const
{
    Zel::LogWarning("RenderMaterialManager> %s %s", summary, details.c_str());
    if (!m_server)
        return;
    RenderIface::RenderFailure* failure = m_server->ReportFailure(kind, summary, kSourceFile, line);
    failure->details += details;
}

// Returns false for a null or unnamed material, and for a taken name without replace; the registry
// is then unchanged. On success the registry holds its own reference and the caller keeps the one
// it had.
bool RenderMaterialManager::AddMaterial(BaseMaterial* material, bool replace)
{
    if (!material || material->GetName().Length() == 0)
        return false;
    const std::string key = material->GetName().Text();
    int32_t index = -1;
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        if (!replace)
            return false;
        // The index is read before Release, which may destroy the old material. Taking it over
        // keeps the indexes dense: replacing the type at index 5 gives the new one 5 as well, and
        // m_nextIndex does not move.
        index = it->second.material->GetMaterialIndex();
        it->second.material->Release();
        m_entries.erase(it);
    }
    Entry entry;
    entry.name = material->GetName();
    entry.support.requested = entry.name;
    entry.support.SetStatus(kSupported);
    if (index < 0)
        index = m_nextIndex++;
    material->SetMaterialIndex(index);
    material->AddRef();
    entry.material = material;
    m_entries.emplace(key, std::move(entry));
    return true;
}

// The pointer is borrowed: no reference is added, and a later AddMaterial with replace releases
// the material behind it. A caller that keeps it longer needs its own reference.
BaseMaterial* RenderMaterialManager::FindMaterial(const Zel::PString& name) const
{
    if (name.IsNull())
        return nullptr;
    auto it = m_entries.find(name.Text());
    return it == m_entries.end() ? nullptr : it->second.material;
}

// Returns a reference into the registry, which ends when the entry of that name is replaced.
const RenderMaterialManager::SupportRecord& RenderMaterialManager::GetMaterialSupport(const Zel::PString& name) const
{
    if (name.IsNull())
        return m_default;
    auto it = m_entries.find(name.Text());
    return it == m_entries.end() ? m_default : it->second.support;
}

// An unknown name gives the shared empty list, so the reference is valid in both cases. A known
// name gives the material's own list, which lives only as long as the material.
const std::vector<BaseMaterial::Slot>& RenderMaterialManager::GetMaterialSlots(const Zel::PString& name) const
{
    static const std::vector<BaseMaterial::Slot> kEmpty;
    const BaseMaterial* material = FindMaterial(name);
    return material ? material->GetSlots() : kEmpty;
}

// Earlier contents of the list are dropped. The names come out sorted by their text, the order of
// the map's keys, and not by material index.
void RenderMaterialManager::EnumerateMaterials(std::vector<Zel::PString>& names) const
{
    names.clear();
    for (const auto& [key, entry] : m_entries)
        names.push_back(entry.name);
}

void RenderMaterialManager::DumpMaterialTypes(const LineSink& sink) const
{
    DumpLine(sink, "Dumping all material types.");
    for (const auto& [key, entry] : m_entries) {
        const BaseMaterial& m = *entry.material;
        DumpLine(sink, "-------------------------------------");
        DumpLine(sink, "Material: %s", entry.name.TextOrEmpty());
        if (entry.support.status == kFallback)
            DumpLine(sink, "Support: %s,     Fallback: %s", SupportStatusName(entry.support.status),
                     entry.support.resolved.TextOrEmpty());
        else
            DumpLine(sink, "Support: %s", SupportStatusName(entry.support.status));
        DumpLine(sink, "BaseShader: %s", m.GetBaseShaderName().TextOrEmpty());
        DumpLine(sink, "ProjShader: %s", m.GetProjShaderName().TextOrEmpty());
        DumpLine(sink, "Default Blend Group: %s", MaterialBlendGroupName(m.GetDefaultBlendGroup()));
        if (m.GetTextureSlotCount() > 0) {
            DumpLine(sink, "Texture slots: %d", m.GetTextureSlotCount());
            // Texture and uniform slots share one list, so each section goes through all of it and
            // picks out its own kind.
            for (const BaseMaterial::Slot& s : m.GetSlots())
                if (s.kind == BaseMaterial::kSlotTexture)
                    DumpLine(sink, "  >> Texture: %-20s   (index %d) (Generated by %s)", s.name.TextOrEmpty(), s.index,
                             SlotSourceName(s.source));
        }
        if (m.GetUniformSlotCount() > 0) {
            DumpLine(sink, "Uniform slots: %d", m.GetUniformSlotCount());
            for (const BaseMaterial::Slot& s : m.GetSlots())
                if (s.kind == BaseMaterial::kSlotUniform)
                    DumpLine(sink, "  >> Slot: %-20s      (Generated by %s)", s.name.TextOrEmpty(),
                             SlotSourceName(s.source));
        }
        if (!m.GetBlockBindings().empty()) {
            DumpLine(sink, "Block bindings: %d", int32_t(m.GetBlockBindings().size()));
            for (const BlockBinding& b : m.GetBlockBindings())
                DumpLine(sink, "  >> Block Bind: %s,  index %d", b.name.TextOrEmpty(), b.binding);
        }
    }
}

bool RenderMaterialManager::LoadMaterials(Zel::ParamList* settings)
{
    // The built-in types are registered before the XML files are read, so that a file can replace
    // one of them by name. The chain stops at the first group that fails.
    if (!LoadBuiltInMaterials() || !PFXMaterials::Add(*this) || !MarkerMaterials::Add(*this) ||
        !CoronaMaterial::Add(*this)) {
        Report(3, __LINE__, "Failed to load built-in materials.");
        return false;
    }
    if (!LoadXMLMaterials(settings)) {
        Report(3, __LINE__, "Failed to load user materials.");
        return false;
    }
    // "noShaderCache" turns off both the load and the save; the programs are still compiled.
    const bool useCache = !SettingPresent(settings, "noShaderCache");
    if (useCache)
        LoadShaderCache(settings);
    // A shader manager can put the standard sets off, but the prebuild lists are gone through
    // either way. With no shader manager the sets are compiled here. If they fail, the lists are
    // not read.
    const bool standardSets = !m_shaders || m_shaders->CompilesStandardSetsAtStart();
    if ((standardSets && !CompileStandardShaders()) || !PrebuildMaterialShaders(settings)) {
        Report(2, __LINE__, "Failed to compile default shaders.");
        return false;
    }
    if (useCache && !SaveShaderCache(true)) {
        // A folder that cannot be written costs the next start its cache,
        // not this start its renderer.
        Zel::LogWarning("RenderMaterialManager::LoadMaterials> Failed to save the shader cache %s; running "
                        "without it.",
                        m_cachePath.c_str());
        m_cachePath.clear();
    }
    // Runs after the save, because it takes away the programs' descriptions and cache data.
    ReleaseCacheOnlyData();
    RunDumps(settings);
    return true;
}

// An empty folder name is an error and ends start-up, while a folder that cannot be opened only
// means that there are no user materials. The first file the parser refuses fails the whole load.
bool RenderMaterialManager::LoadXMLMaterials(Zel::ParamList* settings)
{
    std::string folder;
    {
        std::lock_guard<std::mutex> hold(g_materialFolderLock);
        // The lock covers the default string while it is copied, since SetMaterialFolders may
        // change it from another thread.
        folder = SettingText(settings, "XMLMaterialDir", g_serverMaterialFolder.c_str());
    }
    if (folder.empty()) {
        Report(3, __LINE__, "Failed to load xml materials.", "Materials directory not specified.");
        return false;
    }
    if (m_shaders)
        m_shaders->IndexMaterialShaderFiles(folder);
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return true;
    std::vector<std::string> files;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::string name = it->path().filename().string();
        // The suffix is compared without regard to case and needs a name in front of it:
        // "Rock.XML" is taken, while a file called just ".xml" is not.
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".xml") == 0)
            files.push_back(it->path().string());
    }
    // Sorted: the listing order of a folder is the file system's own.
    std::sort(files.begin(), files.end());
    RenderMaterialXMLParser parser(this);
    for (const std::string& file : files)
        if (!parser.ReadFile(file)) {
            Report(3, __LINE__, "Failed to load xml materials.");
            return false;
        }
    return true;
}

// Tries every material with every known vertex format and kind, as the group is asked for one
// program at a time. Combinations without a program give null and are passed over.
void RenderMaterialManager::ReleaseCacheOnlyData()
{
    const std::vector<Zel::PString>& formats = VertexFormatKeys();
    for (auto& [key, entry] : m_entries) {
        MaterialShaderGroup* group = entry.material->GetShaderGroup();
        if (!group)
            continue;
        for (const Zel::PString& format : formats) {
            VertexDecl* decl = GetVertexDecl(format);
            if (!decl)
                continue;
            for (int32_t kind = 0; kind < kKinds; ++kind)
                if (GLSLProgram* program = group->GetProgram(*decl, kind)) {
                    program->SetProgramDescription(nullptr);
                    program->ReleaseCacheData();
                }
        }
    }
}

void RenderMaterialManager::RunDumps(Zel::ParamList* settings) const
{
    // The "Dump" and "List" names mean the same. The three outputs are checked one by one, so
    // several can be written in one start.
    if (SettingPresent(settings, "DumpMaterials") || SettingPresent(settings, "ListMaterials"))
        DumpMaterialTypes([](const char* line) { Zel::LogProgress("%s", line); });
    if (SettingPresent(settings, "DumpMaterialsStdOut") || SettingPresent(settings, "ListMaterialsStdOut"))
        DumpMaterialTypes([](const char* line) { std::fputs(line, stdout); });
    if (SettingPresent(settings, "DumpMaterialsStdErr") || SettingPresent(settings, "ListMaterialsStdErr"))
        DumpMaterialTypes([](const char* line) { std::fputs(line, stderr); });
}

void RenderMaterialManager::InvalidateDrawMethod(int32_t kind)
{
    if (kind < 0 || kind >= kKinds)
        return;
    for (auto& [key, entry] : m_entries)
        if (MaterialShaderGroup* group = entry.material->GetShaderGroup())
            group->DropPrograms(kind);
    // The kind is the innermost dimension of the table, so its flags lie kKinds apart: kind 5
    // clears 5, 27, 49 and so on, through every material and format. Before the table is allocated
    // the loop does nothing.
    for (size_t i = size_t(kind); i < m_table.size(); i += kKinds)
        m_table[i] = 0;
}

// Sized once, from the materials and formats known at the first call; later calls change nothing.
// 30 materials and 7 formats give 7 * 30 * 22 + 1 = 4621 flags, the last being the spare one. The
// format count is kept because TableIndex needs the same row width.
void RenderMaterialManager::AllocateTable()
{
    if (!m_table.empty())
        return;
    m_tableFormats = VertexFormatKeys().size();
    m_table.assign(m_tableFormats * size_t(std::max(m_nextIndex, 1)) * kKinds + 1, 0);
}

// The order is material, then format, then kind. With 7 formats, material 2, format 3 and kind 5
// give (2 * 7 + 3) * 22 + 5 = 379. AllocateTable must have run before, since an empty table has no
// spare flag to fall back on.
size_t RenderMaterialManager::TableIndex(int32_t material, int32_t format, int32_t kind) const
{
    // Indexes past the table (never for registered types) share a spare
    // flag at its end rather than reaching past it.
    const size_t at = (size_t(std::max(material, 0)) * m_tableFormats + size_t(std::max(format, 0))) * kKinds +
                      size_t(std::clamp(kind, 0, kKinds - 1));
    return at < m_table.size() ? at : m_table.size() - 1;
}

// ---- Standard sets and prebuild lists ----

bool RenderMaterialManager::CompileDefaultShaders(const std::vector<const char*>& formats, DrawMethod& method)
{
    // A format without a declaration, a material without a shader group and a pair the method does
    // not support are passed over, not counted as failures. Only a supported pair that yields no
    // program stops the run.
    for (const char* format : formats) {
        VertexDecl* decl = GetVertexDecl(Zel::PString(format));
        if (!decl)
            continue;
        for (auto& [key, entry] : m_entries) {
            BaseMaterial& material = *entry.material;
            MaterialShaderGroup* group = material.GetShaderGroup();
            if (!group || !material.SupportsDrawMethod(*decl, method))
                continue;
            if (!group->GetShaderFor(*decl, method)) {
                Report(2, __LINE__, "CompileDefaultShaders: Failed to compile default shader.",
                       std::string("Material  : ") + entry.name.TextOrEmpty() + "\nVertex    : " + format +
                           "\nDrawMethod: " + method.GetTypeName().TextOrEmpty());
                return false;
            }
        }
    }
    return true;
}

bool RenderMaterialManager::CompileFirstProgram(BaseMaterial& material)
{
    return FirstProgram(material) != nullptr;
}

GLSLProgram* RenderMaterialManager::FirstProgram(BaseMaterial& material)
{
    MaterialShaderGroup* group = material.GetShaderGroup();
    if (!group)
        return nullptr;
    // The three methods take the same arguments as in CompileStandardShaders, so both ask for the
    // same programs. A change to one belongs in the other as well.
    StdDrawMethod mainPlain(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
    AlphaDrawMethod litAlpha(DrawMethod::kNoShadow, 9, true);
    AlphaDrawMethod unlitAlpha(DrawMethod::kNoShadow, 6, true);
    const std::pair<DrawMethod*, const std::vector<const char*>*> sets[] = {
        {&mainPlain, &StandardFormatsA()}, {&litAlpha, &StandardFormatsA()}, {&unlitAlpha, &StandardFormatsB()}};
    for (const auto& [method, formats] : sets)
        for (const char* format : *formats) {
            VertexDecl* decl = GetVertexDecl(Zel::PString(format));
            // The first supported pair decides. If its program cannot be made the result is null,
            // and no later format or set is tried.
            if (decl && material.SupportsDrawMethod(*decl, *method))
                return group->GetShaderFor(*decl, *method);
        }
    return nullptr;
}

bool RenderMaterialManager::CompileStandardShaders()
{
    // A new method already carries the server's split count; the server
    // has no offset-by-first-split option, so it stays off.
    DepthDrawMethod shadowGen(DrawMethod::kPSSMShadow, DrawMethod::kLightMain, DrawMethodOptionsNow().pssmMode, 25);
    StdDrawMethod mainPlain(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
    StdDrawMethod mainShadowed(DrawMethod::kPSSMShadow, DrawMethod::kLightMain, 27);
    StdDrawMethod point(DrawMethod::kNoShadow, DrawMethod::kLightPoint, 25);
    StdDrawMethod spot(DrawMethod::kNoShadow, DrawMethod::kLightSpot, 25);
    AlphaDrawMethod litAlpha(DrawMethod::kNoShadow, 9, true);
    AlphaDrawMethod unlitAlpha(DrawMethod::kNoShadow, 6, true);
    struct Set
    {
        DrawMethod* method;
        const std::vector<const char*>* formats;
        const char* message;
    };
    // Compiled in this order, stopping at the first failure. That failure is reported twice: by
    // CompileDefaultShaders with material, format and method, then here with the name of the set.
    const Set sets[] = {
        {&shadowGen, &StandardFormatsA(), "Failed to compile shadow generation shaders for main light."},
        {&mainPlain, &StandardFormatsA(), "Failed to compile default lit, unshadowed shaders for main light."},
        {&mainShadowed, &StandardFormatsA(), "Failed to compile default lit, shadowed shaders for main light."},
        {&point, &StandardFormatsA(), "Failed to compile default lit, shadowed shaders for point light."},
        {&spot, &StandardFormatsA(), "Failed to compile default lit, shadowed shaders for spot light."},
        {&litAlpha, &StandardFormatsA(), "Failed to compile default lit, alpha'd shaders."},
        {&unlitAlpha, &StandardFormatsB(), "Failed to compile default unlit, alpha'd shaders."},
    };
    for (const Set& set : sets)
        if (!CompileDefaultShaders(*set.formats, *set.method)) {
            Report(2, __LINE__, set.message);
            return false;
        }
    return true;
}

// The cache folder's list is read before the materials folder's, and a compile failure in the
// first keeps the second from being read. An empty folder name skips its list.
bool RenderMaterialManager::PrebuildMaterialShaders(Zel::ParamList* settings)
{
    if (SettingPresent(settings, "BypassMaterialFilePrebuild"))
        return true;
    std::string cacheFolder, materialFolder;
    {
        // Both defaults are read under one lock, so a SetMaterialFolders call in between cannot
        // give the folder of one call with that of another. The lock is let go before the slow
        // compiling starts.
        std::lock_guard<std::mutex> hold(g_materialFolderLock);
        cacheFolder = SettingText(settings, "ShaderCacheDir", g_serverCacheFolder.c_str());
        materialFolder = SettingText(settings, "XMLMaterialDir", g_serverMaterialFolder.c_str());
    }
    if (!cacheFolder.empty() && !ReadPrebuildList(cacheFolder + "/BuildMaterials.mtx"))
        return false;
    if (!materialFolder.empty())
        return ReadPrebuildList(materialFolder + "/BuildMaterials.mtx");
    return true;
}

// True also means that there was nothing to compile: no such method, no shader group, or a format
// the material does not support with it. Only a program that was wanted and could not be made
// gives false.
bool RenderMaterialManager::CompileDefaultShadersFromFile(BaseMaterial& material, const VertexDecl& decl,
                                                          const char* formatName, int32_t kind,
                                                          const DrawMethodOptions& options)
{
    DrawMethod* method = DrawMethodRegistry::ConfigureRegistryMethod(kind, options, -1);
    MaterialShaderGroup* group = material.GetShaderGroup();
    if (!method || !group || !material.SupportsDrawMethod(decl, *method))
        return true;
    if (group->GetShaderFor(decl, *method))
        return true;
    Report(2, __LINE__, "CompileDefaultShadersFromFile: Failed to compile default shader.",
           std::string("Material  : ") + material.GetName().TextOrEmpty() + "\nVertex    : " + formatName +
               "\nDrawMethod: " + DrawMethodRegistry::NameOf(kind));
    return false;
}

// False means a shader failed to compile, which ends start-up. A list that cannot be read, has a
// wrong header or breaks off in the middle gives true, and what was compiled before the damage
// stays.
bool RenderMaterialManager::ReadPrebuildList(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadSmallFile(path, bytes, kMaxPrebuildListBytes))
        return true;
    ByteReader in(bytes.data(), bytes.size());
    uint32_t magic = 0, zero = 1, count = 0;
    if (!in.U32BE(magic) || !in.U32BE(zero) || !in.U32BE(count) || magic != kPrebuildMagic || zero != 0) {
        // The list is installation data: it is left in place and skipped.
        Zel::LogWarning("RenderMaterialManager::ReadPrebuildList> %s is not a prebuild list; skipped.", path.c_str());
        return true;
    }
    // Read once, so that all records of the list are compiled under the same options.
    const DrawMethodOptions options = DrawMethodOptionsNow();
    for (uint32_t record = 0; record < count; ++record) {
        uint32_t recordMagic = 0, word = 0;
        std::string materialName, formatName, kindName;
        // The word after the record's magic is read only to get past it. The count from the header
        // is just an upper limit: a file that ends early fails one of these reads and stops the
        // loop.
        if (!in.U32BE(recordMagic) || recordMagic != kPrebuildRecordMagic || !in.U32BE(word) ||
            !in.String(materialName) || !in.String(formatName) || !in.String(kindName)) {
            Zel::LogWarning("RenderMaterialManager::ReadPrebuildList> %s: record %u is damaged; the rest is skipped.",
                            path.c_str(), record);
            return true;
        }
        BaseMaterial* material = FindMaterial(Zel::PString(materialName.c_str()));
        VertexDecl* decl = GetVertexDecl(Zel::PString(formatName.c_str()));
        const int32_t kind = DrawMethodRegistry::IndexOf(kindName.c_str());
        // The record was read in full, so the reader already stands at the next one and the loop
        // can go on. Damage, in contrast, leaves no known position to continue from.
        if (!material || !decl || kind < 0) {
            Zel::LogWarning("RenderMaterialManager::ReadPrebuildList> %s: record %u names an unknown %s (%s, %s, "
                            "%s); skipped.",
                            path.c_str(), record,
                            !material ? "material"
                            : !decl   ? "vertex format"
                                      : "draw method",
                            materialName.c_str(), formatName.c_str(), kindName.c_str());
            continue;
        }
        if (!CompileDefaultShadersFromFile(*material, *decl, formatName.c_str(), kind, options))
            return false;
        const bool lit =
            (material->GetTypeFlags() & (BaseMaterial::kLit | BaseMaterial::kSpeedTree | BaseMaterial::kTerrain)) != 0;
        // A list names only kind 1 for such a material, and kind 3 is compiled along with it. A
        // kind 1 record of a terrain material therefore makes two programs, one of an unlit
        // material just one.
        if (lit && kind == 1 && !CompileDefaultShadersFromFile(*material, *decl, formatName.c_str(), 3, options))
            return false;
    }
    return true;
}

// ---- Folders of the server settings ----

std::string ShaderCacheFolderDefault()
{
    // Returns a copy made under the lock, so the caller never holds a reference to a string
    // another thread may change.
    std::lock_guard<std::mutex> hold(g_materialFolderLock);
    return g_serverCacheFolder;
}

void SetShaderCacheFolderDefault(const std::string& shaderCacheFolder)
{
    std::lock_guard<std::mutex> hold(g_materialFolderLock);
    g_serverCacheFolder = shaderCacheFolder;
}

// The folders are only defaults: "ShaderCacheDir" and "XMLMaterialDir" in the settings win over
// them. A call after LoadMaterials does not load anything again. An empty materials folder makes
// LoadXMLMaterials fail unless the settings name one.
void SetMaterialFolders(const std::string& shaderCacheFolder, const std::string& materialFolder)
{
    std::lock_guard<std::mutex> hold(g_materialFolderLock);
    g_serverCacheFolder = shaderCacheFolder;
    g_serverMaterialFolder = materialFolder;
}

} // namespace E2
