#pragma once

#include "memory/DynamicReferenceCount.h"
#include "streams/CXStream.h"

#include <cstdint>

class CXString;

// The family of streams the asset accessors hand out: counted streams
// (released, never deleted, by their holders) that can name themselves for
// logs. The base serves nothing: size 0, raw operations not handled.
class CXStreamHolvarAsset : public CXStream, public DynamicReferenceCount
{
public:
    explicit CXStreamHolvarAsset(uint32_t flags) : CXStream(flags) {}

    // A short text naming the stream; the base gives none.
    virtual void GetDescription(CXString& out);

protected:
    // Streams without a window of their own keep their position here.
    void MovedTo(int64_t position) { m_windowOffset = position; }
    void MarkEnd(bool reached)
    {
        if (reached)
            m_flags |= CXStreamEndReached;
        else
            m_flags &= ~CXStreamEndReached;
    }
    void ClearFlags(uint32_t mask) { m_flags &= ~mask; }
};

// Flags of the family's members.
inline constexpr uint32_t CXStreamHolvarAssetFileFlags = 61;
inline constexpr uint32_t CXStreamHolvarAssetReadOnlyFlags = 317;
