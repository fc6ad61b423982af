// List streams of a world list: 32-bit little-endian words throughout.
//
// List stream (format 5 as written; 1 to 5 read):
//   0   4  format (5)
//   4   4  data version (format 5 only)
//   8   .. item records in id order, then the end marker 0xFFFFFFFF
//   ..  .. profile-data block (formats 4 and 5)
//
// Item record (formats 3 to 5):
//   0   4  item id (0xFFFFFFFF: end marker)
//   4   4  class id
//   8   4  asset KUID content id
//   12  4  asset KUID packed word (version << 25 | user id & 0x1FFFFFF)
//   16  4  data size n (at most 0xFFFFFF)
//   20  n  item data
// Format 2 records: item id, class id, then the item's data unsized.
//
// Profile-data block: size (bytes after it), tag 0xFEEDCEEB, version (5),
// data version (versions 2 and up), records {id, class id (versions 1 and up),
// size, data} up to 0xFFFFFFFF. A block without the tag is version 0.
// Game-state block: size, version (5), records {id, class id, size, data}.
// Junction-direction block: size, tag, version (1), records {id, size, data}.
//
// Every size word is written as 0 and patched once its data is written.
// Readers give each item a window of exactly its bytes and then move to the
// window's end whatever the item read; every size is checked against the
// block or stream that holds it before it is used.

#include "items/WorldList.h"

#include "containers/TagContainer.h"
#include "items/WorldItemLoadContext.h"
#include "items/WorldLogScope.h"
#include "manager/SpecsManager.h"
#include "results/ResultsLog.h"
#include "streams/CXStream.h"
#include "streams/CXStreamSubfile.h"
#include "system/WorldItemFactory.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr int64_t kFormatOffset = 0;
constexpr int64_t kRecordHeaderBytes = 20;
static_assert(kFormatOffset == 0 && kRecordHeaderBytes == 20);

// Reads into a local first, so a short read gives the caller 0 and false rather than part of a
// word. Callers that ignore the result get that 0: an empty stream gives Load format 0, which it
// refuses.
bool ReadWord(CXStream& stream, uint32_t& value)
{
    uint32_t w = 0;
    if (stream.ReadBytes(&w, 4) != 4) {
        value = 0;
        return false;
    }
    value = w;
    return true;
}

void WriteWord(CXStream& stream, uint32_t value)
{
    stream.Write(&value, 4);
}

// The position of a size word written as 0, to be patched by EndSize.
int64_t BeginSize(CXStream& stream)
{
    const int64_t at = stream.GetPosition();
    WriteWord(stream, 0);
    return at;
}

// Patches the word at the position BeginSize returned and comes back to the end, so sized blocks
// can nest. With the size word at 16 and the data ending at 30 it writes 30 - 16 - 4 = 10, the
// word itself not counted. The stream has to be seekable.
void EndSize(CXStream& stream, int64_t at)
{
    const int64_t end = stream.GetPosition();
    stream.Seek(at, 0);
    WriteWord(stream, uint32_t(end - at - 4));
    stream.Seek(end, 0);
}

// Bytes still to read, when the stream knows them.
bool KnownBytesLeft(CXStream& stream, uint64_t& left)
{
    // A size alone is not enough: unless it already means what is left, the position must be known
    // too. On false the caller's value is untouched.
    const uint32_t flags = stream.GetFlags();
    if ((flags & CXStreamHasSize) == 0)
        return false;
    if ((flags & CXStreamSizeIsLeft) == 0 && (flags & CXStreamHasPosition) == 0)
        return false;
    left = stream.GetBytesLeft();
    return true;
}

bool SeekTo(CXStream& stream, int64_t position)
{
    // The position read back decides, so a stream that did not reach the target gives false; the
    // loaders use this to notice truncated data.
    stream.Seek(position, 0);
    return stream.GetPosition() == position;
}

// The attribute has the compiler check the arguments against the format; it sits on a separate
// declaration because GCC does not accept it in this place on a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The spec's description when it is loaded, else the KUID's text.
std::string KUIDText(const KUID& kuid)
{
    const CXString text = DescribeKUID(kuid);
    // A std::string must not be built from a null pointer, so a missing text becomes an empty one.
    return text.Text() ? text.Text() : "";
}

