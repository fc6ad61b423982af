/*
 * Wraps an intrusively counted object so that each non-null handle stands for one reference. Adopt
 * takes over a reference that already exists, Share adds one, and Detach hands the reference out
 * without releasing it. The assignments build a temporary and swap with it, leaving the old object
 * to be released by the temporary.
 */
#pragma once

#include <utility>

// Counted pointer to an object with the engine's intrusive count (AddRef and
// Release). Copies add a reference; destruction releases one.
template <typename T>
class BCSRef
{
public:
    BCSRef() noexcept = default;
    BCSRef(std::nullptr_t) noexcept {}
    BCSRef(const BCSRef& other) noexcept : m_object(other.m_object)
    {
        if (m_object)
            m_object->AddRef();
    }
    BCSRef(BCSRef&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    template <typename U>
    BCSRef(const BCSRef<U>& other) noexcept : m_object(other.Get())
    {
        if (m_object)
            m_object->AddRef();
    }
    // The reference moves across through Detach, so the count is not touched and the source ends
    // up null.
    template <typename U>
    BCSRef(BCSRef<U>&& other) noexcept : m_object(other.Detach())
    {
    }
    ~BCSRef()
    {
        if (m_object)
            m_object->Release();
    }

    // Takes over a reference the caller holds (a new object's first one).
    static BCSRef Adopt(T* object) noexcept
    {
        BCSRef r;
        r.m_object = object;
        return r;
    }
    // Adds a reference of its own.
    static BCSRef Share(T* object) noexcept
    {
        if (object)
            object->AddRef();
        return Adopt(object);
    }

    BCSRef& operator=(const BCSRef& other) noexcept
    {
        // The new reference is taken before the old one is dropped, so self-assignment cannot
        // destroy the object in between.
        BCSRef copy(other);
        Swap(copy);
        return *this;
    }
    BCSRef& operator=(BCSRef&& other) noexcept
    {
        BCSRef moved(std::move(other));
        Swap(moved);
        return *this;
    }
    BCSRef& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    void Reset() noexcept
    {
        // The handle is cleared before the release, because Release may run a destructor that
        // reaches this handle again; it then finds null, not a dying object.
        T* old = m_object;
        m_object = nullptr;
        if (old)
            old->Release();
    }
    T* Detach() noexcept
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }
    void Swap(BCSRef& other) noexcept { std::swap(m_object, other.m_object); }

    T* Get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    bool operator==(const BCSRef& other) const noexcept { return m_object == other.m_object; }
    bool operator!=(const BCSRef& other) const noexcept { return m_object != other.m_object; }

private:
    T* m_object = nullptr;
};
