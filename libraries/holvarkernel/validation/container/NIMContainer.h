#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <map>
#include <vector>

class HolvarAssetAccessor;
class KOBResultsSink;

namespace NIMLib {

class Container;
class DataManager;
class ErrorHandler;
class Tag;

// A container validator of a validation run.
using ContainerValidator = bool (*)(Container& container, const TagContainer& parameters);

// One configuration container of an asset while the asset is validated: the
// top-level container or any container nested in it. The walk fills a tree
// of containers and tags that mirrors the configuration, each container
// built from its definition (inherited definitions merged in, validators
// bound once). Owns its children and tags; the data manager and its error
// handler belong to the run. One run lives on one thread; nothing locks.
class Container
{
public:
    explicit Container(DataManager* dataManager);
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    virtual ~Container();

    // The walk: the asset's top-level configuration against the definition
    // of its kind. False when the kind is missing or has no top-level
    // definition, or the walk stopped; findings go to the error handler.
    virtual bool ValidateRoot(const TagContainer& configuration);
    virtual void BuildFromDefinition(const TagContainer& definition);
    virtual void AddTag(Tag* tag);
    // One level of the walk, run on the walking container, into target.
    virtual bool ValidateContainer(const TagContainer& configuration, const TagContainer& definition,
                                   Container* target);
    virtual void DiscardDefaultTag(const Zel::PString& name);
    // Gives the tag its datatype and the settings of its definition.
    virtual bool SetUpTag(Tag* tag, const TagContainer& definition, const TagContainer* configuration,
                          Container* owner);
    virtual bool FindSubDefinition(const TagContainer& definition, const Zel::PString& name, Container* owner,
                                   TagContainer& out);
    virtual Zel::PString SelectContainerType(const TagContainer& subDefinition, const char* kindText);
    virtual void CollectCompulsoryTags(const TagContainer& definition, std::map<Zel::PString, float>& out);
    virtual void CollectCompulsoryContainers(const TagContainer& definition, std::map<Zel::PString, float>& out);
    // Still-valid obsolete tags become subpossibilities of the definition
    // (the walk's own copy); the others are remembered as obsolete names.
    virtual void ApplyObsoleteTags(TagContainer& definition);
    virtual void BindContainerValidators(const TagContainer& definition, Container* target);
    virtual bool FindSubpossibility(TagContainer& out, const TagContainer& definition, const Zel::PString& name);
    virtual Tag* NewTag(int32_t index, Container* owner, const Zel::PString& name);
    // Null when the owner already holds a tag of that name.
    virtual Tag* CreateTag(Container* owner, const Zel::PString& name, const TagContainer& definition,
                           const TagContainer* configuration);
    virtual Container* CreateChildContainer(const Zel::PString& name, Container* parent,
                                            const Zel::PString& definitionName, int32_t index,
                                            const TagContainer& configuration);
    virtual void SetExtensions(const TagContainer& configuration);

    // The second pass on the top-level container after a first pass that
    // went on: the asset's texture files, then the export of the tree (which
    // runs every tag's and every container's validators), then its own
    // validators when the export passed. Findings go to the log about the
    // configuration's KUID.
    bool ValidateSecondPass(KOBResultsSink& log);

    // Writes the tags (by their types' export operations, each making its
    // type's checks and running the tag's validators) and the children into
    // out; each child runs its container validators right after its export.
    // Every tag is exported even after one failed. True when all passed.
    virtual bool Export(TagContainer& out);
    // One tag's export operation; false when it did not pass.
    bool ExportTag(Tag* tag, TagContainer& out);
    bool ExportFilePath(Tag* tag, TagContainer& out);
    // A combobox value whose choices come from the asset itself.
    bool CheckPossibility(Tag* tag, TagContainer& out);
    static bool IsInComboList(const Zel::PString& value, const TagContainer& definition);
    static bool IsInIntComboList(const Zel::PString& value, const TagContainer& definition);
    // Any ';'-separated item of the value is in the list.
    static bool IsInListBoxList(const Zel::PString& value, const TagContainer& definition);
    // KUID text, strict (brackets only) from build 3.9; "null" is the null
    // KUID below 4.1; anything else unreadable is reported ("<NULL>" never).
    KUID ParseStrictKUID(const char* text);

    // The texture files of the asset, every folder: descriptions and their
    // images, compiled textures without descriptions. True when all passed.
    bool CheckAssetTextures();
    bool CheckTextureFolder(HolvarAssetAccessor* accessor, const CXString& folder);
    // One image of a description: present, decodable, sides powers of two
    // (square when asked), a primary not of one colour. size gets its sides.
    bool CheckTextureImage(HolvarAssetAccessor* accessor, const CXString& imagePath, const CXString& descriptionPath,
                           bool isPrimary, int32_t size[2], bool mustBeSquare);
    // A file path tag of a container that takes its meshes from the asset
    // named by kuid must name a file of that asset (when it is installed).
    bool CheckAliasMesh(Tag* tag, const KUID& kuid, const Zel::PString& value);

    // Rewrites an old asset's configuration in memory into the layout the
    // definitions describe (build 2.9), and drops empty category tags of
    // builds before 3.5.
    void UpgradeLegacyConfig(TagContainer& configuration);
    // Every bound container validator, all of them, in binding order.
    bool RunContainerValidators();

