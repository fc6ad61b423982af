#pragma once

#include <cstddef>

// Intrusive doubly linked list. A node knows the list it is in (null while
// unlinked) and the object that carries it. The list has no lock of its own:
// its owner locks around every change.
template <typename T>
class CXLinkedListHead;

template <typename T>
class CXLinkedListNode
{
public:
    CXLinkedListNode() = default;
    explicit CXLinkedListNode(T* owner) : m_owner(owner) {}
    CXLinkedListNode(const CXLinkedListNode&) = delete;
    CXLinkedListNode& operator=(const CXLinkedListNode&) = delete;

    // Unlinks the node when it is in a list (fixing the list's ends), then
    // clears its links.
    void Remove();

    bool IsLinked() const { return m_list != nullptr; }
    CXLinkedListNode* Previous() const { return m_previous; }
    CXLinkedListNode* Next() const { return m_next; }
    CXLinkedListHead<T>* List() const { return m_list; }
    T* Owner() const { return m_owner; }
    void SetOwner(T* owner) { m_owner = owner; }

private:
    friend class CXLinkedListHead<T>;

    CXLinkedListNode* m_previous = nullptr;
    CXLinkedListNode* m_next = nullptr;
    CXLinkedListHead<T>* m_list = nullptr;
    T* m_owner = nullptr;
};

template <typename T>
class CXLinkedListHead
{
public:
    using Node = CXLinkedListNode<T>;

    CXLinkedListHead() = default;
    CXLinkedListHead(const CXLinkedListHead&) = delete;
    CXLinkedListHead& operator=(const CXLinkedListHead&) = delete;

    Node* First() const { return m_first; }
    Node* Last() const { return m_last; }
    bool IsEmpty() const { return m_first == nullptr; }

    // A node already in a list is left where it is.
    void PushFront(Node& node)
    {
        if (node.m_list)
            return;
        node.m_list = this;
        node.m_previous = nullptr;
        node.m_next = m_first;
        if (m_first)
            m_first->m_previous = &node;
        else
            m_last = &node;
        m_first = &node;
    }

    void PushBack(Node& node)
    {
        if (node.m_list)
            return;
        node.m_list = this;
        node.m_next = nullptr;
        node.m_previous = m_last;
        if (m_last)
            m_last->m_next = &node;
        else
            m_first = &node;
        m_last = &node;
    }

private:
    friend class CXLinkedListNode<T>;

    Node* m_first = nullptr;
    Node* m_last = nullptr;
};

template <typename T>
void CXLinkedListNode<T>::Remove()
{
    if (!m_list)
        return;
    if (m_previous)
        m_previous->m_next = m_next;
    else
        m_list->m_first = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    else
        m_list->m_last = m_previous;
    m_previous = nullptr;
    m_next = nullptr;
    m_list = nullptr;
}
