#include "http/HTTPConnection.h"

#include "containers/TagContainer.h"
#include "identity/ApplicationIdentity.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamFile.h"
#include "system/VoskLog.h"
#include "text/CXString.h"

#include <cctype>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr uint64_t kBodyPiece = 65536;
constexpr uint64_t kPostPiece = 16384;
// Larger chunk sizes are not a body we take.
constexpr uint64_t kMaxChunkSize = uint64_t(1) << 56;

bool EqualsNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

// An optional "-" and decimal digits, nothing else; 64-bit, overflow refused.
bool ParseDecimal(const char* text, size_t n, int64_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < n && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == n)
        return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        const int digit = text[i] - '0';
        if (v > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = negative ? -v : v;
    return true;
}

void LogFailure(const char* method, const char* what)
{
    char line[256];
    std::snprintf(line, sizeof line, "%s> %s", method, what);
    VoskLog::LogToCurrent(2, line);
}

} // namespace

// ---------------------------------------------------------------------------

void HTTPCookieJar::Store(const char* text)
{
    const char* equals = std::strchr(text, '=');
    if (!equals)
        return;
    std::string name(text, size_t(equals - text));
    const char* value = equals + 1;
    const char* end = std::strchr(value, ';');
    std::string valueText = end ? std::string(value, size_t(end - value)) : std::string(value);
    int slot = -1;
    for (int i = 0; i < count; ++i)
        if (EqualsNoCase(names[i], name.c_str()))
            slot = i;
    if (slot < 0) {
        if (count >= kMaxCookies)
            return;
        slot = count++;
    }
    names[slot] = std::move(name);
    values[slot] = std::move(valueText);
}

void HTTPCookieJar::CopyCookiesFrom(const HTTPCookieJar& other)
{
    count = other.count;
    for (int i = 0; i < kMaxCookies; ++i) {
        names[i] = other.names[i];
        values[i] = other.values[i];
    }
}

// ---------------------------------------------------------------------------

int HTTPChunkedDecoder::HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

uint64_t HTTPChunkedDecoder::NeedBytes() const
{
    if (Finished())
        return 0;
    if (m_state == kData && m_lineEnd == 0)
        return m_size;
    return 1;
}

bool HTTPChunkedDecoder::Step(uint8_t c)
{
    const bool isLineEnd = c == '\r' || c == '\n';
    if (m_lineEnd != 0) {
        const uint8_t previous = m_lineEnd;
        m_lineEnd = 0;
        if (m_finalPending) {
            // The byte after the last line end belongs to the body only as
            // the partner of that line end.
            m_state = kDone;
            return isLineEnd && c != previous;
        }
        if (isLineEnd && c != previous)
            return true;
        return false;
    }
    switch (m_state) {
    case kSize: {
        const int digit = HexValue(c);
        if (digit >= 0) {
            if (m_size > (kMaxChunkSize >> 4)) {
                m_state = kFailed;
                return true;
            }
            m_size = m_size * 16 + uint64_t(digit);
        } else if (c == ' ') {
        } else if (c == ';') {
            m_state = kExtension;
        } else if (isLineEnd) {
            m_lineEnd = c;
            m_state = m_size > 0 ? kData : kTrailer;
            m_trailerLength = 0;
        } else {
            m_state = kFailed;
        }
        return true;
    }
    case kExtension:
        if (isLineEnd) {
            m_lineEnd = c;
            m_state = m_size > 0 ? kData : kTrailer;
            m_trailerLength = 0;
        }
        return true;
    case kDataEnd:
        if (isLineEnd) {
            m_lineEnd = c;
            m_size = 0;
            m_state = kSize;
        } else {
            m_state = kFailed;
        }
        return true;
    case kTrailer:
        if (isLineEnd) {
            if (m_trailerLength == 0) {
                if (c == '\n') {
                    m_state = kDone;
                } else {
                    m_lineEnd = c;
                    m_finalPending = true;
                }
            } else {
                m_trailerLength = 0;
                m_lineEnd = c;
            }
        } else {
            ++m_trailerLength;
        }
        return true;
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------

uint32_t HTTPConnection::GetStatus()
{
    const uint32_t status = NetConnection::GetStatus();
    if (status != kOK)
        return status;
    switch (m_responseClass) {
    case kClassSuccess:
    case kClassRedirect:
        return kOK;
    case kClassRefused:
        return kRefused;
    case kClassNoStatus:
        return kStreamFailed;
    default:
        return kOther;
    }
}

bool HTTPConnection::CheckRequestParts(const char* requestTarget, std::string& target, std::string& host)
{
    static const char kHex[] = "0123456789ABCDEF";
    target.clear();
    for (const char* p = requestTarget ? requestTarget : ""; *p; ++p) {
        const uint8_t c = uint8_t(*p);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            target += '%';
            target += kHex[c >> 4];
            target += kHex[c & 15];
        } else {
            target += char(c);
        }
    }
    if (target.empty())
        target = "/";
    host = url.host;
    for (const char c : host) {
        if (uint8_t(c) <= 0x20 || uint8_t(c) >= 0x7F) {
            LogFailure("HTTPConnection::SendRequest", "refused a host name with control or space bytes");
            SetError(kOther);
            return false;
        }
    }
    return true;
}

bool HTTPConnection::SendCookieLine()
{
    if (count <= 0)
        return true;
    std::string line = "Cookie: ";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += ';';
        line += names[i];
        line += '=';
        line += values[i];
    }
    line += "\r\n";
    return SendBytes(line.data(), line.size());
}

