#pragma once

#include <utility>

// A counted handle to a sound-layer object (a Zel::ReferenceCount): copies
// add a reference, the handle's end gives one back. Adopt takes over the
// reference a creator already holds.
template <typename T>
class SoundHandle
{
public:
    SoundHandle() noexcept = default;
    SoundHandle(const SoundHandle& other) : m_object(other.m_object)
    {
        if (m_object)
            m_object->AddRef();
    }
    SoundHandle(SoundHandle&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <typename U>
    SoundHandle(SoundHandle<U>&& other) noexcept : m_object(other.Detach())
    {
    }
    ~SoundHandle() { Reset(); }

    SoundHandle& operator=(const SoundHandle& other)
    {
        SoundHandle copy(other);
        std::swap(m_object, copy.m_object);
        return *this;
    }
    SoundHandle& operator=(SoundHandle&& other) noexcept
    {
        SoundHandle moved(std::move(other));
        std::swap(m_object, moved.m_object);
        return *this;
    }

    static SoundHandle Adopt(T* object)
    {
        SoundHandle handle;
        handle.m_object = object;
        return handle;
    }
    static SoundHandle Share(T* object)
    {
        if (object)
            object->AddRef();
        return Adopt(object);
    }

    void Reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            object->Release();
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_object, nullptr); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};
