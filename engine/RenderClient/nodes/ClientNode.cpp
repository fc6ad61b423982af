#include "nodes/ClientNode.h"

void ClientNode::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (E2::ServerInterface* server = Server())
        server->SetNodeEnabled(m_handle, m_enabled);
}
