/*
 * Reads and writes the ground file: a header, a table of sections, the shared blocks, then each
 * section's own data found through the offsets in its table entry. Loading fills the table and the
 * shared blocks, and reads section data only when asked to load everything. A load that refuses
 * the file or resets the ground sets m_rejected, and Save then declines, so a partly read ground
 * cannot overwrite its file. Saving to a file writes a temporary sibling, moves it over the old
 * file and reopens it as the stream. m_fileLock guards the stream, accessor and file name, while
 * m_waterLock and m_legacyLock guard the water settings and the old texture table.
 */
#include "ground/Ground.h"

#include "files/HolvarAssetAccessor.h"
#include "log/ZelLogChannel.h"
#include "sections/GSECTION.h"
#include "streams/CXStream.h"
#include "vertices/GroundStreamIO.h"

#include <cstdio>
#include <vector>

namespace {

// The sibling of "mapfile.gnd" that a save writes first.
CXString TemporaryName(const CXString& name)
{
    std::string n(name.Text());
    const size_t slash = n.find_last_of('/');
    // A dot counts as an extension only when it follows the last slash: "maps.v2/ground" becomes
    // "maps.v2/ground.tmp", while "mapfile.gnd" becomes "mapfile.tmp".
    const size_t dot = n.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        n.erase(dot);
    n += ".tmp";
    return CXString(n.c_str());
}

std::string Location(HolvarAssetAccessor& accessor)
{
    CXString where;
    if (!accessor.GetLocationString(where))
        return std::string();
    return std::string(where.Text());
}

KUID ReadKUID(CXStream& s)
{
    const int32_t content = GroundIO::ReadI32(s);
    const uint32_t packed = GroundIO::ReadU32(s);
    // A failed or unreadable stream gives the null id, so half-read numbers never pass for a
    // texture or water id.
    return s.HasFailed() || !s.IsReadable() ? KUID::Null() : KUID::Unpack(packed, content);
}

void WriteKUID(CXStream& s, const KUID& kuid)
{
    uint32_t packed = 0;
    int32_t content = 0;
    kuid.GetPacked(packed, content);
    GroundIO::WriteI32(s, content);
    GroundIO::WriteU32(s, packed);
}

} // namespace

const float Ground::kDefaultWaterColour[4] = {0.2f, 0.45f, 0.45f, 0.8f};

// Copies under the lock SetWater holds for its whole change, so a reader never gets a mix of old
// and new components. The id comes from a separate call, so the pair may still straddle a change.
void Ground::GetWaterColour(float out[4]) const
{
    std::lock_guard<std::mutex> hold(m_waterLock);
    for (int i = 0; i < 4; ++i)
        out[i] = m_waterColour[i];
}

KUID Ground::StoredWaterKUID() const
{
    std::lock_guard<std::mutex> hold(m_waterLock);
    return m_storedWater;
}

void Ground::SetWater(const KUID& kuid, const float colour[4])
{
    std::lock_guard<std::mutex> hold(m_waterLock);
    m_storedWater = kuid;
    for (int i = 0; i < 4; ++i)
        m_waterColour[i] = colour[i];
}

// Returns the slot of a texture in the old-format table, or 255 when there is none. Hint 255 means
// search: first a slot already holding the id, then the first null slot. Any other hint names the
// slot directly. If that slot is already taken its texture stays and is copied back into kuid, so
// the caller must use kuid as it is after the call. An empty table, as before an old file is read,
// always gives 255.
uint8_t Ground::AddLegacyGTexture(KUID& kuid, uint8_t hint)
{
    std::lock_guard<std::mutex> hold(m_legacyLock);
    if (m_legacy.empty())
        return 255;
    int slot = -1;
    if (hint == 255) {
        for (size_t i = 0; i < m_legacy.size() && slot < 0; ++i) {
            if (m_legacy[i] == kuid)
                slot = int(i);
        }
        for (size_t i = 0; i < m_legacy.size() && slot < 0; ++i) {
            if (m_legacy[i].IsNull())
                slot = int(i);
        }
        if (slot < 0)
            return 255;
    } else {
        slot = hint;
    }
    if (slot >= GSECTION::kSlotCount || size_t(slot) >= m_legacy.size())
        return 255;
    if (!m_legacy[size_t(slot)].IsNull())
        kuid = m_legacy[size_t(slot)];
    m_legacy[size_t(slot)] = kuid;
    return uint8_t(slot);
}

