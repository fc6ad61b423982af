// The FTP client's control replies as a server sends them: a reply is followed
// through its continuation lines to the line that carries the code, and the
// passive data port is read from the reply's text. A session reads several
// replies in a row from one stream.
#include "FuzzSupport.h"
#include "ftp/FTPConnection.h"

#include <cstdio>
#include <cstring>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    static const int kCodes[] = {220, 331, 230, 257, 200, 227, 213, 150, 226};
    const int expected = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    char want[8];
    std::snprintf(want, sizeof want, "%d ", expected);

    FTPConnection connection("fuzz.example", 21);
    connection.AttachStream(vfuzz::StreamOver(data + 1, size - 1));
    for (int reply = 0; reply < 4; ++reply) {
        const bool matched = connection.ReadReply(expected);
        const char* text = connection.Reply();
        VFUZZ_CHECK(std::memchr(text, '\0', 512) != nullptr);
        // Only the line with the code and a space ends a reply as matched.
        if (matched)
            VFUZZ_CHECK(std::strncmp(text, want, 4) == 0);
        uint16_t port = 0;
        if (connection.ParsePassivePort(port))
            VFUZZ_CHECK(port != 0);
        if (!matched)
            break;
    }
    return 0;
}
