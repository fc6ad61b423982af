/*
 * Turns an asset's script settings into compiled library files and, from there, into the script
 * class a spec uses. GetGSClass reads the settings and asks GetGSLibrary, which runs CacheScripts
 * when no primary library id is known yet; CacheScripts compiles what is missing or stale and
 * stores that id. A library is named by checksums of its source text and source name, so a current
 * file is recognised without compiling. Names and class pointer are guarded by one settings mutex,
 * compiling by a separate compile mutex, and the settings mutex is not held while a library is
 * loaded or compiled.
 */
#include "spec/HolvarBaseSpec.h"

#include "driver/GSCLibrary.h"
#include "files/HolvarAssetAccessor.h"
#include "fileops/HolvarNativeFileSystemLock.h"
#include "fileops/KOBFileOperations.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "filters/KOBMatchListFilter.h"
#include "library/GSLibraryFormat.h"
#include "library/GSMachine.h"
#include "manager/KOBSpecLookup.h"
#include "paths/CXFileSystem.h"
#include "results/HolvarPropertyAssetID.h"
#include "results/ResultsLog.h"
#include "scripts/HolvarPrebuiltLibraryCheck.h"
#include "source/GSSourceFile.h"
#include "source/GSTextUtils.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"
#include "text/CXTextBuilder.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Becomes part of the folder name that RestoreAssetLibrariesFromPrebuilt looks for, so changing it
// makes that method search a different folder.
constexpr int kPackageBuild = 76401;
// Folder nesting inside one asset stays shallow; deeper is a loop.
constexpr int kMaxFolderDepth = 64;

// Shared by all specs, because the compiler's search path is set through free functions and not
// per spec. Being recursive, it lets a thread that already holds it enter again.
std::recursive_mutex& CompileMutex()
{
    static std::recursive_mutex lock;
    return lock;
}

// One plain mutex for all specs. It is not recursive: code that runs under it, such as a
// SetDefaultScript override, must write the fields directly and not call GetScriptLibraryName or
// GetScriptClassName, which lock it again.
std::mutex& SettingsMutex()
{
    static std::mutex lock;
    return lock;
}

// Case is ignored and the text after the last dot decides: "Door.GSE" counts, "door.gs.txt" does
// not.
bool HasScriptExtension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "gs" || ext == "gse";
}

