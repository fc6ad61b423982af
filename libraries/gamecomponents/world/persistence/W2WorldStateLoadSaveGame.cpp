// Saved games: "data.save" of a saved-game asset (little-endian).
//
//   0    4       version: 4 written, 1 to 4 read
//   4    4       dependency count N
//   8    13N     per locally installed dependency: u32 content id, u32 packed
//                user and version, u8 status flag, u32 record word
//   ..   ..      replication state, session rules, the script-object list
//                stream, the objects' game-state block (each its owner's form)
//   ..   1, 1, 1, 1, 4   DCC off, metric units, on-screen help, autopilot, derail level
//   ..   rest    the driver module's own state
// The loader keeps the version and the rest for later readers (vehicles,
// drivers and consists read the additions of versions 2 to 4).

#include "persistence/W2WorldStateLoadSave.h"

#include "files/HolvarAssetAccessor.h"
#include "image/ZelBitmap.h"
#include "image/ZelImageFile.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "items/WorldList.h"
#include "items/WorldLogScope.h"
#include "kuid/KUIDSet.h"
#include "persistence/SavegameConfigWriter.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2DriverInterfaceFiles.h"
#include "persistence/W2EditedAsset.h"
#include "persistence/W2ObjectFiles.h"
#include "persistence/W2ReplicationFiles.h"
#include "persistence/W2SessionRules.h"
#include "persistence/W2Thumbnails.h"
#include "persistence/W2WorldFileIO.h"
#include "state/W2WorldServices.h"
#include "state/W2WorldSettings.h"
#include "streams/CXStreamHolvarAsset.h"

#include <string>
#include <vector>

namespace W2SavedGameFile {

// The size of one dependency record: 4 + 4 + 1 + 4 bytes, as SaveGame writes it. LoadSavedSession
// skips the table by this size, so both must change together.
constexpr uint32_t kEntryBytes = 13;
constexpr uint32_t kScriptLoadFlags = 193;

using W2WorldFileIO::BusyCursor;
using W2WorldFileIO::KUIDText;
using W2WorldFileIO::Localised;
using W2WorldFileIO::ReadByte;
using W2WorldFileIO::ReadWord;
using W2WorldFileIO::WriteWord;

// The picture as a JPEG file image; empty when it could not be encoded.
std::vector<uint8_t> EncodePicture(const W2WorldStateLoadSave::Picture& picture)
{
    return W2Thumbnails::EncodeJPEG(picture.width, picture.height, picture.pixels);
}

} // namespace W2SavedGameFile

// The key is localised here, while details are passed on as they are; callers localise them
// beforehand. Null details become an empty text.
void W2WorldStateLoadSave::ReportToUser(const char* key, const char* details)
{
    W2WorldScriptServices::Get().ReportError(m_world, W2SavedGameFile::Localised(key).c_str(), details ? details : "");
}

// Each call rewinds the one shared stream, so a second reader starts again at the beginning and
// moves the position of the first. The stream stays owned here and is replaced by the next load.
CXStream* W2WorldStateLoadSave::GetSavedGameStream()
{
    if (!m_savedGameStream)
        return nullptr;
    m_savedGameStream->Seek(0, 0);
    return m_savedGameStream.get();
}

