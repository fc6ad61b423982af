#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a thread knows of folders' names while it writes many files into them.
//
// Stored paths are Windows paths: a name must find its file whatever its
// letter case, so a path to a file that does not exist yet is resolved by
// listing its folder. Writing n files into one folder that way lists it n
// times (and so does the sweep for a killed writer's temporaries beside each
// file): an install of 10,000 files then takes minutes.
//
// While a Scope is alive on a thread, each folder that thread resolves in is
// listed once and the listing kept up to date with what the file layer
// creates, renames and deletes on that thread. Other threads and processes
// are not watched: a scope covers one bounded job (an install) on folders
// that job owns. Outside a scope nothing is cached and every lookup lists.
// Thread-local, so no lock.
class CXFolderNameCache
{
public:
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // True while a scope is alive on this thread.
    static bool Active();

    // The entry of the folder whose name matches ASCII case-insensitively; of
    // several, the first in byte order. Lists the folder at most once per
    // scope; false when nothing matches or the folder cannot be listed.
    static bool FindNoCase(const std::string& folder, std::string_view name, std::string& match);

    // The names in the folder that begin with the stem and end with the tail,
    // from the one listing; every name when no scope is alive (then listed
    // now). Empty when the folder cannot be listed.
    static std::vector<std::string> NamesLike(const std::string& folder, std::string_view stem, std::string_view tail);

    // The file layer tells of an entry it made or took away at a native path.
    static void NoteCreated(const std::string& path);
    static void NoteRemoved(const std::string& path);

    // How many folder listings this thread has made for these lookups and
    // sweeps, in a scope or not (tests and benchmarks).
    static uint64_t ListingsMade();
    // The file layer lists a folder without the cache.
    static void NoteListing();
};