void HTTPConnection::SendGet(const char* requestTarget, uint64_t resumeOffset)
{
    if (GetStatus() != kOK)
        return;
    std::string target, host;
    if (!CheckRequestParts(requestTarget, target, host))
        return;
    m_requestPath = target;
    const std::string name = GetApplicationName();
    const uint32_t build = GetBuildNumber();
    std::string request;
    char line[1024];
    request += "GET " + target + " HTTP/1.1\r\n";
    std::snprintf(line, sizeof line, "User-Agent: %s/%u (PMX) %s/%u\r\n", name.c_str(), build, name.c_str(), build);
    request += line;
    request += "Host: " + host + "\r\n";
    request += "Proxy-Connection: Keep-Alive\r\n";
    request += "Connection: Keep-Alive\r\n";
    if (resumeOffset != 0) {
        std::snprintf(line, sizeof line, "Range: bytes=%llu-\r\n", static_cast<unsigned long long>(resumeOffset));
        request += line;
    }
    // One write for the request line and headers: a request that goes out in
    // one piece is answered sooner.
    if (!SendBytes(request.data(), request.size()) || !SendCookieLine() || !SendBytes("\r\n", 2))
        SetError(StreamFailureStatus());
    m_bytesReceived.store(0, std::memory_order_relaxed);
    m_contentLength = 0;
}

