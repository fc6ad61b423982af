/*
 * Keeps the process-wide index of script libraries and native functions, and loads a library the
 * first time it is asked for. Registering reads just a file's header and files an entry under its
 * identity and lower-cased name; the image stays on disk until GetLibrary needs it. Loading an
 * import comes back into GetLibrary on the same thread, which is why the mutex is recursive. The
 * identity map owns the entries, and through them the libraries, while the name map and the loaded
 * list hold plain pointers that must be dropped before their owners.
 */
#include "library/GSMachine.h"

#include "context/GSLog.h"
#include "io/ZelDirIterator.h"
#include "library/GSLibraryFormat.h"
#include "natives/GSNativeFunction.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace GSRuntime;


GSMachine& GSMachine::Get()
{
    // Lives until exit: libraries are used by static destructors too.
    static GSMachine* machine = new GSMachine();
    // The mark is set before the registrations run, so natives that register
    // during them reach the machine again without recursing.
    if (!machine->m_initialised.load(std::memory_order_acquire)) {
        std::lock_guard<std::recursive_mutex> hold(machine->m_mutex);
        // Checked again under the lock, since another thread may have run the registrations while
        // this one waited.
        if (!machine->m_initialised.load(std::memory_order_relaxed)) {
            machine->m_initialised.store(true, std::memory_order_release);
            machine->InitCoreNatives();
        }
    }
    return *machine;
}

// Gives the key of the name map: "Scripts/Core.GSL" and "core.gsl" both become "core.gsl". Only A
// to Z are folded, so the key doesn't depend on the locale; a null name gives an empty key.
std::string GSMachine::LowerFileName(const char* name)
{
    std::string text = name ? name : "";
    const size_t cut = text.find_last_of("/\\:");
    if (cut != std::string::npos)
        text.erase(0, cut + 1);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return text;
}

// Reads the first 20 bytes and checks just the magic, so a file that passes may still fail to load
// later. The identity is written only on success.
bool GSMachine::ReadProbe(const std::string& path, GSLibraryIdentity& identity)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    uint8_t header[GSLibraryFormat::kHeaderProbeBytes];
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (got != sizeof header)
        return false;
    uint32_t magic;
    std::memcpy(&magic, header + GSLibraryFormat::kOffsetMagic, 4);
    if (magic != GSLibraryFormat::kMagic)
        return false;
    std::memcpy(&identity.word1, header + GSLibraryFormat::kOffsetIdentity1, 4);
    std::memcpy(&identity.word2, header + GSLibraryFormat::kOffsetIdentity2, 4);
    return true;
}

// True means the folder could be opened, even if no library in it was registered.
bool GSMachine::RegisterFolder(const Zel::PString& ownerTag, const CXString& folder)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    Zel::DirIterator it;
    if (it.Open(folder) != CXResultOK)
        return false;
    for (; it.IsValid(); it.Next()) {
        const CXString path = it.GetPath();
        if (!path.HasPathExtension("gsl"))
            continue;
        const std::string native(path.Text(), path.Length());
        GSLibraryIdentity identity;
        if (!ReadProbe(native, identity)) // also skips folders: they do not read
            continue;
        auto entry = std::make_unique<Entry>();
        entry->identity = identity;
        entry->ownerTag = ownerTag;
        entry->path = native;
        // The first file registered with an identity keeps it. A second one is skipped before its
        // name is added, so it can't be found under that name through this call.
        if (m_identities.count(identity)) {
            GSLog("Could not add game script library %s to GSMachine", native.c_str());
            continue;
        }
        Entry* raw = entry.get();
        m_identities.emplace(identity, std::move(entry));
        const CXString name = it.GetName();
        // emplace leaves an existing name alone: a later file of the same name but another source
        // is reachable by identity only.
        m_names.emplace(LowerFileName(name.Text()), raw);
    }
    return true;
}

