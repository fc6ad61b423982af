/*
 * Gives a node its message queue and passes its requests on to the router it is attached to.
 * Delivered messages wait in the queue until Update pops, handles and releases them. Without a
 * router, posting, sending and subscribing do nothing, and building a message returns null.
 */
#include "router/GSNode.h"

#include "context/GSLog.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"

namespace GSRuntime {

GSNode::~GSNode()
{
    nodeFlags &= ~kFlagDeleteRequested;
    // The router's maps and list hold raw pointers to this node, so it must be unlinked before its
    // memory goes.
    if (router)
        router->RemoveNode(this);
    for (GSMessage* m : messageQueue)
        m->Release();
    messageQueue.clear();
}

Zel::PString GSNode::GetNodeName()
{
    return Zel::PString();
}

bool GSNode::HandleMessage(GSMessage* message)
{
    if (message && message->major == kMajorDelete) {
        // Only a mark: the router's node pass deletes the node later, so the handler can return
        // safely to its caller.
        nodeFlags |= kFlagDeleteRequested;
        return true;
    }
    return false;
}

void GSNode::Update(float seconds)
{
    // The queue is read afresh each turn, so a message queued by a handler is still handled in
    // this call.
    while (GSMessage* message = PopMessage()) {
        HandleMessage(message);
        message->Release();
    }
    if (seconds > 0)
        scheduled = false;
}

GSMessage* GSNode::PopMessage()
{
    if (router)
        router->NoteThread();
    if (messageQueue.empty())
        return nullptr;
    GSMessage* message = messageQueue.front();
    messageQueue.pop_front();
    return message;
}

GSMessage* GSNode::RequestMessage(uint16_t major, uint16_t minor, uint32_t destination, uint32_t delayMs)
{
    if (!router) {
        GSLog("GSNode::RequestMessage> source is not attached to router");
        return nullptr;
    }
    if (major == 0)
        return nullptr;
    GSMessage* message = router->NewMessage();
    message->major = major;
    message->minor = minor;
    message->sourceId = nodeId;
    message->destinationId = destination;
    message->SetDelay(delayMs);
    message->flags = GSMessage::kFlagRuntime;
    return message;
}

GSMessage* GSNode::RequestMessageByName(const char* major, const char* minor, uint32_t destination, uint32_t delayMs)
{
    if (!router || !major || !*major)
        return nullptr;
    // A null or empty minor becomes id 1, while the major has already been checked and is not
    // empty.
    const uint16_t minorId = router->InternMessageName(minor);
    const uint16_t majorId = router->InternMessageName(major);
    return RequestMessage(majorId, minorId, destination, delayMs);
}

void GSNode::PostMessage(GSMessage* message)
{
    if (router && message)
        router->PostMessage(message);
}

void GSNode::SendMessage(GSMessage* message)
{
    if (router && message)
        router->SendMessage(message);
}

bool GSNode::Subscribe(uint16_t major)
{
    return router ? router->Subscribe(this, major) : false;
}

bool GSNode::SubscribeByName(const char* major)
{
    return router ? router->SubscribeByName(this, major) : false;
}

void GSNode::Unsubscribe(uint16_t major)
{
    if (router)
        router->Unsubscribe(this, major);
}

void GSNode::ScheduleDelete()
{
    if (!router && !(nodeFlags & kFlagInUpdate) && (nodeFlags & kFlagDeleteRequested)) {
        delete this;
        return;
    }
    // The flag stays set on an unattached node, and AddNode then puts the node into the update
    // set.
    if (scheduled)
        return;
    scheduled = true;
    if (router)
        router->InsertScheduled(this);
}

} // namespace GSRuntime
