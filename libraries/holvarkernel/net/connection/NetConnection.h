#pragma once

#include "streams/CXStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The base of the client protocol connections (HTTP and FTP). It owns the
// stream a connection talks over, keeps the first error that happened on it
// (a sticky status), carries the byte counters progress is computed from and
// reads protocol lines.
//
// One transfer thread uses a connection at a time. Any other thread may call
// Close (that is how a transfer is cancelled) or SetError meanwhile; the lock
// guards the stream pointers and the status for them. Counters are atomics
// read without the lock: a stale progress value is fine.
//
// Lock order: the connection's lock is taken last, after any task or manager
// lock.
class NetConnection
{
public:
    // Status codes, shared with the download tasks' error codes.
    static constexpr uint32_t kOK = 0;
    static constexpr uint32_t kProxyOrTLSFailed = 1;
    static constexpr uint32_t kNotResolved = 2;
    static constexpr uint32_t kLoginRejected = 3;
    static constexpr uint32_t kRefused = 4;
    static constexpr uint32_t kClosed = 5;
    static constexpr uint32_t kNoStream = 6;
    static constexpr uint32_t kStreamFailed = 7;
    static constexpr uint32_t kOther = 8;

    NetConnection() = default;
    virtual ~NetConnection();
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // Status 5 unless an error came first; closes the raw stream so a blocked
    // read or write on another thread returns. The streams stay attached.
    virtual void Close();
    // The status; else 6 without a stream; else, when the stream failed, 1
    // for a TLS stream that refused its peer or session and 7 for any other
    // failure.
    virtual uint32_t GetStatus();
    // The first error wins.
    void SetError(uint32_t code);
    void ClearError();

    // The connection owns what it is given. With two streams the first is the
    // one read and written (TLS), the second the one closed (TCP under it);
    // the first is freed before the second.
    void AttachStream(std::unique_ptr<CXStream> stream);
    void AttachStreams(std::unique_ptr<CXStream> stream, std::unique_ptr<CXStream> raw);
    // Frees both streams (after closing them).
    void FreeStreams();
    bool HasStream();
    // Bytes (or the peer's end) wait on the connection unasked: it cannot
    // carry another request, whose reply would be read from behind them.
    bool HasWaitingInput();

    // One line ended by CR or LF (or a pair of them once the peer was seen to
    // send pairs) into the buffer, NUL-terminated and cut at size - 1 bytes.
    // True only for a non-empty line: a header block is read by calling this
    // until it returns false.
    bool ReadLine(char* buffer, uint32_t size);
    // printf formatting; true when every byte went out.
    bool SendFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool SendBytes(const void* bytes, uint64_t n);

    // Whether the disk that holds the path (a file to be written) has room
    // for the bytes still to come and the reserve beyond them; a failure is
    // logged for the method.
    static bool DiskHasRoom(const char* path, uint64_t bytes, uint64_t reserve, const char* method);

    int64_t BytesReceived() const { return m_bytesReceived.load(std::memory_order_relaxed); }
    int64_t BytesExpected() const { return m_bytesExpected.load(std::memory_order_relaxed); }
    int64_t BytesSent() const { return m_bytesSent.load(std::memory_order_relaxed); }
    int64_t BytesToSend() const { return m_bytesToSend.load(std::memory_order_relaxed); }

protected:
    // The stream of the transfer thread; only that thread attaches or frees
    // it, so it reads the pointer without the lock.
    CXStream* Stream() const { return m_stream.get(); }
    // Reads exactly one byte; false on a failed read.
    bool ReadByte(uint8_t& byte);
    // The status a failed stream stands for (1 or 7, as GetStatus gives).
    uint32_t StreamFailureStatus();

    std::recursive_mutex m_lock;
    std::atomic<int64_t> m_bytesReceived{0};
    std::atomic<int64_t> m_bytesExpected{0};
    std::atomic<int64_t> m_bytesSent{0};
    std::atomic<int64_t> m_bytesToSend{0};

private:
    uint32_t m_status = 0;
    uint8_t m_pendingLineEnd = 0;
    bool m_pairedLineEnds = false;
    std::unique_ptr<CXStream> m_stream;
    std::unique_ptr<CXStream> m_ownedRaw; // when it differs from m_stream
    CXStream* m_raw = nullptr;
};
