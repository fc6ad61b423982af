/*
 * Turns an asset's configuration into a tree of containers and tags while checking it against the
 * definition of its kind. ValidateRoot picks the definition, fills the root from it and starts
 * ValidateContainer, which runs on the root object and recurses with a changing target for nested
 * containers. Inheritance is walked by ForEachParent, with a list of names on the current path to
 * stop cycles. Definitions come from the shared DataManager, and problems go to its ErrorHandler
 * as findings, so a pass can return true and still have reported errors. ValidateSecondPass works
 * on the tree left behind and needs the source stored by ValidateRoot.
 */
#include "container/NIMContainer.h"

#include "findings/NIMErrorHandler.h"
#include "findings/NIMFindingText.h"
#include "manager/NIMDataManager.h"
#include "math/CXBuildHundredths.h"
#include "tags/NIMTag.h"
#include "text/CXString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace NIMLib {

namespace {

// The tag names and fixed texts looked up in this code, built as one set so that look-ups reuse
// the same PString objects instead of making them from literals at every call.
struct Words
{
    Zel::PString inherit{"inherit"};
    Zel::PString subpossibilities{"subpossibilities"};
    Zel::PString tagarray{"tagarray"};
    Zel::PString arrayElement{"array-element"};
    Zel::PString kind{"kind"};
    Zel::PString element{"element"};
    Zel::PString value{"value"};
    Zel::PString elementType{"element-type"};
    Zel::PString compulsory{"compulsory"};
    Zel::PString validation{"validation"};
    Zel::PString defaultValue{"default"};
    Zel::PString parent{"parent"};
    Zel::PString savingname{"savingname"};
    Zel::PString numarray{"numarray"};
    Zel::PString stringTable{"string-table"};
    Zel::PString smoke{"smoke"};
    Zel::PString obsoleteTag{"obsolete-tag"};
    Zel::PString obsoleteVersion{"obsolete-version"};
    Zel::PString holvarBuild{"holvar-build"};
    Zel::PString height{"height"};
    Zel::PString chunkyMesh{"chunky_mesh"};
    Zel::PString unitMesh{"unit_mesh"};
    Zel::PString trackside{"trackside"};
    Zel::PString alias{"alias"};
    Zel::PString containerType0{"container-type0"};
    Zel::PString icon{"icon"};
    Zel::PString type{"type"};
    Zel::PString sequence{"sequence"};
    Zel::PString file{"file"};
    Zel::PString datatype{"datatype"};
    Zel::PString source{"source"};
    Zel::PString disabled{"disabled"};
    Zel::PString category{"category"};
    Zel::PString filter{"filter"};
    Zel::PString meshTable{"mesh-table"};
    Zel::PString attachedTrack{"attached-track"};
    Zel::PString queues{"queues"};
    Zel::PString empty{""};
    Zel::PString description{"description"};
    Zel::PString username{"username"};
    Zel::PString obsoleteTagName{"obsolete-tag"};
    // "container-type0", "container-type1" ... interned once.
    std::vector<Zel::PString> containerTypes;
    Words()
    {
        for (unsigned i = 0; i < kContainerTypeNames; ++i)
            containerTypes.emplace_back(CXString::Format("container-type%u", i).Text());
    }
    static constexpr unsigned kContainerTypeNames = 64;
    // Indexes past the prepared table still work: index 70 is formatted on the spot as
    // "container-type70", at the cost of building the string again for every call.
    Zel::PString ContainerType(uint64_t i) const
    {
        return i < containerTypes.size() ? containerTypes[i]
                                         : Zel::PString(CXString::Format("container-type%u", unsigned(i)).Text());
    }
};

const Words& W()
{
    // Built on first use and deliberately not deleted, so the reference stays good for code that
    // runs while other static objects are being destroyed.
    static const Words* words = new Words();
    return *words;
}

// An unassigned container and a missing name both read as false, so callers can pass a definition
// that was not found without testing it first.
bool ReadsTrueAsInteger(const TagContainer& container, const Zel::PString& name)
{
    return container.IsAssigned() && container.GetInt(name, 0) != 0;
}

// Sets every child of from into into under its name; containers are shared,
// texts copied. A later entry of a name replaces the earlier one.
void MergeChildren(const TagContainer& from, TagContainer& into, bool textsOnly)
{
    if (!from.IsAssigned())
        return;
    const uint64_t count = from.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString name = from.GetTagName(i);
        if (from.GetTagKind(name) == BCSKindSoup) {
            // Array-element lists map entries to definition names, which are texts; a nested
            // container there has no meaning to the caller and is passed over.
            if (textsOnly)
                continue;
            into.EnsureCreated();
            TagContainer child = from.GetSoupAt(i);
            into.SetSoup(name, child);
        } else {
            // The target is created just before something is stored, so merging nothing leaves it
            // unassigned. BuildFromDefinition relies on this when it tests IsAssigned to see
            // whether anything was collected.
            into.EnsureCreated();
            into.SetString(name, from.GetString(name));
        }
    }
}

