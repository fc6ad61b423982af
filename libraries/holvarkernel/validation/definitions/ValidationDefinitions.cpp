#include "definitions/ValidationDefinitions.h"

#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"
#include "io/ZelDirIterator.h"
#include "streams/CXStreamFile.h"

#include <atomic>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <unordered_set>
#include <vector>

namespace {

const char* const kDefinitionFiles[] = {"validation/inheritance.txt", "validation/kind.txt",
                                        "validation/container.txt"};

struct Keywords
{
    Zel::PString topLevel{"top-level"};
    Zel::PString inherit{"inherit"};
    Zel::PString subpossibilities{"subpossibilities"};
    Zel::PString obsoleteTag{"obsolete-tag"};
    Zel::PString interfaceGroups{"interface-groups"};
    Zel::PString fields{"fields"};
    Zel::PString elementType{"element-type"};
};

const Keywords& Words()
{
    static const Keywords* words = new Keywords();
    return *words;
}

// Interned names are equal exactly when their entries are.
struct PStringEntryHash
{
    size_t operator()(const Zel::PString& name) const noexcept { return std::hash<const void*>()(name.Entry()); }
};

struct PStringLess
{
    bool operator()(const Zel::PString& a, const Zel::PString& b) const
    {
        return std::strcmp(a.TextOrEmpty(), b.TextOrEmpty()) < 0;
    }
};

// A value list: its file's bytes as read at the load, split into keys at
// the first question about it. Every file of the folder is a list, the
// definition files too, and interning the keys of lists nobody asks about was
// a third of a load.
struct ValueList
{
    std::string bytes;
    bool split = false;
    std::vector<Zel::PString> keys;
};

struct Store
{
    CXString basePath;
    TagContainer definitions;
    std::map<Zel::PString, ValueList, PStringLess> lists;
    bool loaded = false;
    // Once loaded: the names of the "subpossibilities" of every top-level
    // definition and of every definition they inherit from. Asked for every
    // tag of every asset upgraded, so neither the inheritance nor the
    // definitions are walked each time. A loaded store never changes, and the
    // set holds its names, so no name it keys is swept and reused.
    bool topLevelTagsMade = false;
    std::unordered_set<Zel::PString, PStringEntryHash> topLevelTags;
};

std::recursive_mutex& StoreMutex()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex();
    return *mutex;
}

// The generation of the store in place: read without the lock, changed
// only under the store's mutex.
std::atomic<uint64_t>& StoreGeneration()
{
    static std::atomic<uint64_t>* generation = new std::atomic<uint64_t>(1);
    return *generation;
}

// The generations of the stores kept aside now (under the store's mutex).
std::multiset<uint64_t>& KeptGenerations()
{
    static std::multiset<uint64_t>* kept = new std::multiset<uint64_t>();
    return *kept;
}

// Puts in place a generation never given before (under the store's mutex).
// A restored store takes back its own, so the ones given are counted apart.
void NewGeneration()
{
    static uint64_t* given = new uint64_t(1);
    StoreGeneration().store(++*given, std::memory_order_release);
}

std::unique_ptr<Store>& TheStore()
{
    static std::unique_ptr<Store>* store = new std::unique_ptr<Store>();
    return *store;
}

bool ReadWhole(const CXString& path, std::string& bytes)
{
    CXStreamFile file;
    if (!file.Open(path, 1))
        return false;
    bytes.resize(file.GetSize());
    bytes.resize(file.ReadBytes(bytes.data(), bytes.size()));
    file.Close();
    return true;
}

std::vector<Zel::PString> SplitList(const std::string& bytes)
{
    std::vector<Zel::PString> keys;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        std::string line = bytes.substr(at, end - at);
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            line.resize(space);
        keys.emplace_back(line.c_str(), uint32_t(line.size()));
        if (end < bytes.size()) {
            const char first = bytes[end];
            ++end;
            // CR LF and LF CR end one line.
            if (end < bytes.size() && (bytes[end] == '\r' || bytes[end] == '\n') && bytes[end] != first)
                ++end;
        }
        at = end;
    }
    return keys;
}

