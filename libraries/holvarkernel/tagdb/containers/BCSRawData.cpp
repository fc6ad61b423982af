/*
 * Makes counted byte blocks in three storage forms: an adopted array, bytes placed inline after
 * the header, and a view into an owner's memory. OfChunk goes through CreateView and CreateText
 * through Allocate, and each new block is adopted, so the returned handle carries its first
 * reference.
 */
#include "containers/BCSRawData.h"

#include "containers/BCSChunk.h"

#include <cstring>

BCSRawDataPtr BCSRawData::Create(uint8_t* bytes, uint64_t length)
{
    if (bytes == nullptr || length == 0) {
        // Ownership passes even when the result is null: a zero-length array is freed here, so the
        // caller must not delete it again.
        delete[] bytes;
        return nullptr;
    }
    return BCSRawDataPtr::Adopt(new BCSRawDataCore(bytes, length, true, nullptr));
}

BCSRawDataPtr BCSRawData::CreateCopy(const void* bytes, uint64_t length)
{
    if (bytes == nullptr || length == 0)
        return nullptr;
    BCSRawDataCore* core = BCSRawDataCore::NewInline(length);
    std::memcpy(core->m_bytes, bytes, length);
    return BCSRawDataPtr::Adopt(core);
}

BCSRawDataPtr BCSRawData::CreateView(const void* bytes, uint64_t length, Zel::ReferenceCount* owner)
{
    if (bytes == nullptr || length == 0)
        return nullptr;
    auto* data = static_cast<uint8_t*>(const_cast<void*>(bytes));
    return BCSRawDataPtr::Adopt(new BCSRawDataCore(data, length, false, owner));
}

BCSRawDataPtr BCSRawData::OfChunk(BCSChunk* chunk)
{
    if (chunk == nullptr)
        return nullptr;
    return CreateView(chunk->GetData(), chunk->GetDataSize(), chunk);
}

BCSRawDataPtr BCSRawData::Allocate(uint64_t length, uint8_t*& bytes)
{
    BCSRawDataCore* core = BCSRawDataCore::NewInline(length);
    bytes = core->m_bytes;
    return BCSRawDataPtr::Adopt(core);
}

BCSRawDataPtr BCSRawData::CreateText(const char* text, uint64_t length)
{
    uint8_t* bytes;
    // The NUL counts in the length: 3 characters give GetLength() 4, and empty text still gives a
    // one-byte block.
    BCSRawDataPtr data = Allocate(length + 1, bytes);
    if (length > 0)
        std::memcpy(bytes, text, length);
    bytes[length] = 0;
    return data;
}
