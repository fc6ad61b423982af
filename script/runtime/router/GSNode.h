#pragma once

#include "text/ZelPString.h"
#include "text/ZelString.h"

#include <cstdint>
#include <deque>

class GSRouter;

namespace GSRuntime {

class GSMessage;

// Anything that sends and receives routed messages. A node is attached to the
// router of its context (which gives it a process-wide id and, optionally, a
// unique name), keeps the messages delivered to it until its next update, and
// builds, posts and sends messages.
class GSNode
{
public:
    static constexpr uint32_t kNotAttached = 0xFFFFFFFFu;
    static constexpr uint32_t kFlagNoSubscriptions = 1u << 0;
    static constexpr uint32_t kFlagGameObject = 1u << 1;
    static constexpr uint32_t kFlagInUpdate = 1u << 29;
    static constexpr uint32_t kFlagDeleteRequested = 1u << 30;
    static constexpr uint16_t kMajorDelete = 3;
    static constexpr uint16_t kLastDirectMajor = 99;

    GSNode() = default;
    GSNode(const GSNode&) = delete;
    GSNode& operator=(const GSNode&) = delete;
    // Detaches from the router and releases the queued messages.
    virtual ~GSNode();

    virtual Zel::PString GetNodeName();
    // Base: major 3 asks for deletion (true); anything else is not handled.
    virtual bool HandleMessage(GSMessage* message);
    // Base: handles the queued messages; a positive time unschedules the node.
    virtual void Update(float seconds);

    // The front queued message; the reference moves to the caller.
    GSMessage* PopMessage();
    GSMessage* RequestMessage(uint16_t major, uint16_t minor, uint32_t destination, uint32_t delayMs);
    GSMessage* RequestMessageByName(const char* major, const char* minor, uint32_t destination, uint32_t delayMs);
    // The caller keeps its reference.
    void PostMessage(GSMessage* message);
    void SendMessage(GSMessage* message);
    bool Subscribe(uint16_t major);
    bool SubscribeByName(const char* major);
    void Unsubscribe(uint16_t major);
    // Asks for an Update in the router's next node pass; an unattached node
    // that asked to be deleted (and is not in update) is deleted at once.
    void ScheduleDelete();

    bool IsAttached() const { return router != nullptr; }

    std::deque<GSMessage*> messageQueue;
    uint32_t nodeId = kNotAttached;
    uint32_t nodeFlags = 0;
    GSRouter* router = nullptr;
    Zel::String nodeName;
    bool hasName = false;
    bool scheduled = false;
    GSNode* previousNode = nullptr; // the router's node list
    GSNode* nextNode = nullptr;
};

} // namespace GSRuntime
