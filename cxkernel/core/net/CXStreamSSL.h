#pragma once

#include "streams/CXStream.h"
#include "sync/ZelReadWriteLock.h"

#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>

class CXSSLContext;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;

// TLS over another, already connected stream (in practice a CXStreamTCP).
// The TLS library works on two memory buffers; this stream moves bytes
// between them and the transport, so any transport works and several threads
// may read and write at once. The handshake happens inside the first read or
// write.
//
// Flag 0x400 asks for partial reads, as on the TCP stream: a read returns
// once one record has brought data, so a slow peer's bytes are seen as they
// arrive.
//
// Results recorded: -11 detached; -3 with flag 0x200 when the peer closed the
// TLS session cleanly; -10 for a TLS failure (a bad certificate included);
// -4 when the transport ended without a TLS close; otherwise the transport's
// own error.
class CXStreamSSL : public CXStream
{
public:
    CXStreamSSL();
    ~CXStreamSSL() override;

    // Starts a session over the transport (closing any earlier one). A client
    // must name the host it expects: it is sent as the server name and the
    // peer's certificate must be issued for it (a dotted IPv4 text is checked
    // as an address). False, with nothing attached, without a transport,
    // without a host name for a client, or when the context trusts nothing.
    bool Attach(CXSSLContext* context, CXStream* transport, bool client, const char* hostName = nullptr);
    // Ends the session without a TLS close and without closing the transport.
    void Detach();
    bool IsAttached() const { return m_transport != nullptr; }

    // Only 0x400 can change.
    void SetFlags(uint32_t value, uint32_t mask) override;
    CXResult Close() override;
    CXResult Flush() override;

protected:
    uint64_t WriteRaw(const void* bytes, uint64_t n) override;
    uint64_t ReadRaw(void* buffer, uint64_t n) override;

private:
    using StateLock = std::unique_lock<std::mutex>;

    // Sends what the library has written; false when the transport failed.
    bool SendPending(StateLock& state);
    bool Pump(StateLock& state, bool wantInput);
    void DrainOutput(StateLock& state);
    // The transport's failure, with an end of data (the connection closed
    // under the session) reported as a broken pipe.
    void RecordTransportFailure();
    void RecordTLSFailure(const char* method, StateLock& state);
    void CloseLocked(StateLock& state);
    void DetachLocked(StateLock& state);

    CXSSLContext* m_context = nullptr;
    CXStream* m_transport = nullptr;
    SSL* m_ssl = nullptr;
    BIO* m_incoming = nullptr;
    BIO* m_outgoing = nullptr;
    bool m_wantRead = false;
    Zel::ReadWriteLock m_lock;
    std::mutex m_state;
    std::mutex m_output;
    // One thread at a time reads the transport; others that want input wait
    // for that read to end and retry, rather than read again behind it (the
    // second read could wait for bytes the peer sends only after our reply).
    bool m_reading = false;
    // Threads inside a write. While one is there it sends what is pending
    // and a reader never does: a reader blocked sending (a peer that is
    // itself blocked sending to us) would leave no one to read.
    int m_writers = 0;
    uint64_t m_readsDone = 0;
    std::condition_variable m_readDone;
};
