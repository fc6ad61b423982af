#pragma once

#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace NIMLib {

class Container;
class ErrorHandler;
class MeshData;
class Tag;

// The state of one validation run (or of one asset-editing dialog): the
// asset under validation, its error handler, the meshes its tags load, the
// image files it uses and the registries through which list-valued tags name
// containers and attachment points of the asset itself. Used for one asset at
// a time, on one thread; no lock of its own.
class DataManager
{
public:
    DataManager();
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;
    virtual ~DataManager();

    // The points where a live editor refreshes its fields; nothing here.
    virtual void OnMeshLoaded(Container* container);
    virtual void AddSourceTag(const Zel::PString& sourceName, Tag* tag);
    // The walk registers every typed child container under its parent's name.
    virtual void AddSourceValue(const Zel::PString& sourceName, Container* container);
    virtual void RefreshSourceTags();
    virtual void RefreshAttachmentTags();
    virtual void RefreshUniqueAttachmentTags();
    // Each tag once.
    virtual void AddAttachmentTag(Tag* tag);
    virtual void AddUniqueAttachmentTag(Tag* tag);
    // A container registered under the source has that name, or the first
    // LOD of a loaded mesh has an attachment point of that name (whatever
    // the source).
    virtual bool IsKnownSourceValue(const Zel::PString& value, const Zel::PString& sourceName) const;

    // Whether the folder exists; the path is kept either way.
    bool SetResourcesFolder(const CXString& folder);
    const CXString& GetResourcesFolder() const { return m_resourcesFolder; }
    bool ResourcesFolderExists() const { return m_resourcesFolderExists; }

    void SetAccessor(const CXAutoReference<HolvarAssetAccessor>& accessor);
    CXAutoReference<HolvarAssetAccessor> GetAccessor() const;

    // The named definition (an empty one for an unknown name; null and false
    // with requireTopLevel for one not marked "top-level"): by default a copy
    // made from the shared store at the name's first look-up on the calling
    // thread and shared by the later ones there, of any manager, while the
    // store stays the same (an unknown or empty one is kept nowhere); with
    // UseCachedDefinitions, shared from a private copy of all definitions
    // made at the first look-up. Callers never change what they are given
    // (a container that must, copies it first).
    bool GetDefinition(const Zel::PString& name, TagContainer& out, bool requireTopLevel);
    void UseCachedDefinitions(bool use) { m_useCachedDefinitions = use; }
    // Copies come from a copy of all definitions that the calling thread
    // keeps (made once per thread while the store stays the same), not from
    // the shared store: runs on many threads then do not wait for its lock.
    void UseThreadDefinitions(bool use) { m_useThreadDefinitions = use; }

    // The mesh, SpeedTree or animation file a tag names: the container's
    // mesh (null when it did not load), the current mesh for an animation,
    // null for anything else.
    MeshData* LoadFile(const CXString& path, Container* container);
    MeshData* FindMesh(const Container* container) const;
    // Every container's mesh, in no particular order.
    const std::map<const Container*, MeshData*>& GetMeshes() const { return m_meshes; }
    MeshData* GetCurrentMesh() const { return m_currentMesh; }
    void RemoveContainerMesh(const Container* container);
    void DeleteAllMeshes();

    // Called by a tag's destructor: every registry forgets it, and so does
    // the error handler.
    void UnregisterTag(const Tag* tag);
    // A container going away leaves every source list.
    void UnregisterSourceValue(const Container* container);

    // One file used both ways is an error.
    void RegisterImageFile(const CXString& path);
    void RegisterTextureSourceFile(const CXString& path);

    void ClearSourceValues(const Zel::PString& sourceName);
    void ClearAllSources();
    // Ready for another asset; the accessor, resources folder, KUID and
    // file name stay until replaced.
    void Reset();

    ErrorHandler& GetErrors() const { return *m_errors; }

    const KUID& GetAssetKUID() const { return m_assetKUID; }
    void SetAssetKUID(const KUID& kuid) { m_assetKUID = kuid; }
    const Zel::PString& GetAssetFileName() const { return m_assetFileName; }
    void SetAssetFileName(const Zel::PString& name) { m_assetFileName = name; }
    float GetBuild() const { return m_build; }
    void SetBuild(float build) { m_build = build; }

    bool meshLoadFailed = false;
    // The asset does not lie in the editing folder: textures must be compiled.
    bool outsideEditingFolder = false;
    // The asset takes its meshes from another asset: a missing mesh file is
    // not reported and SpeedTree files are not opened.
    bool meshesFromOtherAsset = false;

    const std::vector<Container*>* GetSourceValues(const Zel::PString& sourceName) const;
    const std::vector<Tag*>* GetSourceTags(const Zel::PString& sourceName) const;
    const std::vector<Tag*>& GetAttachmentTags() const { return m_attachmentTags; }
    const std::vector<Tag*>& GetUniqueAttachmentTags() const { return m_uniqueAttachmentTags; }
    const std::set<std::string>& GetImageFiles() const { return m_imageFiles; }
    const std::set<std::string>& GetTextureSourceFiles() const { return m_textureSourceFiles; }

    // The build a fresh manager assumes until the top-level container sets
    // the asset's own.
    static constexpr float kDefaultBuild = 4.2f;

private:
    void ReportFileTwice(const CXString& path);

    ErrorHandler* m_errors;
    bool m_useCachedDefinitions = false;
    bool m_useThreadDefinitions = false;
    TagContainer m_cachedDefinitions;
    KUID m_assetKUID = KUID::Null();
    Zel::PString m_assetFileName;
    CXString m_resourcesFolder;
    bool m_resourcesFolderExists = false;
    std::map<const Container*, MeshData*> m_meshes;
    MeshData* m_currentMesh = nullptr;
    std::map<Zel::PString, std::vector<Container*>> m_sourceValues;
    std::map<Zel::PString, std::vector<Tag*>> m_sourceTags;
    std::vector<Tag*> m_attachmentTags;
    std::vector<Tag*> m_uniqueAttachmentTags;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    float m_build = kDefaultBuild;
    std::set<std::string> m_imageFiles;
    std::set<std::string> m_textureSourceFiles;
};

} // namespace NIMLib