void HTTPConnection::SendPost(const char* requestTarget, const TagContainer& form)
{
    if (GetStatus() != kOK)
        return;
    std::string target, host;
    if (!CheckRequestParts(requestTarget, target, host))
        return;
    m_requestPath = target;

    std::string body;
    char line[1024];
    for (uint64_t i = 0, n = form.GetTagCount(); i < n; ++i) {
        const Zel::PString tagName = form.GetTagName(i);
        const std::string name = tagName.Text();
        if (name.find('"') != std::string::npos || name.find('\r') != std::string::npos ||
            name.find('\n') != std::string::npos) {
            LogFailure("HTTPConnection::SendPost", "refused a form field name with a quote or line break");
            SetError(kOther);
            return;
        }
        body += "--";
        body += kBoundary;
        body += "\r\n";
        if (form.GetTagKind(tagName) == BCSKindSoup) {
            const TagContainer part = form.GetSoup(tagName);
            std::string fileName = part.GetString(TagContainer::MakeTagName("filename")).Text();
            for (char& c : fileName)
                if (c == '"' || c == '\r' || c == '\n')
                    c = '_';
            const BCSRawDataPtr data = part.GetDataBlock(TagContainer::MakeTagName("filedata"));
            const uint8_t* bytes = data ? data->GetBytes() : nullptr;
            const uint64_t size = data ? data->GetLength() : 0;
            body += "content-disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"\r\n";
            body += "Content-type: application/binary\r\n";
            body += "Content-Transfer-Encoding: binary\r\n";
            std::snprintf(line, sizeof line, "Content-Length: %llu\r\n\r\n", static_cast<unsigned long long>(size));
            body += line;
            if (bytes && size)
                body.append(reinterpret_cast<const char*>(bytes), size_t(size));
            body += "\r\n";
        } else {
            body += "content-disposition: form-data; name=\"" + name + "\"\r\n\r\n";
            body += form.GetString(tagName).Text();
            body += "\r\n";
        }
    }
    body += "--";
    body += kBoundary;
    body += "--\r\n";

    const std::string name = GetApplicationName();
    const uint32_t build = GetBuildNumber();
    std::string request = "POST " + target + " HTTP/1.1\r\n";
    std::snprintf(line, sizeof line, "User-Agent: %s/%u (PMX) %s/%u\r\n", name.c_str(), build, name.c_str(), build);
    request += line;
    request += "Host: " + host + "\r\n";
    request += "Connection: Close\r\n";
    request += "Content-type: multipart/form-data, boundary=";
    request += kBoundary;
    request += "\r\n";
    if (!SendBytes(request.data(), request.size()) || !SendCookieLine()) {
        SetError(StreamFailureStatus());
        return;
    }
    std::snprintf(line, sizeof line, "Content-length: %llu\r\n\r\n", static_cast<unsigned long long>(body.size()));
    if (!SendBytes(line, std::strlen(line))) {
        SetError(StreamFailureStatus());
        return;
    }
    m_bytesSent.store(0, std::memory_order_relaxed);
    m_bytesToSend.store(int64_t(body.size()), std::memory_order_relaxed);
    for (uint64_t at = 0; at < body.size(); at += kPostPiece) {
        const uint64_t piece = body.size() - at < kPostPiece ? body.size() - at : kPostPiece;
        {
            std::lock_guard<std::recursive_mutex> hold(m_lock);
            if (NetConnection::GetStatus() != kOK)
                return;
            if (!SendBytes(body.data() + at, piece)) {
                SetError(StreamFailureStatus());
                return;
            }
        }
        m_bytesSent.fetch_add(int64_t(piece), std::memory_order_relaxed);
    }
    m_bytesReceived.store(0, std::memory_order_relaxed);
    m_contentLength = 0;
}

bool HTTPConnection::LineMatches(const char* line, const char* pattern)
{
    for (; *pattern; ++pattern, ++line) {
        if (*line == '\0')
            return false;
        if (*pattern == '?')
            continue;
        if (std::tolower(uint8_t(*line)) != std::tolower(uint8_t(*pattern)))
            return false;
    }
    return true;
}

void HTTPConnection::HandleRange(const char* text, int64_t& total)
{
    const char* slash = std::strchr(text, '/');
    if (!slash)
        return;
    int64_t stated = 0;
    if (ParseDecimal(slash + 1, std::strlen(slash + 1), stated) && stated >= 0)
        total = stated;
    const size_t firstPart = size_t(slash - text);
    if (firstPart == 1 && text[0] == '*')
        return;
    const char* dash = static_cast<const char*>(std::memchr(text, '-', firstPart));
    const size_t firstLength = dash ? size_t(dash - text) : firstPart;
    int64_t first = 0;
    if (ParseDecimal(text, firstLength, first) && first >= 0)
        m_rangeStart = first;
}

