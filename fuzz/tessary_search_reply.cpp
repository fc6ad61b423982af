// The content service's search reply, read as the download job reads it: a
// text container whose numbered soups name requested and latest KUIDs, the
// replacement each records, and download sizes written into the index. The
// index holds a few assets not installed, of unknown or known size; whatever
// the reply, the reading ends, one result stands for each latest KUID, known
// sizes stay and a size filled in is never negative.

#include "FuzzSupport.h"
#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "tessary/KOBTaskDownloadContent.h"

#include <set>
#include <string>

VFUZZ_QUIET_INITIALIZE()

namespace {

constexpr int32_t kListed = 6;
// The last listed asset's size is known.
constexpr int32_t kKnownSize = 77;

int32_t SizeBefore(int32_t content)
{
    return content == kListed ? kKnownSize : -1;
}

void ListAssets(AssetIndex& index)
{
    for (int32_t content = 1; content <= kListed; ++content) {
        AssetIndexRec record(KUID(9, content, 0));
        record.name = CXString("Listed");
        record.totalSize = SizeBefore(content);
        index.AddOrMergeRecord(record, nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    AssetIndex& index = AssetIndex::Global();
    static const bool ready = [&] {
        index.StartEmptySettings();
        ListAssets(index);
        return true;
    }();
    (void)ready;
    index.ClearObsoletionTables();
    for (int32_t content = 1; content <= kListed; ++content) {
        AssetRecordLock record = index.LockRecord(KUID(9, content, 0), true);
        VFUZZ_CHECK(bool(record));
        record->totalSize = SizeBefore(content);
    }
    const uint32_t records = index.GetRecordCount();

    TagContainer reply;
    std::unique_ptr<CXStreamStaticBuffer> stream = vfuzz::StreamOver(data, size);
    if (!reply.LoadFromStream(*stream, false))
        return 0;
    std::vector<KOBTessarySearchResult> results;
    KOBParseTessarySearchResults(reply, results);

    std::set<KUID> latest;
    for (const KOBTessarySearchResult& result : results)
        VFUZZ_CHECK(latest.insert(result.latest).second);
    // The reply adds no asset to the index and fills only unknown sizes.
    VFUZZ_CHECK(index.GetRecordCount() == records);
    for (int32_t content = 1; content <= kListed; ++content) {
        AssetRecordLock record = index.LockRecord(KUID(9, content, 0), false);
        VFUZZ_CHECK(bool(record));
        if (SizeBefore(content) >= 0)
            VFUZZ_CHECK(record->totalSize == SizeBefore(content));
        else
            VFUZZ_CHECK(record->totalSize >= -1);
    }
    return 0;
}
