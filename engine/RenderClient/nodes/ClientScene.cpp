/*
 * Sends a scene's node membership and light to the render server by handle; without a server the
 * calls do nothing.
 */
#include "nodes/ClientScene.h"

#include "nodes/ClientNode.h"

void ClientScene::AddNode(ClientNode* node)
{
    if (!node || !node->IsReady())
        return;
    if (const E2::ServerUse server = Server())
        server->AddNodeToScene(m_handle, node->GetServerHandle());
}

void ClientScene::RemoveNode(ClientNode* node)
{
    // Unlike AddNode, readiness is not tested, so a node that stopped being ready can still leave.
    if (!node)
        return;
    if (const E2::ServerUse server = Server())
        server->RemoveNodeFromScene(m_handle, node->GetServerHandle());
}

void ClientScene::SetLight(const Zel::Vector3& direction, const float colourA[4], const float colourB[4])
{
    if (const E2::ServerUse server = Server())
        server->SetSceneLight(m_handle, direction, colourA, colourB);
}