bool Contains(const std::vector<Zel::PString>& names, const Zel::PString& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool StartsWith(const Zel::PString& text, const char* prefix)
{
    return std::strncmp(text.TextOrEmpty(), prefix, std::strlen(prefix)) == 0;
}

// Empties the list before the first delete, so a destructor that reaches back to the owner finds
// an empty list and not pointers to tags already freed.
template <class T>
void EraseAll(std::vector<T*>& list)
{
    std::vector<T*> taken;
    taken.swap(list);
    for (T* item : taken)
        delete item;
}

} // namespace

Container::Container(DataManager* dataManager) : m_dataManager(dataManager) {}

// Deletes the tags in its three lists and its children. A container that has a parent unlinks
// itself from it; one without a parent is treated as the root and also clears the meshes and
// source values the data manager keeps for the asset, which is why that step comes after the
// children are gone.
Container::~Container()
{
    delete m_extensions;
    m_extensions = nullptr;
    if (m_dataManager) {
        m_dataManager->GetErrors().RemoveContainerEntry(this);
        m_dataManager->RemoveContainerMesh(this);
    }
    EraseAll(m_tags);
    EraseAll(m_keyTags);
    EraseAll(m_defaultTags);
    if (m_dataManager)
        m_dataManager->UnregisterSourceValue(this);
    // Each child erases itself from this container's m_children when it dies. Moving the list to a
    // local first keeps that erase from changing the vector being looped over.
    std::vector<Container*> children;
    children.swap(m_children);
    for (Container* child : children) {
        delete child;
    }
    // Matters when a child is deleted on its own. While the parent is being destroyed its list is
    // already empty and the erase finds nothing.
    if (m_parent) {
        std::vector<Container*>& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    } else if (m_dataManager) {
        m_dataManager->DeleteAllMeshes();
        m_dataManager->ClearSourceValues(W().meshTable);
        m_dataManager->ClearSourceValues(W().attachedTrack);
        m_dataManager->ClearSourceValues(W().queues);
    }
}

ErrorHandler& Container::GetErrorHandler() const
{
    return m_dataManager->GetErrors();
}

int32_t Container::BuildHundredths(float build)
{
    return CXBuildHundredths(build);
}

// Builds are compared as whole hundredths, so rounding noise in the float does not decide the
// result.
bool Container::IsBuildAtLeast(int32_t hundredths) const
{
    return BuildHundredths(m_dataManager->GetBuild()) >= hundredths;
}

// The argument type selects the meaning: a float is a build number such as 3.5, an integer is
// hundredths such as 350. Passing 350.0f would ask for build 350.
bool Container::IsBuildAtLeast(float build) const
{
    return IsBuildAtLeast(BuildHundredths(build));
}

void Container::ReportInheritCycle(const Zel::PString& name)
{
    ReportFinding(GetErrorHandler(), FindingError, "$nim_container_inheritcycle",
                  {{"$(KIND)", name.TextOrEmpty()}, {"$(CONT_NAME)", m_name.TextOrEmpty()}}, nullptr, this);
}

// Calls visit for every direct parent named in inherit, in listed order. The visiting list holds
// the path from the starting definition to the current one, not everything seen so far: if A
// inherits B and C and both inherit D, D is visited twice, while A to B to A is reported and
// skipped. A parent without a definition is still passed on, so visit must test IsAssigned.
template <typename Visit>
void Container::ForEachParent(const TagContainer& inherit, std::vector<Zel::PString>& visiting, Visit visit)
{
    const uint64_t count = inherit.IsAssigned() ? inherit.GetTagCount() : 0;
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString p = inherit.GetTagName(i);
        if (Contains(visiting, p)) {
            ReportInheritCycle(p);
            continue;
        }
        TagContainer parent;
        m_dataManager->GetDefinition(p, parent, false);
        // The name has to be on the path while visit runs, because visit may recurse with the same
        // list, and off it afterwards so that a sibling may inherit the same parent.
        visiting.push_back(p);
        visit(p, parent);
        visiting.pop_back();
    }
}

// Goes to the far ancestors first and merges the nearer parent afterwards. As later entries
// replace earlier ones, a parent overrides what it inherits, and among siblings the one listed
// last wins.
void Container::MergeInheritedDefinitions(const TagContainer& inherit, TagContainer& subs, TagContainer& arrays,
                                          TagContainer& elements, std::vector<Zel::PString>& visiting)
{
    const Words& w = W();
    ForEachParent(inherit, visiting, [&](const Zel::PString& p, const TagContainer& parent) {
        m_inheritedDefinitionNames.push_back(p);
        if (!parent.IsAssigned())
            return;
        if (parent.HasTag(w.inherit))
            MergeInheritedDefinitions(parent.GetSoup(w.inherit), subs, arrays, elements, visiting);
        MergeChildren(parent.GetSoup(w.subpossibilities), subs, false);
        MergeChildren(parent.GetSoup(w.tagarray), arrays, false);
        MergeChildren(parent.GetSoup(w.arrayElement), elements, true);
    });
}