// What a record's log scope names, formatted only when something is logged.
struct RecordTitle
{
    const char* verb; // "reloading" or "creating"
    uint32_t classId;
    uint32_t id;
    const KUID* kuid; // null for format 2
};

// Receives the RecordTitle that was given to the log scope. The title and the KUID it points to
// must therefore outlive the scope, which callers ensure by declaring them first.
std::string MakeRecordTitle(const void* context)
{
    const RecordTitle& t = *static_cast<const RecordTitle*>(context);
    if (!t.kuid)
        return Format("WorldList::LoadSingleItem> %s classID=%d itemID=%d", t.verb, int32_t(t.classId), int32_t(t.id));
    return Format("WorldList::LoadSingleItem> %s classID='%s' itemID=%d kuid=%s", t.verb,
                  WorldClassIdText(t.classId).c_str(), int32_t(t.id), KUIDText(*t.kuid).c_str());
}

struct ListTitle
{
    int listClass;
    bool clear;
    uint32_t flags;
};

std::string MakeListTitle(const void* context)
{
    const ListTitle& t = *static_cast<const ListTitle*>(context);
    return Format("WorldList::Load> loading listClass=%d clear=%d flags=0x%x", t.listClass, t.clear ? 1 : 0, t.flags);
}

// Hands n bytes from the stream's position to the visitor as a stream of their own.
template <typename F>
void WithWindow(CXStream& stream, uint64_t n, F&& visit)
{
    // Where the visitor leaves the parent stream is not relied on: each caller seeks to the end it
    // computed beforehand.
    CXStreamSubfile window;
    window.Open(stream, n);
    visit(static_cast<CXStream&>(window));
    window.Close();
}

} // namespace

// Reads the format, the version for format 5, records until LoadSingleItem returns false, and the
// profile block for formats 4 and 5. With clear set the old items go before the format is looked
// at, so an unrecognised stream still empties the list.
void WorldList::Load(CXStream& stream, bool clear, uint32_t flags)
{
    if (clear)
        RemoveAll();
    uint32_t format = 0;
    ReadWord(stream, format);
    const ListTitle title{int(m_listClass), clear, flags};
    WorldLogScope scope(&MakeListTitle, &title);
    if (format < 1 || format > 5) {
        WorldLogScope::Log(kWorldLogNormal, "WorldList::Load> File format #%d is not recognised.", int32_t(format));
        return;
    }
    // The stream's version applies to its item records only. It is undone before the profile
    // block, which carries its own or falls back on the list's. Formats below 5 hold none, so
    // their items see the list's current version.
    const int32_t kept = m_dataVersion;
    if (format == 5) {
        uint32_t version = 0;
        ReadWord(stream, version);
        m_dataVersion = int32_t(version);
    }
    if (format >= 2) {
        WorldListItem* item = nullptr;
        while (LoadSingleItem(stream, item, format, flags))
            item = nullptr;
    }
    m_dataVersion = kept;
    if (format >= 4)
        LoadProfileData(stream, flags);
}

