// The content service's gzip-compressed listing of the assets it offers, as
// it is downloaded: the first byte says whether the rest is the file as it
// came or a listing this program compresses first, so that the listing's
// own reader is reached as often as the inflation. Whatever the bytes, the
// reading ends, and a listing that reads gives records a fresh index can
// read again.

#include "FuzzSupport.h"
#include "index/AssetIndex.h"

#include <zlib.h>

#include <string>

VFUZZ_QUIET_INITIALIZE()

namespace {

bool WriteCompressed(const std::string& path, const uint8_t* data, size_t size)
{
    gzFile file = gzopen(path.c_str(), "wb1");
    if (!file)
        return false;
    const bool whole = size == 0 || gzwrite(file, data, unsigned(size)) == int(size);
    return gzclose(file) == Z_OK && whole;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    static const std::string path = vfuzz::ProcessFolder("listing") + "/listing.gz";
    const bool compress = data[0] & 1;
    if (!(compress ? WriteCompressed(path, data + 1, size - 1) : vfuzz::WriteFile(path, data + 1, size - 1)))
        return 0;
    static AssetIndex* index = [] {
        AssetIndex* made = new AssetIndex();
        made->StartEmptySettings();
        return made;
    }();
    // Emptied only when the last input filled it: a reset of the whole index
    // would otherwise be most of an input's cost.
    if (index->GetRecordCount() > 0) {
        index->Reset();
        index->StartEmptySettings();
    }
    // A small cap, so that inflating past it is reached too.
    if (!index->ParseAssetIndexGZIP(CXString(path.c_str()), 1u << 20))
        return 0;
    const uint32_t records = index->GetRecordCount();
    index->Reset();
    index->StartEmptySettings();
    VFUZZ_CHECK(index->ParseAssetIndexGZIP(CXString(path.c_str()), 1u << 20));
    VFUZZ_CHECK(index->GetRecordCount() == records);
    return 0;
}
