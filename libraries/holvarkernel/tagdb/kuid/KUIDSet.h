#pragma once

#include "kuid/KUID.h"
#include "memory/CXBlockPool.h"

#include <cstddef>
#include <set>
#include <utility>

// Nodes of KUID sets come from the kernel's block pool: the database keeps
// tens of thousands of small sets (dependencies, groups, pending work) and
// would otherwise fragment the general heap.
template <typename T>
class KUIDSetAllocator
{
public:
    using value_type = T;
    KUIDSetAllocator() noexcept = default;
    template <typename U>
    KUIDSetAllocator(const KUIDSetAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(CXBlockPool::Global().Alloc(n * sizeof(T))); }
    void deallocate(T* block, size_t n) noexcept { CXBlockPool::Global().Free(n * sizeof(T), block); }
    template <typename U>
    bool operator==(const KUIDSetAllocator<U>&) const noexcept
    {
        return true;
    }
};

// An ordered set of distinct KUIDs in KUID order (user id, content id,
// version, each unsigned): a red-black tree with a head node whose links hold
// the smallest element, the largest and the root. No lock of its own: the
// owner guards it.
class KUIDSet
{
    using Tree = std::set<KUID, std::less<KUID>, KUIDSetAllocator<KUID>>;

public:
    using iterator = Tree::const_iterator;
    using const_iterator = Tree::const_iterator;

    KUIDSet() = default;
    KUIDSet(std::initializer_list<KUID> kuids)
    {
        for (const KUID& kuid : kuids)
            Insert(kuid);
    }
    KUIDSet(const KUIDSet&) = default;
    KUIDSet(KUIDSet&&) noexcept = default;
    KUIDSet& operator=(const KUIDSet&) = default;
    KUIDSet& operator=(KUIDSet&&) noexcept = default;
    // Gives every node and the head back to the pool.
    ~KUIDSet() = default;

    // An empty set owns only its head; the tree's head is made with the set.
    void CreateHead() { Clear(); }

    // {position, inserted}: the existing position and false when present.
    std::pair<iterator, bool> Insert(const KUID& kuid) { return m_tree.insert(kuid); }
    // The first element not less than the KUID, or End.
    iterator LowerBound(const KUID& kuid) const { return m_tree.lower_bound(kuid); }
    // End when the element at the lower bound is not equal.
    iterator Find(const KUID& kuid) const { return m_tree.find(kuid); }
    bool Contains(const KUID& kuid) const { return m_tree.find(kuid) != m_tree.end(); }
    // Removes one element and returns the following position.
    iterator EraseNode(iterator position) { return m_tree.erase(position); }
    iterator EraseRange(iterator first, iterator last) { return m_tree.erase(first, last); }
    bool Erase(const KUID& kuid) { return m_tree.erase(kuid) != 0; }
    void Clear() { m_tree.clear(); }

    iterator begin() const { return m_tree.begin(); }
    iterator end() const { return m_tree.end(); }
    iterator Begin() const { return m_tree.begin(); }
    iterator End() const { return m_tree.end(); }
    size_t Size() const { return m_tree.size(); }
    bool IsEmpty() const { return m_tree.empty(); }

    bool operator==(const KUIDSet& other) const { return m_tree == other.m_tree; }

private:
    Tree m_tree;
};
