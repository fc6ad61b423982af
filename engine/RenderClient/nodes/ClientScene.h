#pragma once

#include "interface/RenderInterfaceValues.h"
#include "math/ZelVector3.h"

class ClientNode;

// A scene: owned by one owner (not counted). A node goes in only when it is
// ready (a node whose mesh is incomplete would draw nothing or garbage).
class ClientScene : public E2::ClientObject
{
public:
    ClientScene() : E2::ClientObject(E2::KindScene) {}

    // Nothing for a null node or one that is not ready.
    void AddNode(ClientNode* node);
    // Nothing for a null node.
    void RemoveNode(ClientNode* node);
    void SetLight(const Zel::Vector3& direction, const float colourA[4], const float colourB[4]);
};