bool HTTPConnection::ReadResponseHeaders()
{
    if (NetConnection::GetStatus() != kOK)
        return false;
    m_location.clear();
    m_transferEncoding.clear();
    m_contentLength = 0;
    m_rangeStart = 0;
    m_bodyEnd = -1;
    m_rangeTotalStated = false;
    m_bytesExpected.store(0, std::memory_order_relaxed);
    m_responseClass = kClassRefused;
    m_statusCode = 0;
    m_bodyTooLarge = false;
    m_emptyBody = false;

    // Content-Length and Content-Range may come in either order: both are
    // kept and the whole length is settled once the block has ended.
    int64_t statedLength = -1;
    int64_t rangeTotal = -1;
    char line[kMaxHeaderLine + 1];
    if (!ReadLine(line, sizeof line)) {
        m_responseClass = kClassNoStatus;
        return false;
    }
    do {
        if (LineMatches(line, "HTTP/?.? 2?? ") || LineMatches(line, "HTTP/?.? 3?? ") ||
            LineMatches(line, "HTTP/?.? 4?? ") || LineMatches(line, "HTTP/?.? 5?? ")) {
            const char digit = line[9];
            m_responseClass = digit == '2' ? kClassSuccess : digit == '3' ? kClassRedirect : kClassRefused;
            if (std::isdigit(uint8_t(line[10])) && std::isdigit(uint8_t(line[11])))
                m_statusCode = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
        } else if (LineMatches(line, "Set-Cookie: ")) {
            Store(line + 12);
        } else if (LineMatches(line, "Location: ")) {
            m_location = line + 10;
        } else if (LineMatches(line, "Transfer-Encoding: ")) {
            m_transferEncoding = line + 19;
        } else if (LineMatches(line, "Content-Length: ")) {
            const char* p = line + 16;
            size_t n = 0;
            while (p[n] >= '0' && p[n] <= '9')
                ++n;
            int64_t length = 0;
            if (n == 0 || !ParseDecimal(p, n, length))
                length = 0;
            statedLength = n > 0 ? length : -1;
            m_emptyBody = n > 0 && length == 0;
        } else if (LineMatches(line, "Content-Range: bytes ")) {
            HandleRange(line + 21, rangeTotal);
        } else if (LineMatches(line, "Proxy-Connection: close") || LineMatches(line, "Connection: close")) {
            m_closed = true;
        }
    } while (ReadLine(line, sizeof line));
    if (m_statusCode == 204 || m_statusCode == 304)
        m_emptyBody = true;
    m_rangeTotalStated = rangeTotal >= 0;
    if (rangeTotal >= 0)
        m_contentLength = rangeTotal;
    else if (statedLength >= 0 && statedLength <= std::numeric_limits<int64_t>::max() - m_rangeStart)
        m_contentLength = m_rangeStart + statedLength;
    if (statedLength >= 0 && statedLength <= std::numeric_limits<int64_t>::max() - m_rangeStart)
        m_bodyEnd = m_rangeStart + statedLength;
    else if (rangeTotal >= 0)
        m_bodyEnd = rangeTotal;
    if (m_statusCode == 204 || m_statusCode == 304) {
        // Never a body, whatever length the headers name.
        m_contentLength = 0;
        m_bodyEnd = m_rangeStart;
        m_rangeTotalStated = false;
    }
    m_bytesExpected.store(m_contentLength, std::memory_order_relaxed);
    return m_responseClass != kClassRefused;
}

bool HTTPConnection::Deliver(CXStream& out, const uint8_t* bytes, uint64_t n)
{
    if (m_maxBodyBytes != 0) {
        const uint64_t have = uint64_t(m_bytesReceived.load(std::memory_order_relaxed));
        if (have > m_maxBodyBytes || n > m_maxBodyBytes - have) {
            m_bodyTooLarge = true;
            return false;
        }
    }
    if (out.Write(bytes, n) != n || out.HasFailed())
        return false;
    m_bytesReceived.fetch_add(int64_t(n), std::memory_order_relaxed);
    return true;
}