std::string LastComponent(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// ".gse" counts as the ".gs" of the same base name.
std::string WithoutFinalE(std::string name)
{
    // Only one letter goes, so "door.gse" becomes "door.gs" while "door.gs", which ends in s,
    // stays as it is. Call it on names that passed HasScriptExtension or were built with ".gs";
    // another name ending in e would lose a real letter.
    if (!name.empty() && (name.back() == 'e' || name.back() == 'E'))
        name.pop_back();
    return name;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string ReplaceExtension(std::string_view name, const char* ext)
{
    std::string text(name);
    const size_t slash = text.find_last_of("/\\");
    const size_t dot = text.rfind('.');
    // A dot inside a folder name is not an extension: "a.b/door" with ".gs" gives "a.b/door.gs",
    // not "a.gs". A name without an extension simply gets one.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.resize(dot);
    return text + ext;
}

// Walks the folders depth first and appends the script files to out. A folder that cannot be
// listed, or lies deeper than the limit, adds nothing and raises no error.
void CollectSources(HolvarAssetAccessor* storage, const CXString& sub, int depth, std::vector<CXString>& out)
{
    if (depth > kMaxFolderDepth)
        return;
    KOBAccessorServices& services = KOBAccessorServices::Get();
    std::vector<CXString> entries;
    if (!services.ListFolder(storage, sub, entries))
        return;
    for (const CXString& entry : entries) {
        if (services.IsFolder(storage, entry))
            CollectSources(storage, entry, depth + 1, out);
        else if (HasScriptExtension(entry.View()))
            out.push_back(entry);
    }
}

// The source's text as the compiler reads it (a ".gse" turned back into text).
bool ReadSourceText(HolvarAssetAccessor* storage, const CXString& path, GSSourceFile& source)
{
    if (!source.Load(storage, path))
        return false;
    // An empty source has no text to point to but is still valid, so a null text fails only when
    // the length is not zero.
    return source.GetText() != nullptr || source.GetLength() == 0;
}

// The identity words stored in a library file's header.
bool ReadLibraryId(const CXString& path, uint32_t& word1, uint32_t& word2)
{
    FILE* file = std::fopen(path.Text(), "rb");
    if (!file)
        return false;
    uint8_t header[GSLibraryFormat::kHeaderProbeBytes];
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (got != sizeof header)
        return false;
    uint32_t magic;
    // The fields are copied out with memcpy because a byte buffer need not be aligned for 32-bit
    // reads.
    std::memcpy(&magic, header + GSLibraryFormat::kOffsetMagic, 4);
    if (magic != GSLibraryFormat::kMagic)
        return false;
    std::memcpy(&word1, header + GSLibraryFormat::kOffsetIdentity1, 4);
    std::memcpy(&word2, header + GSLibraryFormat::kOffsetIdentity2, 4);
    return true;
}

CXString LibraryFileName(uint32_t word1, uint32_t word2)
{
    // Both words are padded to eight digits, so the length is fixed and two pairs cannot give the
    // same name: 0x1a and 0xff give "0000001a000000ff.gsl".
    return CXString::Format("%08x%08x.gsl", word1, word2);
}

} // namespace

Zel::PString HolvarBaseSpec::GetScriptLibraryName() const
{
    std::lock_guard<std::mutex> hold(SettingsMutex());
    return m_scriptLibrary;
}

Zel::PString HolvarBaseSpec::GetScriptClassName() const
{
    std::lock_guard<std::mutex> hold(SettingsMutex());
    return m_scriptClassName;
}

void HolvarBaseSpec::GetPrimaryLibraryId(uint32_t& word1, uint32_t& word2) const
{
    // One atomic load yields both words, so a reader cannot mix the halves of two ids. The source
    // text's checksum is in the upper 32 bits, the name's in the lower; zero in both means that no
    // id is known.
    const uint64_t packed = m_primaryLibrary.load();
    word1 = uint32_t(packed >> 32);
    word2 = uint32_t(packed);
}

void HolvarBaseSpec::SetCoreScript(const char* library, const char* className)
{
    // Called from SetDefaultScript, under the settings mutex.
    m_scriptLibrary = library;
    m_scriptClassName = className;
    m_scriptFlags.fetch_or(kScriptCoreLibrary);
}

void HolvarBaseSpec::ReadScriptSettings()
{
    std::lock_guard<std::mutex> hold(SettingsMutex());
    const TagContainer config = m_config;
    m_scriptFlags.fetch_and(uint8_t(~kScriptSettingsRead));
    CXString script;
    CXString className;
    if (KOBReadScriptTags(config, script, className)) {
        std::string library = ReplaceExtension(script.View(), ".gsl");
        // A leading slash marks a core library and is dropped: "/door.gs" becomes "door.gsl" with
        // the core bit set, while "door.gs" becomes "door.gsl" and belongs to the asset.
        if (!library.empty() && library[0] == '/') {
            library.erase(0, 1);
            m_scriptFlags.fetch_or(kScriptCoreLibrary);
        }
        m_scriptLibrary = library.c_str();
        m_scriptClassName = className.Text();
        m_scriptFlags.fetch_or(kScriptSettingsRead);
    } else {
        // Runs with the settings mutex held. The settings-read bit stays clear on this path, as it
        // stands for a script named by the configuration.
        SetDefaultScript();
    }
}

void HolvarBaseSpec::ClearScriptSettings()
{
    std::lock_guard<std::mutex> hold(SettingsMutex());
    m_scriptLibrary = "";
    m_scriptClassName = "";
    m_scriptClass = nullptr;
    // Marking the class as resolved makes GetGSClass return the null pointer at once instead of
    // reading the settings and loading the library again.
    m_scriptFlags.fetch_or(kScriptClassResolved);
}

GSRuntime::GSClass* HolvarBaseSpec::GetGSClass()
{
    if (m_scriptFlags.load() & kScriptClassResolved) {
        std::lock_guard<std::mutex> hold(SettingsMutex());
        return m_scriptClass;
    }
    // The settings mutex is not held from here to the final block: the calls below lock it
    // themselves, and loading the library may compile scripts.
    ReadScriptSettings();
    const Zel::PString library = GetScriptLibraryName();
    const Zel::PString className = GetScriptClassName();
    GSRuntime::GSClass* found = nullptr;
    if (library.Length() != 0) {
        GSRuntime::GSLibrary* loaded = GetGSLibrary();
        if (!loaded) {
            VoskLog::LogToCurrent(3, CXString::Format("HolvarBaseSpec::GetGSClass> Could not load Holvar library %s "
                                                      "for '%s'",
                                                      library.Text(), GetDescription().Text())
                                         .Text());
        } else {
            found = loaded->FindClass(className.TextOrEmpty());
            if (!found)
                VoskLog::LogToCurrent(3, CXString::Format("HolvarBaseSpec::GetGSClass> Could not load Holvar class %s "
                                                          "from library %s for %s",
                                                          className.TextOrEmpty(), library.Text(),
                                                          GetDescription().Text())
                                             .Text());
        }
    }
    std::lock_guard<std::mutex> hold(SettingsMutex());
    // Two threads can get here with their own lookups; the first to take the mutex publishes its
    // result and the other returns that one. A null result is kept as well, so a failed lookup is
    // not repeated until CompileScripts clears the bit.
    if (!(m_scriptFlags.load() & kScriptClassResolved)) {
        m_scriptClass = found;
        m_scriptFlags.fetch_or(kScriptClassResolved);
    }
    return m_scriptClass;
}

// Core libraries are looked up by name. An asset's own library is found by its id, registered from
// its file and then fetched by the identity that the registration filled in.
GSRuntime::GSLibrary* HolvarBaseSpec::GetGSLibrary()
{
    const Zel::PString library = GetScriptLibraryName();
    if (library.Length() == 0)
        return nullptr;
    GSMachine& machine = GSMachine::Get();
    if (m_scriptFlags.load() & kScriptCoreLibrary)
        return machine.GetLibraryByName(library.Text());
    uint32_t word1;
    uint32_t word2;
    GetPrimaryLibraryId(word1, word2);
    // No id yet means that no pass has found the primary script. The pass's return value is not
    // needed, since the id read afterwards tells whether it worked. If this thread is already
    // inside this spec's CacheScripts, the nested call returns at once, the id can still be zero
    // and the result is null.
    if (word1 == 0 && word2 == 0) {
        const CXString primary(ReplaceExtension(MakeFilePath(library.Text()).View(), ".gs").c_str());
        ResultsLog quiet;
        CacheScripts(primary.Text(), quiet);
        GetPrimaryLibraryId(word1, word2);
    }
    if (word1 == 0 && word2 == 0)
        return nullptr;
    GSRuntime::GSLibraryIdentity identity;
    if (!machine.RegisterLibraryFile(Zel::PString(m_kuid.ToString().TextOrEmpty()),
                                     KOBGetAssetLibraryCacheFolder(m_kuid, false), LibraryFileName(word1, word2),
                                     &identity))
        return nullptr;
    return machine.GetLibrary(identity);
}

bool HolvarBaseSpec::HasScriptClass()
{
    // The order matters: GetGSClass may read the settings, and that can set the core bit tested
    // after it.
    return GetGSClass() != nullptr && !(m_scriptFlags.load() & kScriptCoreLibrary);
}

bool HolvarBaseSpec::EnterCacheScripts()
{
    std::lock_guard<std::mutex> hold(m_reentryLock);
    // A thread's first entry creates its counter at zero, so the value before the increment is 0
    // and the answer is true. A nested entry sees 1 or more and gets false, but is counted too, so
    // each Enter needs its Leave.
    return m_reentry[std::this_thread::get_id()]++ == 0;
}

void HolvarBaseSpec::LeaveCacheScripts()
{
    std::lock_guard<std::mutex> hold(m_reentryLock);
    const auto found = m_reentry.find(std::this_thread::get_id());
    // Dropping the entry at zero keeps the map limited to threads that are inside a pass now.
    if (found != m_reentry.end() && --found->second == 0)
        m_reentry.erase(found);
}

// Follows the include tables from asset to asset with a work list. An asset that cannot be found
// makes the result false, but the rest are still collected.
bool HolvarBaseSpec::CollectIncludeSources(std::vector<IncludeSource>& out)
{
    if (!IsBuildAtLeastHundredths(290))
        return true;
    bool result = true;
    KUIDSet todo;
    KUIDSet done;
    CollectScriptIncludes(todo);
    while (!todo.IsEmpty()) {
        const KUID kuid = *todo.Begin();
        todo.EraseNode(todo.Begin());
        // An asset reached by several paths is handled once, which also ends include cycles.
        if (!done.Insert(kuid).second)
            continue;
        SpecReference spec;
        // Included sources are read as they are: no fault checks, no compile
        // of their own.
        KUID wanted = kuid;
        if (!KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, true)) {
            result = false;
            continue;
        }
        HolvarBaseSpec* included = spec.As<HolvarBaseSpec>();
        included->ReadScriptSettings();
        // Called for its effect, not its result: an included asset with its own script and no id
        // yet runs its own CacheScripts here. If A includes B and B includes A, B's pass comes
        // back to A on the same thread, where the re-entry count makes A's nested call return
        // instead of recursing without end.
        included->GetGSLibrary();
        // The accessor is shared into the list because the spec reference ends with this loop
        // turn, while the list is used later to build the search path.
        if (!(included->GetScriptFlags() & kScriptCoreLibrary))
            out.push_back(IncludeSource{CXAutoReference<HolvarAssetAccessor>::Share(included->GetAccessor()), CXString()});
        included->CollectScriptIncludes(todo);
        // The included asset's table may name assets that were already handled. Taking them out
        // again lets the work list run empty.
        for (const KUID& seen : done)
            todo.Erase(seen);
    }
    return result;
}

