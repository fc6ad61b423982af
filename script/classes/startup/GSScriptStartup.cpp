/*
 * Brings the compiled system libraries up to date and sets up the base script classes from them.
 * CoreScriptLibraryCheck compares a stored CRC of the sources' modification times, has
 * RecompileScripts rebuild the library folders when it differs, and then stores the new CRC.
 * InitBaseScriptClasses registers the library folder with the machine, finds the value classes,
 * and registers and loads the base classes, once per process. It reads the prebuilt flag that a
 * rebuild sets, so the check has to come first for that flag to reach the machine.
 */
#include "startup/GSScriptStartup.h"

#include "library/GSOLibrary.h"

#include "asset/GSOAsset.h"
#include "bindings/GSGamePause.h"
#include "online/GSOOnlineAccess.h"
#include "kuids/GSOKUID.h"
#include "kuids/GSOKUIDList.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptClasses.h"
#include "stringtable/GSOStringTable.h"

#include "args/GSNativeArgs.h"
#include "context/HolvarScriptContext.h"
#include "driver/GSCLibrary.h"
#include "fileops/HolvarNativeFileSystemLock.h"
#include "fileops/KOBFileOperations.h"
#include "folders/KOBDatabaseFolders.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBLocation.h"
#include "io/ZelDirIterator.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "log/ZelAssertEx.h"
#include "log/ZelLogChannel.h"
#include "manager/KOBSpecLookup.h"
#include "paths/CXFileSystem.h"
#include "spec/HolvarBaseSpec.h"

#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

using namespace GSRuntime;

namespace {

// Recursive, so a thread that already holds it can enter a function that takes it again without
// blocking itself.
std::recursive_mutex g_scriptMutex; // GSScriptMutex
// The last rebuild stopped for the program's end rather than failed.
std::atomic<bool> g_recompileStopped{false};
std::atomic<bool> g_baseDone{false};
bool g_baseResult = false;
std::atomic<GSClass*> g_gameObjectClass{nullptr};
std::atomic<GSClass*> g_worldCoordinateClass{nullptr};
std::atomic<GSClass*> g_orientationClass{nullptr};
std::atomic<bool> g_fromPrebuilt{false};
// Null means that no query is installed, which ShuttingDown takes as not closing.
std::atomic<GSShutdownQuery> g_shutdownQuery{nullptr};

void DefaultFatal(const char* message)
{
    Zel::FatalError("%s", message);
}

std::atomic<GSFatalHandler> g_fatal{&DefaultFatal};

// Compares the text after the last dot as a whole and without regard to case; the extension is
// given without its dot. Train.GS matches gs, train.gse does not, and a name without a dot matches
// nothing.
bool ExtensionIs(const std::string& name, const char* extension)
{
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, extension) == 0;
}

// Replaces what follows the last dot, or appends when there is none: train.gse and train both
// become train.gsl when the extension is gsl.
std::string WithExtension(const std::string& name, const char* extension)
{
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + "." + extension;
}

// Strips the folder's trailing slashes before adding one, so libs and libs/ both give libs/a.gsl.
// An empty folder gives /a.gsl, a path at the root; RecompileScripts tests its folders for empty
// before it joins them.
std::string Join(const CXString& folder, const std::string& name)
{
    std::string path(folder.Text());
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path + "/" + name;
}

bool ShuttingDown()
{
    // Loaded once into a local, so the pointer tested is the pointer called even when another
    // thread swaps the query in between.
    GSShutdownQuery query = g_shutdownQuery.load();
    return query && query();
}

// The folders as this module uses them, without a trailing '/'.
CXString SystemLibrariesFolder()
{
    std::string path(KOBGetUserLibrariesFolder().Text());
    // Stopping at one character keeps the root folder as a single slash; an empty path stays
    // empty, which RecompileScripts tests for.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return CXString(path.c_str());
}

CXString AssetLibrariesFolder()
{
    return KOBGetLibraryCacheFolder();
}

CXString ScriptsFolder()
{
    std::string path(KOBGetScriptsFolder().Text());
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return CXString(path.c_str());
}

} // namespace

// Returns the previous query so that a caller can put it back; null is accepted and removes the
// query.
GSShutdownQuery GSSetShutdownQuery(GSShutdownQuery query)
{
    return g_shutdownQuery.exchange(query);
}

