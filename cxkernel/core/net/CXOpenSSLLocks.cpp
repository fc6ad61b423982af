/*
 * Counts the users of the TLS library under one mutex; the count itself starts and stops nothing
 * in the library.
 */
#include "net/CXOpenSSLLocks.h"

#include <mutex>

#include <openssl/crypto.h>
#include <openssl/err.h>

namespace {

std::mutex& SetUpLock()
{
    static std::mutex lock;
    return lock;
}

uint32_t g_useCount = 0;

} // namespace

void CXOpenSSLLocks::Acquire()
{
    std::lock_guard<std::mutex> hold(SetUpLock());
    ++g_useCount;
}

void CXOpenSSLLocks::Release()
{
    // The error queue belongs to the calling thread, so clearing it needs no lock.
    ERR_clear_error();
    std::lock_guard<std::mutex> hold(SetUpLock());
    // An extra release leaves the count at 0 instead of wrapping.
    if (g_useCount > 0)
        --g_useCount;
}

uint32_t CXOpenSSLLocks::UseCount()
{
    std::lock_guard<std::mutex> hold(SetUpLock());
    return g_useCount;
}

uint64_t CXOpenSSLLocks::LibraryVersion()
{
    return OpenSSL_version_num();
}