bool HTTPConnection::ReceiveChunked(CXStream& out)
{
    HTTPChunkedDecoder decoder;
    std::vector<uint8_t> buffer(kBodyPiece);
    bool sinkFailed = false;
    CXStream* stream = Stream();
    while (!decoder.Finished() && !sinkFailed) {
        uint64_t want = decoder.NeedBytes();
        if (want > buffer.size())
            want = buffer.size();
        const uint64_t got = stream->ReadBytes(buffer.data(), want);
        if (got == 0)
            break;
        decoder.Feed(buffer.data(), got, [&](const uint8_t* data, uint64_t n) {
            if (!sinkFailed && !Deliver(out, data, n))
                sinkFailed = true;
        });
    }
    return decoder.Complete() && !sinkFailed;
}

bool HTTPConnection::ReceiveBody(CXStream& out)
{
    m_bytesReceived.store(m_rangeStart, std::memory_order_relaxed);
    if (GetStatus() != kOK || !Stream()) {
        m_closed = true;
        return false;
    }
    // Each read returns what has arrived, so the counters move with the
    // bytes rather than a buffer at a time.
    Stream()->SetFlags(CXStreamTCPState, CXStreamTCPState);
    bool result = false;
    if (EqualsNoCase(m_transferEncoding, "chunked")) {
        result = ReceiveChunked(out);
    } else if (m_emptyBody && m_bodyEnd <= m_rangeStart) {
        result = m_bodyEnd < 0 || !m_rangeTotalStated || m_rangeStart == m_contentLength;
    } else if (m_bodyEnd >= 0) {
        if (m_rangeTotalStated && m_bodyEnd > m_contentLength) {
            LogFailure("HTTPConnection::ReceiveBody", "the reply's Content-Length runs past its Content-Range total");
            m_closed = true;
            return false;
        }
        std::vector<uint8_t> buffer(kBodyPiece);
        result = true;
        for (;;) {
            const int64_t have = m_bytesReceived.load(std::memory_order_relaxed);
            if (have >= m_bodyEnd)
                break;
            const uint64_t left = uint64_t(m_bodyEnd - have);
            const uint64_t want = left < buffer.size() ? left : buffer.size();
            const uint64_t got = Stream()->ReadBytes(buffer.data(), want);
            if (got == 0) {
                result = false;
                break;
            }
            if (!Deliver(out, buffer.data(), got)) {
                result = false;
                break;
            }
        }
        if (result && m_bytesReceived.load(std::memory_order_relaxed) != m_contentLength) {
            // Part of a range: what is there is kept, yet it is not the whole.
            LogFailure("HTTPConnection::ReceiveBody", "the reply ends before the whole length it stated");
            result = false;
        }
    } else {
        std::vector<uint8_t> buffer(kBodyPiece);
        result = true;
        for (;;) {
            const uint64_t got = Stream()->ReadBytes(buffer.data(), buffer.size());
            if (got == 0)
                break;
            if (!Deliver(out, buffer.data(), got)) {
                result = false;
                break;
            }
        }
        // The end of the connection is the end of this body only when it was
        // the peer's own end; over TLS that is its close notice, and a
        // connection cut without one is a truncation.
        const CXResult end = Stream()->GetError();
        if (result && end != CXResultOK && end != CXResultEndOfData) {
            LogFailure("HTTPConnection::ReceiveBody", "the connection was cut before the body ended");
            result = false;
        }
        m_closed = true;
    }
    if (m_bodyTooLarge) {
        LogFailure("HTTPConnection::ReceiveBody", "the body is larger than allowed; cut");
        SetError(kRefused);
        m_closed = true;
        result = false;
    }
    if (!result)
        m_closed = true;
    return result;
}