// Null installs the default handler, so g_fatal never holds null and RecompileScripts calls it
// without a test.
GSFatalHandler GSSetFatalHandler(GSFatalHandler handler)
{
    return g_fatal.exchange(handler ? handler : &DefaultFatal);
}

bool GSBasesRecompiledFromPrebuilt()
{
    return g_fromPrebuilt.load();
}

bool GSFindScriptClass(const char* libraryFile, const char* className, GSClass*& slot)
{
    // Cleared first, so the slot is null on both failure paths and keeps no class from an earlier
    // lookup.
    slot = nullptr;
    GSLibrary* library = GSMachine::Get().GetLibraryByName(libraryFile);
    if (!library)
        return false;
    slot = library->FindClass(className);
    return slot != nullptr;
}

GSClass* GSGameObjectClass()
{
    return g_gameObjectClass.load();
}

GSClass* GSWorldCoordinateClass()
{
    return g_worldCoordinateClass.load();
}

GSClass* GSOrientationClass()
{
    return g_orientationClass.load();
}

bool GSBindValueClasses()
{
    GSClass* coordinate = nullptr;
    const bool haveCoordinate = GSFindScriptClass("worldcoordinate.gsl", "WorldCoordinate", coordinate);
    // Stored before the test, so a failed lookup also replaces an older pointer with null. Without
    // WorldCoordinate the function ends below, and the Orientation pointer keeps the value it had.
    g_worldCoordinateClass.store(coordinate);
    if (!haveCoordinate)
        return false;
    GSClass* orientation = nullptr;
    const bool haveOrientation = GSFindScriptClass("orientation.gsl", "Orientation", orientation);
    g_orientationClass.store(orientation);
    GSNativeArgs::SetOrientationClass(orientation);
    return haveOrientation;
}

bool InitBaseScriptClasses()
{
    // Fast path without the mutex. The test is repeated under the mutex because another thread may
    // have finished the run while this one waited.
    if (g_baseDone.load())
        return g_baseResult;
    std::lock_guard<std::recursive_mutex> hold(g_scriptMutex);
    if (g_baseDone.load())
        return g_baseResult;

    GSMachine& machine = GSMachine::Get();
    machine.SetPrebuiltScriptsInUse(g_fromPrebuilt.load());
    // GSFindScriptClass searches the libraries registered with the machine, so the folder has to
    // be registered before the first lookup.
    machine.RegisterFolder(Zel::PString(), SystemLibrariesFolder());

    GSClass* gameObject = nullptr;
    bool ok = GSFindScriptClass("gs.gsl", "GameObject", gameObject);
    g_gameObjectClass.store(gameObject);
    // When GameObject is missing, the && skips GSBindValueClasses as well, and no natives are
    // registered.
    if (ok && GSBindValueClasses()) {
        GSOKUID::RegisterNatives();
        GSOSoup::RegisterNatives();
        GSScriptClasses::RegisterBaseNatives();
        GSOKUIDList::RegisterNatives();
        GSOStringTable::RegisterNatives();
        GSOAsset::RegisterNatives();
        GSScriptClasses::RegisterLaterBaseNatives();
        // The chain stops at the first class that fails, so the loaders after it are not called.
        ok = GSOKUID::LoadScriptClasses() && GSOSoup::LoadScriptClasses() && GSScriptClasses::LoadHTMLBufferClass() &&
             GSOKUIDList::LoadScriptClasses() && GSOStringTable::LoadScriptClasses() && GSOAsset::LoadScriptClasses() &&
             GSScriptClasses::LoadSecurityTokenClass();
        if (ok) {
            // The makers and the teardown hook go in only after the whole chain succeeded, so none
            // is installed for a partly loaded set.
            GSOSoup::InstallMakers();
            GSOAsset::InstallMakers();
            GSOLibrary::InstallMaker();
            HolvarScriptContext::SetTeardownHook([](HolvarScriptContext* context) {
                GSOOnlineAccess::ForceShutdown(context);
                GSOAsset::ReleaseContextAssets(context);
                GSOKUID::ReleaseContextKUIDs(context);
                GSGamePause::Forget(context);
            });
        }
    } else {
        ok = false;
    }
    // The result is written before the flag is set. In the other order, a caller on the fast path
    // could see the flag and still read the initial false. A failure is remembered in the same way
    // and not tried again.
    g_baseResult = ok;
    g_baseDone.store(true);
    return ok;
}

