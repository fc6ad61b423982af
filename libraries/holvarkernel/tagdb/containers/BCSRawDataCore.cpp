/*
 * Sets up a value block's storage and tears it down to match, with m_inline and m_owned deciding
 * what is freed and a view holding one reference to its owner from constructor to destructor.
 */
#include "containers/BCSRawDataCore.h"

#include <new>

BCSRawDataCore::BCSRawDataCore(uint8_t* bytes, uint64_t length, bool owned, Zel::ReferenceCount* owner)
    : m_bytes(bytes), m_length(length), m_owned(owned), m_owner(owner)
{
    if (m_owner)
        m_owner->AddRef();
}

BCSRawDataCore::~BCSRawDataCore()
{
    if (m_owned && !m_inline)
        delete[] m_bytes;
    if (m_owner)
        m_owner->Release();
}

BCSRawDataCore* BCSRawDataCore::NewInline(uint64_t length)
{
    // One allocation for the header and the bytes: values are small and many.
    void* block = ::operator new(sizeof(BCSRawDataCore) + length);
    auto* bytes = static_cast<uint8_t*>(block) + sizeof(BCSRawDataCore);
    auto* core = new (block) BCSRawDataCore(bytes, length, true, nullptr);
    core->m_inline = true;
    return core;
}

void BCSRawDataCore::Destroy()
{
    // Header and bytes came from one raw operator new, so the destructor is run by hand and the
    // memory freed once.
    if (m_inline) {
        this->~BCSRawDataCore();
        ::operator delete(static_cast<void*>(this));
        return;
    }
    delete this;
}