// Brings the library folder up to date with the asset's sources, reports problems to results and
// remembers the id of the primary script's library. True does not prove that this call did the
// work: a cached spec and a nested call return it at once.
bool HolvarBaseSpec::CacheScripts(const char* primaryName, ResultsLog& results)
{
    if (m_scriptFlags.load() & kScriptsCached)
        return true;
    if (!EnterCacheScripts()) {
        LeaveCacheScripts();
        return true;
    }
    // Leaves the re-entry count on each return path below, including the early return after the
    // lock.
    struct Leave
    {
        HolvarBaseSpec* spec;
        ~Leave() { spec->LeaveCacheScripts(); }
    } leave{this};

    // Waiting for the script system and collecting the includes come before the compile mutex, so
    // other threads can still compile during the wait.
    WaitForScriptSystem();
    std::vector<IncludeSource> includes;
    CollectIncludeSources(includes);
    KOBSpecAssetInfo info;
    const bool mayRestore = KOBGetSpecAssetInfo(m_kuid, info) && info.builtInClosure;

    std::lock_guard<std::recursive_mutex> compiling(CompileMutex());
    // Another thread may have finished this spec's pass while this one waited for the mutex.
    if (m_scriptFlags.load() & kScriptsCached)
        return true;

    CXAutoReference<HolvarPropertyAssetID> subject =
        CXAutoReference<HolvarPropertyAssetID>::Adopt(new HolvarPropertyAssetID(Zel::PString(""), m_kuid));
    const auto add = [&](int32_t level, const CXString& text, const TagContainer* parameters = nullptr) {
        CXTextBuilder builder;
        builder.AppendCXString(text);
        results.AddEntry(level, subject.Get(), builder, parameters);
    };

    bool success = true;
    const std::string primary = primaryName ? primaryName : "";
    // Without a primary name there is nothing to look for, so the check after the loop must not
    // report it missing.
    bool primaryFound = primary.empty();
    HolvarAssetAccessor* storage = GetAccessor();

    const CXString folder = KOBGetAssetLibraryCacheFolder(m_kuid, true);
    // An empty folder path is treated like a failed lock. In both cases the cached bit stays clear
    // and a later call tries again.
    bool locked = !folder.IsEmpty() && HolvarLockNativeFileSystem(folder);
    if (!locked) {
        add(3, CXString("HolvarBaseSpec::CacheScripts> failed to lock output path"));
        success = false;
    } else {
        // Prebuilt libraries are copied only into a folder that did not exist before, so they
        // never replace libraries compiled here. The loop below still checks the ids of restored
        // files like those of others.
        if (!CXFileSystem::IsDirectory(folder)) {
            CXFileSystem::CreateDirectory(folder);
            if (mayRestore)
                RestoreAssetLibrariesFromPrebuilt(folder, storage);
        }
        // The path is rebuilt for each asset: first its own files, then the included assets, then
        // the local scripts folder.
        GSClearSearchPath();
        GSAddSearchPath(storage, CXString());
        for (const IncludeSource& include : includes)
            GSAddSearchPath(include.accessor.Get(), include.subPath);
        const CXAutoReference<HolvarAssetAccessor> scripts =
            GetHolvarAssetAccessorForLocalFolder(KOBGetScriptsFolder(), CXString());
        if (scripts)
            GSAddSearchPath(scripts.Get(), CXString());

        std::vector<CXString> sources;
        if (storage)
            CollectSources(storage, CXString(), 0, sources);
        for (const CXString& source : sources) {
            const std::string name = LastComponent(source.View());
            GSSourceFile text;
            if (!ReadSourceText(storage, source, text)) {
                add(3, CXString::Format("Unable to read script source file '%s'", name.c_str()));
                success = false;
                continue;
            }
            // Changed text gives a new first word, hence a new file name and a compile. The second
            // word comes from the last path component alone, without case or final e, so
            // "a/Door.gs" and "b/door.gse" with equal text share one library.
            const uint32_t word1 = text.GetLength() ? GSCrc32(text.GetText(), text.GetLength()) : GSCrc32("", 0);
            const uint32_t word2 = GSCrc32NoCase(WithoutFinalE(name).c_str());
            // The compiler is given the ".gs" name: it takes the plain file
            // when there is one and the protected one otherwise.
            const std::string compileName = WithoutFinalE(std::string(source.View()));
            const CXString library = LibraryFileName(word1, word2);
            CXString libraryPath = folder;
            libraryPath.AppendPathComponent(library.Text());
            bool compiled = false;
            // Runs at most two rounds per source: look for a matching library, compile once if
            // there is none, then look again. The compiled flag prevents a second compile when the
            // result still does not match.
            for (;;) {
                if (CXFileSystem::Exists(libraryPath)) {
                    uint32_t stored1 = 0;
                    uint32_t stored2 = 0;
                    const bool readable = ReadLibraryId(libraryPath, stored1, stored2);
                    if (!readable)
                        success = false;
                    // The file name already carries the expected id, but the header has to confirm
                    // it before the library is accepted.
                    if (readable && stored1 == word1 && stored2 == word2) {
                        const std::string relative = WithoutFinalE(std::string(source.View()));
                        // The whole relative path is compared, not just the file name, so a script
                        // of the same name in another folder is not taken for the primary one.
                        if (!primaryFound && EqualNoCase(relative, primary)) {
                            primaryFound = true;
                            m_primaryLibrary.store((uint64_t(word1) << 32) | word2);
                        }
                        break;
                    }
                    if (compiled) {
                        add(3, CXString::Format("CRC Mismatch on '%s' after recompile. Do you have both .gs and .gse "
                                                "present?",
                                                library.Text()));
                        success = false;
                        break;
                    }
                    // The stale file goes first, so whatever the next round finds at this path was
                    // written by the compiler.
                    CXFileSystem::Delete(libraryPath);
                } else if (compiled) {
                    // The compiler reported success but left no library.
                    add(3, CXString::Format("CRC Mismatch on '%s' after recompile. Do you have both .gs and .gse "
                                            "present?",
                                            library.Text()));
                    success = false;
                    break;
                }
                add(1, CXString::Format("Compiling script '%s' for asset %s", source.Text(), GetDescription().Text()));
                compiled = true;
                GSCompileMessageList messages;
                const int failed = GSCompileLibrary(compileName.c_str(), libraryPath.Text(), &messages);
                if (failed != 0) {
                    success = false;
                    VoskLog::LogToCurrent(3, CXString::Format("HolvarBaseSpec::CacheScripts> Syntax error in script "
                                                              "of asset '%s'",
                                                              GetDescription().Text())
                                                 .Text());
                    // Gives results an entry even when the compiler fails silently.
                    if (messages.empty())
                        add(3, CXString("Script compiler failed without returning an error message."));
                }
                for (const GSCompileMessage& message : messages) {
                    // An error mark outranks a warning mark: 3 for errors, 2 for warnings, 1 for
                    // the rest.
                    const int32_t level = message.errorMark ? 3 : message.warningMark ? 2 : 1;
                    VoskLog::LogToCurrent(level,
                                          CXString::Format("HolvarBaseSpec::CacheScripts> ** GSC> %s", message.text.Text())
                                              .Text());
                    add(level, CXString(message.text.Text()));
                }
                if (!success)
                    break;
            }
        }
        // Reported only when nothing else failed; otherwise the earlier error is already in
        // results.
        if (success && !primaryFound) {
            TagContainer parameters = TagContainer::MakeNew();
            parameters.SetString(TagContainer::MakeTagName("filename"), Zel::PString(primary.c_str()));
            add(3, CXString("Unable to locate primary script source file '$(FILENAME)'"), &parameters);
            success = false;
        }
        GSClearSearchPath();
        HolvarUnlockNativeFileSystem(folder);
        // Set after each pass that got the folder lock, even one that reported errors. Later calls
        // then return at once until CompileScripts clears the bit.
        m_scriptFlags.fetch_or(kScriptsCached);
    }
    return success;
}