// Fills this container from a definition and its ancestors: element types it may hold, default
// tags, the tag array and the array element types. The definition's own entries are merged last
// and so override inherited ones. It uses m_definitionName to detect cycles and m_name for
// defaults, so both must be set beforehand.
void Container::BuildFromDefinition(const TagContainer& definition)
{
    const Words& w = W();
    TagContainer subs, arrays, elements;
    if (definition.HasTag(w.inherit)) {
        std::vector<Zel::PString> visiting{m_definitionName};
        MergeInheritedDefinitions(definition.GetSoup(w.inherit), subs, arrays, elements, visiting);
    }
    MergeChildren(definition.GetSoup(w.subpossibilities), subs, false);
    MergeChildren(definition.GetSoup(w.tagarray), arrays, false);
    MergeChildren(definition.GetSoup(w.arrayElement), elements, true);

    const uint64_t count = subs.IsAssigned() ? subs.GetTagCount() : 0;
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString n = subs.GetTagName(i);
        if (n.Length() == 0 || subs.GetTagKind(n) != BCSKindSoup)
            continue;
        const TagContainer sd = subs.GetSoupAt(i);
        const Zel::PString kind = sd.GetString(w.kind);
        if (kind == w.element) {
            const Zel::PString et = sd.GetString(w.elementType);
            // A compulsory element has its definition kept in a second list as well; the element
            // type is registered in either case.
            if (ReadsTrueAsInteger(sd, w.compulsory)) {
                TagContainer compulsory;
                m_dataManager->GetDefinition(et, compulsory, false);
                m_compulsoryElementDefinitions.push_back(compulsory);
            }
            AddElementType(n, et);
        } else if (kind == w.value && !ReadsTrueAsInteger(sd, w.compulsory)) {
            // An optional value gets a tag with its default now. It waits in m_defaultTags until
            // the configuration supplies the same name, when CreateTag discards it. Compulsory
            // values get no default tag here, as ValidateContainer deals with their absence.
            Tag* tag = CreateTag(this, n, sd, nullptr);
            if (!tag)
                return;
            tag->CollectValidators(sd);
            m_defaultTags.push_back(tag);
        }
    }
    if (arrays.IsAssigned())
        m_tagArray = arrays;
    const uint64_t elementCount = elements.IsAssigned() ? elements.GetTagCount() : 0;
    for (uint64_t i = 0; i < elementCount; ++i) {
        TagContainer elementDefinition;
        m_dataManager->GetDefinition(elements.GetString(elements.GetTagName(i)), elementDefinition, false);
        // Array elements have no name of their own. The empty string keeps m_elementNames and
        // m_elementDefinitions the same length, so one index fits both.
        m_elementNames.push_back(Zel::PString());
        m_elementDefinitions.push_back(elementDefinition);
    }
}

// Adds the validation entries of all ancestors, the farthest first, so that along one branch the
// nearer parent's parameters replace those of its own parents.
void Container::CollectInheritedValidation(const TagContainer& definition, TagContainer& validation,
                                           std::vector<Zel::PString>& visiting)
{
    const Words& w = W();
    ForEachParent(definition.GetSoup(w.inherit), visiting, [&](const Zel::PString&, const TagContainer& parent) {
        if (!parent.IsAssigned())
            return;
        if (parent.HasTag(w.inherit))
            CollectInheritedValidation(parent, validation, visiting);
        MergeChildren(parent.GetSoup(w.validation), validation, false);
    });
}

// Gathers the validation entries of a definition and its ancestors and stores the matching
// functions on target. Inherited entries are merged after the definition's own, so for a name
// present in both the inherited parameters are used, the reverse of the order in
// BuildFromDefinition.
void Container::BindContainerValidators(const TagContainer& definition, Container* target)
{
    const Words& w = W();
    TagContainer validation = TagContainer::MakeNew();
    MergeChildren(definition.GetSoup(w.validation), validation, false);
    std::vector<Zel::PString> visiting{target ? target->m_definitionName : m_definitionName};
    CollectInheritedValidation(definition, validation, visiting);
    if (!target)
        return;
    const uint64_t count = validation.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString n = validation.GetTagName(i);
        // A name without a table entry is ignored. Function and parameters are appended together,
        // since RunContainerValidators pairs them by index.
        for (const ContainerValidatorEntry& entry : ContainerValidatorTable()) {
            if (entry.name == n) {
                target->m_containerValidators.push_back(entry.function);
                target->m_containerValidatorParams.push_back(validation.GetSoupAt(i));
            }
        }
    }
}

// The kuid and username tags, in any letter case, are held apart until MoveKeyTagsToFront. Until
// then they are not in m_tags, and code that searches m_tags does not see them.
void Container::AddTag(Tag* tag)
{
    static const Zel::PString kuid("kuid"), username("username");
    const Zel::PString name = tag->GetName();
    if (name.EqualsNoCase(kuid) || name.EqualsNoCase(username))
        m_keyTags.push_back(tag);
    else
        m_tags.push_back(tag);
}

// Both groups keep their order: tags read as kind, kuid, height, username end up as kuid,
// username, kind, height. Clearing m_keyTags afterwards is essential, because the destructor
// deletes the contents of both lists.
void Container::MoveKeyTagsToFront()
{
    m_tags.insert(m_tags.begin(), m_keyTags.begin(), m_keyTags.end());
    m_keyTags.clear();
}

void Container::AddChild(Container* child)
{
    m_children.push_back(child);
}