// Marks the ground as not fully read, which makes Save fail until a later Load clears the mark,
// and passes the status through so that callers can return it directly.
GroundLoadStatus Ground::Refuse(GroundLoadStatus status)
{
    m_rejected.store(true);
    return status;
}

void Ground::ResetToOneSection(const char* warningKey)
{
    Clear();
    AddSection(0, GSECTION::kTagClassic);
    m_rejected.store(true);
    m_host.ShowWarning(warningKey);
}

// Drops the present ground before trying the file, so a failed open leaves it empty. The start
// position is read whatever Load returned, and its outcome does not alter the returned status.
GroundLoadStatus Ground::OpenForLoad(HolvarAssetAccessor& accessor, const CXString& name)
{
    Clear();
    std::unique_ptr<CXStream> stream = accessor.OpenForReading(name, 0);
    if (!stream) {
        // A save that was cut short between writing and renaming leaves only this.
        const CXString temporary = TemporaryName(name);
        stream = accessor.OpenForReading(temporary, 0);
        if (stream) {
            Zel::LogWarning("Ground::Load> Reading '%s %s' left by an unfinished save", Location(accessor).c_str(),
                            temporary.Text());
        } else {
            Zel::LogWarning("Ground::Load> Unable to open file '%s %s'", Location(accessor).c_str(), name.Text());
            return GroundLoadStatus::NotOpened;
        }
    }
    {
        std::lock_guard<std::mutex> hold(m_fileLock);
        m_accessor = CXAutoReference<HolvarAssetAccessor>::Share(&accessor);
        m_fileName = std::string(name.Text());
    }
    const GroundLoadStatus status = Load(std::move(stream), false);
    LoadStartPosition(accessor, name, nullptr, KUID::Null());
    return status;
}

