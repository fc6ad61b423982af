/*
 * Runs one mesh file through load and format checks and turns what goes wrong into findings on the
 * container that names it. LoadAndValidate opens the resource, confirms the file exists, reads the
 * first level of detail and then picks a check by file extension. Each check's return value
 * becomes the overall result, while a warning can be reported without failing the mesh. Loader
 * messages gather in a local log that is imported into the error handler at the end. AddAnimation
 * depends on the same mesh resource and works only once that has an instance node.
 */
#include "meshes/NIMMeshData.h"

#include "container/NIMContainer.h"
#include "containers/TagContainer.h"
#include "findings/NIMErrorHandler.h"
#include "findings/NIMFindingText.h"
#include "helpers/KOBTextHelpers.h"
#include "manager/NIMDataManager.h"

#include <cstring>
#include <strings.h>

namespace NIMLib {

namespace {

// More polygons than this in an indexed traincar mesh need the newer format.
constexpr uint32_t kIndexedPolygonLimit = 300;
// A LOD description whose first level has no more than this is low enough
// to need no levels.
constexpr uint32_t kLowPolygonCount = 299;

// The extension is passed without its dot and matched without regard to case. The size test comes
// first so that the index of the dot cannot run below zero: for "a.im" with "im" the sizes are 4
// and 2, and the dot is looked for at index 1.
bool HasExtension(std::string_view path, const char* extension)
{
    const size_t n = std::strlen(extension);
    return path.size() > n && path[path.size() - n - 1] == '.' &&
           strncasecmp(path.data() + path.size() - n, extension, n) == 0;
}

// A LOD tree names the mesh in its own "mesh", or in its high-detail branch,
// or then in its low-detail one.
bool LodTreeNames(const TagContainer& tree, const Zel::PString& name, int depth)
{
    // The depth bound ends the recursion on a tag tree nested too deeply: depths 0 to 64 are
    // searched, anything below counts as not naming the mesh. A missing branch ends its own path
    // through the assigned and null tests.
    static const Zel::PString mesh("mesh"), high("high-detail"), low("low-detail");
    if (!tree.IsAssigned() || tree.IsNull() || depth > 64)
        return false;
    if (tree.GetString(mesh) == name)
        return true;
    return LodTreeNames(tree.GetSoup(high), name, depth + 1) || LodTreeNames(tree.GetSoup(low), name, depth + 1);
}

// Climbs the parent links to the container that has none; a container without a parent is its own
// root.
const Container& RootOf(const Container& container)
{
    const Container* c = &container;
    while (c->GetParent())
        c = c->GetParent();
    return *c;
}

// The kind comes from the outermost container, so a mesh nested several levels down is still
// judged by the asset it belongs to.
Zel::PString RootKind(const Container& container)
{
    static const Zel::PString kind("kind");
    return RootOf(container).GetSourceSoup().GetString(kind);
}

} // namespace

// The resource comes from the services in place at construction; installing others later does not
// change the one held here.
MeshData::MeshData(const CXString& path)
    : m_mesh(MeshServices::Get().CreateMeshResource()), m_path(KOBCanonicalPath(path.Text(), false))
{
}

MeshData::~MeshData() = default;

// The result and the loaded flag are separate: a mesh that was read but breaks a format rule
// returns false here and still answers true from IsLoaded. The container must have a data manager,
// as it is dereferenced at once.
bool MeshData::LoadAndValidate(Container& container)
{
    DataManager& manager = *container.GetDataManager();
    ErrorHandler& errors = manager.GetErrors();
    CXAutoReference<HolvarAssetAccessor> accessor = manager.GetAccessor();
    LoaderLog log;
    bool result = false;
    const bool opened = m_mesh && m_mesh->Open(accessor.Get(), m_path, 1, log);
    CXString lookedFor = m_path;
    // An "lm" path stands for a text file with ".txt" added, so "a.lm" is looked for as
    // "a.lm.txt". Only the existence test uses this name; the resource is opened with, and
    // findings show, the path as given.
    if (HasExtension(m_path.View(), "lm"))
        lookedFor = CXString::Format("%s.txt", m_path.Text());
    const bool exists = opened && accessor && accessor->FileExists(lookedFor);
    // A missing file fails the mesh in either case; when meshes may come from another asset, only
    // the finding is held back.
    if (!exists) {
        if (!manager.meshesFromOtherAsset)
            ReportFinding(errors, FindingError, "$nim_mesh_load_mesh", {{"$(FILE)", m_path.Text()}}, nullptr,
                          &container);
    } else if (!MeshServices::Get().HasReader()) {
        // No reader to check the format with: the file is there, and that is
        // all that can be said.
        m_loaded = true;
        result = true;
    } else {
        MeshLodInfo lod;
        if (!m_mesh->LoadResource(log) || !m_mesh->GetFirstLod(lod)) {
            ReportFinding(errors, FindingError, "$nim_mesh_initialise_mesh", {{"$(FILE)", m_path.Text()}}, nullptr,
                          &container);
        } else {
            // Set before the format checks, so a refusal below does not undo it.
            m_loaded = true;
            const std::string_view path = m_path.View();
            // Any extension not listed here passes with no further check.
            if (HasExtension(path, "im"))
                result = CheckIndexedMesh(container, lod);
            else if (HasExtension(path, "lm") || HasExtension(path, "lm.txt"))
                result = CheckLodMesh(container, lod);
            else if (HasExtension(path, "pm"))
                result = CheckPmMesh(container);
            else
                result = true;
            if (result)
                ReportFinding(errors, FindingInformation, "$nim_mesh_successfulmesh", {}, nullptr, &container);
        }
    }
    // Reached from every branch above, so the loader's own messages are kept even when opening or
    // reading failed.
    errors.ImportEntries(log, nullptr, &container);
    return result;
}

// Without an instance node this returns false and reports nothing, which is also what the default
// MeshResource leads to. Otherwise the outcome is reported either way, with the failure showing
// the path as the caller wrote it, not its canonical form.
bool MeshData::AddAnimation(const CXString& animationPath, Container& container)
{
    if (!m_mesh || !m_mesh->HasInstanceNode())
        return false;
    DataManager& manager = *container.GetDataManager();
    ErrorHandler& errors = manager.GetErrors();
    CXAutoReference<HolvarAssetAccessor> accessor = manager.GetAccessor();
    LoaderLog log;
    const bool loaded = m_mesh->OpenAnimation(accessor.Get(), KOBCanonicalPath(animationPath.Text(), false), log);
    if (loaded)
        ReportFinding(errors, FindingInformation, "$nim_mesh_successfulanimation", {}, nullptr, &container);
    else
        ReportFinding(errors, FindingError, "$nim_mesh_animationfailedmesh", {{"$(FILE)", animationPath.Text()}},
                      nullptr, &container);
    errors.ImportEntries(log, nullptr, &container);
    return loaded;
}

bool MeshData::CheckIndexedMesh(Container& container, const MeshLodInfo& lod)
{
    static const Zel::PString kind("kind"), track("track"), lodTree("track-lod-tree"), prev("endcap-prev"),
        next("endcap-next"), traincar("traincar"), shadow("shadow");
    ErrorHandler& errors = container.GetDataManager()->GetErrors();
    // This rule looks at the immediate parent, unlike the polygon rule below, which looks at the
    // root. It only warns, so it never changes the result.
    if (container.IsBuildAtLeast(290) && lod.hasLargeChunk && container.GetParent()) {
        const TagContainer parent = container.GetParent()->GetSourceSoup();
        if (parent.GetString(kind) == track) {
            const Zel::PString& name = container.GetName();
            // The track's own tree and those of both end caps count; being named in one of them is
            // enough.
            const bool named = LodTreeNames(parent.GetSoup(lodTree), name, 0) ||
                               LodTreeNames(parent.GetSoup(prev).GetSoup(lodTree), name, 0) ||
                               LodTreeNames(parent.GetSoup(next).GetSoup(lodTree), name, 0);
            if (!named)
                ReportFinding(errors, FindingWarning, "$nim_mesh_should_have_lod", {{"$(FILE)", m_path.Text()}},
                              nullptr, &container);
        }
    }
    // The limit itself is already caught: 300 polygons are reported, 299 pass. A container named
    // "shadow" is exempt.
    if (lod.polygonCount >= kIndexedPolygonLimit && RootKind(container) == traincar && container.GetName() != shadow) {
        const bool error = container.IsBuildAtLeast(380);
        ReportFinding(errors, error ? FindingError : FindingWarning, "$nim_im_unsupportedformat",
                      {{"$(FILE)", m_path.Text()}, {"$(HOLVAR_BUILD)", "3.8"}}, nullptr, &container);
        // From build 380 the finding is an error and fails the mesh; below that it is a warning
        // and the mesh passes.
        return !error;
    }
    return true;
}

// Gives performance hints only: every path returns true, so an "lm" mesh that loaded is never
// failed here.
bool MeshData::CheckLodMesh(Container& container, const MeshLodInfo& lod)
{
    static const char* const exempt[] = {"traincar", "bogey", "interior", "pantograph", "drivercharacter"};
    // A container with no parent gets no hints, and neither does one whose root kind is in the
    // exempt list.
    if (!container.GetParent())
        return true;
    const Zel::PString kind = RootKind(container);
    for (const char* name : exempt) {
        if (kind.CompareText(name) == 0 && !kind.IsNull())
            return true;
    }
    ErrorHandler& errors = container.GetDataManager()->GetErrors();
    if (lod.attachmentPoints.empty())
        ReportFinding(errors, FindingWarning, "$nim_lm_performance_no_attachments", {{"$(FILE)", m_path.Text()}},
                      nullptr, &container);
    // At most one of these two hints appears, as a single level already covers the low count. With
    // two levels, a first level of 299 polygons is reported and one of 300 is not. The attachment
    // hint above is independent and can join either.
    if (m_mesh->GetLodCount() == 1)
        ReportFinding(errors, FindingWarning, "$nim_lm_performance_single_lod", {{"$(FILE)", m_path.Text()}}, nullptr,
                      &container);
    else if (lod.polygonCount <= kLowPolygonCount)
        ReportFinding(errors, FindingWarning, "$nim_lm_performance_low_poly", {{"$(FILE)", m_path.Text()}}, nullptr,
                      &container);
    return true;
}

// The build decides only the severity, an error from 290 and a warning before; the mesh fails in
// both cases.
bool MeshData::CheckPmMesh(Container& container)
{
    const bool error = container.IsBuildAtLeast(290);
    ReportFinding(container.GetDataManager()->GetErrors(), error ? FindingError : FindingWarning,
                  "$nim_dm_unsupportedformat", {}, nullptr, &container);
    return false;
}

} // namespace NIMLib
