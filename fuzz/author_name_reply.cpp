// The account service's profile-page reply, as the author-name cache takes
// it: whatever the reply, the cache's file section it then writes loads
// again, with as many entries as were written.
#include "FuzzSupport.h"
#include "authors/AuthorNameCache.h"
#include "containers/TagContainer.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <cstring>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    AuthorNameCache& cache = AuthorNameCache::Get();
    cache.Clear();
    TagContainer reply;
    std::unique_ptr<CXStreamStaticBuffer> text = vfuzz::StreamOver(data, size);
    if (!reply.LoadFromStream(*text, false))
        return 0;
    cache.TakeReply(reply);
    CXStreamDynamicBuffer section;
    cache.Save(section);
    uint32_t written = 0;
    VFUZZ_CHECK(section.GetSize() >= 8);
    std::memcpy(&written, static_cast<const uint8_t*>(section.GetData()) + 4, 4);
    VFUZZ_CHECK(written <= cache.EntryCount());
    section.Seek(0, 0);
    VFUZZ_CHECK(cache.Load(section));
    VFUZZ_CHECK(cache.EntryCount() == written);
    return 0;
}