bool RecompileScripts()
{
    std::lock_guard<std::recursive_mutex> hold(g_scriptMutex);
    Zel::LogWarning("RecompileScripts> Recompiling base game scripts ...");
    const CXString system = SystemLibrariesFolder();
    const CXString assets = AssetLibrariesFolder();
    // Tested before anything is deleted, so an empty path does not reach KOBPrune.
    if (system.IsEmpty() || assets.IsEmpty()) {
        Zel::LogWarning("RecompileScripts> failed to delete cached system libs");
        return false;
    }
    if (CXFileSystem::Exists(system)) {
        Zel::LogWarning("RecompileScripts> ... deleting existing Libraries");
        if (!KOBPrune(system)) {
            Zel::LogWarning("RecompileScripts> failed to delete cached system libs");
            return false;
        }
    }
    if (!KOBPrune(assets)) {
        Zel::LogWarning("RecompileScripts> failed to delete cached user libs");
        return false;
    }
    CXFileSystem::CreateDirectory(system);
    CXFileSystem::CreateDirectory(assets);

    const std::string prebuilt(KOBGetPrebuiltFolder().Text());
    if (!prebuilt.empty()) {
        const CXString prebuiltLibraries(Join(KOBGetPrebuiltFolder(), "libraries").c_str());
        if (CXFileSystem::IsDirectory(prebuiltLibraries)) {
            Zel::LogWarning("Restoring system libraries from prebuilt scripts at '%s'", prebuiltLibraries.Text());
            KOBCopyFileTree(prebuiltLibraries, system, 0, nullptr);
            const CXString prebuiltAssets(Join(KOBGetPrebuiltFolder(), "asset-libraries").c_str());
            if (CXFileSystem::IsDirectory(prebuiltAssets))
                KOBCopyFileTree(prebuiltAssets, assets, 0, nullptr);
            // InitBaseScriptClasses passes this flag on to the machine. No source is compiled on
            // this path; the timestamp pass that CoreScriptLibraryCheck makes next fails if a .gs
            // source has no library among the copies.
            g_fromPrebuilt.store(true);
            return true;
        }
    }

    const CXString scripts = ScriptsFolder();
    // The sources are compiled by bare name, so the scripts folder goes on the search path. Each
    // exit below clears the path again, so the entry does not outlive the rebuild.
    CXAutoReference<HolvarAssetAccessor> accessor = GetHolvarAssetAccessorForLocalFolder(scripts, CXString());
    if (accessor)
        GSAddSearchPath(accessor.Get(), CXString());
    Zel::DirIterator listing;
    if (!accessor || listing.Open(scripts) != CXResultOK) {
        Zel::LogWarning("RecompileScripts> InitialiseRuvoZeradu> scripts/*.gs not found.  Could not recompile script "
                        "libraries.");
        GSClearSearchPath();
        // The default handler ends the program, but one set through GSSetFatalHandler may return,
        // so the function still reports failure.
        g_fatal.load()("RecompileScripts> Unable to compile system script classes. Exiting.");
        return false;
    }
    // Failures are counted instead of ending the loop, so one full run logs the messages of every
    // source that does not compile.
    int failures = 0;
    for (; listing.IsValid(); listing.Next()) {
        const std::string name(listing.GetName().Text());
        if (CXFileSystem::IsDirectory(listing.GetPath()))
            continue;
        if (!ExtensionIs(name, "gs") && !ExtensionIs(name, "gse"))
            continue;
        // Asked before each source, so a closing program waits for at most the one compile in
        // progress.
        if (ShuttingDown()) {
            // What is compiled stays; the next start finishes the set.
            Zel::LogWarning("RecompileScripts> Stopped: the program is closing.");
            // Both a stop and a failed compile return false; this flag lets CoreScriptLibraryCheck
            // tell them apart. A stop does not reach the fatal handler.
            g_recompileStopped.store(true);
            GSClearSearchPath();
            return false;
        }
        Zel::LogWarning("RecompileScripts> ... compiling %s", name.c_str());
        GSCompileMessageList messages;
        const std::string output = Join(system, WithExtension(name, "gsl"));
        if (GSCompileLibrary(name.c_str(), output.c_str(), &messages) != 0) {
            Zel::LogWarning("RecompileScripts> Syntax error compiling base script 'scripts/%s'", name.c_str());
            for (const GSCompileMessage& message : messages)
                Zel::LogWarning("RecompileScripts> ** GSC> %s", message.text.Text());
            ++failures;
        }
    }
    Zel::LogWarning("RecompileScripts> Done compiling base game scripts");
    GSClearSearchPath();
    if (failures > 0) {
        g_fatal.load()("RecompileScripts> Unable to compile system script classes. Exiting.");
        return false;
    }
    return true;
}

