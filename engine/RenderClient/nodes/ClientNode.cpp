/*
 * Stores a node's enabled state and passes changes on to the server.
 */
#include "nodes/ClientNode.h"

void ClientNode::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (const E2::ServerUse server = Server())
        server->SetNodeEnabled(m_handle, m_enabled);
}