// For a named element the first registration stays and later ones are ignored. Empty names skip
// that test, so any number of unnamed array elements can be added.
void Container::AddElementType(const Zel::PString& name, const Zel::PString& definitionName)
{
    if (name.Length() != 0 && Contains(m_elementNames, name))
        return;
    TagContainer definition;
    m_dataManager->GetDefinition(definitionName, definition, false);
    m_elementNames.push_back(name);
    m_elementDefinitions.push_back(definition);
}

void Container::DiscardDefaultTag(const Zel::PString& name)
{
    for (auto it = m_defaultTags.begin(); it != m_defaultTags.end(); ++it) {
        if ((*it)->GetName() == name) {
            Tag* tag = *it;
            // Erasing invalidates the iterator, so the pointer is saved first and the loop is left
            // straight after the delete.
            m_defaultTags.erase(it);
            delete tag;
            return;
        }
    }
}

Tag* Container::NewTag(int32_t index, Container* owner, const Zel::PString& name)
{
    return new Tag(index, owner, name);
}

// Makes a tag whose value is the configured text, else the definition's default, else the empty
// text. Returns null if the owner's m_tags already has that name. The caller must put the result
// in one of the owner's tag lists, as those are what the destructor frees. The owner is passed in
// because the call is made on the root for tags anywhere in the tree.
Tag* Container::CreateTag(Container* owner, const Zel::PString& name, const TagContainer& definition,
                          const TagContainer* configuration)
{
    const Words& w = W();
    for (const Tag* held : owner->m_tags) {
        if (held->GetName() == name)
            return nullptr;
    }
    Tag* tag = NewTag(int32_t(owner->m_tags.size()), owner, name);
    Zel::PString value;
    if (configuration)
        value = configuration->GetString(name);
    // An empty text in the configuration counts as absent, so it too is replaced by the default.
    if (value.Length() == 0) {
        value = Zel::PString();
        if (definition.IsAssigned() && definition.HasTag(w.defaultValue)) {
            value = definition.GetString(w.defaultValue);
            // A default of "parent" stands for the name of the owning container, not for the
            // literal word.
            if (value == w.parent)
                value = owner->m_name;
        }
        if (value.IsNull())
            value = w.empty;
    }
    tag->SetValue(value);
    // The configured tag takes the place of the default one made in BuildFromDefinition.
    // Compulsory values are skipped because none was made for them.
    if (configuration && !ReadsTrueAsInteger(definition, w.compulsory))
        owner->DiscardDefaultTag(name);
    SetUpTag(tag, definition, configuration, owner);
    return tag;
}

// Creates a child that knows its parent but is not yet in the parent's list; the caller does that
// with AddChild and owns the child until then. An unknown definition is reported and gives null,
// which makes ValidateContainer give up on the whole tree.
Container* Container::CreateChildContainer(const Zel::PString& name, Container* parent,
                                           const Zel::PString& definitionName, int32_t index,
                                           const TagContainer& configuration)
{
    TagContainer definition;
    m_dataManager->GetDefinition(definitionName, definition, false);
    if (!definition.IsAssigned()) {
        ReportFinding(GetErrorHandler(), FindingError, "$nim_container_nocontainerdefinition",
                      {{"$(CONT_NAME)", name.TextOrEmpty()}}, nullptr, parent);
        return nullptr;
    }
    Container* child = new Container(m_dataManager);
    child->m_name = name;
    child->m_parent = parent;
    child->m_definitionName = definitionName;
    child->m_index = index;
    child->m_source = configuration;
    child->m_savingName = definition.GetString(W().savingname);
    return child;
}

// Tries the exact name, then the definition's general array element, then, for numeric names, the
// first subpossibility marked numarray. If nothing fits, out is left reset.
bool Container::FindSubpossibility(TagContainer& out, const TagContainer& definition, const Zel::PString& name)
{
    const Words& w = W();
    out.Reset();
    const TagContainer subs = definition.GetSoup(w.subpossibilities);
    if (subs.IsAssigned() && subs.HasTag(name) && subs.GetTagKind(name) == BCSKindSoup) {
        out = subs.GetSoup(name);
        return true;
    }
    if (definition.HasTag(w.arrayElement)) {
        out = definition.GetSoup(w.arrayElement);
        return true;
    }
    const char* text = name.TextOrEmpty();
    // atoi gives 0 both for "0" and for text that is no number, so "0" is compared on its own.
    // "12" and "12abc" pass as numeric, "abc" and "00" do not.
    if (std::strcmp(text, "0") == 0 || std::atoi(text) != 0) {
        const uint64_t count = subs.IsAssigned() ? subs.GetTagCount() : 0;
        for (uint64_t i = 0; i < count; ++i) {
            const TagContainer sd = subs.GetSoupAt(i);
            if (ReadsTrueAsInteger(sd, w.numarray)) {
                out = sd;
                return true;
            }
        }
    }
    return false;
}

// Adds two fallbacks by prefix to FindSubpossibility. A name such as "string-table-x" uses the
// string-table entry, and "smoke1" uses the general smoke definition. An entry under the exact
// name comes first, since the prefixes are tested after it.
bool Container::FindSubDefinition(const TagContainer& definition, const Zel::PString& name, Container* owner,
                                  TagContainer& out)
{
    const Words& w = W();
    if (FindSubpossibility(out, definition, name))
        return true;
    if (StartsWith(name, "string-table-"))
        return FindSubpossibility(out, definition, w.stringTable);
    if (StartsWith(name, "smoke")) {
        m_dataManager->GetDefinition(w.smoke, out, false);
        if (!out.IsAssigned()) {
            ReportFinding(GetErrorHandler(), FindingError, "$nim_container_nosmoke", {}, nullptr, owner);
            return false;
        }
        return true;
    }
    return false;
}

