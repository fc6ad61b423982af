#pragma once

#include "nodes/ClientGeometryNode.h"

// A node whose children are drawn with it. The children are not counted: an
// owner removes a child before letting it go.
class ClientMultiNode : public ClientGeometryNode
{
public:
    ClientMultiNode();
    // Frees the entries without telling the server about them.
    ~ClientMultiNode() override;

    // Sends only for a node not yet a child.
    void AddChild(ClientGeometryNode* child);
    // Sends only for a node that is a child.
    void RemoveChild(ClientGeometryNode* child);
    bool HasChild(const ClientGeometryNode* child) const;
    uint32_t GetChildCount() const;

private:
    // Newest first; the entries come from the engine's small-block allocator.
    struct ChildEntry
    {
        ChildEntry* next;
        ClientGeometryNode* child;
    };
    ChildEntry* m_children = nullptr;
};
