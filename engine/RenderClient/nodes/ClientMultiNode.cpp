/*
 * Keeps a node's children in a singly linked list of plain pointers and tells the server when one
 * is added or removed. Lookup and counting walk the whole list, so their cost grows with the
 * number of children.
 */
#include "nodes/ClientMultiNode.h"

#include "alloc/Alloc.h"

#include <new>

ClientMultiNode::ClientMultiNode() : ClientGeometryNode(E2::KindMultiNode, nullptr) {}

ClientMultiNode::~ClientMultiNode()
{
    while (ChildEntry* entry = m_children) {
        // The next pointer is read before the entry holding it is freed.
        m_children = entry->next;
        Alloc::Delete(entry);
    }
}

void ClientMultiNode::AddChild(ClientGeometryNode* child)
{
    if (!child || HasChild(child))
        return;
    // Linked in at the head: adding A, B, C gives C, B, A.
    auto* entry = new (Alloc::New(sizeof(ChildEntry))) ChildEntry{m_children, child};
    m_children = entry;
    if (const E2::ServerUse server = Server())
        server->AddMultiNodeChild(m_handle, child->GetServerHandle());
}

void ClientMultiNode::RemoveChild(ClientGeometryNode* child)
{
    // Walks the links rather than the entries, so removing the head needs no special case.
    // AddChild refuses null, so a null argument matches nothing and isn't dereferenced.
    for (ChildEntry** at = &m_children; *at; at = &(*at)->next) {
        if ((*at)->child != child)
            continue;
        if (const E2::ServerUse server = Server())
            server->RemoveMultiNodeChild(m_handle, child->GetServerHandle());
        ChildEntry* entry = *at;
        *at = entry->next;
        Alloc::Delete(entry);
        return;
    }
}

bool ClientMultiNode::HasChild(const ClientGeometryNode* child) const
{
    for (const ChildEntry* entry = m_children; entry; entry = entry->next)
        if (entry->child == child)
            return true;
    return false;
}

uint32_t ClientMultiNode::GetChildCount() const
{
    uint32_t count = 0;
    for (const ChildEntry* entry = m_children; entry; entry = entry->next)
        ++count;
    return count;
}
