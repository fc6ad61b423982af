/*
 * Keeps a connection's stream pointers, sticky status and line-end state in step, and sends and
 * reads over them. ReadByte and SendBytes use m_stream, while Close and HasWaitingInput go to
 * m_raw, the transport below it, which is m_stream itself when there is no second stream. The
 * pointers change under m_lock, but reads and writes run without it, so a blocked read does not
 * keep Close out. The lock is recursive because GetStatus calls StreamFailureStatus with it held.
 */
#include "connection/NetConnection.h"

#include "net/CXStreamTCP.h"

#include "system/VoskLog.h"

#include <cstdarg>
#include <limits>
#include <sys/statvfs.h>
#include <cstdio>
#include <string>
#include <vector>

NetConnection::~NetConnection()
{
    // Not through the virtual slot: a derived part is already gone here.
    FreeStreams();
}

void NetConnection::Close()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_status == kOK)
        m_status = kClosed;
    if (m_raw)
        m_raw->Close();
}

uint32_t NetConnection::GetStatus()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_status != kOK)
        return m_status;
    if (!m_stream)
        return kNoStream;
    if (m_stream->HasFailed())
        return StreamFailureStatus();
    return kOK;
}

uint32_t NetConnection::StreamFailureStatus()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Two streams are TLS over its transport; the TLS stream records -10 for
    // a peer it refused (certificate, name) or a broken session, and the
    // transport's own error otherwise.
    if (m_stream && m_ownedRaw && m_stream->GetError() == CXResultFailed)
        return kProxyOrTLSFailed;
    return kStreamFailed;
}

bool NetConnection::HasWaitingInput()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The cast gives null for no stream and for a transport that is not TCP, and both read as
    // nothing waiting.
    const auto* tcp = dynamic_cast<const CXStreamTCP*>(m_raw);
    return tcp && tcp->HasWaitingInput();
}

void NetConnection::SetError(uint32_t code)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_status == kOK)
        m_status = code;
}

void NetConnection::ClearError()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_status = kOK;
}

void NetConnection::AttachStream(std::unique_ptr<CXStream> stream)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_ownedRaw.reset();
    m_stream = std::move(stream);
    m_raw = m_stream.get();
    m_pendingLineEnd = 0;
    m_pairedLineEnds = false;
}

void NetConnection::AttachStreams(std::unique_ptr<CXStream> stream, std::unique_ptr<CXStream> raw)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Replacing m_stream first frees an old TLS stream while the transport it runs over still
    // exists.
    m_stream = std::move(stream);
    m_ownedRaw = std::move(raw);
    m_raw = m_ownedRaw ? m_ownedRaw.get() : m_stream.get();
    m_pendingLineEnd = 0;
    m_pairedLineEnds = false;
}

void NetConnection::FreeStreams()
{
    // The streams are moved out under the lock and freed after it, so a Close on another thread
    // finds a null m_raw, not a freed one. The TLS stream goes first, as it works over the raw
    // one.
    std::unique_ptr<CXStream> stream;
    std::unique_ptr<CXStream> raw;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (m_raw)
            m_raw->Close();
        stream = std::move(m_stream);
        raw = std::move(m_ownedRaw);
        m_raw = nullptr;
    }
    stream.reset();
    raw.reset();
}

bool NetConnection::HasStream()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_stream != nullptr;
}

bool NetConnection::ReadByte(uint8_t& byte)
{
    CXStream* stream = Stream();
    if (!stream)
        return false;
    return stream->ReadBytes(&byte, 1) == 1;
}

bool NetConnection::ReadLine(char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return false;
    uint32_t length = 0;
    buffer[0] = '\0';
    bool result = true;
    for (;;) {
        length = 0;
        uint8_t end = 0;
        for (;;) {
            uint8_t c = 0;
            if (!ReadByte(c)) {
                buffer[0] = '\0';
                return false;
            }
            if (c == '\r' || c == '\n') {
                end = c;
                break;
            }
            // With a size of 8 the first 7 bytes are kept; the rest of the line is still read, so
            // the next call starts at a new line.
            if (length + 1 < size)
                buffer[length++] = char(c);
        }
        buffer[length] = '\0';
        if (length > 0) {
            m_pendingLineEnd = end;
            break;
        }
        if (m_pendingLineEnd == 0) {
            m_pendingLineEnd = end;
            result = false;
            break;
        }
        // For a peer that sends single ends, the same end twice is the blank line that closes a
        // header block.
        if (end == m_pendingLineEnd) {
            m_pendingLineEnd = 0;
            return false;
        }
        // The second half of a CR LF or LF CR pair: the real line follows.
        m_pendingLineEnd = 0;
        m_pairedLineEnds = true;
    }
    // After a CR the partner is not read until the peer is known to send pairs, since a peer with
    // single ends might send nothing more and the read would block. For a CR LF b CR LF, the first
    // call stops at CR; the second meets LF, notes pairs, and from then on takes both halves at
    // once.
    if (m_pairedLineEnds && m_pendingLineEnd != 0) {
        uint8_t c = 0;
        const uint8_t pending = m_pendingLineEnd;
        m_pendingLineEnd = 0;
        if (!ReadByte(c) || (c != '\r' && c != '\n') || c == pending) {
            buffer[0] = '\0';
            return false;
        }
    }
    return result;
}

bool NetConnection::SendBytes(const void* bytes, uint64_t n)
{
    CXStream* stream = Stream();
    if (!stream)
        return false;
    const uint64_t written = stream->Write(bytes, n);
    stream->Flush();
    return written == n && !stream->HasFailed();
}

bool NetConnection::SendFormatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // A va_list can be walked once, so the pass that measures gets a copy. The closing NUL has
    // room in the vector but is not sent.
    va_list copy;
    va_copy(copy, arguments);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) {
        va_end(arguments);
        return false;
    }
    std::vector<char> text(size_t(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    return SendBytes(text.data(), uint64_t(needed));
}

bool NetConnection::DiskHasRoom(const char* path, uint64_t bytes, uint64_t reserve, const char* method)
{
    std::string folder = path ? path : "";
    const size_t slash = folder.rfind('/');
    // The file may not exist yet, so its folder is asked: a/b.zip gives a, b.zip gives the current
    // folder and /b.zip the root.
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    struct statvfs disk
    {};
    if (::statvfs(folder.c_str(), &disk) != 0)
        return true; // the open that follows reports a folder that is not there
    constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
    const uint64_t blocks = uint64_t(disk.f_bavail);
    const uint64_t blockSize = uint64_t(disk.f_frsize);
    // Both the product and the sum stop at the largest value instead of wrapping round to a small
    // one. 1000 blocks of 4096 bytes give 4096000 bytes of room.
    const uint64_t room = blockSize != 0 && blocks > kMost / blockSize ? kMost : blocks * blockSize;
    const uint64_t needed = bytes > kMost - reserve ? kMost : bytes + reserve;
    if (room >= needed)
        return true;
    char line[256];
    std::snprintf(line, sizeof line, "%s> no room on the disk for the download (%llu bytes to come, %llu free)",
                  method, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(room));
    VoskLog::LogToCurrent(2, line);
    return false;
}