// The text last read for each definition file and the container it reads
// as (under the store's mutex). A program that switches installations reads
// the same files again; a text is parsed again only when its bytes differ.
// The stores share the definitions of a text read once: nothing writes a
// store's definitions (every answer is a copy).
struct ReadFile
{
    std::string bytes;
    TagContainer read;
};

ReadFile& LastRead(size_t file)
{
    static ReadFile* last = new ReadFile[std::size(kDefinitionFiles)];
    return last[file];
}

bool Load(Store& store)
{
    if (store.loaded)
        return true;
    NewGeneration();
    store.definitions = TagContainer::MakeNew();
    for (size_t f = 0; f < std::size(kDefinitionFiles); ++f) {
        CXString path = store.basePath;
        path.AppendPathComponent(kDefinitionFiles[f]);
        std::string bytes;
        if (!ReadWhole(path, bytes))
            return false;
        ReadFile& last = LastRead(f);
        if (!last.read.IsAssigned() || last.bytes != bytes) {
            TagContainer parsed;
            TagDatabaseFile::ReadTextFromMemory(parsed, bytes.data(), bytes.size(), nullptr, false);
            last.bytes = std::move(bytes);
            last.read = parsed;
        }
        const TagContainer read = last.read;
        const uint64_t count = read.GetTagCount();
        for (uint64_t i = 0; i < count; ++i) {
            TagContainer child = read.GetSoupAt(i);
            if (child.IsNull())
                continue;
            store.definitions.SetSoup(read.GetTagName(i), child);
        }
    }
    CXString folder = store.basePath;
    folder.AppendPathComponent("validation");
    Zel::DirIterator it;
    if (it.Open(folder) != CXResultOK)
        return false;
    for (; it.IsValid(); it.Next()) {
        std::string bytes;
        if (!ReadWhole(it.GetPath(), bytes))
            return false;
        const CXString name = it.GetName();
        ValueList& list = store.lists[Zel::PString(name.Text())];
        list.bytes = std::move(bytes);
        list.split = false;
        list.keys.clear();
    }
    store.loaded = true;
    return true;
}

// The store after a load attempt, or null before SetBasePath.
Store* Loaded()
{
    Store* store = TheStore().get();
    if (store)
        Load(*store);
    return store;
}

bool FindTagDefinitionIn(Store& store, const TagContainer& definition, const std::string& name, TagContainer& out,
                         std::set<const void*>& visited);

bool FindTagDefinitionIn(Store& store, const TagContainer& definition, const std::string& name, TagContainer& out,
                         std::set<const void*>& visited)
{
    const Keywords& w = Words();
    if (definition.IsNull() || !visited.insert(definition.GetChunk()).second)
        return false;
    const size_t slash = name.find('/');
    if (slash != std::string::npos) {
        TagContainer first;
        std::set<const void*> inner;
        if (!FindTagDefinitionIn(store, definition, name.substr(0, slash), first, inner))
            return false;
        const Zel::PString type = first.GetString(w.elementType);
        const TagContainer next = store.definitions.GetSoup(type);
        std::set<const void*> again;
        return FindTagDefinitionIn(store, next, name.substr(slash + 1), out, again);
    }
    const Zel::PString tag(name.c_str());
    const TagContainer subs = definition.GetSoup(w.subpossibilities);
    if (subs.HasTag(tag)) {
        out.CopyFrom(subs.GetSoup(tag));
        return true;
    }
    const TagContainer obsolete = definition.GetSoup(w.obsoleteTag);
    if (obsolete.HasTag(tag)) {
        out.CopyFrom(obsolete.GetSoup(tag));
        return true;
    }
    const TagContainer parents = definition.GetSoup(w.inherit);
    const uint64_t count = parents.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        if (FindTagDefinitionIn(store, store.definitions.GetSoup(parents.GetTagName(i)), name, out, visited))
            return true;
    }
    return false;
}

