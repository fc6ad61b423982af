/*
 * Runs TLS over another stream, with two memory buffers between the library and the transport.
 * SSL_read and SSL_write touch only those buffers; SendPending and Pump move the bytes to and from
 * the transport. m_lock is held shared by transfers and exclusively by Attach and Detach, so the
 * session cannot vanish under a transfer. m_state guards the session and the counters and is
 * released during transport reads and writes, which lets one thread write while another waits for
 * input. Locks are taken in the order m_lock, m_state, m_output.
 */
#include "net/CXStreamSSL.h"

#include "system/CXDebugOutput.h"
#include "net/CXOpenSSLLocks.h"
#include "net/CXSSLContext.h"

#include <arpa/inet.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

constexpr int kChunk = 1024;
// Writes are handed to the library in pieces of this size and each piece is
// sent before the next, so a large write never sits whole in memory.
constexpr uint64_t kWritePiece = 16384;
// SSL_read takes its length as an int, and 1 GiB stays within that range.
constexpr uint64_t kReadPiece = 0x40000000;

class SharedHold
{
public:
    explicit SharedHold(Zel::ReadWriteLock& lock) : m_lock(lock) { m_lock.LockShared(); }
    ~SharedHold() { m_lock.UnlockShared(); }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

private:
    Zel::ReadWriteLock& m_lock;
};

class ExclusiveHold
{
public:
    explicit ExclusiveHold(Zel::ReadWriteLock& lock) : m_lock(lock) { m_lock.LockExclusive(); }
    ~ExclusiveHold() { m_lock.Unlock(true); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    Zel::ReadWriteLock& m_lock;
};

} // namespace

CXStreamSSL::CXStreamSSL() : CXStream(CXStreamCanRead | CXStreamCanWrite | CXStreamSizeIsLeft)
{
    CXOpenSSLLocks::Acquire();
}

CXStreamSSL::~CXStreamSSL()
{
    // Detach sends what is still buffered but neither queues a close alert nor closes the
    // transport; that takes Close. It comes before the library use is given up because it frees
    // the session.
    Detach();
    CXOpenSSLLocks::Release();
}

bool CXStreamSSL::Attach(CXSSLContext* context, CXStream* transport, bool client, const char* hostName)
{
    ExclusiveHold exclusive(m_lock);
    StateLock state(m_state);
    // An earlier session is ended first, even when the new arguments then turn out to be unusable.
    if (m_transport) {
        CloseLocked(state);
        DetachLocked(state);
    }
    if (!transport)
        return false;
    ClearError();
    if (!context || !context->Handle()) {
        CXDebugPrintLong("CXStreamSSL::Attach> no TLS context");
        SetError(CXResultInvalidArgument);
        return false;
    }
    if (client && (!hostName || !*hostName)) {
        CXDebugPrintLong("CXStreamSSL::Attach> a client needs the host name to check the server against");
        SetError(CXResultInvalidArgument);
        return false;
    }
    if (!context->EnsureTrust()) {
        CXDebugPrintLong("CXStreamSSL::Attach> no trusted certificates; refusing the connection");
        SetError(CXResultFailed);
        return false;
    }

    SSL* ssl = SSL_new(context->Handle());
    BIO* incoming = BIO_new(BIO_s_mem());
    BIO* outgoing = BIO_new(BIO_s_mem());
    if (!ssl || !incoming || !outgoing) {
        SSL_free(ssl);
        BIO_free(incoming);
        BIO_free(outgoing);
        CXDebugPrintLong("CXStreamSSL::Attach> cannot create the TLS session");
        CXLogOpenSSLError();
        SetError(CXResultLimitExceeded);
        return false;
    }
    // From here the session owns both buffers, so the failure path below frees only ssl.
    SSL_set_bio(ssl, incoming, outgoing);
    if (client) {
        bool named;
        in_addr address;
        if (inet_pton(AF_INET, hostName, &address) == 1) {
            named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), hostName) == 1;
        } else {
            // A wildcard must fill a whole label: *.example.com can match, w*.example.com cannot.
            SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            named = SSL_set_tlsext_host_name(ssl, hostName) == 1 && SSL_set1_host(ssl, hostName) == 1;
        }
        if (!named) {
            CXDebugPrintLong("CXStreamSSL::Attach> cannot use '%s' as the server's name", hostName);
            CXLogOpenSSLError();
            SSL_free(ssl);
            SetError(CXResultInvalidArgument);
            return false;
        }
        SSL_set_connect_state(ssl);
    } else {
        SSL_set_accept_state(ssl);
    }

    // The members are set only after the last check, so a refused Attach leaves the stream
    // detached.
    m_context = context;
    m_transport = transport;
    m_ssl = ssl;
    m_incoming = incoming;
    m_outgoing = outgoing;
    m_wantRead = false;
    transport->SetFlags(CXStreamTCPState, CXStreamTCPState);
    m_flags = (m_flags | CXStreamOpen) & ~CXStreamEndReached;
    return true;
}