// Consumes one record. True with a null result means the record was passed over and the list goes
// on. For formats 3 to 5 the steps are: header, size checks, search for an item already there,
// then reload, move aside or replace it, and finally a seek to the record's end.
bool WorldList::LoadSingleItem(CXStream& stream, WorldListItem*& result, uint32_t format, uint32_t flags)
{
    result = nullptr;
    uint32_t id = 0;
    if (!ReadWord(stream, id) || id == kEndMarker)
        return false;
    uint32_t classId = 0;
    if (!ReadWord(stream, classId))
        return false;
    const WorldClassIdText classText(classId);

    // Without a size word a format 2 record cannot be skipped: the item itself decides how much is
    // read, and failing to create one ends the list.
    if (format == 2) {
        WorldListItem* existing = GetItem(id);
        if (existing && existing->GetClassId() == classId) {
            const RecordTitle title{"reloading", classId, id, nullptr};
            WorldLogScope scope(&MakeRecordTitle, &title);
            existing->Load(stream);
            existing->UpdateSpatialIndex();
            result = existing;
            return true;
        }
        // Deleting takes an item of another class out of the list, which empties the slot
        // AddWithId needs; deleting null does nothing.
        delete existing;
        const RecordTitle title{"creating", classId, id, nullptr};
        WorldLogScope scope(&MakeRecordTitle, &title);
        WorldFactoryItem* made = WorldItemFactory::CreateByClassId(m_owner, classId, &stream);
        // A factory product need not be a list item; the cast then gives null and the product is
        // deleted through its virtual destructor.
        WorldListItem* item = dynamic_cast<WorldListItem*>(made);
        if (!item) {
            delete made;
            return false;
        }
        if (!AddWithId(item, id))
            delete item;
        else
            result = item;
        return true;
    }

    uint32_t content = 0, packed = 0, n = 0;
    if (!ReadWord(stream, content) || !ReadWord(stream, packed) || !ReadWord(stream, n))
        return false;
    const KUID kuid = KUID::Unpack(packed, int32_t(content));
    if (n > kMaxRecordSize)
        return false;
    // When the stream cannot tell what is left, reading goes on and a short record is caught by
    // the final seek instead.
    uint64_t left = 0;
    if (KnownBytesLeft(stream, left) && n > left) {
        WorldLogScope::Log(kWorldLogError,
                           "WorldList::LoadSingleItem> item %u (classid='%s') needs %u bytes, %llu left", id,
                           classText.c_str(), n, static_cast<unsigned long long>(left));
        return false;
    }
    const int64_t dataStart = stream.GetPosition();
    const int64_t dataEnd = dataStart + int64_t(n);

    WorldListItem* existing = nullptr;
    if (flags & kLoadMatchByKUID) {
        // The first match in id order wins; ForEach cannot stop early, hence the test on existing.
        // The record then takes the found item's id, so a record for id 8 that matches an item at
        // 3 works on id 3, and dropping the move flag keeps that item in place. Without a match
        // the item is created under the record's own id, and passed over if that slot is taken.
        ForEach([&](WorldListItem* candidate) {
            if (!existing && candidate->GetAssetKUID() == kuid)
                existing = candidate;
        });
        if (existing) {
            id = existing->GetId();
            flags &= ~kLoadMoveExisting;
        }
    } else {
        existing = GetItem(id);
    }

    // The context holds the address of the local kuid, so it has to be cleared before this method
    // returns; the early returns come before this line.
    WorldItemLoadContext::Set(m_owner, &kuid, m_dataVersion);
    bool created = false;
    bool create = true;
    if (existing) {
        if (flags & kLoadMoveExisting) {
            // The bound is the first id past the table, so no item stands there; one is added when
            // the parity is wrong. Bound 7 gives 8 for even and 7 for odd. With neither parity
            // flag the bound is used as it is.
            uint32_t moved = GetIdBound();
            if (((flags & kLoadMoveToEven) && (moved & 1)) || ((flags & kLoadMoveToOdd) && !(moved & 1)))
                ++moved;
            // By the time ChangeId fails it has taken the item out of the list, so the old id,
            // just emptied, is given back to it.
            if (!existing->ChangeId(moved)) {
                // The item keeps its place and the record is passed over.
                AddWithId(existing, id);
                WorldLogScope::Log(kWorldLogError,
                                   "WorldList::LoadSingleItem> cannot move item %u out of the way (classid='%s')", id,
                                   classText.c_str());
                create = false;
            }
        } else if (existing->GetClassId() == classId) {
            const RecordTitle title{"reloading", classId, id, &kuid};
            WorldLogScope scope(&MakeRecordTitle, &title);
            // Under kLoadOnlyOrdinary an item without the item category bit keeps its state: its
            // bytes are skipped, yet it is still returned as the result.
            if (!((flags & kLoadOnlyOrdinary) && !(existing->GetCategoryMask() & kWorldCategoryItem)))
                WithWindow(stream, n, [&](CXStream& window) { existing->Load(window); });
            // A reloaded item may stand elsewhere now.
            existing->UpdateSpatialIndex();
            result = existing;
            create = false;
        } else {
            delete existing;
        }
    }
    if (create) {
        const RecordTitle title{"creating", classId, id, &kuid};
        WorldLogScope scope(&MakeRecordTitle, &title);
        WorldListItem* item = nullptr;
        // No Load call follows for a new item: the factory itself is handed the window with the
        // record's bytes.
        WithWindow(stream, n, [&](CXStream& window) {
            WorldFactoryItem* made = WorldItemFactory::CreateByClassId(m_owner, classId, &window);
            item = dynamic_cast<WorldListItem*>(made);
            if (!item)
                delete made;
        });
        // Unlike in format 2, the known size lets the list go on past an item that cannot be made.
        if (!item) {
            WorldLogScope::Log(kWorldLogError,
                               "WorldList::LoadSingleItem> Unable to create asset %s of item class '%s'",
                               kuid.ToStringWithPrefix("").Text(), classText.c_str());
        } else if (!AddWithId(item, id)) {
            delete item;
        } else {
            result = item;
            created = true;
        }
    }
    WorldItemLoadContext::Clear();
    if (SeekTo(stream, dataEnd))
        return true;
    // A truncated record: what it made goes, an item that was there stays.
    if (created)
        delete result;
    result = nullptr;
    return false;
}