// Picks the first container type whose name contains the kind text anywhere. With types "mesh-a"
// and "mesh-b", kind "b" selects the second, while "mesh" or an empty kind selects the first.
// Without a match container-type0 is used. The tag count serves as an upper limit for the index,
// and gaps in the numbering read as empty and are skipped.
Zel::PString Container::SelectContainerType(const TagContainer& subDefinition, const char* kindText)
{
    const uint64_t count = subDefinition.GetTagCount();
    const char* kind = kindText ? kindText : "";
    for (uint64_t i = 0; i + 1 <= count; ++i) {
        const Zel::PString type = subDefinition.GetString(W().ContainerType(i));
        if (type.Length() != 0 && std::strstr(type.Text(), kind))
            return type;
    }
    return subDefinition.GetString(W().containerType0);
}

// The compulsory subpossibilities of a definition: plain tags, or those with
// an element type (containers).
void Container::CollectCompulsory(const TagContainer& definition, bool containers, std::map<Zel::PString, float>& out)
{
    const Words& w = W();
    const TagContainer subs = definition.GetSoup(w.subpossibilities);
    const uint64_t count = subs.IsAssigned() ? subs.GetTagCount() : 0;
    for (uint64_t i = 0; i < count; ++i) {
        const TagContainer sd = subs.GetSoupAt(i);
        // The compulsory value is not just a flag: it is read as the build from which the entry is
        // required, and ValidateContainer compares it with the asset's build. Zero or a missing
        // value means optional.
        const float v = sd.IsAssigned() ? sd.GetFloat(w.compulsory, 0.0f) : 0.0f;
        if (v > 0.0f && (sd.GetString(w.elementType).Length() != 0) == containers)
            out[subs.GetTagName(i)] = v;
    }
}

void Container::CollectCompulsoryTags(const TagContainer& definition, std::map<Zel::PString, float>& out)
{
    CollectCompulsory(definition, false, out);
}

void Container::CollectCompulsoryContainers(const TagContainer& definition, std::map<Zel::PString, float>& out)
{
    CollectCompulsory(definition, true, out);
}

// Sorts obsolete tags by the asset's build. With an obsolete version of 2.6, a build 2.4 asset
// (240 below 260) may still use the tag, so its definition joins the subpossibilities and normal
// look-ups find it; at build 2.9 its name is noted for a warning instead. The definition is
// changed, so callers must pass one that is not shared.
void Container::ApplyObsoleteTags(TagContainer& definition)
{
    const Words& w = W();
    const TagContainer obsolete = definition.GetSoup(w.obsoleteTag);
    const uint64_t count = obsolete.IsAssigned() ? obsolete.GetTagCount() : 0;
    TagContainer subs = definition.GetSoup(w.subpossibilities);
    const int32_t b100 = BuildHundredths(m_dataManager->GetBuild());
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString n = obsolete.GetTagName(i);
        TagContainer od = obsolete.GetSoupAt(i);
        const float ov = od.IsAssigned() ? od.GetFloat(w.obsoleteVersion, 2.6f) : 2.6f;
        if (b100 < BuildHundredths(ov)) {
            if (subs.IsAssigned())
                subs.SetSoup(n, od);
        } else {
            m_obsoleteTagNames.push_back(n);
        }
    }
}

// The old container is deleted before the copy is made, so configuration must not refer to the
// extensions currently held.
void Container::SetExtensions(const TagContainer& configuration)
{
    delete m_extensions;
    m_extensions = new TagContainer();
    m_extensions->CopyFrom(configuration);
}

bool Container::RunContainerValidators()
{
    bool passed = true;
    for (size_t i = 0; i < m_containerValidators.size(); ++i) {
        // A failure does not end the loop, so the remaining validators still run and can report
        // their own findings.
        if (!m_containerValidators[i](*this, m_containerValidatorParams[i]))
            passed = false;
    }
    return passed;
}

// Lists all ancestors with each parent ahead of its own parents: if A inherits B and C, and B
// inherits D, the result is B, D, C. Searches that stop at the first match therefore prefer the
// nearer definition on a branch. Entries can be unassigned.
void Container::InheritedDefinitions(const TagContainer& definition, std::vector<TagContainer>& out,
                                     std::vector<Zel::PString>& visiting)
{
    const Words& w = W();
    ForEachParent(definition.GetSoup(w.inherit), visiting, [&](const Zel::PString&, const TagContainer& parent) {
        out.push_back(parent);
        if (parent.IsAssigned() && parent.HasTag(w.inherit))
            InheritedDefinitions(parent, out, visiting);
    });
}

