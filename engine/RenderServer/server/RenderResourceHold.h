#pragma once

#include "server/RenderResource.h"

#include <utility>

namespace E2 {

// One counted reference that a queued request's argument holds while its
// record waits, released when the record is done with it (moved, never copied).
class RenderResourceHold
{
public:
    explicit RenderResourceHold(RenderResource* object) : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    RenderResourceHold(RenderResourceHold&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    RenderResourceHold(const RenderResourceHold&) = delete;
    RenderResourceHold& operator=(const RenderResourceHold&) = delete;
    ~RenderResourceHold()
    {
        if (m_object)
            m_object->Release();
    }
    RenderResource* Get() const { return m_object; }

private:
    RenderResource* m_object;
};

} // namespace E2