void CXStreamSSL::Detach()
{
    ExclusiveHold exclusive(m_lock);
    StateLock state(m_state);
    DetachLocked(state);
}

void CXStreamSSL::DetachLocked(StateLock& state)
{
    if (!m_transport)
        return;
    DrainOutput(state);
    m_flags &= ~CXStreamOpen;
    SSL_free(m_ssl); // frees both memory buffers
    m_transport->SetFlags(0, CXStreamTCPState);
    m_context = nullptr;
    m_transport = nullptr;
    m_ssl = nullptr;
    m_incoming = nullptr;
    m_outgoing = nullptr;
    m_wantRead = false;
}

void CXStreamSSL::RecordTransportFailure()
{
    // The first failure is the one that explains the others.
    if (HasFailed())
        return;
    const CXResult error = m_transport->GetError();
    // A transport that ends without a TLS close alert has not ended cleanly, so its end of data is
    // reported as a broken pipe.
    SetError(error == CXResultOK || error == CXResultEndOfData ? CXResultBrokenPipe : error);
}

void CXStreamSSL::RecordTLSFailure(const char* method, StateLock& state)
{
    const long verify = SSL_get_verify_result(m_ssl);
    if (verify != X509_V_OK)
        CXDebugPrintLong("%s> peer certificate refused: %s", method, X509_verify_cert_error_string(verify));
    else
        CXDebugPrintLong("%s> TLS failure", method);
    CXLogOpenSSLError();
    // SSL_get_error also looks at the thread's error queue; leftovers would turn a later plain
    // wait for input into a failure.
    ERR_clear_error();
    if (!HasFailed())
        SetError(CXResultFailed);
    // The alert the library queued tells the peer to hang up, which also
    // frees any thread of ours still waiting on the transport.
    SendPending(state);
}

bool CXStreamSSL::SendPending(StateLock& state)
{
    while (BIO_ctrl_pending(m_outgoing) > 0) {
        char chunk[kChunk];
        const int n = BIO_read(m_outgoing, chunk, kChunk);
        if (n <= 0)
            break;
        // The output lock is taken before the state is left, so pieces reach
        // the transport in the order they left the buffer.
        std::unique_lock<std::mutex> output(m_output);
        state.unlock();
        const uint64_t written = m_transport->Write(chunk, uint64_t(n));
        // m_output must be let go before m_state is taken again: a thread waiting for m_output
        // holds m_state, and the two would block each other for good.
        output.unlock();
        state.lock();
        if (written != uint64_t(n)) {
            RecordTransportFailure();
            return false;
        }
    }
    return true;
}

bool CXStreamSSL::Pump(StateLock& state, bool wantInput)
{
    // A thread after input leaves the sending to an active writer; one that is not after input
    // sends for itself.
    if ((!wantInput || m_writers == 0) && !SendPending(state))
        return false;
    // SendPending gives up m_state, so another thread may have read meanwhile and cleared
    // m_wantRead. The caller then tries the library again instead of waiting for bytes that may
    // already be here.
    if (m_wantRead && wantInput) {
        if (m_reading) {
            // Another thread is reading: what it brings may be all we need.
            const uint64_t before = m_readsDone;
            // The counter is compared, not m_reading, because another read may already have begun
            // when this thread wakes.
            m_readDone.wait(state, [&] { return m_readsDone != before; });
            return !HasFailed();
        }
        m_reading = true;
        state.unlock();
        char chunk[kChunk];
        const uint64_t got = m_transport->ReadBytes(chunk, kChunk);
        state.lock();
        m_reading = false;
        ++m_readsDone;
        m_wantRead = false;
        if (got > 0)
            BIO_write(m_incoming, chunk, int(got));
        else
            RecordTransportFailure();
        m_readDone.notify_all();
        return got > 0;
    }
    return false;
}

void CXStreamSSL::DrainOutput(StateLock& state)
{
    while (BIO_ctrl_pending(m_outgoing) > 0 && !HasFailed())
        Pump(state, false);
}