// Takes over the stream and reads its blocks strictly in file order. The blocks are not looked up
// by offset, so each version test below must match what that version wrote: one block wrongly read
// or skipped shifts everything after it. Sections added before an error stay in the ground, but
// the ground is then marked against saving.
GroundLoadStatus Ground::Load(std::unique_ptr<CXStream> input, bool loadAll)
{
    m_rejected.store(false);
    SetFileStream(std::move(input));
    CXStream* s = AcquireFileStream();
    if (s == nullptr)
        return Refuse(GroundLoadStatus::NotOpened);
    // Clears any earlier error, so that the failure test after the last block speaks for this load
    // only.
    s->ClearError();
    s->Seek(0, 0);
    const uint64_t size = s->GetSize();
    uint8_t magic[3] = {};
    s->ReadBytes(magic, 3);
    // The version byte is read as signed, so a byte of 200 becomes -56 and is refused by the lower
    // bound.
    const int32_t version = int8_t(GroundIO::ReadU8(*s));
    m_fileVersion.store(version);
    if (version < 1 || version > kCurrentVersion) {
        ReleaseFileStream(s);
        Zel::LogWarning("Ground::Load> Unsupported file format (version %d) for file", int(version));
        return Refuse(GroundLoadStatus::Unsupported);
    }
    const int32_t count = GroundIO::ReadI32(*s);
    // An entry is two 4-byte cell coordinates and 8 bytes of offsets, plus a 4-byte type tag from
    // version 12. Checking the count against the bytes left stops a corrupt count before any
    // section is created: 1000 entries of version 12 need 20,000 bytes after the 8-byte header.
    // The product is taken in 64 bits and cannot overflow.
    const uint64_t entrySize = version >= 12 ? 20 : 16;
    if (count > 0 && uint64_t(count) * entrySize > size - uint64_t(s->GetPosition())) {
        ReleaseFileStream(s);
        Zel::LogWarning("Ground::Load> The section table (%d sections) runs past the end of the file", int(count));
        return Refuse(GroundLoadStatus::Damaged);
    }
    for (int32_t i = 0; i < count; ++i) {
        // Cells are stored in 32 bits but only the low 16 are kept, as signed values: 65535
        // becomes -1.
        const int16_t cx = int16_t(GroundIO::ReadI32(*s));
        const int16_t cy = int16_t(GroundIO::ReadI32(*s));
        const uint32_t tag = version >= 12 ? GroundIO::ReadU32(*s) : GSECTION::kTagClassic;
        GSECTION* section = AddSection(PackedCellKey(cx, cy), tag);
        if (section == nullptr) {
            ReleaseFileStream(s);
            Zel::LogWarning("Ground::Load> Failed to create terrain section");
            return Refuse(GroundLoadStatus::SectionRefused);
        }
        section->ReadTableEntry(*s);
        // The unsigned casts turn a negative signed offset back into the position it stands for:
        // -1,294,967,296 becomes 3,000,000,000. Both offsets must lie inside the file, because
        // section data may be read much later, far from this check.
        const uint32_t record = uint32_t(section->RecordOffset());
        const uint32_t minimap = uint32_t(section->MinimapOffset());
        if (uint64_t(record) >= size || uint64_t(minimap) >= size) {
            ReleaseFileStream(s);
            Zel::LogWarning("Ground::Load> Section (%d, %d) names offsets %u and %u outside the file", int(cx), int(cy),
                            record, minimap);
            return Refuse(GroundLoadStatus::Damaged);
        }
        // Stores the record offset again in its unsigned meaning, so later reads seek to a
        // positive position.
        section->SetRecordOffset(int64_t(record));
    }
    MarkHashDirty();
    m_generation.fetch_add(1);

    if (version < 7)
        m_host.ResetEnvironment();
    else
        m_host.ReadEnvironmentBlock(*s);

    // The defaults stand for files older than version 11. Versions 9 and 10 carry a water id but
    // no colour, so they pair their own id with the default colour.
    float colour[4] = {kDefaultWaterColour[0], kDefaultWaterColour[1], kDefaultWaterColour[2], kDefaultWaterColour[3]};
    KUID water = KUID::Null();
    if (version >= 11) {
        for (float& c : colour)
            c = GroundIO::ReadF32(*s);
    }
    if (version >= 9)
        water = ReadKUID(*s);
    SetWater(water, colour);
    if (version >= 8 && version <= 13)
        m_host.ReadRulersBlock(*s);
    bool tooManyTextures = false;
    if (version >= 6 && version <= 12) {
        {
            std::lock_guard<std::mutex> hold(m_legacyLock);
            m_legacy.assign(GSECTION::kSlotCount, KUID::Null());
        }
        const int32_t n = GroundIO::ReadI32(*s);
        // Entries beyond the slot count are left unread. That does no harm because this is the
        // last block read here. Entries with a null id or no usage leave their slot null, free for
        // a later search by AddLegacyGTexture.
        const int32_t kept = n < GSECTION::kSlotCount ? n : GSECTION::kSlotCount;
        for (int32_t i = 0; i < kept && !tooManyTextures; ++i) {
            const float usage = GroundIO::ReadF32(*s);
            KUID kuid = ReadKUID(*s);
            if (!kuid.IsNull() && usage > 0.0f && AddLegacyGTexture(kuid, uint8_t(i)) == 255)
                tooManyTextures = true;
        }
    }
    // The failure flag has to be taken while the stream is still held, since it must not be
    // touched after the release.
    const bool damaged = s->HasFailed();
    ReleaseFileStream(s);
    if (tooManyTextures) {
        Zel::LogWarning("Ground::Load> AddLegacyGTexture returned BadTexID");
        ResetToOneSection("$ground_warn_too_many_texts");
        return GroundLoadStatus::TooManyTextures;
    }
    // Files of versions 1 to 5 get this far only to be replaced by the single section. This comes
    // before the damage test, so such a file is reported as out of date even if its blocks were
    // also cut short.
    if (version <= 5) {
        Zel::LogWarning("Ground::Load> ground file out of date?");
        ResetToOneSection("$ground_warn_map_out_of_date");
        return GroundLoadStatus::OutOfDate;
    }
    if (damaged) {
        Zel::LogWarning("Ground::Load> The blocks after the section table are damaged");
        return Refuse(GroundLoadStatus::Damaged);
    }
    SelectWater();
    if (loadAll) {
        // The pointers are copied under the list lock and the sections loaded after it is
        // released, so slow reading does not hold up threads that need to change the list.
        std::vector<GSECTION*> all;
        {
            std::shared_lock<std::shared_mutex> list(m_listLock);
            for (GSECTION* section : m_sections) {
                if (section != nullptr)
                    all.push_back(section);
            }
        }
        for (GSECTION* section : all)
            section->LoadNow();
    }
    return GroundLoadStatus::Loaded;
}

