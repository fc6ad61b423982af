/*
 * Keeps the current provider in an atomic pointer, so threads can swap and read it without
 * locking.
 */
#include "PaintDCProvider.h"

#include <atomic>

namespace win32 {

namespace {

std::atomic<PaintDCProvider*> g_provider{nullptr};

} // namespace

void PaintDCProvider::Install(PaintDCProvider* provider)
{
    g_provider.store(provider);
}

PaintDCProvider* PaintDCProvider::Current()
{
    return g_provider.load();
}

} // namespace win32
