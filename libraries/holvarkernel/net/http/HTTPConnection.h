#pragma once

#include "connection/NetConnection.h"
#include "net/CXURL.h"

#include <cstdint>
#include <string>

class TagContainer;

// The cookies of one server: scheme, user, password, host and port of a
// request URL (path and query emptied) and up to four name=value pairs.
// Copied whole between a connection and the download manager's stored jars.
struct HTTPCookieJar
{
    static constexpr int kMaxCookies = 4;

    CXURL url;
    int count = 0;
    std::string names[kMaxCookies];
    std::string values[kMaxCookies];

    // From the text after "Set-Cookie: ": the name up to "=", the value up
    // to ";". A name held already (letters without case) is replaced; a
    // fifth distinct cookie is dropped.
    void Store(const char* text);
    void CopyCookiesFrom(const HTTPCookieJar& other);
};

// Decodes a chunked body fed in pieces. Pure: the caller moves the bytes.
// NeedBytes says how many bytes the next Feed may take without reading past
// the body, so a caller never consumes bytes of a following response.
class HTTPChunkedDecoder
{
public:
    // Feeds bytes; data bytes go to the sink (data, n) in order. Returns how
    // many input bytes were used; fewer than given only once finished.
    template <typename Sink>
    uint64_t Feed(const uint8_t* bytes, uint64_t n, Sink&& sink);
    bool Finished() const { return m_state == kDone || m_state == kFailed; }
    bool Complete() const { return m_state == kDone; }
    // At most this many bytes belong to the body from here on (at least 1
    // until finished).
    uint64_t NeedBytes() const;
    uint64_t Written() const { return m_written; }

private:
    enum State { kSize, kExtension, kSizeLineEnd, kData, kDataEnd, kTrailer, kTrailerLineEnd, kDone, kFailed };
    static int HexValue(uint8_t c);
    // One byte of the framing; false when the byte was left for the next
    // state (it was not the partner of the line end before it).
    bool Step(uint8_t c);

    State m_state = kSize;
    uint64_t m_size = 0;
    uint64_t m_written = 0;
    uint32_t m_trailerLength = 0;
    uint8_t m_lineEnd = 0; // the CR or LF just seen, whose partner may follow
    bool m_finalPending = false;
};

// The HTTP/1.1 client protocol over an attached stream: one GET (with resume
// by byte range) or one multipart form POST, the response header block, and
// the body into a file or a stream. It opens no sockets and follows no
// redirects: the download task does.
class HTTPConnection : public NetConnection, public HTTPCookieJar
{
public:
    // Response classes.
    static constexpr int kClassSuccess = 0;
    static constexpr int kClassRedirect = 1;
    static constexpr int kClassRefused = 2;
    static constexpr int kClassNoStatus = 3;

    static constexpr const char* kBoundary = "1E3N2D4";
    static constexpr uint32_t kMaxHeaderLine = 511;

    HTTPConnection() = default;

    // The connection's status, else by response class: 2 gives 4, 3 gives 7.
    uint32_t GetStatus() override;

    // Both refuse (status 8) a target or host that would change the request:
    // control bytes in the host, a line break anywhere. Bytes of the target
    // that cannot stand in a request line are percent-escaped.
    void SendGet(const char* requestTarget, uint64_t resumeOffset);
    void SendPost(const char* requestTarget, const TagContainer& form);
    // True for a 2xx or 3xx response. The whole length is the one the
    // server stated: the total of a Content-Range (whichever order it comes
    // in beside Content-Length), else the range start plus Content-Length.
    bool ReadResponseHeaders();
    // True when the whole body arrived and the file then holds exactly the
    // whole length the server stated (when it stated one). With a range
    // start the existing file is cut there and written from there on; a
    // range starting past the file's end is refused. A stated length above
    // the body limit, or one the file's disk has no room for, fails (status
    // 4, or 8 for the disk) before the file is touched; a body cut for its
    // size leaves no file.
    bool ReceiveBodyToFile(const char* localPath);
    // The same into any stream positioned where the body's first byte goes.
    // Bytes are counted as they arrive, not a buffer at a time. A body that
    // runs to the end of a TLS connection is whole only when the peer closed
    // the session; a connection cut under it is a truncation.
    bool ReceiveBody(CXStream& out);
    // Reads and drops the body of the response just read (a redirect's) so
    // the connection can carry the next request. False, with the connection
    // marked closed, for a body longer than the limit, one that runs to the
    // end of the connection, one cut short, or a reply that closes anyway.
    bool DiscardBody(uint64_t limit);
    void SendKeepAliveProbe();

    // A body larger than this (0: no limit) is cut and fails with status 4.
    void SetMaxBodyBytes(uint64_t bytes) { m_maxBodyBytes = bytes; }
    // What ReceiveBodyToFile leaves free on the file's disk beyond the body.
    void SetFreeSpaceReserve(uint64_t bytes) { m_freeSpaceReserve = bytes; }
    // A fresh body file readable by the user alone (a reply holding a
    // session cookie), made so before its first byte is written.
    void SetPrivateBodyFile(bool on) { m_privateBodyFile = on; }

    int GetResponseClass() const { return m_responseClass; }
    // The three digits of the status line; 0 without one.
    int GetStatusCode() const { return m_statusCode; }
    const std::string& GetLocation() const { return m_location; }
    const std::string& GetTransferEncoding() const { return m_transferEncoding; }
    const std::string& GetRequestPath() const { return m_requestPath; }
    bool IsClosed() const { return m_closed; }
    void MarkClosed() { m_closed = true; }
    // The whole length the server stated (0: none).
    int64_t GetContentLength() const { return m_contentLength; }
    int64_t GetRangeStart() const { return m_rangeStart; }

    // The header block's test of one line against a pattern: a prefix match,
    // letters without case, "?" any one character.
    static bool LineMatches(const char* line, const char* pattern);

private:
    bool CheckRequestParts(const char* requestTarget, std::string& target, std::string& host);
    bool SendCookieLine();
    void HandleRange(const char* text, int64_t& total);
    bool ReceiveChunked(CXStream& out);
    bool Deliver(CXStream& out, const uint8_t* bytes, uint64_t n);

    int m_responseClass = kClassSuccess;
    int m_statusCode = 0;
    std::string m_requestPath;
    std::string m_location;
    bool m_closed = false;
    std::string m_transferEncoding;
    int64_t m_contentLength = 0;
    int64_t m_rangeStart = 0;
    // Where the body ends in the whole (the range start plus Content-Length,
    // else the stated total); -1 when it runs to the end of the connection.
    int64_t m_bodyEnd = -1;
    bool m_rangeTotalStated = false;
    uint64_t m_maxBodyBytes = 0;
    uint64_t m_freeSpaceReserve = 0;
    bool m_privateBodyFile = false;
    bool m_bodyTooLarge = false;
    // A stated length of 0 (or a status without a body) is an empty body,
    // not one that runs to the end of the connection.
    bool m_emptyBody = false;
};

template <typename Sink>
uint64_t HTTPChunkedDecoder::Feed(const uint8_t* bytes, uint64_t n, Sink&& sink)
{
    uint64_t used = 0;
    while (used < n && !Finished()) {
        if (m_state == kData && m_lineEnd == 0) {
            const uint64_t take = n - used < m_size ? n - used : m_size;
            sink(bytes + used, take);
            used += take;
            m_written += take;
            m_size -= take;
            if (m_size == 0)
                m_state = kDataEnd;
            continue;
        }
        if (Step(bytes[used]))
            ++used;
    }
    return used;
}
