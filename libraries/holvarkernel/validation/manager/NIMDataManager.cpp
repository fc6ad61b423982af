/*
 * Keeps what the containers and tags of one asset share while they are validated: definitions,
 * meshes, name registries and findings. Definitions come from one of three caches, chosen by the
 * two mode flags and checked against the store's generation where the cache belongs to a thread.
 * LoadFile owns the path from a file name to a mesh, with the current mesh linking an animation to
 * the mesh loaded before it. Registries hold pointers they do not own, so tags and containers must
 * be unregistered before they die; meshes and the error handler are owned here.
 */
#include "manager/NIMDataManager.h"

#include "container/NIMContainer.h"
#include "definitions/ValidationDefinitions.h"
#include "findings/NIMErrorHandler.h"
#include "findings/NIMFindingText.h"
#include "meshes/NIMMeshData.h"
#include "meshes/NIMMeshServices.h"
#include "paths/CXFileSystem.h"
#include "streams/CXStream.h"
#include "tags/NIMTag.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <utility>

namespace NIMLib {

namespace {

// A SpeedTree file begins with this version text.
constexpr char kSpeedTreeVersion[] = "SRT 06.0.0";
// The ten characters of the version text and one byte for the terminator.
constexpr size_t kSpeedTreeHeadBytes = 11;

bool HasExtension(std::string_view path, const char* extension)
{
    const size_t n = std::strlen(extension);
    // The path must be longer than the extension, so that the index of the dot exists. For "a.IM"
    // and "im" the size is 4, the dot is looked for at 4 - 2 - 1 = 1, and the last two characters
    // match whatever their case.
    return path.size() > n && path[path.size() - n - 1] == '.' &&
           strncasecmp(path.data() + path.size() - n, extension, n) == 0;
}

// Takes the pointer out wherever it occurs in the list; the object itself is not deleted.
template <class T>
void RemoveAll(std::vector<T*>& list, const T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace

DataManager::DataManager() : m_errors(new ErrorHandler()) {}

DataManager::~DataManager()
{
    // Meshes go first, while the registries and the error handler still exist.
    DeleteAllMeshes();
    m_sourceValues.clear();
    m_sourceTags.clear();
    m_attachmentTags.clear();
    m_uniqueAttachmentTags.clear();
    delete m_errors;
    m_errors = nullptr;
}

void DataManager::OnMeshLoaded(Container*) {}
void DataManager::RefreshSourceTags() {}
void DataManager::RefreshAttachmentTags() {}
void DataManager::RefreshUniqueAttachmentTags() {}

void DataManager::AddSourceTag(const Zel::PString& sourceName, Tag* tag)
{
    m_sourceTags[sourceName].push_back(tag);
    RefreshSourceTags();
}

void DataManager::AddSourceValue(const Zel::PString& sourceName, Container* container)
{
    m_sourceValues[sourceName].push_back(container);
    RefreshSourceTags();
}

void DataManager::AddAttachmentTag(Tag* tag)
{
    if (std::find(m_attachmentTags.begin(), m_attachmentTags.end(), tag) == m_attachmentTags.end())
        m_attachmentTags.push_back(tag);
    RefreshAttachmentTags();
}

void DataManager::AddUniqueAttachmentTag(Tag* tag)
{
    m_uniqueAttachmentTags.push_back(tag);
    RefreshUniqueAttachmentTags();
}

bool DataManager::IsKnownSourceValue(const Zel::PString& value, const Zel::PString& sourceName) const
{
    const auto found = m_sourceValues.find(sourceName);
    if (found != m_sourceValues.end()) {
        for (const Container* container : found->second) {
            if (container->GetName() == value)
                return true;
        }
    }
    for (const auto& [container, mesh] : m_meshes) {
        MeshLodInfo lod;
        // A mesh that is not loaded, or has no geometry or first LOD, offers no attachment points.
        if (!mesh->IsLoaded() || !mesh->GetMesh() || !mesh->GetMesh()->GetFirstLod(lod))
            continue;
        for (const Zel::PString& point : lod.attachmentPoints) {
            if (point == value)
                return true;
        }
    }
    return false;
}

bool DataManager::SetResourcesFolder(const CXString& folder)
{
    m_resourcesFolder = folder;
    // An empty path counts as missing without asking the file system.
    m_resourcesFolderExists = !folder.IsEmpty() && CXFileSystem::Exists(folder);
    return m_resourcesFolderExists;
}

void DataManager::SetAccessor(const CXAutoReference<HolvarAssetAccessor>& accessor)
{
    m_accessor = accessor;
}

CXAutoReference<HolvarAssetAccessor> DataManager::GetAccessor() const
{
    return m_accessor;
}

// Cached mode wins over thread mode when both are set. Thread mode answers from a full copy if
// that matches the store's present generation, and otherwise falls through to the copies made name
// by name.
bool DataManager::GetDefinition(const Zel::PString& name, TagContainer& out, bool requireTopLevel)
{
    static const Zel::PString topLevelName("top-level");
    if (m_useThreadDefinitions && !m_useCachedDefinitions) {
        // Private to this thread: nothing else reads or changes it.
        struct ThreadCopy
        {
            uint64_t generation = 0;
            TagContainer all;
        };
        thread_local ThreadCopy copy;
        const uint64_t generation = ValidationDefinitions::Generation();
        if (copy.generation != generation || !copy.all.IsAssigned()) {
            // The old copy is dropped before the new one is tried, so a failed copy leaves nothing
            // outdated behind and the next look-up tries again.
            copy.all.Reset();
            copy.generation = 0;
            TagContainer all;
            uint64_t at = 0;
            if (ValidationDefinitions::CopyAllLoaded(all, at)) {
                copy.all = all;
                copy.generation = at;
            }
        }
        // The store may change between reading the generation and copying. If 5 was read and the
        // copy was made at 6, this call falls through to the next branch; the next call reads 6
        // and uses the copy.
        if (copy.all.IsAssigned() && copy.generation == generation) {
            const TagContainer definition = copy.all.HasTag(name) ? copy.all.GetSoup(name) : TagContainer();
            if (requireTopLevel && (!definition.IsAssigned() || definition.GetInt(topLevelName, 0) == 0)) {
                out.Reset();
                return false;
            }
            out.CopyFrom(definition);
            return true;
        }
    }
    if (!m_useCachedDefinitions) {
        // Each name is copied from the store once on a thread while the store
        // stays the same; later look-ups there, of this run or a later one,
        // share that copy, as the cached mode shares its (copying them again
        // for every asset was a fifth of a validation). The copies of a store
        // kept aside are held too, so a program that switches to other
        // installations and back (ValidationDefinitions::Keep, Restore)
        // copies nothing again; those of any other store are let go.
        struct Copies
        {
            uint64_t generation = 0;
            std::map<Zel::PString, TagContainer> definitions;
        };
        struct ThreadShared
        {
            Copies now, kept;
            const TagContainer* Find(uint64_t generation, const Zel::PString& name)
            {
                // Swapping keeps both sets: with now at 7 and kept at 5, a look-up for 5 leaves
                // now at 5 and kept at 7, and going back to 7 swaps them again.
                if (now.generation != generation && kept.generation == generation)
                    std::swap(now, kept);
                if (now.generation != generation)
                    return nullptr;
                const auto it = now.definitions.find(name);
                return it == now.definitions.end() ? nullptr : &it->second;
            }
            // The copies of that generation, in place of those of a store
            // neither in place nor kept aside.
            Copies& Of(uint64_t generation)
            {
                if (now.generation == generation)
                    return now;
                if (kept.generation == generation) {
                    std::swap(now, kept);
                    return now;
                }
                // The present copies move to the second slot only if their store is kept aside and
                // the slot's is not. With now at 7 (kept aside), kept at 4 (not) and 9 wanted, the
                // swap gives now 4 and kept 7; then now is emptied and becomes 9.
                if (ValidationDefinitions::IsKeptGeneration(now.generation) &&
                    !ValidationDefinitions::IsKeptGeneration(kept.generation))
                    std::swap(now, kept);
                now.definitions.clear();
                now.generation = generation;
                // Generation 0 marks an empty slot. Copies whose store is no longer kept aside
                // would only hold memory.
                if (kept.generation != 0 && !ValidationDefinitions::IsKeptGeneration(kept.generation)) {
                    kept.definitions.clear();
                    kept.generation = 0;
                }
                return now;
            }
        };
        thread_local ThreadShared threadShared;
        const TagContainer* shared = threadShared.Find(ValidationDefinitions::Generation(), name);
        if (!shared) {
            TagContainer copy;
            ValidationDefinitions::GetDefinition(name, copy, false);
            const uint64_t after = ValidationDefinitions::Generation();
            // An unknown name has nothing to share: kept, every misspelt
            // tag an asset brings would stay in the thread's cache.
            if (copy.GetTagCount() == 0) {
                if (requireTopLevel) {
                    out.Reset();
                    return false;
                }
                out = copy;
                return true;
            }
            // Map nodes do not move, so the pointer stays good for the rest of the call.
            shared = &threadShared.Of(after).definitions.insert_or_assign(name, copy).first->second;
        }
        if (requireTopLevel && shared->GetInt(topLevelName, 0) == 0) {
            out.Reset();
            return false;
        }
        out = *shared;
        return true;
    }
    // No generation is checked here: once made, this copy serves the manager for life, through
    // Reset too, even if the shared store changes.
    if (!m_cachedDefinitions.IsAssigned())
        ValidationDefinitions::CopyAll(m_cachedDefinitions);
    static const Zel::PString topLevel("top-level");
    out.Reset();
    if (m_cachedDefinitions.IsAssigned() && m_cachedDefinitions.HasTag(name))
        out = m_cachedDefinitions.GetSoup(name);
    if (requireTopLevel) {
        if (!out.IsAssigned() || !out.GetBool(topLevel, false)) {
            out.Reset();
            return false;
        }
        return true;
    }
    // Without requireTopLevel the caller gets an empty container for an unknown name, not a null
    // one.
    if (!out.IsAssigned())
        out = TagContainer::MakeNew();
    return true;
}

MeshData* DataManager::LoadFile(const CXString& path, Container* container)
{
    if (path.IsEmpty() || !container)
        return nullptr;
    const std::string_view text = path.View();
    if (HasExtension(text, "kin")) {
        // An animation joins the mesh loaded last, so the mesh file must come first. With no
        // current mesh the file is ignored and the result is null.
        if (m_currentMesh && m_currentMesh->IsLoaded())
            m_currentMesh->AddAnimation(path, *container);
        return m_currentMesh;
    }
    if (HasExtension(text, "srt")) {
        if (meshesFromOtherAsset)
            return nullptr;
        std::unique_ptr<CXStream> stream = m_accessor ? m_accessor->OpenForReading(path, 1) : nullptr;
        if (!stream) {
            ReportFinding(*m_errors, FindingError, "$nim_mesh_load_mesh", {{"$(FILE)", path.Text()}}, nullptr,
                          container);
            return nullptr;
        }
        // Zero-filled, so a file shorter than the version text leaves a shorter string, which
        // fails the comparison and is reported.
        char head[kSpeedTreeHeadBytes] = {};
        stream->ReadBytes(head, kSpeedTreeHeadBytes);
        // Ends the string for strcmp; the eleventh byte read from the file takes no part in the
        // check.
        head[kSpeedTreeHeadBytes - 1] = 0;
        if (std::strcmp(head, kSpeedTreeVersion) != 0)
            ReportFinding(*m_errors, FindingError, "$nim_mesh_err_speedtree_ver", {{"$(FILE)", path.Text()}}, nullptr,
                          container);
        // Null even when the version matches: a SpeedTree file is only checked, never held as a
        // mesh, so callers cannot take null as a failure here.
        return nullptr;
    }
    if (!HasExtension(text, "im") && !HasExtension(text, "pm") && !HasExtension(text, "lm"))
        return nullptr;
    const auto held = m_meshes.find(container);
    if (held != m_meshes.end()) {
        // A container holds one mesh at a time. The current pointer is cleared before the old mesh
        // is deleted, or it would dangle.
        if (m_currentMesh == held->second)
            m_currentMesh = nullptr;
        delete held->second;
        m_meshes.erase(held);
    }
    MeshServices::Get().PurgeUnusedResources();
    MeshData* mesh = new MeshData(path);
    // Set before loading, so code that runs during the load can reach the mesh through
    // GetCurrentMesh. FindMesh does not return it until the load has succeeded and the refresh
    // hooks have run.
    m_currentMesh = mesh;
    if (mesh->LoadAndValidate(*container)) {
        RefreshAttachmentTags();
        RefreshUniqueAttachmentTags();
        OnMeshLoaded(container);
        m_meshes[container] = mesh;
    } else {
        // Stays set until Reset, even if a later mesh loads.
        meshLoadFailed = true;
        delete mesh;
        m_currentMesh = nullptr;
    }
    return m_currentMesh;
}

MeshData* DataManager::FindMesh(const Container* container) const
{
    const auto found = m_meshes.find(container);
    return found == m_meshes.end() ? nullptr : found->second;
}

void DataManager::RemoveContainerMesh(const Container* container)
{
    const auto found = m_meshes.find(container);
    if (found == m_meshes.end())
        return;
    if (m_currentMesh == found->second)
        m_currentMesh = nullptr;
    delete found->second;
    m_meshes.erase(found);
    // The refresh comes after the removal, so an override no longer finds the mesh.
    RefreshAttachmentTags();
    RefreshUniqueAttachmentTags();
}

void DataManager::DeleteAllMeshes()
{
    for (auto& [container, mesh] : m_meshes)
        delete mesh;
    m_meshes.clear();
    m_currentMesh = nullptr;
}

// Since tags call this while being destroyed, the manager must outlive them.
void DataManager::UnregisterTag(const Tag* tag)
{
    for (auto& [name, tags] : m_sourceTags)
        RemoveAll(tags, tag);
    RemoveAll(m_attachmentTags, tag);
    RemoveAll(m_uniqueAttachmentTags, tag);
    m_errors->RemoveTagEntry(tag);
}

void DataManager::UnregisterSourceValue(const Container* container)
{
    for (auto& [name, containers] : m_sourceValues)
        RemoveAll(containers, container);
}

void DataManager::ReportFileTwice(const CXString& path)
{
    ReportFinding(*m_errors, FindingError, "$nim_image_also_texturesource", {{"$(FILE)", path.Text()}}, nullptr,
                  nullptr);
}

void DataManager::RegisterImageFile(const CXString& path)
{
    const std::string key(path.View());
    // A file found in the other set is reported and not added here, so it keeps its first use.
    // Registering it again makes the same finding, which the error handler drops as a repeat.
    // Paths are compared byte for byte, case included.
    if (m_textureSourceFiles.count(key))
        ReportFileTwice(path);
    else
        m_imageFiles.insert(key);
}

void DataManager::RegisterTextureSourceFile(const CXString& path)
{
    const std::string key(path.View());
    if (m_imageFiles.count(key))
        ReportFileTwice(path);
    else
        m_textureSourceFiles.insert(key);
}

void DataManager::ClearSourceValues(const Zel::PString& sourceName)
{
    m_sourceValues[sourceName].clear();
}

void DataManager::ClearAllSources()
{
    // The value lists are emptied but their names stay, while the tag map loses its names too.
    // Afterwards GetSourceValues gives an empty list for a known name, and GetSourceTags gives
    // null.
    for (auto& [name, containers] : m_sourceValues)
        containers.clear();
    m_sourceTags.clear();
}

void DataManager::Reset()
{
    m_errors->Clear();
    DeleteAllMeshes();
    // Clearing by name also creates the list, so after a reset GetSourceValues returns an empty
    // list, not null, for these three even if nothing was ever registered under them.
    static const Zel::PString attachedTrack("attached-track"), meshTable("mesh-table"), queues("queues");
    ClearSourceValues(attachedTrack);
    ClearSourceValues(meshTable);
    ClearSourceValues(queues);
    ClearAllSources();
    meshLoadFailed = false;
    outsideEditingFolder = false;
    meshesFromOtherAsset = false;
    m_build = kDefaultBuild;
}

// Null means that the name was never used. The list's address stays valid for the manager's life,
// as its names are not erased before the destructor.
const std::vector<Container*>* DataManager::GetSourceValues(const Zel::PString& sourceName) const
{
    const auto found = m_sourceValues.find(sourceName);
    return found == m_sourceValues.end() ? nullptr : &found->second;
}

// ClearAllSources destroys these lists, so a pointer from here must not be kept across it or
// Reset.
const std::vector<Tag*>* DataManager::GetSourceTags(const Zel::PString& sourceName) const
{
    const auto found = m_sourceTags.find(sourceName);
    return found == m_sourceTags.end() ? nullptr : &found->second;
}

} // namespace NIMLib