    void AddChild(Container* child);
    void MoveKeyTagsToFront();
    void AddElementType(const Zel::PString& name, const Zel::PString& definitionName);
    void SetTagArray(const TagContainer& tagArray) { m_tagArray = tagArray; }

    // The build compared in whole hundredths: B100 >= x100, or B100 >= the
    // hundredths of x. A build past the range of hundredths is the nearest
    // end of it; one that is not a number is 0.
    bool IsBuildAtLeast(int32_t hundredths) const;
    bool IsBuildAtLeast(float build) const;
    static int32_t BuildHundredths(float build);
    int32_t Build100() const;

    DataManager* GetDataManager() const { return m_dataManager; }
    ErrorHandler& GetErrorHandler() const;
    TagContainer GetSourceSoup() const { return m_source; }
    const std::vector<Tag*>& GetTags() const { return m_tags; }
    const std::vector<Tag*>& GetKeyTags() const { return m_keyTags; }
    const std::vector<Tag*>& GetDefaultTags() const { return m_defaultTags; }
    const std::vector<Container*>& GetChildren() const { return m_children; }
    Container* GetParent() const { return m_parent; }
    const Zel::PString& GetName() const { return m_name; }
    const Zel::PString& GetDefinitionName() const { return m_definitionName; }
    const Zel::PString& GetSavingName() const { return m_savingName; }
    int32_t GetIndex() const { return m_index; }
    bool IsRoot() const { return m_isRoot; }
    const TagContainer& GetTagArray() const { return m_tagArray; }
    const std::vector<TagContainer>& GetElementDefinitions() const { return m_elementDefinitions; }
    const std::vector<TagContainer>& GetCompulsoryElementDefinitions() const { return m_compulsoryElementDefinitions; }
    const std::vector<Zel::PString>& GetElementNames() const { return m_elementNames; }
    const std::vector<Zel::PString>& GetObsoleteTagNames() const { return m_obsoleteTagNames; }
    const std::vector<Zel::PString>& GetInheritedDefinitionNames() const { return m_inheritedDefinitionNames; }
    size_t GetContainerValidatorCount() const { return m_containerValidators.size(); }
    ContainerValidator GetContainerValidator(size_t i) const { return m_containerValidators[i]; }
    const TagContainer& GetContainerValidatorParams(size_t i) const { return m_containerValidatorParams[i]; }
    const TagContainer* GetExtensions() const { return m_extensions; }

private:
    // Calls visit(name, parent) for each definition that inherit names, in
    // order, with name on the visiting stack meanwhile; a name already on it
    // is reported as a cycle and skipped. parent is unassigned when no
    // definition has the name.
    static void CollectCompulsory(const TagContainer& definition, bool containers, std::map<Zel::PString, float>& out);
    template <typename Visit>
    void ForEachParent(const TagContainer& inherit, std::vector<Zel::PString>& visiting, Visit visit);
    void MergeInheritedDefinitions(const TagContainer& inherit, TagContainer& subs, TagContainer& arrays,
                                   TagContainer& elements, std::vector<Zel::PString>& visiting);
    void CollectInheritedValidation(const TagContainer& definition, TagContainer& validation,
                                    std::vector<Zel::PString>& visiting);
    // The definitions a definition inherits, parents before their children.
    void InheritedDefinitions(const TagContainer& definition, std::vector<TagContainer>& out,
                              std::vector<Zel::PString>& visiting);
    TagContainer ResolveTagDefinition(const Zel::PString& name, const TagContainer& definition,
                                      const std::vector<TagContainer>& inherited);
    void ReportInheritCycle(const Zel::PString& name);
    void UpgradeLegacyConfigTo29(TagContainer& configuration);
    uint32_t CountAttachmentPoints(const CXString& meshPath, const char* format);
    // The "attached-track" of an old crossing (one mesh) or turntable (two)
    // from the attachment points of its meshes.
    void BuildAttachedTrack(TagContainer& configuration, const CXString& outerMesh, const char* innerName,
                            const CXString& innerMesh);
    bool CheckTextureDescription(HolvarAssetAccessor* accessor, const CXString& path, bool& stoppedEarly);

    DataManager* m_dataManager;
    int32_t m_index = -1;
    Zel::PString m_name;
    Zel::PString m_definitionName;
    Zel::PString m_savingName;
    std::vector<TagContainer> m_elementDefinitions;
    std::vector<TagContainer> m_compulsoryElementDefinitions;
    std::vector<Container*> m_children;
    std::vector<Tag*> m_tags;
    std::vector<Tag*> m_keyTags;
    std::vector<Tag*> m_defaultTags;
    std::vector<Zel::PString> m_obsoleteTagNames;
    std::vector<Zel::PString> m_elementNames;
    TagContainer m_tagArray;
    Container* m_parent = nullptr;
    TagContainer m_source;
    bool m_isRoot = false;
    std::vector<ContainerValidator> m_containerValidators;
    std::vector<TagContainer> m_containerValidatorParams;
    std::vector<Zel::PString> m_inheritedDefinitionNames;
    TagContainer* m_extensions = nullptr;
};

// The container validators' table: {interned name, function}.
struct ContainerValidatorEntry
{
    Zel::PString name;
    ContainerValidator function;
};
const std::vector<ContainerValidatorEntry>& ContainerValidatorTable();

} // namespace NIMLib