// Writes config, picture and data.save into the open asset and commits it. What the data writer
// puts out must match, in order and size, what LoadSavedSession reads, because the sections carry
// no markers here.
KUID W2WorldStateLoadSave::SaveGame(W2EditedAsset& asset, const CXString& name, const Picture* picture)
{
    using namespace W2SavedGameFile;
    ResultsLog log;
    BusyCursor busy;
    // Returns without a revert, since there is no valid asset open for editing. Every failure from
    // here up to the commit goes through fail.
    if (!asset.IsValid() || !asset.IsOpenForEdit()) {
        WorldLogScope::Log(kWorldLogError, "WorldState::SaveGame> Failed to create/load asset for save");
        return KUID::Null();
    }
    // A save that fails leaves no edit open behind it.
    auto fail = [&] {
        ResultsLog revertLog;
        asset.Revert(revertLog);
        return KUID::Null();
    };
    CXAutoReference<HolvarAssetAccessor> accessor = asset.GetAccessor();
    if (!accessor) {
        WorldLogScope::Log(kWorldLogError, "WorldState::SaveGame> Failed to get asset filepath");
        return fail();
    }
    const bool hasPicture = picture && picture->pixels && picture->width > 0 && picture->height > 0;
    if (!SavegameConfigWriter::Write(*accessor, m_world, name, hasPicture)) {
        WorldLogScope::Log(kWorldLogError, "WorldState::SaveGame> Failed to save config file");
        return fail();
    }
    if (hasPicture) {
        const std::vector<uint8_t> jpeg = EncodePicture(*picture);
        WriteWholeFile(*accessor, "thumbnail.jpg", kModeWriteCreate,
                       [&](CXStream& s) { s.Write(jpeg.data(), jpeg.size()); });
    }

    W2AssetServices& assets = W2AssetServices::Get();
    bool written = WriteWholeFile(*accessor, "data.save", kModeWriteNew, [&](CXStream& s) {
        WriteWord(s, kSavedGameVersion);
        // The count is known only after the loop, so a zero holds its place. A set of five with
        // one null KUID and one asset that is not local ends up with a count of 3.
        const int64_t countAt = s.GetPosition();
        WriteWord(s, 0);
        KUIDSet set;
        set.Insert(m_sessionSpec ? m_sessionSpec->GetKUID() : GetRouteKUID());
        // Before the passes, so what those assets depend on is listed too.
        W2DriverInterfaceFiles::Get().CollectDependencies(m_world, set);
        // Repeated until a pass adds nothing, so a chain in which A needs B and B needs C is
        // listed completely.
        while (assets.AddDirectDependencies(set)) {
        }
        W2ReplicationFiles::Get().CollectDependencies(m_world, set);
        // Runs after all the dependencies are collected, so those of the replication state are
        // resolved as well.
        assets.ResolveLocalObsoletions(set);
        uint32_t count = 0;
        std::string missing;
        for (const KUID& kuid : set) {
            if (kuid.IsNull())
                continue;
            W2AssetServices::LocalAsset local;
            // An asset that is not installed locally gets no record and no count. It is gathered
            // for one report to the user, and the save goes on.
            if (!assets.DescribeLocalAsset(kuid, local)) {
                const CXString assetName = assets.GetAssetName(kuid);
                missing += "\r\n  " + KUIDText(kuid) + ", " + (assetName.Text() ? assetName.Text() : "");
                continue;
            }
            uint32_t packed = 0;
            int32_t content = 0;
            kuid.GetPacked(packed, content);
            // The signed content id is stored as its bit pattern, so -1 becomes 0xFFFFFFFF.
            WriteWord(s, uint32_t(content));
            WriteWord(s, packed);
            s.WriteByte(local.statusFlag);
            WriteWord(s, local.recordWord);
            ++count;
        }
        if (!missing.empty()) {
            const std::string details = Localised("$savegame_err_nonlocal_deps_details") + "\r\n" + missing;
            ReportToUser("$savegame_err_nonlocal_deps", details.c_str());
        }
        const int64_t end = s.GetPosition();
        s.Seek(countAt, 0);
        WriteWord(s, count);
        // After the count is filled in, the position must return to the end, or the replication
        // state would overwrite the first records.
        s.Seek(end, 0);

        W2ReplicationFiles::Get().SaveState(m_world, s);
        W2SessionRules::Get().Save(m_world, s);
        WorldList* scripts = W2WorldScriptServices::Get().GetScriptObjectList(m_world);
        WorldList noScripts(&m_world, 0, 12);
        (scripts ? scripts : &noScripts)->SaveItems(s, 1, 0xFFFFFFFFu);
        WorldList* objects = W2ObjectFiles::Get().GetObjectList(m_world);
        WorldList noObjects(&m_world, 0, 1);
        (objects ? objects : &noObjects)->SaveGameState(s);
        W2DriverInterfaceFiles& driver = W2DriverInterfaceFiles::Get();
        W2WorldSettings* settings = m_world.GetWorldSettings();
        // This byte is inverted against the next three: 0 means DCC is on. The loader turns it
        // back with dccOff == 0.
        s.WriteByte(driver.IsDCCOn(m_world) ? 0 : 1);
        s.WriteByte(driver.IsMetric(m_world) ? 1 : 0);
        s.WriteByte(settings && settings->GetOnScreenHelp() ? 1 : 0);
        s.WriteByte(settings && settings->GetAutopilot() ? 1 : 0);
        WriteWord(s, uint32_t(settings ? settings->GetDerailLevel() : 0));
        // Must stay last: it is written without a length, and the loader takes everything up to
        // the end of the file as this part.
        driver.SaveDriverState(m_world, s);
    });
    if (!written)
        return fail();
    if (!asset.Commit(log))
        return fail();
    // The commit itself went through, so there is no edit left to revert; errors in its log still
    // make the save count as failed.
    if (log.GetErrorCount() > 0)
        return KUID::Null();
    return asset.GetKUID();
}

