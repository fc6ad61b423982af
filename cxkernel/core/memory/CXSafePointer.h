#pragma once

#include <atomic>

// Weak pointers that the object they watch clears when it dies. The pointers
// that watch one target form a doubly linked list whose head is the target's
// one word (most targets, such as the nodes of a large tree, are never
// watched and carry no more); every link change, and every read of a watched
// target, happens under the kernel mutex, so a pointer may be made, copied or
// read on one thread while the target dies on another.

class CXSafePointerTarget;

class CXSafePointerLink
{
public:
    CXSafePointerLink() = default;
    CXSafePointerLink(const CXSafePointerLink&) = delete;
    CXSafePointerLink& operator=(const CXSafePointerLink&) = delete;

protected:
    friend class CXSafePointerTarget;

    // Both under the kernel mutex.
    void LinkTo(CXSafePointerTarget* target);
    void UnlinkLocked();
    CXSafePointerTarget* TargetBase() const;

    CXSafePointerTarget* m_target = nullptr;
    // Null at the list's ends; the first link is the target's head.
    CXSafePointerLink* m_previous = nullptr;
    CXSafePointerLink* m_next = nullptr;
};

class CXSafePointerTarget
{
public:
    CXSafePointerTarget() = default;
    CXSafePointerTarget(const CXSafePointerTarget&) = delete;
    CXSafePointerTarget& operator=(const CXSafePointerTarget&) = delete;

protected:
    // Clears every pointer that watches this object; derived destructors call
    // it first so that nobody reaches a half-destroyed object.
    ~CXSafePointerTarget() { ClearSafePointers(); }
    // Inline: most targets die unwatched, and a tree frees millions of them.
    void ClearSafePointers()
    {
        if (std::atomic_ref<CXSafePointerLink*>(m_watchers).load(std::memory_order_acquire))
            ClearWatchedSafePointers();
    }

private:
    friend class CXSafePointerLink;

    // ClearSafePointers once a pointer watches.
    void ClearWatchedSafePointers();

    // The newest pointer watching this object; null while nothing watches.
    CXSafePointerLink* m_watchers = nullptr;
};

template <typename T>
class CXSafePointer : private CXSafePointerLink
{
public:
    CXSafePointer() = default;
    explicit CXSafePointer(T* target) { Set(target); }
    CXSafePointer(const CXSafePointer& other) : CXSafePointerLink() { Set(other.Get()); }
    CXSafePointer& operator=(const CXSafePointer& other)
    {
        if (&other != this)
            Set(other.Get());
        return *this;
    }
    CXSafePointer& operator=(T* target)
    {
        Set(target);
        return *this;
    }
    ~CXSafePointer() { Unlink(); }

    // The target, or null once it has been destroyed.
    T* Get() const { return static_cast<T*>(TargetBase()); }
    explicit operator bool() const { return Get() != nullptr; }

    void Set(T* target) { LinkTo(target); }
    // Stops watching.
    void Unlink() { LinkTo(nullptr); }
};