// Gives profile data to items already in the list and creates none. Without kLoadProfileData the
// block is stepped over by its size. However the record loop ends, the stream is then sent to the
// block's end and the list's data version is put back.
void WorldList::LoadProfileData(CXStream& stream, uint32_t flags)
{
    uint32_t size = 0;
    if (!ReadWord(stream, size))
        return;
    const int64_t afterSize = stream.GetPosition();
    const int64_t blockEnd = afterSize + int64_t(size);
    if (!(flags & kLoadProfileData)) {
        stream.Seek(blockEnd, 0);
        return;
    }
    uint32_t word = 0, version = 0;
    ReadWord(stream, word);
    // An untagged block has its first record id where the tag would be, so the word just read is
    // given back by seeking and the version stays 0.
    if (word == kBlockTag)
        ReadWord(stream, version);
    else
        stream.Seek(afterSize, 0);

    const int32_t kept = m_dataVersion;
    if (version <= kProfileBlockVersion) {
        if (version >= 2) {
            uint32_t dv = 0;
            ReadWord(stream, dv);
            m_dataVersion = int32_t(dv);
        }
        for (;;) {
            uint32_t id = 0;
            if (!ReadWord(stream, id) || id == kEndMarker)
                break;
            uint32_t classId = 0x20202020;
            if (version >= 1 && !ReadWord(stream, classId))
                break;
            const WorldClassIdText classText(classId);
            // An id past the bound counts as damage and ends the block, whereas an id below it
            // with an empty slot is passed over without a message.
            if (id >= GetIdBound()) {
                WorldLogScope::Log(kWorldLogError, "WorldList::LoadProfileData> bad item id: %d / %d (classid='%s')",
                                   int32_t(id), int32_t(GetIdBound()), classText.c_str());
                break;
            }
            uint32_t n = 0;
            if (!ReadWord(stream, n) || n == kBlockTag || n == kEndMarker) {
                WorldLogScope::Log(kWorldLogError,
                                   "WorldList::LoadProfileData> bad item data.  Item size is invalid (classid='%s')",
                                   classText.c_str());
                break;
            }
            // The 64-bit sum keeps a large n from wrapping. With the block ending at 100 and the
            // position at 90, n = 12 gives 102 and the loop stops before the item is handed bytes
            // from beyond the block.
            const int64_t windowEnd = stream.GetPosition() + int64_t(n);
            if (windowEnd > blockEnd) {
                WorldLogScope::Log(
                    kWorldLogError,
                    "WorldList::LoadProfileData> bad item data.  Item size exceeds end of list (classid='%s')",
                    classText.c_str());
                break;
            }
            if (WorldListItem* item = GetItem(id)) {
                if (item->GetClassId() == classId)
                    WithWindow(stream, n, [&](CXStream& window) { item->LoadProfileData(window); });
                else
                    WorldLogScope::Log(kWorldLogError,
                                       "WorldList::LoadProfileData> mismatched item classid (classid='%s')",
                                       classText.c_str());
            }
            if (!SeekTo(stream, windowEnd)) {
                WorldLogScope::Log(kWorldLogError, "WorldList::LoadProfileData> corrupted file?");
                break;
            }
        }
    }
    stream.Seek(blockEnd, 0);
    m_dataVersion = kept;
}