// Forces a new pass and then checks that the class fits the kind of asset. Having no script, or a
// core script, counts as success without compiling.
bool HolvarBaseSpec::CompileScripts(ResultsLog& results)
{
    // Both bits must go: with the cached bit left, CacheScripts would return at once, and with the
    // resolved bit left, GetGSClass would return the old class.
    m_scriptFlags.fetch_and(uint8_t(~(kScriptClassResolved | kScriptsCached)));
    ReadScriptSettings();
    const Zel::PString library = GetScriptLibraryName();
    if (library.Length() == 0 || (m_scriptFlags.load() & kScriptCoreLibrary))
        return true;
    const CXString primary(ReplaceExtension(MakeFilePath(library.Text()).View(), ".gs").c_str());
    if (!CacheScripts(primary.Text(), results))
        return false;
    CXAutoReference<HolvarPropertyAssetID> subject =
        CXAutoReference<HolvarPropertyAssetID>::Adopt(new HolvarPropertyAssetID(Zel::PString(""), m_kuid));
    const auto fail = [&](const char* text) {
        CXTextBuilder builder;
        builder.AppendText(text);
        results.AddEntry(3, subject.Get(), builder, nullptr);
        return false;
    };
    GSRuntime::GSClass* cls = GetGSClass();
    if (!cls)
        return fail("Unable to link compiled script class.");
    KOBSpecAssetInfo info;
    KOBGetSpecAssetInfo(m_kuid, info);
    const std::string_view codes = info.kindCodes.View();
    const bool vehicle = KOBMatchListFilter(codes, "TR;TV");
    const bool signal = KOBMatchListFilter(codes, "?WA");
    // Vehicles and signals count as trackside too. An asset that matches only "TO" therefore needs
    // a class that is a Trackside but neither a Vehicle nor a Signal.
    const bool trackside = vehicle || signal || KOBMatchListFilter(codes, "TO");
    // The comparison works both ways: a vehicle without a Vehicle class fails, and so does a
    // Vehicle class on another kind of asset.
    if (cls->IsA("Vehicle") != vehicle)
        return fail("Script class does not match asset kind (vehicle).");
    if (cls->IsA("Trackside") != trackside)
        return fail("Script class does not match asset kind (trackside).");
    if (cls->IsA("Signal") != signal)
        return fail("Script class does not match asset kind (signal).");
    return true;
}

