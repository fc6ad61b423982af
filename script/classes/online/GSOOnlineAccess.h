#pragma once

#include "online/GSOnlineEndpoint.h"

#include "context/GSGameObject.h"

#include <deque>
#include <memory>
#include <mutex>

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// A script's access to the online messaging service for its asset: messages
// to and from the same asset of other users, small named data soups kept
// locally, and online groups. One object per script context and asset
// (user and content id; the version does not count).
//
// Lock: Lock() (one process-wide recursive mutex) guards the instance list,
// every instance's queue, status and flags, and every call into the
// endpoint; the endpoint calls the clients' slots inside those calls.
// postBudget is touched on the script thread only.
class GSOOnlineAccess : public GSRuntime::GSGameObject, public GSOnlineClient
{
public:
    static constexpr float kPostBudget = 60.0f;

    GSOOnlineAccess(GSRuntime::GSContext* context, const KUID& asset);
    ~GSOOnlineAccess() override;

    static std::recursive_mutex& Lock();
    // The context's object for the asset with one count for the caller, or null.
    static GSOOnlineAccess* Get(GSRuntime::GSContext* context, const KUID& asset);
    // Deletes every object of the context (all contexts with null).
    static void ForceShutdown(GSRuntime::GSContext* context);
    static void PollEndpoint();

    static void RegisterNatives();
    static bool LoadScriptClasses();
    // The stored messages of absent clients in the cache folder's
    // "oa_messages.dat": a missing file is no failure; one of another format
    // or a damaged one is not read (the damaged one is kept aside as
    // "oa_messages.dat.damaged"), logged, false. Saving writes the whole
    // file beside it and then puts it in place; false (logged) when it
    // could not, the previous file kept.
    static bool LoadStoredMessages();
    static bool SaveStoredMessages();
    static GSRuntime::GSClass* ScriptClass();

    void ReceiveMessage(std::unique_ptr<GSOnlineMessage> message) override;
    KUID ClientAsset() const override { return assetKUID; }
    void Update(float seconds) override;

    // The post the natives make: 4 without sending once the budget is spent.
    int32_t Post(const Zel::PString& user, const TagContainer& soup);
    void Connect();
    void Disconnect();
    size_t QueuedMessages();

    KUID assetKUID;
    int32_t status = 0;
    bool assetLocallyModified = false;
    bool connected = false;
    std::deque<std::unique_ptr<GSOnlineMessage>> receivedMessages;
    bool newMessages = false;
    float postBudget = 0.0f;

private:
    void PostToSelf(const char* major, const char* minor);

    void NativeConnect(GSRuntime::GSStack* stack);
    void NativeGetStatus(GSRuntime::GSStack* stack);
    void NativeDisconnect(GSRuntime::GSStack* stack);
    void NativeGetUsername(GSRuntime::GSStack* stack);
    void NativeGetLocalData(GSRuntime::GSStack* stack);
    void NativeSetLocalData(GSRuntime::GSStack* stack);
    void NativePostMessage(GSRuntime::GSStack* stack);
    void NativeCollectMessage(GSRuntime::GSStack* stack);
    void NativeCreateGroup(GSRuntime::GSStack* stack);
    void NativeOpenGroup(GSRuntime::GSStack* stack);
    void NativeOfflineMessage(GSRuntime::GSStack* stack);

    GSRuntime::GSContext* m_accessContext;
};
