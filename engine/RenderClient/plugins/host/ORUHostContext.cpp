/*
 * Supplies the host's half of the plug-in interface: a context record that starts with the
 * library's own part, a graphics object made on demand, and the memory, label and log callbacks.
 * GetGraphics and ReleaseObjects guard the two handles with one lock shared by all contexts, while
 * the allocator keeps a process-wide byte count. ORUInstallHostCallbacks gives the library the
 * allocator and label functions; Create puts the log function into each record.
 */
#include "host/ORUHostContext.h"

#include "kuid/KUID.h"
#include "log/ZelLogChannel.h"
#include "results/VoskLogContext.h"
#include "text/ZelPStringPool.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

std::atomic<int64_t> g_bytesInUse{0};

std::mutex& HandleLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

ORUHostContext* ORUHostContext::Create(void* memory)
{
    if (!memory)
        return nullptr;
    auto* context = static_cast<ORUHostContext*>(memory);
    ORUContextConstruct(&context->library);
    context->graphics = nullptr;
    context->second = nullptr;
    context->library.version = ORU_CONTEXT_VERSION;
    if (context->library.recordSize != ORU_CONTEXT_LIBRARY_SIZE)
        Zel::LogWarning("ORUContext size mismatch (expected %lu, but was %u)", (unsigned long)ORU_CONTEXT_LIBRARY_SIZE,
                        context->library.recordSize);
    // The size now covers the two handles behind the library's part, whatever size the library had
    // set.
    context->library.recordSize = kRecordSize;
    context->library.log = &ORUHostLogMessage;
    return context;
}

ORUHostContext* ORUHostContext::Allocate()
{
    return Create(ORUAllocMem(kRecordSize, ORU_CONTEXT_TAG));
}

ORUHandle ORUHostContext::GetGraphics(ORUHostContext* context)
{
    if (!context)
        return nullptr;
    std::lock_guard<std::mutex> hold(HandleLock());
    if (!context->graphics)
        context->graphics = ORUAllocGraphics(nullptr);
    // The context keeps the reference it got at creation and this one is the caller's to release.
    // Taking it under the lock stops ReleaseObjects from dropping the handle in between.
    ORUReference(context->graphics);
    return context->graphics;
}

void ORUHostContext::ReleaseObjects(ORUHostContext* context)
{
    if (!context)
        return;
    ORUHandle second;
    ORUHandle graphics;
    {
        std::lock_guard<std::mutex> hold(HandleLock());
        second = context->second;
        graphics = context->graphics;
        // Clearing under the lock makes a second call find null, so no reference is given back
        // twice. The releases wait until the lock is gone because the mutex is not recursive.
        context->second = nullptr;
        context->graphics = nullptr;
    }
    ORURelease(second);
    ORURelease(graphics);
}

void ORUHostContext::End(ORUHostContext* context)
{
    if (!context)
        return;
    ReleaseObjects(context);
    ORURelease(context->Handle());
}

void* ORUHostAlloc(uint64_t size)
{
    // The first test keeps size + 8 from wrapping; the second matters where size_t is narrower
    // than 64 bits.
    if (size > std::numeric_limits<uint64_t>::max() - 8 || size + 8 > uint64_t(std::numeric_limits<size_t>::max()))
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(size + 8)));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    g_bytesInUse.fetch_add(int64_t(size));
    // A request for 100 bytes allocates 108, counts 100 and returns the address 8 bytes in;
    // ORUHostFree steps back 8 to read the 100 again.
    return block + 8;
}

void ORUHostFree(void* pointer)
{
    if (!pointer)
        return;
    uint8_t* block = static_cast<uint8_t*>(pointer) - 8;
    uint64_t size = 0;
    std::memcpy(&size, block, sizeof size);
    g_bytesInUse.fetch_sub(int64_t(size));
    std::free(block);
}

int64_t ORUHostBytesInUse()
{
    return g_bytesInUse.load();
}

void* ORUHostInternLabel(const char* text)
{
    if (!text)
        return nullptr;
    Zel::PString interned(text);
    return interned.Detach();
}

void ORUHostReleaseLabel(void* pooled)
{
    if (pooled)
        Zel::PStringPool::Release(static_cast<Zel::PStringEntry*>(pooled));
}

Zel::PString ORULabelText(ORUHandle label)
{
    if (ORUGetObjectClass(label) != ORU_CLASS_LABEL)
        return Zel::PString();
    if (auto* entry = static_cast<Zel::PStringEntry*>(ORUGetLabelPooled(label))) {
        // The label still owns this reference, so Detach must run before borrowed is destroyed;
        // the copy carries the caller's own.
        Zel::PString borrowed = Zel::PString::Adopt(entry);
        Zel::PString copy(borrowed);
        borrowed.Detach();
        return copy;
    }
    return Zel::PString(ORUGetStringText(label));
}

void ORUHostLogMessage(ORUHandle message)
{
    const char* text = ORUGetStringText(message);
    VoskLogContext::LogToCurrent(1, text ? text : "", KUID::Null());
}

void ORUInstallHostCallbacks()
{
    ORUSetAllocator(&ORUHostAlloc, &ORUHostFree);
    ORUSetLabelHandler(&ORUHostInternLabel, &ORUHostReleaseLabel);
}
