#pragma once

#include "library/GSLibrary.h"
#include "pools/FrameMemory.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace GSRuntime {
class GSNativeFunction;
}

// The process-wide registry of compiled script libraries and of native
// functions. Libraries are registered from folders or single files, loaded on
// first demand with everything they import, linked, and kept for the rest of
// the run. Every operation holds one recursive mutex; loading an import
// happens inside its importer's load under the same lock.
//
// ".gsl" files come from user-writable folders: every table is checked before
// anything is linked, and a bad file is refused with its name in the log.
class GSMachine
{
public:
    using GSLibrary = GSRuntime::GSLibrary;
    using GSLibraryIdentity = GSRuntime::GSLibraryIdentity;
    using GSNativeFunction = GSRuntime::GSNativeFunction;

    // Also runs the registration of the core natives on first use.
    static GSMachine& Get();

    bool RegisterFolder(const Zel::PString& ownerTag, const CXString& folder);
    // For a folder about to go: its libraries lose their names and
    // identities, so a later folder's libraries of those names and sources
    // are its own (built against its own imports). Loaded ones are kept
    // whole to the end (imports and live objects point into them).
    void ForgetFolder(const CXString& folder);
    // How many folders were forgotten: a class found by name before a
    // change of it is looked up again.
    uint64_t NamesForgotten() const { return m_namesForgotten.load(); }
    bool RegisterLibraryFile(const Zel::PString& ownerTag, const CXString& folder, const CXString& fileName,
                             GSLibraryIdentity* identity);
    GSLibrary* GetLibrary(const GSLibraryIdentity& identity);
    GSLibrary* GetLibraryByName(const char* fileName);

    void AddNative(GSNativeFunction* native);
    GSNativeFunction* FindNative(const char* className, const char* signature);
    uint32_t NativeCount();

    void GetBusiestLibrary(uint32_t& count, Zel::String& name);
    void Clear();

    // Set when the libraries were restored from prebuilt copies.
    void SetPrebuiltScriptsInUse(bool inUse) { m_prebuilt = inUse; }

    std::recursive_mutex& Mutex() { return m_mutex; }

private:
    struct Entry
    {
        GSLibraryIdentity identity;
        Zel::PString ownerTag;
        std::string path;
        std::unique_ptr<GSLibrary> library;
        bool loading = false;
    };
    struct IdentityHash
    {
        size_t operator()(const GSLibraryIdentity& id) const { return (size_t(id.word1) << 32) ^ id.word2; }
    };

    GSMachine() = default;
    void InitCoreNatives();
    static bool ReadProbe(const std::string& path, GSLibraryIdentity& identity);
    static std::string LowerFileName(const char* name);

    std::recursive_mutex m_mutex;
    std::unordered_map<GSLibraryIdentity, std::unique_ptr<Entry>, IdentityHash> m_identities;
    std::unordered_map<std::string, Entry*> m_names;
    std::vector<GSLibrary*> m_loaded;
    // Loaded libraries of forgotten folders.
    std::vector<std::unique_ptr<Entry>> m_forgotten;
    std::atomic<uint64_t> m_namesForgotten{0};
    std::vector<std::unique_ptr<GSNativeFunction>> m_natives;
    std::unordered_multimap<Zel::PStringEntry*, GSNativeFunction*> m_nativeIndex;
    Utils::FrameMemory m_strings;
    bool m_prebuilt = false;
    std::atomic<bool> m_initialised{false};
};