bool GetInterfaceGroupIn(Store& store, const Zel::PString& definitionName, const Zel::PString& groupName,
                         TagContainer& out, std::set<std::string>& visited)
{
    const Keywords& w = Words();
    out.Reset();
    if (!store.definitions.HasTag(definitionName) || !visited.insert(definitionName.TextOrEmpty()).second)
        return false;
    const TagContainer definition = store.definitions.GetSoup(definitionName);
    const TagContainer groups = definition.GetSoup(w.interfaceGroups);
    if (groups.HasTag(groupName)) {
        const TagContainer group = groups.GetSoup(groupName);
        out.CopyFrom(group);
        const TagContainer fields = group.GetSoup(w.fields);
        TagContainer resolved = TagContainer::MakeNew();
        const uint64_t count = fields.GetTagCount();
        for (uint64_t i = 0; i < count; ++i) {
            const Zel::PString field = fields.GetTagName(i);
            TagContainer found;
            std::set<const void*> seen;
            if (!FindTagDefinitionIn(store, definition, field.TextOrEmpty(), found, seen))
                found = TagContainer::MakeNew();
            resolved.SetSoup(field, found);
        }
        out.RemoveTag(w.fields);
        out.SetSoup(w.fields, resolved);
        return true;
    }
    const TagContainer parents = definition.GetSoup(w.inherit);
    const uint64_t count = parents.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        if (GetInterfaceGroupIn(store, parents.GetTagName(i), groupName, out, visited))
            return true;
    }
    return false;
}

} // namespace

void ValidationDefinitions::SetBasePath(const CXString& resourcesFolder)
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    Words();
    TheStore() = std::make_unique<Store>();
    TheStore()->basePath = resourcesFolder;
    NewGeneration();
}

void ValidationDefinitions::Free()
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    TheStore().reset();
    NewGeneration();
}

struct ValidationDefinitions::Kept
{
    Kept(std::unique_ptr<Store> kept, uint64_t at) : store(std::move(kept)), generation(at)
    {
        if (store)
            KeptGenerations().insert(generation);
    }
    ~Kept() { Release(); }
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

    // The store, no longer counted as kept (under the store's mutex).
    std::unique_ptr<Store> Release()
    {
        if (store) {
            std::lock_guard<std::recursive_mutex> hold(StoreMutex());
            KeptGenerations().erase(KeptGenerations().find(generation));
        }
        return std::move(store);
    }

    std::unique_ptr<Store> store;
    // The generation the store had in place.
    const uint64_t generation;
};

ValidationDefinitions::KeptStore ValidationDefinitions::Keep()
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    auto kept = std::make_shared<Kept>(std::move(TheStore()), StoreGeneration().load(std::memory_order_acquire));
    NewGeneration();
    return kept;
}

void ValidationDefinitions::Restore(KeptStore kept)
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    if (kept && kept->store) {
        // The same store, changed by nobody while it was kept: what threads
        // copied from it under its generation holds again.
        TheStore() = kept->Release();
        StoreGeneration().store(kept->generation, std::memory_order_release);
        return;
    }
    TheStore().reset();
    NewGeneration();
}

bool ValidationDefinitions::GetDefinition(const Zel::PString& name, TagContainer& out, bool requireTopLevel)
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    Store* store = Loaded();
    const TagContainer definition = store ? store->definitions.GetSoup(name) : TagContainer();
    if (requireTopLevel && definition.GetInt(Words().topLevel, 0) == 0) {
        out.Reset();
        return false;
    }
    out.CopyFrom(definition);
    return true;
}

bool ValidationDefinitions::CopyAllLoaded(TagContainer& out, uint64_t& generation)
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    Store* store = Loaded();
    if (!store || !store->loaded)
        return false;
    out.CopyFrom(store->definitions);
    generation = StoreGeneration().load(std::memory_order_acquire);
    return true;
}

uint64_t ValidationDefinitions::Generation()
{
    return StoreGeneration().load(std::memory_order_acquire);
}

bool ValidationDefinitions::IsKeptGeneration(uint64_t generation)
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    return KeptGenerations().count(generation) != 0;
}

void ValidationDefinitions::CopyAll(TagContainer& out)
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    Store* store = Loaded();
    out.CopyFrom(store ? store->definitions : TagContainer());
}

