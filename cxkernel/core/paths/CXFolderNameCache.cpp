#include "paths/CXFolderNameCache.h"

#include "paths/CXPath.h"

#include <algorithm>
#include <dirent.h>
#include <map>
#include <memory>
#include <unordered_map>

namespace cxfoldernames {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower;
}

// A folder's names by their lower-case form; each holds its spellings in byte
// order, so the first is what a case-insensitive lookup answers.
struct FolderNames
{
    std::unordered_map<std::string, std::vector<std::string>> byLower;
    // Names in byte order, for the prefix searches of the temporaries' sweep.
    std::map<std::string, int, std::less<>> sorted;

    void Add(const std::string& name)
    {
        std::vector<std::string>& spellings = byLower[Lower(name)];
        const auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
        if (at == spellings.end() || *at != name) {
            spellings.insert(at, name);
            sorted.emplace(name, 0);
        }
    }

    void Remove(const std::string& name)
    {
        const auto found = byLower.find(Lower(name));
        if (found == byLower.end())
            return;
        std::vector<std::string>& spellings = found->second;
        spellings.erase(std::remove(spellings.begin(), spellings.end(), name), spellings.end());
        if (spellings.empty())
            byLower.erase(found);
        sorted.erase(name);
    }
};

struct ThreadCache
{
    int scopes = 0;
    uint64_t listings = 0;
    std::unordered_map<std::string, std::unique_ptr<FolderNames>> folders;
};

thread_local ThreadCache t_cache;

bool ListFolder(const std::string& folder, FolderNames& out)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    ++t_cache.listings;
    if (!dir)
        return false;
    while (dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            out.Add(std::string(name));
    }
    closedir(dir);
    return true;
}

// The folder's names: kept within a scope, listed now outside one (into the
// holder). Null when the folder cannot be listed.
FolderNames* Names(const std::string& folder, std::unique_ptr<FolderNames>& holder)
{
    if (t_cache.scopes > 0) {
        const auto found = t_cache.folders.find(folder);
        if (found != t_cache.folders.end())
            return found->second.get();
    }
    holder = std::make_unique<FolderNames>();
    if (!ListFolder(folder, *holder))
        return nullptr;
    if (t_cache.scopes == 0)
        return holder.get();
    FolderNames* kept = holder.get();
    t_cache.folders.emplace(folder, std::move(holder));
    return kept;
}

// The folder part and the name of a native path, as the path resolver joins
// them (so the folder is the same key the lookups used).
bool Split(const std::string& path, std::string& folder, std::string& name)
{
    folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    name = CXPath::RemoveLastPathComponent(folder);
    return !name.empty();
}

// Within a scope: the folder and name of a native path, and the folder's
// kept names when it has been listed (else null). Name empty when out of a
// scope or the path has no name.
FolderNames* Locate(const std::string& path, std::string& folder, std::string& name)
{
    name.clear();
    if (t_cache.scopes == 0 || !Split(path, folder, name))
        return nullptr;
    const auto found = t_cache.folders.find(folder);
    return found != t_cache.folders.end() ? found->second.get() : nullptr;
}

} // namespace cxfoldernames

namespace fnc = cxfoldernames;

CXFolderNameCache::Scope::Scope()
{
    ++fnc::t_cache.scopes;
}

CXFolderNameCache::Scope::~Scope()
{
    if (--fnc::t_cache.scopes == 0)
        fnc::t_cache.folders.clear();
}

bool CXFolderNameCache::Active()
{
    return fnc::t_cache.scopes > 0;
}

bool CXFolderNameCache::FindNoCase(const std::string& folder, std::string_view name, std::string& match)
{
    std::unique_ptr<fnc::FolderNames> holder;
    const fnc::FolderNames* names = fnc::Names(folder, holder);
    if (!names)
        return false;
    const auto found = names->byLower.find(fnc::Lower(name));
    if (found == names->byLower.end() || found->second.empty())
        return false;
    match = found->second.front();
    return true;
}

std::vector<std::string> CXFolderNameCache::NamesLike(const std::string& folder, std::string_view stem,
                                                      std::string_view tail)
{
    std::vector<std::string> out;
    std::unique_ptr<fnc::FolderNames> holder;
    const fnc::FolderNames* names = fnc::Names(folder, holder);
    if (!names)
        return out;
    for (auto at = names->sorted.lower_bound(stem); at != names->sorted.end(); ++at) {
        const std::string& name = at->first;
        if (name.compare(0, stem.size(), stem) != 0)
            break;
        if (name.size() >= stem.size() + tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            out.push_back(name);
    }
    return out;
}

void CXFolderNameCache::NoteCreated(const std::string& path)
{
    std::string folder, name;
    if (fnc::FolderNames* names = fnc::Locate(path, folder, name))
        names->Add(name);
}

void CXFolderNameCache::NoteRemoved(const std::string& path)
{
    std::string folder, name;
    fnc::FolderNames* names = fnc::Locate(path, folder, name);
    if (names)
        names->Remove(name);
    if (name.empty())
        return;
    // A folder that went takes what was known below it.
    std::string below = folder;
    CXPath::AppendPathComponent(below, name);
    for (auto it = fnc::t_cache.folders.begin(); it != fnc::t_cache.folders.end();) {
        const std::string& key = it->first;
        const bool inside = key == below || (key.size() > below.size() && key.compare(0, below.size(), below) == 0 &&
                                             (below.back() == '/' || key[below.size()] == '/'));
        it = inside ? fnc::t_cache.folders.erase(it) : std::next(it);
    }
}

uint64_t CXFolderNameCache::ListingsMade()
{
    return fnc::t_cache.listings;
}

void CXFolderNameCache::NoteListing()
{
    ++fnc::t_cache.listings;
}