// Writes the words in the order LoadSingleItem reads them: id, class id, content, packed, size,
// data. An item with a null KUID is logged but still written.
void WorldList::SaveSingleItem(CXStream& stream, WorldListItem* item)
{
    if (!item)
        return;
    const KUID kuid = item->GetAssetKUID();
    if (kuid.IsNull())
        WorldLogScope::Log(kWorldLogNormal, "WorldList::SaveSingleItem> saving item with null kuid");
    uint32_t packed = 0;
    int32_t content = 0;
    kuid.GetPacked(packed, content);
    WriteWord(stream, item->GetId());
    WriteWord(stream, item->GetClassId());
    WriteWord(stream, uint32_t(content));
    WriteWord(stream, packed);
    const int64_t size = BeginSize(stream);
    // While Save runs, the item can ask the context for its KUID and data version; the context
    // points at the local kuid, so it is cleared right after.
    WorldItemLoadContext::Set(m_owner, &kuid, m_dataVersion);
    item->Save(stream);
    WorldItemLoadContext::Clear();
    EndSize(stream, size);
}

// Writes a whole format 5 stream of the items whose category bits under mask equal those of value.
// Mask 16 with value 16 saves the session layer items, mask 16 with value 0 the others, mask 0
// each item. The same pair then selects the profile records.
void WorldList::SaveItems(CXStream& stream, uint32_t mask, uint32_t value)
{
    WriteWord(stream, kFormat);
    WriteWord(stream, uint32_t(m_dataVersion));
    ForEach([&](WorldListItem* item) {
        if ((item->GetCategoryMask() & mask) == (value & mask))
            SaveSingleItem(stream, item);
    });
    WriteWord(stream, kEndMarker);
    SaveProfileData(stream, mask, value);
}

void WorldList::SaveProfileData(CXStream& stream, uint32_t mask, uint32_t value)
{
    const int64_t block = BeginSize(stream);
    WriteWord(stream, kBlockTag);
    WriteWord(stream, kProfileBlockVersion);
    WriteWord(stream, uint32_t(m_dataVersion));
    const uint32_t selected = mask & value;
    // Records are written only when the profile bit is in both mask and value. Otherwise the block
    // is still there but empty, since Load reads one in format 5: tag, version, data version and
    // end marker, with a size word of 16.
    if (selected & kWorldCategoryProfile) {
        ForEach([&](WorldListItem* item) {
            if ((item->GetCategoryMask() & mask) != selected)
                return;
            WriteWord(stream, item->GetId());
            WriteWord(stream, item->GetClassId());
            const int64_t size = BeginSize(stream);
            item->SaveProfileData(stream);
            EndSize(stream, size);
        });
    }
    WriteWord(stream, kEndMarker);
    EndSize(stream, block);
}

// This block has neither a tag nor a data version. With no item to write it holds just the version
// and the end marker, so its size word is 8.
void WorldList::SaveGameState(CXStream& stream)
{
    const int64_t block = BeginSize(stream);
    WriteWord(stream, kGameStateBlockVersion);
    ForEach([&](WorldListItem* item) {
        if (!(item->GetCategoryMask() & kWorldCategoryItem))
            return;
        WriteWord(stream, item->GetId());
        WriteWord(stream, item->GetClassId());
        const int64_t size = BeginSize(stream);
        item->SaveGameState(stream);
        EndSize(stream, size);
    });
    WriteWord(stream, kEndMarker);
    EndSize(stream, block);
}

