#pragma once

#include "sync/ZelReferenceCount.h"

#include <cstdint>

namespace E2 {

// Base of every server object a client handle names. The last release never
// deletes in place: while a delete queue is published the object waits there
// for the frames that may still draw it (FinalDestroy runs then).
class RenderResource : public Zel::ReferenceCount
{
public:
    RenderResource() = default;
    ~RenderResource() override = default;

    // The client gave its handle back (ReleaseServerObject); runs on the
    // queue thread before the client's reference is dropped.
    virtual void Unlink() {}
    // The real destruction, once no frame can use the object.
    virtual void FinalDestroy() { delete this; }
    void Destroy() override;

    // The word a request copies into its header for diagnostics.
    uint32_t GetWord() const { return m_word; }
    void SetWord(uint32_t word) { m_word = word; }

private:
    uint32_t m_word = 0;
};

} // namespace E2
