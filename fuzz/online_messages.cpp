// The stored online messages file ("oa_messages.dat"): a file that reads
// writes back to bytes that read again to the same messages and the same
// bytes; a file that does not read leaves the messages as they were.

#include "FuzzSupport.h"
#include "online/GSOnlineStoredMessages.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

std::vector<uint8_t> Written(const GSOnlineStoredMessages& messages)
{
    CXStreamDynamicBuffer out;
    messages.Write(out);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    GSOnlineStoredMessages messages;
    GSOnlineStoredMessage kept;
    kept.target = KUID(1, 2, 3);
    kept.text = Zel::PString("kept");
    kept.version = 1;
    messages.Add(kept);
    const std::vector<uint8_t> before = Written(messages);

    auto stream = vfuzz::StreamOver(data, size);
    const GSOnlineStoredMessages::ReadResult result = messages.Read(*stream);
    if (result != GSOnlineStoredMessages::ReadResult::Read) {
        VFUZZ_CHECK(Written(messages) == before);
        const bool formatOne = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0;
        VFUZZ_CHECK((result == GSOnlineStoredMessages::ReadResult::OtherFormat) == (size >= 4 && !formatOne));
        return 0;
    }
    const std::vector<uint8_t> written = Written(messages);
    GSOnlineStoredMessages again;
    auto back = vfuzz::StreamOver(written.data(), written.size());
    VFUZZ_CHECK(again.Read(*back) == GSOnlineStoredMessages::ReadResult::Read);
    VFUZZ_CHECK(again.Count() == messages.Count());
    VFUZZ_CHECK(Written(again) == written);
    return 0;
}