// Unlike RegisterFolder, a known identity is no failure here: the file name becomes one more name
// for the existing entry, which keeps its first path and owner tag.
bool GSMachine::RegisterLibraryFile(const Zel::PString& ownerTag, const CXString& folder, const CXString& fileName,
                                    GSLibraryIdentity* identityOut)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    std::string path(folder.Text(), folder.Length());
    if (!path.empty() && path.back() != '/')
        path += '/';
    path.append(fileName.Text(), fileName.Length());
    GSLibraryIdentity identity;
    if (!ReadProbe(path, identity))
        return false;
    if (identityOut)
        *identityOut = identity;
    Entry* entry;
    auto found = m_identities.find(identity);
    if (found == m_identities.end()) {
        auto made = std::make_unique<Entry>();
        made->identity = identity;
        made->ownerTag = ownerTag;
        made->path = path;
        entry = made.get();
        m_identities.emplace(identity, std::move(made));
    } else {
        entry = found->second.get();
    }
    m_names.emplace(LowerFileName(fileName.Text()), entry);
    return true;
}

void GSMachine::ForgetFolder(const CXString& folder)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    std::string prefix(folder.Text(), folder.Length());
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    // Matches files directly in the folder. With prefix "a/b/", "a/b/x.gsl" matches but
    // "a/b/c/x.gsl" and "a/bc/x.gsl" don't.
    const auto inFolder = [&](const Entry& entry) {
        return entry.path.compare(0, prefix.size(), prefix) == 0 &&
               entry.path.find('/', prefix.size()) == std::string::npos;
    };
    // Names go first, because the test reads the entry each name points to and the next loop may
    // free it.
    for (auto it = m_names.begin(); it != m_names.end();)
        it = inFolder(*it->second) ? m_names.erase(it) : std::next(it);
    for (auto it = m_identities.begin(); it != m_identities.end();) {
        if (!inFolder(*it->second)) {
            ++it;
            continue;
        }
        // Moving the pointer leaves the entry and its library at the same address, so the loaded
        // list and other libraries' imports stay valid.
        if (it->second->library)
            m_forgotten.push_back(std::move(it->second));
        it = m_identities.erase(it);
    }
    ++m_namesForgotten;
}

// Returns null for an unknown identity or a failed load. A failure isn't remembered: the entry
// stays without a library, and the next request reads the file again.
GSLibrary* GSMachine::GetLibrary(const GSLibraryIdentity& identity)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    auto found = m_identities.find(identity);
    if (found == m_identities.end()) {
        // The second word is the hash of the file name, so a match here means same name, different
        // source. This only explains the miss in the log; the result is still null.
        for (GSLibrary* loaded : m_loaded) {
            if (loaded->identity.word2 != identity.word2)
                continue;
            GSLog("  Similar library found with matching filename hash but built from different source: %s",
                  loaded->name);
            if (m_prebuilt)
                GSLog("  (Prebuilt scripts are in use. It is possible that your built-in content is locally "
                      "modified.)");
        }
        return nullptr;
    }
    Entry* entry = found->second.get();
    // During an import cycle this can be a library whose linking hasn't finished.
    if (entry->library)
        return entry->library.get();
    FILE* file = std::fopen(entry->path.c_str(), "rb");
    if (!file)
        return nullptr;
    std::vector<uint8_t> image;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // The size is checked before the buffer is allocated, which caps it at 64 MiB; a failed ftell
    // gives -1 and is refused too.
    ok = ok && size >= 0 && size <= long(GSLibraryFormat::kMaxLibraryBytes) && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        image.resize(size_t(size));
        ok = std::fread(image.data(), 1, image.size(), file) == image.size();
    }
    std::fclose(file);
    if (!ok) {
        GSLog("GSMachine: Error loading library file %s", entry->path.c_str());
        return nullptr;
    }
    // Stored before linking, so a library that imports itself (or a cycle) finds it.
    entry->library = std::make_unique<GSLibrary>(this);
    GSLibrary* library = entry->library.get();
    const int32_t result = library->LoadAndLink(std::move(image));
    if (result != 0) {
        GSLog("GSMachine: Error %d loading library %s (%s)", int(result), entry->path.c_str(), library->name);
        // Libraries that linked against this one while it loaded go with it,
        // and so does every library that reaches one of those: a library kept
        // beside a dropped import would point into freed classes.
        std::vector<GSLibrary*> dropped{library};
        std::vector<GSLibrary*> keep = m_loaded;
        // Repeats until a pass drops nothing, since order matters. Say the failed library is A,
        // the list is [D, B], D imports B and B imports A: the first pass keeps D and drops B, the
        // second drops D.
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t i = 0; i < keep.size();) {
                bool reaches = false;
                for (const GSLibraryImport& import : keep[i]->imports)
                    reaches = reaches || std::find(dropped.begin(), dropped.end(), import.library) != dropped.end();
                if (reaches) {
                    dropped.push_back(keep[i]);
                    keep.erase(keep.begin() + long(i));
                    grew = true;
                } else {
                    ++i;
                }
            }
        }
        // Entries of dropped libraries stay registered, so a later request loads them afresh.
        for (auto& [id, other] : m_identities)
            if (other->library && other.get() != entry &&
                std::find(dropped.begin(), dropped.end(), other->library.get()) != dropped.end()) {
                GSLog("GSMachine::GetLibrary> %s dropped with %s", other->path.c_str(), entry->path.c_str());
                other->library.reset();
            }
        m_loaded.swap(keep);
        entry->library.reset();
        return nullptr;
    }
    m_loaded.push_back(library);
    return library;
}