namespace {

// The definition or one it inherits from (at any depth) lists the name.
bool DescribesTag(Store& store, const TagContainer& definition, const Zel::PString& name,
                  std::set<const void*>& visited)
{
    if (!definition.IsAssigned() || !visited.insert(definition.GetChunk()).second)
        return false;
    const TagContainer subs = definition.GetSoup(Words().subpossibilities);
    if (subs.IsAssigned() && subs.HasTag(name))
        return true;
    const TagContainer parents = definition.GetSoup(Words().inherit);
    const uint64_t count = parents.IsAssigned() ? parents.GetTagCount() : 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (DescribesTag(store, store.definitions.GetSoup(parents.GetTagName(i)), name, visited))
            return true;
    }
    return false;
}

// Every definition a top-level one is or inherits from (at any depth) whose
// "subpossibilities" list tags, each list once.
void CollectTopLevelTags(Store& store, const TagContainer& definition, std::set<const void*>& visited)
{
    if (!definition.IsAssigned() || !visited.insert(definition.GetChunk()).second)
        return;
    const TagContainer subs = definition.GetSoup(Words().subpossibilities);
    // What HasTag answers for each name: a repeated name is its first tag.
    const uint64_t names = subs.IsAssigned() ? subs.GetTagCount() : 0;
    for (uint64_t i = 0; i < names; ++i) {
        const Zel::PString name = subs.GetTagName(i);
        if (subs.HasTag(name))
            store.topLevelTags.insert(name);
    }
    const TagContainer parents = definition.GetSoup(Words().inherit);
    const uint64_t count = parents.IsAssigned() ? parents.GetTagCount() : 0;
    for (uint64_t i = 0; i < count; ++i)
        CollectTopLevelTags(store, store.definitions.GetSoup(parents.GetTagName(i)), visited);
}

} // namespace

bool ValidationDefinitions::IsTopLevelTagName(const Zel::PString& name)
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    Store* store = Loaded();
    if (!store)
        return false;
    // Tags that top-level definitions share through "inherit" count as
    // theirs, so the upgrade keeps an old asset's author and licence.
    if (store->loaded) {
        if (!store->topLevelTagsMade) {
            std::set<const void*> visited;
            const uint64_t count = store->definitions.GetTagCount();
            for (uint64_t i = 0; i < count; ++i) {
                const TagContainer definition = store->definitions.GetSoupAt(i);
                if (definition.GetInt(Words().topLevel, 0) != 0)
                    CollectTopLevelTags(*store, definition, visited);
            }
            store->topLevelTagsMade = true;
        }
        return store->topLevelTags.count(name) != 0;
    }
    // A store whose load failed holds what was read so far, and loads again
    // at the next question: nothing is kept of it.
    const uint64_t count = store->definitions.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const TagContainer definition = store->definitions.GetSoupAt(i);
        std::set<const void*> visited;
        if (definition.GetInt(Words().topLevel, 0) != 0 && DescribesTag(*store, definition, name, visited))
            return true;
    }
    return false;
}

bool ValidationDefinitions::ListContains(const Zel::PString& listName, const Zel::PString& value)
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    Store* store = Loaded();
    if (!store)
        return false;
    const auto it = store->lists.find(listName);
    if (it == store->lists.end())
        return false;
    ValueList& list = it->second;
    if (!list.split) {
        list.keys = SplitList(list.bytes);
        list.bytes = std::string();
        list.split = true;
    }
    for (const Zel::PString& key : list.keys) {
        if (key.Entry() == value.Entry() || strcasecmp(key.TextOrEmpty(), value.TextOrEmpty()) == 0)
            return true;
    }
    return false;
}

bool ValidationDefinitions::GetInterfaceGroup(const Zel::PString& definitionName, const Zel::PString& groupName,
                                              TagContainer& out)
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    Store* store = Loaded();
    out.Reset();
    if (!store)
        return false;
    std::set<std::string> visited;
    return GetInterfaceGroupIn(*store, definitionName, groupName, out, visited);
}

bool ValidationDefinitions::FindTagDefinition(const TagContainer& definition, const Zel::PString& tagName,
                                              TagContainer& out)
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    Store* store = Loaded();
    out.Reset();
    if (!store)
        return false;
    std::set<const void*> visited;
    return FindTagDefinitionIn(*store, definition, tagName.TextOrEmpty(), out, visited);
}

bool ValidationDefinitions::IsLoaded()
{
    std::lock_guard<std::recursive_mutex> hold(StoreMutex());
    return TheStore() && TheStore()->loaded;
}
