#pragma once

#include "spec/MarrowinSpec.h"

// One use of a spec: taking a reference counts a use under the spec lock;
// releasing it drops the use and stamps the spec's last-use time with the
// application clock, so the manager keeps an unused spec for its idle time.
// A moved reference carries its use along. The empty reference holds no spec.
class SpecReference
{
public:
    SpecReference() = default;
    // Counts a use of the spec (null gives the empty reference).
    explicit SpecReference(MarrowinSpec* spec);
    SpecReference(const SpecReference& other);
    SpecReference(SpecReference&& other) noexcept;
    SpecReference& operator=(const SpecReference& other);
    SpecReference& operator=(SpecReference&& other) noexcept;
    ~SpecReference() { Release(); }

    // Takes over a use the caller already counted.
    static SpecReference Adopt(MarrowinSpec* spec);
    // A use of the spec a safe pointer watches, or the empty reference when it
    // watches none any more. The pointer is read under the spec lock, which the
    // manager holds while it clears the watchers of a spec it frees.
    static SpecReference AcquireWatched(const CXSafePointer<MarrowinSpec>& watched);

    MarrowinSpec* Get() const { return m_spec; }
    MarrowinSpec* operator->() const { return m_spec; }
    explicit operator bool() const { return m_spec != nullptr; }
    template <typename T>
    T* As() const
    {
        return dynamic_cast<T*>(m_spec);
    }

    // Drops the use (stamping the last-use time); the reference is empty then.
    void Release();

private:
    MarrowinSpec* m_spec = nullptr;
};
