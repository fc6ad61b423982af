#pragma once

#include "containers/BCSChunk.h"

class TDBArena;

// An in-memory value: a kind and its bytes, held in a data block (or none),
// or, for values a loader made in an arena, in the arena next to the value.
class TDBDataTag : public BCSChunk
{
public:
    TDBDataTag() = default;
    TDBDataTag(uint32_t kind, BCSRawDataPtr data);

    // A value in the arena with room for length bytes, a copy of bytes unless
    // they are null. It holds one arena reference, which the caller has taken.
    static TDBDataTag* MakeInArena(TDBArena& arena, uint32_t kind, const void* bytes, uint64_t length);

    void Destroy() override;

    // Destroys chunk if it is a value made in arena that holds no other
    // reference than its container's, which is the caller's: the release
    // without its chain of virtual calls. The caller gives back the arena
    // reference. False, and nothing done, for any other chunk.
    static bool DestroyLoneValue(BCSChunk* chunk, TDBArena* arena);

    const uint8_t* GetData() override;
    uint64_t GetDataSize() override;
    uint32_t GetKind() override;
    // The same without a virtual call, for a writer that knows the type.
    uint32_t Kind() const { return m_kind; }
    const uint8_t* Bytes() const { return m_bytes; }
    uint64_t Length() const { return m_length; }
    void SetData(uint32_t kind, BCSRawDataPtr data) override;

private:
    BCSRawDataPtr m_data;
    const uint8_t* m_bytes = nullptr;
    uint64_t m_length = 0;
    uint32_t m_kind = BCSKindNull;
    TDBArena* m_arena = nullptr;
};
