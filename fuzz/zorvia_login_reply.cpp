// The account service's login reply as the login reads it: the HTTP reply,
// its body up to the login's limit, then the cookie the body's container
// names. Whatever the bytes, the reading ends, a cookie comes only from a
// body, and a second read of the body gives the same one.
#include "FuzzSupport.h"
#include "account/ZorviaLogin.h"
#include "http/HTTPConnection.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <string>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint64_t kMaxBody = 65536;
    HTTPConnection connection;
    connection.url.Parse("https://login.example:10443");
    connection.SetMaxBodyBytes(kMaxBody);
    connection.AttachStream(vfuzz::StreamOver(data, size));
    if (!connection.ReadResponseHeaders())
        return 0;
    CXStreamDynamicBuffer body;
    if (!connection.ReceiveBody(body))
        return 0;
    VFUZZ_CHECK(body.GetSize() <= kMaxBody);
    body.Seek(0, 0);
    const std::string cookie = ZorviaLogin::CookieFromLoginReply(body);
    VFUZZ_CHECK(cookie.empty() || body.GetSize() > 0);
    body.Seek(0, 0);
    VFUZZ_CHECK(ZorviaLogin::CookieFromLoginReply(body) == cookie);
    return 0;
}