// Looks in the definition's own subpossibilities, then through the ancestors in order, then in the
// definition's own tagarray. An ancestor with a tagarray ends the search at that point, ahead of
// any later ancestor and of the definition's own tagarray. An unassigned result means that the tag
// is unknown.
TagContainer Container::ResolveTagDefinition(const Zel::PString& name, const TagContainer& definition,
                                             const std::vector<TagContainer>& inherited)
{
    const Words& w = W();
    const TagContainer subs = definition.GetSoup(w.subpossibilities);
    if (subs.IsAssigned() && subs.HasTag(name))
        return subs.GetSoup(name);
    for (const TagContainer& parent : inherited) {
        if (!parent.IsAssigned())
            continue;
        const TagContainer parentSubs = parent.GetSoup(w.subpossibilities);
        if (parentSubs.IsAssigned() && parentSubs.HasTag(name))
            return parentSubs.GetSoup(name);
        if (parent.HasTag(w.tagarray))
            return parent.GetSoup(w.tagarray);
    }
    if (definition.HasTag(w.tagarray))
        return definition.GetSoup(w.tagarray);
    return TagContainer();
}

// Starts the first pass. A missing kind or a kind without a definition ends it with false before
// any of the root's own fields are set; an old build merely gives a warning.
bool Container::ValidateRoot(const TagContainer& configuration)
{
    const Words& w = W();
    ErrorHandler& errors = GetErrorHandler();
    // A missing build counts as 1.3. The small addition keeps a build from falling to the
    // hundredth below when it is truncated: 2.9 becomes about 290.1 hundredths, which gives 290
    // and not 289.
    const float build = configuration.GetNumber(w.holvarBuild, 1.3f) + 0.001f;
    m_dataManager->SetBuild(build);
    if (!IsBuildAtLeast(350))
        ReportFinding(errors, FindingWarning, "$nim_obsolete_asset", {{"$(LOWEST_HOLVARBUILD)", "3.5"}}, nullptr,
                      nullptr);
    TagContainer upgraded = configuration;
    UpgradeLegacyConfig(upgraded);
    std::string kind(configuration.GetString(w.kind).TextOrEmpty());
    if (kind.empty()) {
        ReportFinding(errors, FindingError, "$nim_container_nokindtag", {}, nullptr, nullptr);
        return false;
    }
    for (char& c : kind) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    if (kind == "bridge") {
        // Height splits the bridge kind in three: 5 gives tunnel, 0 or no height tag gives
        // double-track, and -3 stays bridge. The margin of 0.001 absorbs float noise around zero.
        const float height = configuration.GetFloat(w.height, 0.0f);
        if (height > 0.001f)
            kind = "tunnel";
        else if (height >= -0.001f)
            kind = "double-track";
    } else if (kind == "track" && CXTruncateWithinRange<int32_t>(build * 100.0f) < 290) {
        // Reached for track below build 2.90. The mesh tags are tested in this order, so an asset
        // with both counts as chunky-track; from 2.90 on the kind stays track.
        if (configuration.HasTag(w.chunkyMesh))
            kind = "chunky-track";
        else if (configuration.HasTag(w.unitMesh))
            kind = "mesh-reducing-track";
        else
            kind = "obsolete-track";
    } else if (kind == "scenery" && configuration.HasTag(w.trackside)) {
        kind = "scenery-trackside";
    }
    const Zel::PString kindName(kind.c_str());
    TagContainer definition;
    if (!m_dataManager->GetDefinition(kindName, definition, true) || !definition.IsAssigned()) {
        ReportFinding(errors, FindingError, "$nim_container_nokinddefinition", {{"$(KIND)", kind.c_str()}}, nullptr,
                      nullptr);
        return false;
    }
    // These fields must be in place before BuildFromDefinition, which reads the definition name
    // for cycle checks and the container name for defaults. m_source is also what
    // ValidateSecondPass works from.
    m_source = configuration;
    m_parent = nullptr;
    m_index = 0;
    m_name = kindName;
    m_definitionName = kindName;
    m_isRoot = true;
    BuildFromDefinition(definition);
    BindContainerValidators(definition, this);
    if (configuration.HasTag(w.alias)) {
        m_dataManager->meshesFromOtherAsset = true;
        ReportFinding(errors, FindingWarning, "$nim_container_alias", {}, nullptr, nullptr);
    }
    return ValidateContainer(configuration, definition, this);
}

