// Global memory blocks behind handles, so that a stale or foreign handle is
// refused instead of followed.

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Win32.h"
#include "Win32Clipboard.h"
#include "Win32Log.h"

namespace {

constexpr size_t kMaxBlock = size_t(1) << 30;

struct Block
{
    std::vector<uint8_t> data;
    int locks = 0;
};

struct Blocks
{
    std::mutex mutex;
    std::unordered_map<HGLOBAL, std::unique_ptr<Block>> map;
};

Blocks& TheBlocks()
{
    static auto* b = new Blocks;
    return *b;
}

} // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes)
{
    if (bytes > kMaxBlock) {
        win32::Log::Write("GlobalAlloc> %zu bytes is more than a block may hold", bytes);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto block = std::make_unique<Block>();
    block->data.assign(bytes ? bytes : 1, 0);
    block->data.resize(bytes ? bytes : 0);
    Blocks& b = TheBlocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    HGLOBAL h = block.get();
    b.map[h] = std::move(block);
    return h;
}

void* GlobalLock(HGLOBAL handle)
{
    Blocks& b = TheBlocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = b.map.find(handle);
    if (it == b.map.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++it->second->locks;
    // An empty block still answers a pointer, as a zero-byte allocation does.
    return it->second->data.empty() ? static_cast<void*>(it->second.get()) : it->second->data.data();
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    Blocks& b = TheBlocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = b.map.find(handle);
    if (it == b.map.end() || it->second->locks == 0)
        return FALSE;
    return --it->second->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL handle)
{
    Blocks& b = TheBlocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = b.map.find(handle);
    return it == b.map.end() ? 0 : it->second->data.size();
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    if (!handle)
        return nullptr;
    Blocks& b = TheBlocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = b.map.find(handle);
    if (it == b.map.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    b.map.erase(it);
    return nullptr;
}
