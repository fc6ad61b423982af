#include "index/AssetIndex.h"

#include "fileops/KOBFileOperations.h"
#include "folders/KOBDatabaseFolders.h"
#include "helpers/KOBTextHelpers.h"
#include "streams/CXStreamStaticBuffer.h"
#include "system/VoskLog.h"

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

// The content service's listing: a gzip-compressed text container whose
// children are assets offered for download, each with
//   "kuid" KUID, "name" text, "list" text ("REM": withdrawn), "time" integer
//   (listing time), "catg" text (category codes, "NONE": none), "vers" float
//   (build), "size" integer (download bytes), "prnt" KUID (parent, optional).

namespace {

constexpr uint64_t kInflateChunkBytes = 65536;

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

void LogZlibError(gzFile file)
{
    int code = 0;
    const char* message = file ? gzerror(file, &code) : nullptr;
    if (message && *message)
        VoskLog::LogToCurrent(3, CXString::Format("AssetIndex::ParseAssetIndexGZIP> %d - %s", code, message).Text());
}

CXString TextOf(const TagContainer& entry, const Zel::PString& tag)
{
    const Zel::PString text = entry.GetString(tag);
    return CXString(text.TextOrEmpty());
}

} // namespace

bool AssetIndex::ParseAssetIndexGZIP(const CXString& path)
{
    return ParseAssetIndexGZIP(path, kMaxListingBytes);
}

bool AssetIndex::ParseAssetIndexGZIP(const CXString& path, uint64_t maxBytes)
{
    gzFile file = path.IsEmpty() ? nullptr : gzopen(path.Text(), "rb");
    if (!file) {
        VoskLog::LogToCurrent(3, "AssetIndex::ParseAssetIndexGZIP> Failed to open file");
        return false;
    }
    // A listing that inflates past the cap is refused rather than filling memory.
    // Inflated bytes come through a chunk of their own, so the buffer grows
    // with what the listing holds, never by a zeroed block at a time.
    std::vector<uint8_t> buffer;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kInflateChunkBytes]);
    for (;;) {
        const uint64_t used = buffer.size();
        if (used >= maxBytes) {
            // One byte more tells a listing of exactly the cap from a longer one.
            uint8_t probe;
            if (gzread(file, &probe, 1) == 0)
                break;
            VoskLog::LogToCurrent(
                3, CXString::Format("AssetIndex::ParseAssetIndexGZIP> listing inflates beyond %llu bytes: %s",
                                    static_cast<unsigned long long>(maxBytes), path.Text())
                       .Text());
            gzclose(file);
            return false;
        }
        const uint64_t block = std::min<uint64_t>(kInflateChunkBytes, maxBytes - used);
        const int read = gzread(file, chunk.get(), unsigned(block));
        if (read < 0) {
            LogZlibError(file);
            gzclose(file);
            return false;
        }
        if (read == 0)
            break;
        buffer.insert(buffer.end(), chunk.get(), chunk.get() + read);
    }
    // A cut stream hands out what it had and leaves Z_BUF_ERROR behind.
    int code = 0;
    gzerror(file, &code);
    if (code != Z_OK) {
        LogZlibError(file);
        gzclose(file);
        return false;
    }
    gzclose(file);
    CXStreamStaticBuffer stream;
    stream.Attach(buffer.data(), buffer.size(), buffer.size());
    TagContainer listing;
    if (!listing.LoadFromStream(stream, false)) {
        VoskLog::LogToCurrent(
            3, CXString::Format("AssetIndex::ParseAssetIndexGZIP> not a listing: %s", path.Text()).Text());
        return false;
    }
    return ParseAssetIndex(listing);
}

bool AssetIndex::ParseAssetIndex(const TagContainer& listing)
{
    const Zel::PString kuidTag = Name("kuid");
    const Zel::PString nameTag = Name("name");
    const Zel::PString listTag = Name("list");
    const Zel::PString timeTag = Name("time");
    const Zel::PString categoryTag = Name("catg");
    const Zel::PString versionTag = Name("vers");
    const Zel::PString sizeTag = Name("size");
    const Zel::PString parentTag = Name("prnt");
    constexpr uint8_t kListed = AssetIndexRec::kListedNow | AssetIndexRec::kListedOnce;
    bool sawAny = false;
    for (uint64_t i = 0, count = listing.GetTagCount(); i < count; ++i) {
        const TagContainer entry = listing.GetSoupAt(i);
        const KUID kuid = entry.GetAsKUID(kuidTag, KUID::Null());
        if (kuid.IsNull() || !kuid.IsWellFormed())
            continue;
        sawAny = true;
        const CXString name = KOBNormaliseAssetName(TextOf(entry, nameTag).Text());
        const CXString categories = TextOf(entry, categoryTag);
        const bool hasCategories = entry.HasTag(categoryTag) && !categories.EqualsText("NONE");
        const bool hasParent = entry.HasTag(parentTag);
        const KUID parent = entry.GetAsKUID(parentTag, KUID::Null());
        const uint64_t listedTime = uint64_t(uint32_t(entry.GetInt(timeTag, 0)));
        AssetRecordLock record = LockRecord(kuid, true);
        if (TextOf(entry, listTag).EqualsText("REM")) {
            if (record) {
                AssetIndexHold hold(*this);
                record->status0 &= uint8_t(~AssetIndexRec::kListedNow);
            }
            CXString thumbnail = KOBGetThumbnailsFolder();
            if (!thumbnail.IsEmpty()) {
                thumbnail.AppendPathComponent(CXString::Concat(CXString(kuid.ToSpacedText().Text()), ".jpg").Text());
                KOBPrune(thumbnail);
            }
            continue;
        }
        if (record) {
            AssetIndexHold hold(*this);
            record->status0 |= kListed;
            record->previousInstallTime = listedTime;
            if (!record->HasStorage()) {
                record->name = name;
                if (hasCategories)
                    record->kindCodes = categories;
                record->build = entry.GetFloat(versionTag, 0.0f);
                record->totalSize = entry.GetInt(sizeTag, 0);
                if (hasParent)
                    record->relatedKUID = parent;
                record->RebuildSearchTags();
            }
            continue;
        }
        record.Release();
        AssetIndexRec fresh(kuid);
        if (hasCategories)
            fresh.kindCodes = categories;
        fresh.name = name;
        fresh.relatedKUID = hasParent ? parent : KUID::Null();
        fresh.status0 |= kListed;
        fresh.previousInstallTime = listedTime;
        fresh.build = entry.GetFloat(versionTag, 0.0f);
        fresh.totalSize = entry.GetInt(sizeTag, 0);
        fresh.RebuildSearchTags();
        AddOrMergeRecord(fresh, nullptr);
    }
    if (sawAny) {
        SortRecords(true);
        MarkDirty(kDirtyRecordsAdded);
    }
    return true;
}