// Unlike CompileScripts it clears no bits, so a spec whose scripts are cached is not compiled
// again. The entries in the local results log are dropped.
bool HolvarBaseSpec::CacheScriptsQuietly()
{
    ReadScriptSettings();
    const Zel::PString library = GetScriptLibraryName();
    if (library.Length() == 0 || (m_scriptFlags.load() & kScriptCoreLibrary))
        return true;
    const CXString primary(ReplaceExtension(MakeFilePath(library.Text()).View(), ".gs").c_str());
    ResultsLog quiet;
    return CacheScripts(primary.Text(), quiet);
}

bool HolvarBaseSpec::FindCompiledPrimaryLibrary()
{
    uint32_t word1;
    uint32_t word2;
    GetPrimaryLibraryId(word1, word2);
    if (word1 != 0 || word2 != 0)
        return true;
    KUIDSet includes;
    CollectScriptIncludes(includes);
    // Uses the names read so far and does not call ReadScriptSettings itself; while the library
    // name is empty the answer is false.
    const Zel::PString library = GetScriptLibraryName();
    HolvarAssetAccessor* storage = GetAccessor();
    if (library.Length() == 0 || (m_scriptFlags.load() & kScriptCoreLibrary) || !includes.IsEmpty() || !storage)
        return false;
    const CXString folder = KOBGetAssetLibraryCacheFolder(m_kuid, false);
    if (folder.IsEmpty())
        return false;
    const std::string primary = ReplaceExtension(MakeFilePath(library.Text()).View(), ".gs");
    // The names and ids as CacheScripts gives them; a ".gse" stands for its ".gs".
    for (const std::string& source : {primary, primary + "e"}) {
        GSSourceFile text;
        if (!ReadSourceText(storage, CXString(source.c_str()), text))
            continue;
        const uint32_t want1 = text.GetLength() ? GSCrc32(text.GetText(), text.GetLength()) : GSCrc32("", 0);
        const uint32_t want2 = GSCrc32NoCase(WithoutFinalE(LastComponent(source)).c_str());
        CXString path = folder;
        path.AppendPathComponent(LibraryFileName(want1, want2).Text());
        uint32_t stored1 = 0;
        uint32_t stored2 = 0;
        // A mismatch is only skipped here; deleting stale files is left to CacheScripts.
        if (ReadLibraryId(path, stored1, stored2) && stored1 == want1 && stored2 == want2) {
            m_primaryLibrary.store((uint64_t(want1) << 32) | want2);
            return true;
        }
    }
    return false;
}

