// The image service's reply to a screenshot post, as the upload thread reads
// it: one result code per reply. Whatever the bytes, the reading ends with a
// code of the service's table (0, or 101 to 106), the same for a second read,
// and a success needs a "status" of true (the JSON reader takes its words in
// any case).
#include "FuzzSupport.h"
#include "upload/ScreenshotUploadThread.h"

#include <algorithm>
#include <cctype>
#include <string>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const int32_t code = ScreenshotUploadThread::ParseReply(reply);
    VFUZZ_CHECK(code == ScreenshotUploadThread::kUploaded ||
                (code >= ScreenshotUploadThread::kInternalError && code <= ScreenshotUploadThread::kMaintenance));
    VFUZZ_CHECK(ScreenshotUploadThread::ParseReply(reply) == code);
    if (code == ScreenshotUploadThread::kUploaded) {
        std::string lower = reply;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        VFUZZ_CHECK(lower.find("true") != std::string::npos);
    }
    return 0;
}
