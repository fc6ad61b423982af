/*
 * Builds a TLS context that demands a verified peer, and decides which certificates it trusts. The
 * constructor sets up the library and the protocol rules; trust is left for later, when
 * LoadCertificateFile or EnsureTrust settles it under m_trustLock. m_trustChosen records that a
 * choice was made and m_trusted how it came out, so a failed attempt is remembered and EnsureTrust
 * does not repeat it.
 */
#include "net/CXSSLContext.h"

#include "system/CXDebugOutput.h"
#include "net/CXOpenSSLLocks.h"
#include "text/CXString.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

void InitialiseLibrary()
{
    static std::once_flag once;
    // One thread runs the set-up while others wait for it; a library older than 1.1.1 ends the
    // process here, before a context is made.
    std::call_once(once, [] {
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
        const uint64_t version = CXOpenSSLLocks::LibraryVersion();
        if (!CXOpenSSLLocks::IsSupportedVersion(version)) {
            CXDebugPrintLong("CXSSLContext::CXSSLContext> TLS library version %llx is too old",
                             static_cast<unsigned long long>(version));
            std::abort();
        }
    });
}

const char* EnvironmentOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// A hashed certificate folder is read lazily by the library, so its
// usefulness is judged by whether it holds any hash link at all.
bool FolderHasCertificates(const char* path)
{
    DIR* folder = opendir(path);
    if (!folder)
        return false;
    bool found = false;
    while (dirent* entry = readdir(folder)) {
        const char* dot = std::strrchr(entry->d_name, '.');
        // A hash link is named by eight characters, a dot and a number, such as 1a2b3c4d.0: the
        // last dot sits at offset 8 and a digit follows. Only the name is checked, not what it
        // links to.
        if (dot && dot - entry->d_name == 8 && dot[1] >= '0' && dot[1] <= '9') {
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

} // namespace

void CXLogOpenSSLError()
{
    char text[256];
    // The logged entry is also taken off the queue, so a second call logs the next one.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    CXDebugPrintLong("OpenSSL error: \"%s\"", text);
}

CXSSLContext::CXSSLContext()
{
    CXOpenSSLLocks::Acquire();
    InitialiseLibrary();
    m_context = SSL_CTX_new(TLS_method());
    if (!m_context) {
        CXDebugPrintLong("CXSSLContext::CXSSLContext> cannot create a TLS context");
        CXLogOpenSSLError();
        return;
    }
    SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
    SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
}

CXSSLContext::~CXSSLContext()
{
    SSL_CTX_free(m_context);
    CXOpenSSLLocks::Release();
}

CXResult CXSSLContext::LoadCertificateFile(const CXString& path)
{
    std::lock_guard<std::mutex> hold(m_trustLock);
    // Set before anything can fail: after a failed load EnsureTrust returns false and does not
    // fall back to the system's store.
    m_trustChosen = true;
    m_trusted = false;
    if (!m_context)
        return CXResultBadFormat;
    // A fresh store, so that the file's certificates are the only trust.
    X509_STORE* store = X509_STORE_new();
    if (!store) {
        CXLogOpenSSLError();
        return CXResultBadFormat;
    }
    // The context takes over the store and frees its previous one, so the failure path below has
    // nothing to free.
    SSL_CTX_set_cert_store(m_context, store);
    if (path.IsEmpty() || SSL_CTX_load_verify_locations(m_context, path.Text(), nullptr) != 1) {
        CXDebugPrintLong("CXSSLContext::LoadCertificateFile> failed to load certificate at '%s'", path.Text());
        CXLogOpenSSLError();
        return CXResultBadFormat;
    }
    m_trusted = true;
    return CXResultOK;
}

bool CXSSLContext::EnsureTrust()
{
    std::lock_guard<std::mutex> hold(m_trustLock);
    if (m_trustChosen)
        return m_trusted;
    m_trustChosen = true;
    if (!m_context)
        return false;
    const char* file = EnvironmentOr(X509_get_default_cert_file_env(), X509_get_default_cert_file());
    const char* folder = EnvironmentOr(X509_get_default_cert_dir_env(), X509_get_default_cert_dir());
    const bool fileLoaded = SSL_CTX_load_verify_file(m_context, file) == 1;
    const bool folderUsable = FolderHasCertificates(folder) && SSL_CTX_load_verify_dir(m_context, folder) == 1;
    // One of the two sources may be missing while the other serves; its errors are cleared so that
    // they are not taken for those of a later TLS call.
    ERR_clear_error();
    m_trusted = fileLoaded || folderUsable;
    if (!m_trusted)
        CXDebugPrintLong("CXSSLContext::EnsureTrust> no trusted certificates in '%s' or '%s'", file, folder);
    return m_trusted;
}
