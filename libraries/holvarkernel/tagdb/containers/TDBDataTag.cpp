/*
 * Holds one typed value whose bytes lie either in a counted data block or directly behind the
 * object in an arena. Readers use one pointer and one length in both cases. The arena pointer set
 * at creation decides how the value is later destroyed.
 */
#include "containers/TDBDataTag.h"

#include "containers/TDBArena.h"

#include <atomic>
#include <cstring>
#include <new>
#include <typeinfo>

TDBDataTag::TDBDataTag(uint32_t kind, BCSRawDataPtr data) : m_kind(kind)
{
    SetData(kind, std::move(data));
}

TDBDataTag* TDBDataTag::MakeInArena(TDBArena& arena, uint32_t kind, const void* bytes, uint64_t length)
{
    void* place = arena.Allocate(sizeof(TDBDataTag) + length);
    auto* tag = new (place) TDBDataTag();
    tag->m_kind = kind;
    if (length > 0) {
        auto* copy = static_cast<uint8_t*>(place) + sizeof(TDBDataTag);
        if (bytes)
            std::memcpy(copy, bytes, length);
        tag->m_bytes = copy;
        tag->m_length = length;
    }
    tag->m_arena = &arena;
    return tag;
}

void TDBDataTag::Destroy()
{
    // The member is read before the destructor ends the object, and the arena reference is given
    // back last because this object lies in that arena.
    if (TDBArena* arena = m_arena) {
        this->~TDBDataTag();
        TDBArena::GiveBack(arena);
        return;
    }
    delete this;
}

bool TDBDataTag::DestroyLoneValue(BCSChunk* chunk, TDBArena* arena)
{
    // The exact type is required, so an object of a derived class is left to its own release.
    if (chunk == nullptr || typeid(*chunk) != typeid(TDBDataTag))
        return false;
    auto* tag = static_cast<TDBDataTag*>(chunk);
    // A count of 1 is the caller's own reference: no other thread can take
    // or drop one, and what those that dropped theirs wrote is seen after the
    // acquiring read.
    if (tag->m_arena != arena || tag->GetRefCountAcquire() != 1)
        return false;
    tag->TDBDataTag::~TDBDataTag();
    return true;
}

const uint8_t* TDBDataTag::GetData()
{
    return m_bytes;
}

uint64_t TDBDataTag::GetDataSize()
{
    return m_length;
}

uint32_t TDBDataTag::GetKind()
{
    return m_kind;
}

void TDBDataTag::SetData(uint32_t kind, BCSRawDataPtr data)
{
    m_kind = kind;
    m_data = std::move(data);
    m_bytes = m_data ? m_data->GetBytes() : nullptr;
    m_length = m_data ? m_data->GetLength() : 0;
}