// Writes the whole ground at the stream's current position. The offsets are not known until the
// sections are written, so the table goes out first with the old values and is filled in at the
// end. On success the sections keep their new offsets, so the caller must then make the written
// file the one they read from. On failure the old offsets are put back, but the bytes already
// written stay in the stream.
bool Ground::Save(CXStream& out)
{
    if (m_rejected.load()) {
        Zel::LogWarning("Ground::Save> The ground file was not read whole; saving it would lose terrain");
        return false;
    }
    std::vector<GSECTION*> sections;
    {
        std::shared_lock<std::shared_mutex> list(m_listLock);
        for (GSECTION* s : m_sections) {
            if (s != nullptr)
                sections.push_back(s);
        }
    }
    // Writing a section changes its offsets, yet the old file remains the source for loading until
    // the save has succeeded, so the old values must be recoverable.
    std::vector<int64_t> oldOffsets;
    std::vector<int32_t> oldMinimaps;
    for (GSECTION* s : sections) {
        oldOffsets.push_back(s->RecordOffset());
        oldMinimaps.push_back(s->MinimapOffset());
    }
    auto fail = [&](const char* message) {
        for (size_t i = 0; i < sections.size(); ++i) {
            sections[i]->SetRecordOffset(oldOffsets[i]);
            sections[i]->SetMinimapOffset(oldMinimaps[i]);
        }
        if (message != nullptr)
            Zel::LogWarning("%s", message);
        return false;
    };
    const int64_t start = out.GetPosition();
    const uint8_t head[4] = {'G', 'N', 'D', uint8_t(kCurrentVersion)};
    out.Write(head, 4);
    GroundIO::WriteI32(out, int32_t(sections.size()));
    // Remembers where each entry's offsets begin, after the cell and the tag. With the file
    // starting at 0, the header and count take 8 bytes, so the first pair is at 20 and the second
    // at 40.
    std::vector<int64_t> pairAt;
    for (GSECTION* s : sections) {
        GroundIO::WriteI32(out, s->CellX());
        GroundIO::WriteI32(out, s->CellY());
        GroundIO::WriteU32(out, s->GetTypeTag());
        pairAt.push_back(out.GetPosition());
        s->WriteTableEntry(out);
    }
    m_host.WriteEnvironmentBlock(out);
    float colour[4];
    GetWaterColour(colour);
    for (float c : colour)
        GroundIO::WriteF32(out, c);
    // The id written is the water in use, which need not be the stored id that Load read.
    WriteKUID(out, ActiveWaterKUID());
    for (GSECTION* s : sections) {
        // A section not yet in memory is read from the old file first. Only sections earlier in
        // this loop have had their offsets changed, so this one still points at its old record.
        if (!s->IsLoaded())
            s->LoadNow();
        if (!s->IsLoaded())
            return fail("Ground::Save> Unable to load section during save");
        if (!s->SaveSection(out))
            return fail("Ground::Save> Unable to write a section");
        if (!s->WriteMinimapBlock(out))
            return fail("Ground::Save> Unable to write a section's minimap");
        // Offsets are relative to the file's first byte.
        s->SetRecordOffset(s->RecordOffset() - start);
        // Zero means no minimap and must stay zero. With a start of 100, a minimap at 1100 becomes
        // 1000, but an absent one would become -100.
        if (s->MinimapOffset() != 0)
            s->SetMinimapOffset(int32_t(s->MinimapOffset() - start));
    }
    // Goes back over the table with the final offsets. Each entry must take as many bytes as in
    // the first pass, or it would overwrite its neighbour. The stream then returns to the end, so
    // a caller can go on writing after the ground.
    const int64_t end = out.GetPosition();
    for (size_t i = 0; i < sections.size(); ++i) {
        out.Seek(pairAt[i], 0);
        sections[i]->WriteTableEntry(out);
    }
    out.Seek(end, 0);
    if (out.HasFailed())
        return fail("Ground::Save> Writing the ground file failed");
    m_fileVersion.store(kCurrentVersion);
    return true;
}