// Checks one configuration level and adds its tags and children to target. False means that a
// child container could not be created somewhere below, which stops the pass; other problems are
// reported and the walk goes on.
bool Container::ValidateContainer(const TagContainer& configuration, const TagContainer& definitionIn,
                                  Container* target)
{
    const Words& w = W();
    ErrorHandler& errors = GetErrorHandler();
    // Still-valid obsolete tags are added to the definitions for this asset
    // alone: definitions are shared between look-ups, so one that has them
    // gets a copy of its own first.
    const auto own = [&w](TagContainer& d) {
        if (d.IsAssigned() && d.HasTag(w.obsoleteTag)) {
            TagContainer copy;
            copy.CopyFrom(d);
            d = copy;
        }
    };
    TagContainer definition = definitionIn;
    own(definition);
    std::vector<TagContainer> inherited;
    {
        // Starting the path with the target's own definition makes a parent chain that leads back
        // to it show up as a cycle.
        std::vector<Zel::PString> visiting{target->m_definitionName};
        InheritedDefinitions(definition, inherited, visiting);
    }
    for (TagContainer& parent : inherited)
        own(parent);
    // Compulsory entries are collected before ApplyObsoleteTags extends the subpossibilities, so
    // an obsolete tag that is still accepted does not become required. Names found in the
    // configuration are struck off below, and what remains is missing.
    std::map<Zel::PString, float> compulsoryTags, compulsoryContainers;
    CollectCompulsoryTags(definition, compulsoryTags);
    CollectCompulsoryContainers(definition, compulsoryContainers);
    for (const TagContainer& parent : inherited) {
        if (!parent.IsAssigned())
            continue;
        CollectCompulsoryTags(parent, compulsoryTags);
        CollectCompulsoryContainers(parent, compulsoryContainers);
    }
    ApplyObsoleteTags(definition);
    for (TagContainer& parent : inherited) {
        if (parent.IsAssigned())
            ApplyObsoleteTags(parent);
    }

    const uint64_t count = configuration.GetTagCount();
    int32_t childIndex = 0;
    for (uint64_t k = 0; k < count; ++k) {
        const Zel::PString n = configuration.GetTagName(k);
        ReportFinding(errors, FindingInformation, "we're now doing the tag: $(TAG_NAME)",
                      {{"$(TAG_NAME)", n.TextOrEmpty()}}, nullptr, target);
        if (configuration.GetTagKind(n) == BCSKindSoup) {
            TagContainer sd;
            bool found = FindSubDefinition(definition, n, target, sd);
            for (size_t i = 0; !found && i < inherited.size(); ++i) {
                if (inherited[i].IsAssigned())
                    found = FindSubDefinition(inherited[i], n, target, sd);
            }
            if (!found) {
                // m_obsoleteTagNames belongs to the root and grows with every container validated
                // so far, so it can hold names recorded at other levels. A hit softens the error
                // to a warning; either way the entry is skipped.
                const bool obsolete = !inherited.empty() && Contains(m_obsoleteTagNames, n);
                ReportFinding(errors, obsolete ? FindingWarning : FindingError,
                              obsolete ? "$nim_container_obsoletetag" : "$nim_container_nodefinition",
                              {{"$(TAG_NAME)", n.TextOrEmpty()}, {"$(CONT_NAME)", target->m_name.TextOrEmpty()}},
                              nullptr, target);
                if (n.CompareText(".cache") == 0)
                    ReportFinding(errors, FindingError, "$nim_container_oldcontainer", {}, nullptr, nullptr);
                continue;
            }
            const Zel::PString kind = sd.GetString(w.kind);
            const TagContainer nested = configuration.GetSoupAt(k);
            if (sd.HasTag(w.containerType0)) {
                const Zel::PString dn = SelectContainerType(sd, nested.GetString(w.kind).TextOrEmpty());
                Container* child = CreateChildContainer(n, target, dn, childIndex, nested);
                if (!child)
                    return false;
                ++childIndex;
                TagContainer cd;
                m_dataManager->GetDefinition(dn, cd, false);
                m_dataManager->AddSourceValue(target->m_name, child);
                child->BuildFromDefinition(cd);
                BindContainerValidators(cd, child);
                // The child joins the tree before its contents are checked, so if that check fails
                // it is still owned by the target and freed with it. The other two branches keep
                // the same order.
                target->AddChild(child);
                if (!ValidateContainer(nested, cd, child))
                    return false;
            } else if (kind == w.element) {
                compulsoryContainers.erase(n);
                const Zel::PString et = sd.GetString(w.elementType);
                Container* child = CreateChildContainer(n, target, et, childIndex, nested);
                if (!child)
                    return false;
                ++childIndex;
                TagContainer ed;
                m_dataManager->GetDefinition(et, ed, false);
                // The array element may allow several types, numbered container-type0 upwards.
                // They are registered without a name, since the entries that use them are not
                // known by a fixed one.
                if (ed.HasTag(w.arrayElement)) {
                    const TagContainer elements = ed.GetSoup(w.arrayElement);
                    const uint64_t elementCount = elements.GetTagCount();
                    for (uint64_t i = 0; i < elementCount; ++i) {
                        const Zel::PString type = elements.GetString(w.ContainerType(i));
                        if (type.Length() != 0)
                            child->AddElementType(Zel::PString(), type);
                    }
                }
                if (ed.HasTag(w.tagarray))
                    child->SetTagArray(ed.GetSoup(w.tagarray));
                if (ed.HasTag(w.subpossibilities))
                    child->BuildFromDefinition(ed);
                BindContainerValidators(ed, child);
                target->AddChild(child);
                if (!ValidateContainer(nested, ed, child))
                    return false;
            } else if (sd.GetString(w.icon) == w.smoke) {
                // The smoke definition must exist for the child to be created, but the child is
                // built and checked against sd, the entry that was found for this tag.
                Container* child = CreateChildContainer(n, target, w.smoke, childIndex, nested);
                if (!child)
                    return false;
                ++childIndex;
                child->BuildFromDefinition(sd);
                BindContainerValidators(sd, child);
                target->AddChild(child);
                if (!ValidateContainer(nested, sd, child))
                    return false;
            } else if (kind == w.value && sd.HasTag(w.type)) {
                ReportFinding(errors, FindingError, "$nim_container_notacontainer",
                              {{"$(TAG_NAME)", n.TextOrEmpty()}, {"$(TYPE)", sd.GetString(w.type).TextOrEmpty()}},
                              nullptr, target);
            } else {
                ReportFinding(errors, FindingError, "$nim_container_errorintemplate", {{"$(KIND)", kind.TextOrEmpty()}},
                              nullptr, target);
            }
            continue;
        }
        // Struck off before the definition is looked up, so a tag that is present but unknown is
        // not reported as missing too.
        compulsoryTags.erase(n);
        // A suffixed name such as "username-x" is checked against the plain username entry, while
        // the tag itself keeps its full name.
        Zel::PString lookup = n;
        if (StartsWith(n, "description-"))
            lookup = w.description;
        else if (StartsWith(n, "username-"))
            lookup = w.username;
        TagContainer td = ResolveTagDefinition(lookup, definition, inherited);
        if (!td.IsAssigned()) {
            const std::string ln(lookup.TextOrEmpty());
            const auto digit = [](char c) { return c >= '0' && c <= '9'; };
            std::string ln2;
            // Numbered tags may be defined once, by the entry ending in 0: "tex12" and "tex7" both
            // fall back to "tex0". Two digits are replaced when the name has at least four
            // characters, so "a12" loses just one and becomes "a10".
            if (ln.size() >= 4 && digit(ln[ln.size() - 1]) && digit(ln[ln.size() - 2]))
                ln2 = ln.substr(0, ln.size() - 2) + "0";
            else if (ln.size() >= 3 && digit(ln.back()))
                ln2 = ln.substr(0, ln.size() - 1) + "0";
            if (!ln2.empty()) {
                td = ResolveTagDefinition(Zel::PString(ln2.c_str()), definition, inherited);
                // The fallback counts only if that entry is marked as a sequence. Otherwise the
                // tag is handled as having no definition, though it is still created below.
                if (td.IsAssigned() && !ReadsTrueAsInteger(td, w.sequence))
                    td.Reset();
            }
        }
        Tag* tag = CreateTag(target, n, td, &configuration);
        // Null here means that the target's m_tags already has this name; the earlier tag stays.
        if (tag) {
            tag->CollectValidators(td);
            target->AddTag(tag);
        }
    }

    // What is left was not in the configuration. An entry compulsory from 2.9 is an error for a
    // build 3.5 asset, which also gets a tag with the default value so that the tree is complete;
    // for build 2.4 it is a warning and no tag is made.
    for (const auto& [n, v] : compulsoryTags) {
        static const char* const particleTags[] = {"lifetime", "maxsize", "minsize", "rate", "velocity"};
        bool particle = false;
        for (const char* name : particleTags)
            particle = particle || n.CompareText(name) == 0;
        // These five are not demanded when the target has a file tag. That relies on the
        // configuration loop above having added its tags already.
        if (particle) {
            bool hasFile = false;
            for (const Tag* held : target->m_tags)
                hasFile = hasFile || held->GetName() == w.file;
            if (hasFile)
                continue;
        }
        if (IsBuildAtLeast(v)) {
            const TagContainer td = ResolveTagDefinition(n, definition, inherited);
            Tag* tag = CreateTag(target, n, td, &configuration);
            if (tag) {
                tag->CollectValidators(td);
                ReportFinding(errors, FindingError, "$nim_container_missingtag", {{"$(TAG_NAME)", n.TextOrEmpty()}},
                              tag, nullptr);
                target->AddTag(tag);
            }
        } else {
            ReportFinding(errors, FindingWarning, "$nim_container_missingtag", {{"$(TAG_NAME)", n.TextOrEmpty()}},
                          nullptr, nullptr);
        }
    }
    for (const auto& [n, v] : compulsoryContainers) {
        ReportFinding(errors, IsBuildAtLeast(v) ? FindingError : FindingWarning, "$nim_container_missingcontainer",
                      {{"$(CONT_NAME)", n.TextOrEmpty()}}, nullptr, nullptr);
    }
    // Has to come after the last AddTag, as key tags still held apart are not part of m_tags.
    MoveKeyTagsToFront();
    return true;
}

// Runs the checks that need the finished tree: textures, export and the bound validators. The
// handler is cleared first, so the log receives the findings of this pass, and findings from
// ValidateRoot must be taken out before the call. Without a data manager it fails at once; with an
// empty source there is nothing to check and it passes.
bool Container::ValidateSecondPass(KOBResultsSink& log)
{
    static const Zel::PString kuid("kuid");
    if (!m_dataManager)
        return false;
    if (!m_source.IsAssigned() || m_source.GetTagCount() == 0)
        return true;
    ErrorHandler& errors = GetErrorHandler();
    errors.Clear();
    const bool textures = CheckAssetTextures();
    // The export exists for its checks: what it writes is discarded.
    TagContainer scratch = TagContainer::MakeNew();
    // Validators run only after a successful export. The texture result is combined last, so a
    // texture failure does not keep the validators from reporting.
    const bool result = Export(scratch) ? RunContainerValidators() && textures : false;
    const KUID subject = m_source.GetAsKUID(kuid, KUID::Null());
    // Findings are copied on failure as well as on success, with a null KUID as the subject if the
    // source has none.
    errors.CopyToResultsLog(log, &subject);
    return result;
}

} // namespace NIMLib