GSLibrary* GSMachine::GetLibraryByName(const char* fileName)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    auto found = m_names.find(LowerFileName(fileName));
    if (found == m_names.end())
        return nullptr;
    return GetLibrary(found->second->identity);
}

// Takes ownership, so the native must be non-null and allocated with new. The vector keeps
// registration order, which FindNative uses to settle duplicates.
void GSMachine::AddNative(GSNativeFunction* native)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    m_natives.emplace_back(native);
    m_nativeIndex.emplace(native->signature.Entry(), native);
}

GSNativeFunction* GSMachine::FindNative(const char* className, const char* signature)
{
    const Zel::PString cls(className);
    const Zel::PString sig(signature);
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    GSNativeFunction* first = nullptr;
    auto range = m_nativeIndex.equal_range(sig.Entry());
    // The index promises no registration order among equal signatures. If N1 was registered before
    // N2 but the range yields N2 first, the scan of m_natives meets N1 first and switches to it.
    for (auto it = range.first; it != range.second; ++it) {
        // The first registered of equal pairs wins.
        if (it->second->className == cls) {
            if (!first)
                first = it->second;
            else
                for (auto& n : m_natives) {
                    if (n.get() == first)
                        break;
                    if (n.get() == it->second) {
                        first = it->second;
                        break;
                    }
                }
        }
    }
    return first;
}

uint32_t GSMachine::NativeCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    return uint32_t(m_natives.size());
}

// On a tie the library loaded earlier wins; if none has executed anything, the count is 0 and the
// name empty. Loaded libraries of forgotten folders still take part.
void GSMachine::GetBusiestLibrary(uint32_t& count, Zel::String& name)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    count = 0;
    name.Clear();
    for (GSLibrary* library : m_loaded) {
        if (library->executedBytes > count) {
            count = library->executedBytes;
            name = Zel::String(library->name);
        }
    }
}

// Plain pointers are cleared before what they point to: names and the loaded list before the
// entries, the native index before the natives. Pointers to libraries or natives that callers
// still hold are invalid afterwards.
void GSMachine::Clear()
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    m_names.clear();
    m_loaded.clear();
    m_identities.clear();
    m_forgotten.clear();
    m_strings.Release();
    m_nativeIndex.clear();
    m_natives.clear();
}