// Until the new file is in place, every failure deletes the temporary file and puts the record
// offsets back, leaving the old file untouched on the native path. Once it is in place there is no
// way back: if it cannot be reopened the result is false, though the new file holds the saved
// ground.
bool Ground::SaveToFile(HolvarAssetAccessor& accessor, const CXString& name)
{
    const CXString temporary = TemporaryName(name);
    std::unique_ptr<CXStream> out = accessor.OpenForWriting(temporary, HolvarStreamModeCreateWrite);
    if (!out) {
        Zel::LogWarning("Ground::SaveToFile> Unable to create '%s %s'", Location(accessor).c_str(), temporary.Text());
        return false;
    }
    std::vector<GSECTION*> sections;
    {
        std::shared_lock<std::shared_mutex> list(m_listLock);
        for (GSECTION* s : m_sections) {
            if (s != nullptr)
                sections.push_back(s);
        }
    }
    std::vector<int64_t> oldOffsets;
    for (GSECTION* s : sections)
        oldOffsets.push_back(s->RecordOffset());
    // Closing counts as part of the save, because buffered data may fail to reach the disk only
    // then. The stream is destroyed before the file is renamed or deleted, which some platforms
    // refuse for an open file.
    const bool saved = Save(*out) && out->Close() == CXResultOK;
    out.reset();
    auto undo = [&] {
        for (size_t i = 0; i < sections.size(); ++i)
            sections[i]->SetRecordOffset(oldOffsets[i]);
        accessor.DeleteFile(temporary, false);
        return false;
    };
    if (!saved)
        return undo();
    // The new file takes the old one's place in one step; the old stream stays
    // readable until it is replaced below.
    CXString nativeTo;
    CXString nativeFrom;
    bool moved = false;
    // With native paths a single rename does the move. Otherwise the old file is deleted first, if
    // there is one, and for a moment only the temporary file exists, which is the case OpenForLoad
    // recovers from.
    if (accessor.GetNativePath(nativeTo, name) && accessor.GetNativePath(nativeFrom, temporary))
        moved = std::rename(nativeFrom.Text(), nativeTo.Text()) == 0;
    else
        moved = (!accessor.FileExists(name) || accessor.DeleteFile(name, false)) && accessor.RenameFile(name, temporary);
    if (!moved) {
        Zel::LogWarning("Ground::SaveToFile> Unable to put '%s' in place of '%s %s'", temporary.Text(),
                        Location(accessor).c_str(), name.Text());
        return undo();
    }
    std::unique_ptr<CXStream> reopened = accessor.OpenForReading(name, 0);
    {
        std::lock_guard<std::mutex> hold(m_fileLock);
        m_stream = std::move(reopened);
        m_accessor = CXAutoReference<HolvarAssetAccessor>::Share(&accessor);
        m_fileName = std::string(CXString(name).LastPathComponent().Text());
        if (!m_stream) {
            Zel::LogWarning("Ground::SaveToFile> Unable to reopen '%s %s'", Location(accessor).c_str(), name.Text());
            return false;
        }
    }
    if (GroundEditorCamera* editor = m_editorCamera.load()) {
        // The bookmarks' result does not change the save's.
        SetBookmarkFile(accessor, TemporaryName(name));
        SaveBookmarks(editor);
    }
    m_fileVersion.store(kCurrentVersion);
    return true;
}

// Returns with m_fileLock still held, so other threads wait for the file until ResumeGroundFile.
// The same thread must make that call, and in between it must not call anything here that takes
// the lock, such as GetAssetAccessor, since the mutex is not recursive.
bool Ground::SuspendGroundFile()
{
    m_fileLock.lock();
    m_suspendedBy.store(std::this_thread::get_id());
    m_stream.reset();
    m_accessor.Reset();
    return true;
}

void Ground::ResumeGroundFile(HolvarAssetAccessor* accessor)
{
    // A mutex may be unlocked only by the thread that locked it, so a call from any other thread,
    // or without a suspension, does nothing.
    if (m_suspendedBy.load() != std::this_thread::get_id())
        return;
    // A null accessor, or no known file name, still ends the suspension but leaves the ground
    // without a stream.
    if (accessor != nullptr && !m_fileName.empty()) {
        const CXString name(m_fileName.c_str());
        m_stream = accessor->OpenForReading(name, 0);
        if (m_stream)
            m_accessor = CXAutoReference<HolvarAssetAccessor>::Share(accessor);
        else
            Zel::LogWarning("Ground::ResumeGroundFile> Unable to open file '%s:%s'", Location(*accessor).c_str(),
                            m_fileName.c_str());
    }
    // The id is cleared before unlocking. Afterwards another thread could already have suspended
    // the file, and its id would be wiped out.
    m_suspendedBy.store(std::thread::id());
    m_fileLock.unlock();
}

CXAutoReference<HolvarAssetAccessor> Ground::GetAssetAccessor()
{
    std::lock_guard<std::mutex> hold(m_fileLock);
    return m_accessor;
}