bool GSCheckLibraryTimestamp(const CXString& sources, const CXString& libraries, const char* sourceExtension,
                             const char* libraryExtension, bool write)
{
    // Held until the function returns, so the listing, the CRC and the stamp file are all handled
    // under the same locks on both folders.
    HolvarNativeFileSystemHold locks(sources, libraries);
    if (!locks.Locked())
        return false;
    Zel::DirIterator listing;
    if (listing.Open(sources) != CXResultOK)
        return false;
    // With a null buffer crc32 gives its starting value. Modification times go in by listing order
    // and names are left out, so touching, adding or removing a source is what changes the sum.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (; listing.IsValid(); listing.Next()) {
        const std::string name(listing.GetName().Text());
        if (CXFileSystem::IsDirectory(listing.GetPath()) || !ExtensionIs(name, sourceExtension))
            continue;
        const CXString compiled(Join(libraries, WithExtension(name, libraryExtension)).c_str());
        // This applies with write set too, so no stamp is written while a source lacks its
        // library.
        if (!CXFileSystem::Exists(compiled))
            return false;
        const int64_t modified = CXFileSystem::GetModificationTime(listing.GetPath());
        crc = crc32(crc, reinterpret_cast<const Bytef*>(&modified), sizeof modified);
    }
    const std::string stamp = Join(libraries, "timestamp");
    const uint32_t value = uint32_t(crc);
    if (write) {
        FILE* file = std::fopen(stamp.c_str(), "wb");
        if (!file)
            return false;
        const bool written = std::fwrite(&value, sizeof value, 1, file) == 1;
        // fclose stands first so that the file is closed even after a failed write. It also
        // flushes the buffer, so a write error that shows only then still makes the result false.
        return std::fclose(file) == 0 && written;
    }
    FILE* file = std::fopen(stamp.c_str(), "rb");
    if (!file)
        return false;
    uint32_t stored = 0;
    // A stamp shorter than four bytes counts as 0, which differs from the sources' CRC unless that
    // is 0 as well.
    if (std::fread(&stored, sizeof stored, 1, file) != 1)
        stored = 0;
    std::fclose(file);
    return stored == value;
}

bool CoreScriptLibraryCheck()
{
    const CXString scripts = ScriptsFolder();
    const CXString system = SystemLibrariesFolder();
    // This pass only compares; the stamp is stored further down, after a successful rebuild. A
    // compile that failed or was stopped therefore stores none, and the next start finds the
    // libraries out of date.
    bool ok = GSCheckLibraryTimestamp(scripts, system, "gs", "gsl", false);
    if (!ok) {
        // Cleared first, so that the flag, when found set below, speaks of this rebuild.
        g_recompileStopped.store(false);
        if (!RecompileScripts()) {
            if (g_recompileStopped.load())
                Zel::LogWarning("The core script compile was stopped: the program is closing.");
            else
                Zel::LogWarning("Exiting due to core script compilation failure.");
        } else if (!GSCheckLibraryTimestamp(scripts, system, "gs", "gsl", true)) {
            Zel::LogWarning("Exiting due to a lack of one or more core script libraries.");
        } else {
            // Reached when the rebuild succeeded and the stamp was written, which also shows that
            // each .gs source has its library.
            ok = true;
        }
    }
    // Ready is said once the classes are linked (InitScriptClasses); a
    // failure here is final, so its waiters are told now.
    if (!ok)
        SignalScriptSystemReady(false);
    else
        KOBSetCompileAssetScriptsHook(&KOBCompileAssetScripts);
    return ok;
}