// Reads data.save in the order SaveGame wrote it. The early returns all come before the resumed
// flag is set and before any rules, scripts or objects are read.
void W2WorldStateLoadSave::LoadSavedSession(const SpecReference& spec)
{
    using namespace W2SavedGameFile;
    Clear();
    // Dropped before anything can fail, so after an early return GetSavedGameStream gives null and
    // not the rest of an earlier game.
    m_savedGameStream.reset();
    W2SessionRules::Get().Reset(m_world);
    W2WorldScriptServices& script = W2WorldScriptServices::Get();
    script.RunDelayedInits(m_world);
    HolvarAssetAccessor* accessor = spec ? spec->GetAccessor() : nullptr;
    CXAutoReference<CXStreamHolvarAsset> file;
    if (!accessor || !accessor->OpenAssetFileForReading(file, CXString("data.save"), 2) || !file) {
        ReportToUser("$savegame_err_file_missing", nullptr);
        return;
    }
    m_savedGameVersion = ReadWord(*file);
    if (m_savedGameVersion < 1 || m_savedGameVersion > kSavedGameVersion) {
        ReportToUser("$savegame_err_unknown_vers", nullptr);
        return;
    }
    m_interfaceReady = false;
    const uint32_t count = ReadWord(*file);
    // The product is formed in 64 bits because the count comes from the file. A count of 330382100
    // needs 4294967300 bytes, which would wrap to 4 in 32 bits and pass the test below.
    const uint64_t table = uint64_t(count) * kEntryBytes;
    if (table > file->GetBytesLeft()) {
        WorldLogScope::Log(
            kWorldLogError, "W2WorldStateLoadSave::LoadSavedSession> the dependency table needs %llu bytes, %llu left",
            static_cast<unsigned long long>(table), static_cast<unsigned long long>(file->GetBytesLeft()));
        ReportToUser("$savegame_err_unknown_vers", nullptr);
        return;
    }
    // The dependency records are stepped over without being read; loading does not depend on them.
    file->Seek(file->GetPosition() + int64_t(table), 0);
    W2ReplicationFiles::Get().LoadState(m_world, *file);

    WorldLogScope scope("W2WorldStateLoadSave::LoadSavedSession> " + KUIDText(spec->GetKUID()));
    // Set before the rules and scripts are loaded, so that code running during those loads already
    // sees a resumed game.
    m_resumed = true;
    W2SessionRules::Get().Load(m_world, *file);
    WorldList* scripts = script.GetScriptObjectList(m_world);
    WorldList noScripts(&m_world, 0, 12);
    WorldList& scriptList = scripts ? *scripts : noScripts;
    if (file->GetBytesLeft() > 0) {
        script.BeginScriptLoading(m_world);
        scriptList.Load(*file, false, kScriptLoadFlags);
        script.EndScriptLoading(m_world);
    }
    // The init calls wait until the whole list is loaded and script loading has ended, so each
    // script can count on the others being present.
    if (scripts)
        scripts->ForEach([&](WorldListItem* item) { script.CallScriptInit(m_world, item); });

    // A log of its own, so that only messages from the object states decide about the report.
    // Warnings or errors are shown to the user, but loading continues.
    ResultsLog objectLog;
    WorldList* objects = W2ObjectFiles::Get().GetObjectList(m_world);
    WorldList noObjects(&m_world, 0, 1);
    (objects ? objects : &noObjects)->LoadGameState(*file, &objectLog);
    if (objectLog.GetWarningCount() > 0 || objectLog.GetErrorCount() > 0) {
        const Zel::PString text = objectLog.GetText();
        ReportToUser("$savegame_err_object_properties", text.Text());
    }
    const uint8_t dccOff = ReadByte(*file);
    const uint8_t metric = ReadByte(*file);
    const uint8_t help = ReadByte(*file);
    const uint8_t autopilot = ReadByte(*file);
    const uint32_t derail = ReadWord(*file);
    W2DriverInterfaceFiles& driver = W2DriverInterfaceFiles::Get();
    driver.SetDCCOn(m_world, dccOff == 0);
    driver.SetMetric(m_world, metric != 0);
    // The bytes were read into locals first, so the file position is right for the driver state
    // even when the world has no settings object.
    if (W2WorldSettings* settings = m_world.GetWorldSettings()) {
        settings->SetOnScreenHelp(help != 0);
        settings->SetAutopilot(autopilot != 0);
        settings->SetDerailLevel(int32_t(derail));
    }
    m_savedGameStream = std::make_unique<CXStreamDynamicBuffer>();
    uint8_t chunk[4096];
    for (;;) {
        // Copies the remaining bytes in blocks until a read returns nothing: 10000 bytes arrive as
        // 4096, 4096 and 1808. The copy outlives the file, which is released when this method
        // returns.
        const uint64_t got = file->ReadBytes(chunk, sizeof chunk);
        if (got == 0)
            break;
        m_savedGameStream->Write(chunk, got);
    }
    m_savedGameStream->Seek(0, 0);
}
