/*
 * Opens a tunnel through an HTTP proxy: it connects, sends a CONNECT request, reads the reply
 * header up to its blank line and judges the status in the first line. On success the stream stays
 * open at the first byte of the tunnelled data. A failure after the connection is made closes the
 * stream, so a half-made tunnel is not left for later reads and writes.
 */
#include "net/CXStreamProxyHTTP.h"

#include "system/CXDebugOutput.h"
#include "text/CXTextBuilder.h"

#include <cstring>

namespace {

// "HTTP/1.x NNN ...": the status when the line has that shape, else -1.
int32_t StatusOf(const char* line, uint64_t length)
{
    // Twelve characters is the shortest match, "HTTP/1.0 200", with the digits at 9 to 11. The
    // character after the dot is not checked, so 1.1 passes too.
    if (length < 12 || std::strncmp(line, "HTTP/1.", 7) != 0 || line[8] != ' ')
        return -1;
    int32_t status = 0;
    for (int i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return -1;
        status = status * 10 + (line[i] - '0');
    }
    if (length > 12 && line[12] != ' ')
        return -1;
    return status;
}

} // namespace

void CXStreamProxyHTTP::Connect(const char* host, uint16_t port, const CXSocketAddress& proxy)
{
    if (!host || !*host || std::strpbrk(host, "\r\n")) {
        // A line break would let the host text write request lines of its own.
        CXDebugPrintLong("CXStreamProxyHTTP::Connect> refusing a host name with a line break in it");
        Close();
        ClearError();
        SetError(CXResultInvalidArgument);
        return;
    }
    CXStreamTCP::Connect(proxy, 10000);
    if (HasFailed())
        return;

    CXTextBuilder request;
    request.AppendFormat("CONNECT %s:%d HTTP/1.0 \r\n\r\n", host, int(port));
    Write(request.Data(), request.Length());
    if (HasFailed()) {
        Close();
        return;
    }

    // The reply header, read one byte at a time so that nothing after the
    // blank line is taken from the tunnel.
    CXTextBuilder header;
    uint32_t returns = 0;
    uint32_t feeds = 0;
    for (;;) {
        char byte;
        if (ReadBytes(&byte, 1) != 1 || HasFailed()) {
            CXDebugPrintLong("CXStreamProxyHTTP::Connect> the proxy's reply stopped short");
            Close();
            return;
        }
        // Checked before the byte is added, so the header stays within 16384 bytes however much
        // the proxy sends.
        if (header.Length() >= kMaxReplyHeader) {
            CXDebugPrintLong("CXStreamProxyHTTP::Connect> the proxy's reply header is too long");
            Close();
            SetError(CXResultFailed);
            return;
        }
        header.AppendChar(byte);
        if (byte == '\r') {
            ++returns;
        } else if (byte == '\n') {
            ++feeds;
        } else {
            returns = 0;
            feeds = 0;
        }
        // For CR LF CR LF the counts go 1/0, 1/1, 2/1, 2/2, so the fourth byte ends the header. A
        // single line break stops at 1/1 and the next ordinary character resets both.
        if (returns == feeds && returns >= 2)
            break;
    }

    const char* text = header.Text();
    const char* lineEnd = std::strpbrk(text, "\r\n");
    const uint64_t lineLength = lineEnd ? uint64_t(lineEnd - text) : header.Length();
    const int32_t status = StatusOf(text, lineLength);
    // The -1 of a malformed line is below 200, so it is refused in the same way as a 407.
    if (status < 200 || status > 299) {
        CXDebugPrintLong("CXStreamProxyHTTP::Connect> the proxy refused the tunnel to %s:%d: '%.*s'", host, int(port),
                         int(lineLength < 200 ? lineLength : 200), text);
        Close();
        SetError(CXResultFailed);
    }
}