// Copies the asset's folder of prebuilt libraries into the new library folder. Nothing is
// returned, because each way out without a copy just leaves CacheScripts to compile the libraries
// it does not find.
void HolvarBaseSpec::RestoreAssetLibrariesFromPrebuilt(const CXString& libraryFolder, HolvarAssetAccessor* accessor)
{
    const CXString root = KOBGetPackageRootFolder(accessor);
    if (root.IsEmpty())
        return;
    CXString source = root;
    source.AppendPathComponent(CXString::Format("asset-libraries-%d", kPackageBuild).Text());
    source.AppendPathComponent(m_kuid.ToSpacedText().Text());
    if (!CXFileSystem::IsDirectory(source))
        return;
    if (!HolvarPrebuiltLibraryCheck::Get().MayRestore(m_kuid, source)) {
        VoskLog::LogToCurrent(1, CXString::Format("AssetIndex::RestoreAssetLibrariesFromPrebuilt> unverified prebuilt "
                                                  "libraries of %s not restored; its scripts are compiled here",
                                                  GetDescription().Text())
                                     .Text());
        return;
    }
    if (!KOBCopyFileTree(source, libraryFolder, 3, nullptr))
        VoskLog::LogToCurrent(2, CXString::Format("AssetIndex::RestoreAssetLibrariesFromPrebuilt> KOBCopyTree from '%s' "
                                                  "to '%s' failed when attempting to restore prebuilt asset libraries",
                                                  source.Text(), libraryFolder.Text())
                                     .Text());
}