// Restores state into items that already exist, matched by id and class id. Severity 3 goes with
// problems that stop the reading, severity 2 with a single record that is passed over because its
// item is absent or of another class. Without a log the same steps run silently.
void WorldList::LoadGameState(CXStream& stream, ResultsLog* log)
{
    auto report = [&](int32_t severity, const char* key, const TagContainer* parameters) {
        if (log)
            log->AddMessage(severity, key, parameters);
    };
    uint32_t size = 0;
    if (!ReadWord(stream, size) || size == kEndMarker) {
        report(3, "$worldlist_load_err_header", nullptr);
        return;
    }
    const int64_t blockEnd = stream.GetPosition() + int64_t(size);
    uint32_t version = 0;
    if (!ReadWord(stream, version) || version > kGameStateBlockVersion) {
        TagContainer parameters = TagContainer::MakeNew();
        parameters.SetInt(Zel::PString("version"), int32_t(version));
        report(3, "$worldlist_load_err_version", &parameters);
        stream.Seek(blockEnd, 0);
        return;
    }
    for (;;) {
        uint32_t id = 0, classId = 0, n = 0;
        // A short read ends the loop just as the end marker does, without a report.
        if (!ReadWord(stream, id) || id == kEndMarker || !ReadWord(stream, classId) || !ReadWord(stream, n) ||
            n == kEndMarker)
            break;
        const int64_t windowEnd = stream.GetPosition() + int64_t(n);
        if (windowEnd > blockEnd) {
            report(3, "$worldlist_load_err_seek", nullptr);
            break;
        }
        WorldListItem* item = GetItem(id);
        if (!item) {
            TagContainer parameters = TagContainer::MakeNew();
            parameters.SetInt(Zel::PString("world_id"), int32_t(id));
            report(2, "$worldlist_load_err_not_found", &parameters);
        } else if (item->GetClassId() != classId) {
            TagContainer parameters = TagContainer::MakeNew();
            parameters.SetInt(Zel::PString("world_id"), int32_t(id));
            parameters.SetString(Zel::PString("expected_class_id"), Zel::PString(WorldClassIdText(classId).c_str()));
            parameters.SetString(Zel::PString("found_class_id"),
                                 Zel::PString(WorldClassIdText(item->GetClassId()).c_str()));
            report(2, "$worldlist_load_err_mismatched_type", &parameters);
        } else {
            WithWindow(stream, n, [&](CXStream& window) { item->LoadGameState(window); });
        }
        if (!SeekTo(stream, windowEnd)) {
            report(3, "$worldlist_load_err_seek", nullptr);
            break;
        }
    }
    stream.Seek(blockEnd, 0);
}

// Records here carry no class id, so on loading the id alone ties the data to an item. Items
// without the junction bit get no record.
void WorldList::SaveJunctionDirectionData(CXStream& stream)
{
    const int64_t block = BeginSize(stream);
    WriteWord(stream, kBlockTag);
    WriteWord(stream, kJunctionBlockVersion);
    ForEach([&](WorldListItem* item) {
        if (!(item->GetCategoryMask() & kWorldCategoryJunction))
            return;
        WriteWord(stream, item->GetId());
        const int64_t size = BeginSize(stream);
        item->SaveJunctionDirectionData(stream);
        EndSize(stream, size);
    });
    WriteWord(stream, kEndMarker);
    EndSize(stream, block);
}

void WorldList::LoadJunctionDirectionData(CXStream& stream)
{
    uint32_t size = 0, tag = 0, version = 0;
    if (!ReadWord(stream, size))
        return;
    const int64_t blockEnd = stream.GetPosition() + int64_t(size);
    ReadWord(stream, tag);
    ReadWord(stream, version);
    // Without the tag, or with a version above 1, no record is read and the block is stepped over.
    // A failed read leaves 0 in the tag, which fails this test too.
    if (tag == kBlockTag && version <= kJunctionBlockVersion) {
        for (;;) {
            uint32_t id = 0;
            if (!ReadWord(stream, id) || id == kEndMarker)
                break;
            if (id >= GetIdBound()) {
                WorldLogScope::Log(kWorldLogError, "WorldList::LoadJunctionDirectionData> bad item id: %d / %d",
                                   int32_t(id), int32_t(GetIdBound()));
                break;
            }
            uint32_t n = 0;
            if (!ReadWord(stream, n) || n == kBlockTag) {
                WorldLogScope::Log(kWorldLogError,
                                   "WorldList::LoadJunctionDirectionData> bad item data.  Item size is invalid.");
                break;
            }
            const int64_t windowEnd = stream.GetPosition() + int64_t(n);
            if (windowEnd > blockEnd) {
                WorldLogScope::Log(
                    kWorldLogError,
                    "WorldList::LoadJunctionDirectionData> bad item data.  Item size exceeds end of list.");
                break;
            }
            // A record of size 0 calls nothing, so the item keeps what it has; an absent item's
            // bytes are skipped by the seek below.
            if (WorldListItem* item = GetItem(id); item && n > 0)
                WithWindow(stream, n, [&](CXStream& window) { item->LoadJunctionDirectionData(window); });
            if (!SeekTo(stream, windowEnd)) {
                WorldLogScope::Log(kWorldLogError, "WorldList::LoadJunctionDirectionData> corrupted file?");
                break;
            }
        }
    }
    // Runs after a bad record as well, so whatever follows the block is read from its proper
    // start.
    stream.Seek(blockEnd, 0);
}