bool HTTPConnection::DiscardBody(uint64_t limit)
{
    if (GetStatus() != kOK || !Stream() || m_closed) {
        m_closed = true;
        return false;
    }
    Stream()->SetFlags(CXStreamTCPState, CXStreamTCPState);
    std::vector<uint8_t> buffer(4096);
    bool result = false;
    if (EqualsNoCase(m_transferEncoding, "chunked")) {
        HTTPChunkedDecoder decoder;
        uint64_t dropped = 0;
        while (!decoder.Finished() && dropped <= limit) {
            uint64_t want = decoder.NeedBytes();
            if (want > buffer.size())
                want = buffer.size();
            const uint64_t got = Stream()->ReadBytes(buffer.data(), want);
            if (got == 0)
                break;
            decoder.Feed(buffer.data(), got, [&](const uint8_t*, uint64_t n) { dropped += n; });
        }
        result = decoder.Complete() && dropped <= limit;
    } else if (m_emptyBody && m_bodyEnd <= m_rangeStart) {
        result = true;
    } else if (m_bodyEnd >= m_rangeStart && uint64_t(m_bodyEnd - m_rangeStart) <= limit) {
        uint64_t left = uint64_t(m_bodyEnd - m_rangeStart);
        while (left > 0) {
            const uint64_t got = Stream()->ReadBytes(buffer.data(), left < buffer.size() ? left : buffer.size());
            if (got == 0)
                break;
            left -= got;
        }
        result = left == 0;
    }
    if (!result)
        m_closed = true;
    return result;
}

bool HTTPConnection::ReceiveBodyToFile(const char* localPath)
{
    if (GetStatus() != kOK)
        return false;
    // A stated length is checked before anything is written.
    if (m_maxBodyBytes != 0 && uint64_t(m_contentLength) > m_maxBodyBytes) {
        LogFailure("HTTPConnection::ReceiveBodyToFile", "the stated length is larger than allowed; not fetched");
        SetError(kRefused);
        m_closed = true;
        return false;
    }
    const int64_t still = m_contentLength > m_rangeStart ? m_contentLength - m_rangeStart : 0;
    if (!DiskHasRoom(localPath, uint64_t(still), m_freeSpaceReserve, "HTTPConnection::ReceiveBodyToFile")) {
        SetError(kOther);
        m_closed = true;
        return false;
    }
    CXStreamFile file;
    const CXString path(localPath);
    std::error_code error;
    if (m_rangeStart != 0) {
        // The bytes before the range start must all be there already; what
        // lies past it is replaced.
        const uint64_t size = std::filesystem::file_size(localPath, error);
        if (error || size < uint64_t(m_rangeStart)) {
            LogFailure("HTTPConnection::ReceiveBodyToFile", "the reply's range starts past the end of the file");
            m_closed = true;
            return false;
        }
        std::filesystem::resize_file(localPath, uint64_t(m_rangeStart), error);
        if (error || !file.Open(path, CXStreamFile::kModeUpdate))
            return false;
        if (file.Seek(m_rangeStart, SEEK_SET) != m_rangeStart) {
            file.Close();
            return false;
        }
    } else if (m_privateBodyFile) {
        std::filesystem::remove(localPath, error);
        if (!file.Open(path, CXStreamFile::kModeWriteFreshPrivate))
            return false;
    } else if (!file.Open(path, CXStreamFile::kModeWriteNew)) {
        return false;
    }
    bool result = ReceiveBody(file);
    if (file.Close() != CXResultOK)
        result = false;
    if (m_bodyTooLarge) {
        std::filesystem::remove(localPath, error);
        return false;
    }
    if (result && m_contentLength > 0 && (m_rangeTotalStated || m_transferEncoding.empty())) {
        const uint64_t size = std::filesystem::file_size(localPath, error);
        if (error || size != uint64_t(m_contentLength)) {
            LogFailure("HTTPConnection::ReceiveBodyToFile", "the file does not hold the whole length stated");
            result = false;
        }
    }
    return result;
}

void HTTPConnection::SendKeepAliveProbe()
{
    if (m_closed)
        return;
    SendBytes("\r\n", 2);
    if (!SendBytes("\r\n", 2))
        m_closed = true;
}
