#pragma once

#include "memory/CXNonCopyable.h"
#include "streams/CXResult.h"

#include <mutex>

class CXString;
typedef struct ssl_ctx_st SSL_CTX;

// One TLS-library context for client and server roles: TLS 1.2 at least,
// and the peer's certificate must verify. The trust comes from the
// certificate file when one was loaded, else from the system's store, loaded
// when first needed; a context that ends up trusting nothing refuses to make
// connections.
class CXSSLContext : private CXNonCopyable
{
public:
    CXSSLContext();
    ~CXSSLContext();

    // Trusts exactly the certificates in the file (PEM). 0, or -12 with the
    // reason logged; after a failure the context trusts nothing.
    CXResult LoadCertificateFile(const CXString& path);
    // Loads the system store unless a file was loaded; false when no trusted
    // certificate is available.
    bool EnsureTrust();

    SSL_CTX* Handle() const { return m_context; }

private:
    SSL_CTX* m_context = nullptr;
    std::mutex m_trustLock;
    bool m_trustChosen = false; // a file was loaded, or the system store tried
    bool m_trusted = false;
};

// Logs the oldest queued TLS-library error as "OpenSSL error: "<text>"".
void CXLogOpenSSLError();
