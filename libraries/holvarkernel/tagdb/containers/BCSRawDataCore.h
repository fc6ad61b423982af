#pragma once

#include "sync/ZelReferenceCount.h"
#include "containers/BCSRef.h"

#include <cstdint>

// A counted block of value bytes: bytes of its own, or a view into memory that
// belongs to an owner, which the view keeps alive. Made by BCSRawData only.
class BCSRawDataCore : public Zel::ReferenceCount
{
public:
    const uint8_t* GetBytes() const { return m_bytes; }
    uint64_t GetLength() const { return m_length; }
    bool IsOwned() const { return m_owned; }
    Zel::ReferenceCount* GetOwner() const { return m_owner; }

    void Destroy() override;

private:
    friend class BCSRawData;

    BCSRawDataCore(uint8_t* bytes, uint64_t length, bool owned, Zel::ReferenceCount* owner);
    ~BCSRawDataCore() override;

    // A block whose bytes follow the object in the same allocation.
    static BCSRawDataCore* NewInline(uint64_t length);

    uint8_t* m_bytes;
    uint64_t m_length;
    bool m_owned;
    bool m_inline = false;
    Zel::ReferenceCount* m_owner;
};

using BCSRawDataPtr = BCSRef<BCSRawDataCore>;
