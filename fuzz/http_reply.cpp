// The HTTP client's reply reader: status line and header block, then the body
// (plain, length-delimited or chunked) into memory.
#include "FuzzSupport.h"
#include "http/HTTPConnection.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <string>

VFUZZ_QUIET_INITIALIZE()

namespace {

constexpr uint64_t kMaxBody = 1 << 16;

// The chunked decoder fed all at once and byte by byte takes the same bytes
// and gives the same body.
void CheckDecoderSplits(const uint8_t* data, size_t size)
{
    HTTPChunkedDecoder whole;
    std::string wholeBody;
    const uint64_t used =
        whole.Feed(data, size, [&](const uint8_t* bytes, uint64_t n) { wholeBody.append((const char*)bytes, n); });
    HTTPChunkedDecoder bytewise;
    std::string bytewiseBody;
    uint64_t usedBytewise = 0;
    while (usedBytewise < size && !bytewise.Finished()) {
        const uint64_t step = bytewise.Feed(data + usedBytewise, 1, [&](const uint8_t* bytes, uint64_t n) {
            bytewiseBody.append((const char*)bytes, n);
        });
        VFUZZ_CHECK(step <= 1);
        if (step == 0)
            break;
        usedBytewise += step;
    }
    VFUZZ_CHECK(used <= size);
    VFUZZ_CHECK(wholeBody == bytewiseBody);
    VFUZZ_CHECK(used == usedBytewise);
    VFUZZ_CHECK(whole.Complete() == bytewise.Complete());
    VFUZZ_CHECK(whole.Written() == wholeBody.size());
    VFUZZ_CHECK(wholeBody.size() <= size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckDecoderSplits(data, size);

    HTTPConnection connection;
    connection.url.Parse("http://fuzz.example");
    connection.SetMaxBodyBytes(kMaxBody);
    connection.AttachStream(vfuzz::StreamOver(data, size));
    const bool headers = connection.ReadResponseHeaders();
    const int responseClass = connection.GetResponseClass();
    VFUZZ_CHECK(responseClass >= 0 && responseClass <= 3);
    VFUZZ_CHECK(headers == (responseClass == 0 || responseClass == 1));
    VFUZZ_CHECK(connection.GetContentLength() >= 0);
    VFUZZ_CHECK(connection.GetRangeStart() >= 0);
    if (!headers)
        return 0;
    CXStreamDynamicBuffer body;
    const bool complete = connection.ReceiveBody(body);
    const uint64_t stored = body.GetSize();
    // Every stored byte was counted, none beyond the limit or the input.
    VFUZZ_CHECK(uint64_t(connection.BytesReceived() - connection.GetRangeStart()) == stored);
    VFUZZ_CHECK(stored <= kMaxBody);
    VFUZZ_CHECK(stored <= size);
    if (connection.GetContentLength() > 0 && connection.GetTransferEncoding().empty()) {
        VFUZZ_CHECK(connection.BytesReceived() <= std::max(connection.GetContentLength(), connection.GetRangeStart()));
        if (complete)
            VFUZZ_CHECK(connection.BytesReceived() >= connection.GetContentLength());
    }
    if (!complete)
        VFUZZ_CHECK(connection.IsClosed());
    return 0;
}