uint64_t CXStreamSSL::ReadRaw(void* buffer, uint64_t n)
{
    SharedHold shared(m_lock);
    StateLock state(m_state);
    if (!m_ssl) {
        SetError(CXResultWrongState);
        return 0;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < n && !HasFailed()) {
        const uint64_t ask = n - done < kReadPiece ? n - done : kReadPiece;
        const int result = SSL_read(m_ssl, bytes + done, int(ask));
        switch (SSL_get_error(m_ssl, result)) {
        case SSL_ERROR_NONE:
            done += uint64_t(result);
            // With this flag the read ends after the first data, so a request for 4096 bytes may
            // return 100. Without it the loop goes on until n bytes, the end of data or a failure.
            if (m_flags & CXStreamTCPState)
                n = done;
            break;
        case SSL_ERROR_WANT_READ:
            m_wantRead = true;
            Pump(state, true);
            break;
        case SSL_ERROR_WANT_WRITE:
            Pump(state, false);
            break;
        case SSL_ERROR_ZERO_RETURN:
            // The peer closed the session cleanly: the one true end of data.
            SetError(CXResultEndOfData);
            m_flags |= CXStreamEndReached;
            break;
        default:
            RecordTLSFailure("CXStreamSSL::ReadRaw", state);
            break;
        }
    }
    // Reading can produce records of its own (handshake replies, key updates);
    // a thread inside a write sends them.
    if (!HasFailed() && m_writers == 0)
        DrainOutput(state);
    return done;
}

uint64_t CXStreamSSL::WriteRaw(const void* bytes, uint64_t n)
{
    SharedHold shared(m_lock);
    StateLock state(m_state);
    if (!m_ssl) {
        SetError(CXResultWrongState);
        return 0;
    }
    const auto* data = static_cast<const uint8_t*>(bytes);
    uint64_t done = 0;
    ++m_writers;
    while (done < n && !HasFailed()) {
        const uint64_t ask = n - done < kWritePiece ? n - done : kWritePiece;
        // After a wait done has not moved, so the retry passes the same pointer and length, as
        // SSL_write requires.
        const int result = SSL_write(m_ssl, data + done, int(ask));
        switch (SSL_get_error(m_ssl, result)) {
        case SSL_ERROR_NONE:
            done += uint64_t(result);
            DrainOutput(state);
            break;
        case SSL_ERROR_WANT_READ:
            // The writer sends its own records before it waits for the peer's.
            m_wantRead = true;
            // Sent here because Pump skips sending for a thread after input while m_writers is
            // above 0, as it is now.
            if (SendPending(state))
                Pump(state, true);
            break;
        case SSL_ERROR_WANT_WRITE:
            Pump(state, false);
            break;
        default:
            RecordTLSFailure("CXStreamSSL::WriteRaw", state);
            break;
        }
    }
    // What readers produced meanwhile was left to us.
    if (!HasFailed())
        DrainOutput(state);
    // Unless sending failed, DrainOutput returns with the buffer empty and m_state held, so the
    // count drops before a reader can add a record that it would leave to this writer.
    --m_writers;
    return done;
}

void CXStreamSSL::SetFlags(uint32_t value, uint32_t mask)
{
    // Only m_state is taken, so the flag can be changed while a read is waiting on the transport.
    StateLock state(m_state);
    if (mask & CXStreamTCPState)
        m_flags = (m_flags & ~CXStreamTCPState) | (value & CXStreamTCPState);
}

CXResult CXStreamSSL::Flush()
{
    SharedHold shared(m_lock);
    StateLock state(m_state);
    if (!m_ssl) {
        SetError(CXResultWrongState);
        return CXResultWrongState;
    }
    DrainOutput(state);
    return GetError();
}

void CXStreamSSL::CloseLocked(StateLock& state)
{
    // A close alert after a finished handshake, so the peer can tell the end
    // of the session from a cut connection.
    if (SSL_is_init_finished(m_ssl) && !HasFailed())
        SSL_shutdown(m_ssl);
    DrainOutput(state);
    m_transport->Close();
}

CXResult CXStreamSSL::Close()
{
    {
        // The hold is shared because an exclusive one would wait for a reader that is itself
        // waiting on the transport. The transport is closed first, and Detach takes the exclusive
        // lock afterwards.
        SharedHold shared(m_lock);
        StateLock state(m_state);
        if (!m_transport)
            return CXResultOK;
        CloseLocked(state);
    }
    Detach();
    return CXResultOK;
}
