#pragma once

#include "router/GSNode.h"
#include "values/GSObject.h"

#include <cstdint>
#include <list>

class TagContainer;

namespace GSRuntime {

class GSStack;
class GSThread;

struct GSHandler
{
    static constexpr int32_t kHandler = 0; // calls a script function of the owner
    static constexpr int32_t kSniff = 1;   // forwards a copy to the owner

    int32_t ownerId;
    int32_t classArea;
    int32_t functionIndex;
    uint16_t handlerMajor;
    uint16_t handlerMinor; // 1 matches every minor
    int32_t handlerKind;
    int32_t useCount;
};

// The native side of every script object whose class derives from
// "GameObject": a native script object and a router node that owns the
// script threads running on it and the message handlers registered on it.
class GSGameObject : public GSObject, public GSNode
{
public:
    static constexpr uint32_t kMaxThreads = 64;

    GSGameObject();
    ~GSGameObject() override;

    bool SetScriptClass(GSClass* cls, GSContext* context) override;
    bool HandleMessage(GSMessage* message) override;
    void Update(float seconds) override;

    // Null beyond 64 threads or without a script instance.
    GSThread* StartThread();
    void DumpStacks();
    static void StripSoupForMessage(TagContainer& soup);

    std::list<GSHandler> handlers;
    std::list<GSThread*> threads;

    // GameObject natives.
    void NativeSendMessage(GSStack* stack);
    void NativeSendMessageWithSoup(GSStack* stack);
    void NativePostMessage(GSStack* stack);
    void NativePostMessageWithSoup(GSStack* stack);
    void NativeClearMessages(GSStack* stack);
    void NativeAddHandler(GSStack* stack);
    void NativeSniff(GSStack* stack);
    void NativeSleep(GSStack* stack);
    void NativeGetId(GSStack* stack);
    void NativeGetName(GSStack* stack);
    void NativeException(GSStack* stack);

    static void RegisterNatives();

private:
    void DeleteThreadsAndHandlers();
    void Message(GSStack* stack, bool send, bool withSoup);
};

} // namespace GSRuntime
