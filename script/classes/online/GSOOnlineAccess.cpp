/*
 * Connects a script to the online messaging service for its asset. Connect makes the object a
 * client of the process-wide GSOnlineEndpoint, which hands it messages through ReceiveMessage;
 * they wait in a queue, Update announces them with a posted message, and NativeCollectMessage
 * takes them out one at a time. In the other direction Post sends through the endpoint, limited by
 * a budget that Update drains. Messages stored for absent clients are read from the cache folder
 * when the natives are registered and written back when a connected object disconnects. Endpoint,
 * object list and queues share one recursive lock.
 */
#include "online/GSOOnlineAccess.h"

#include "online/GSOOnlineGroup.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptStartup.h"

#include "args/GSNativeArgs.h"
#include "context/GSContext.h"
#include "assetapi/KOBAssetInfo.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetDataStore.h"
#include "paths/CXFileSystem.h"
#include "streams/CXStreamFile.h"
#include "streams/CXStreamStaticBuffer.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "log/ZelLogChannel.h"
#include "natives/GSNativeFunction.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"
#include "values/GSString.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <string>
#include <utility>
#include <vector>

using namespace GSRuntime;

namespace {

std::atomic<GSClass*> g_accessClass{nullptr};
GSOnlineEndpoint* g_endpoint = nullptr; // under the lock

std::list<GSOOnlineAccess*>& Instances()
{
    static std::list<GSOOnlineAccess*> instances;
    return instances;
}

// The stored-message file is read whole; a larger one is not this writer's.
constexpr int64_t kLargestMessagesFile = int64_t(256) << 20;

// An empty path means there is no cache folder: loading then counts as done, saving as failed.
CXString StoredMessagesPath()
{
    CXString path = KOBGetCacheFolder();
    if (path.IsEmpty())
        return path;
    path.AppendPathComponent("oa_messages.dat");
    return path;
}

bool SameAsset(const KUID& a, const KUID& b)
{
    return a.userId == b.userId && a.contentId == b.contentId;
}

// Lowers ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale. Both local data natives build their key with it, which makes "Score" and "score" one
// entry; a change in only one of them would lose sight of data already stored.
std::string LowerName(const Zel::PString& name)
{
    std::string text(name.TextOrEmpty());
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace

std::atomic<GSOnlinePostObserver> g_postObserver{nullptr};

// Swaps atomically and returns the observer set before, so that a caller can put it back; null
// turns observing off.
GSOnlinePostObserver GSSetOnlinePostObserver(GSOnlinePostObserver observer)
{
    return g_postObserver.exchange(observer);
}

// Loads the pointer once, so a change on another thread cannot make it null between the test and
// the call.
void GSNotifyOnlinePost(const char* major, const char* minor)
{
    if (GSOnlinePostObserver observer = g_postObserver.load())
        observer(major, minor);
}

// Until Install is given an endpoint, a plain GSOnlineEndpoint answers, so callers need no null
// test. Hold Lock() for the call and for as long as the reference is used, since Install can swap
// the pointer.
GSOnlineEndpoint& GSOnlineEndpoint::Get()
{
    static GSOnlineEndpoint offline;
    return g_endpoint ? *g_endpoint : offline;
}

// One store for the process, not tied to the installed endpoint, so its messages outlast an
// Install.
GSOnlineStoredMessages& GSOnlineEndpoint::StoredMessages()
{
    static GSOnlineStoredMessages stored;
    return stored;
}

void GSOnlineEndpoint::StoreMessage(GSOnlineStoredMessage message)
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    StoredMessages().Add(std::move(message));
}

void GSOnlineEndpoint::ReplayStoredMessages(GSOnlineClient* client)
{
    if (!client)
        return;
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    const KUID asset = client->ClientAsset();
    // Stored messages are looked up by asset, so a client with a null id has none to look up.
    if (asset.IsNull())
        return;
    for (const GSOnlineStoredMessage& message : StoredMessages().TakeFor(asset)) {
        Zel::LogWarning("OnlineAccessClientEndpoint::AddClient> replaying stored message for %s",
                        message.target.ToString().Text());
        client->ReceiveMessage(GSOnlineStoredMessages::ToMessage(message));
    }
}

// Deletes neither endpoint: the installer keeps the new one alive while it is in place and gets
// the old one back. Null returns to the offline endpoint. Clients added to the previous endpoint
// are not carried over.
GSOnlineEndpoint* GSOnlineEndpoint::Install(GSOnlineEndpoint* endpoint)
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    GSOnlineEndpoint* previous = g_endpoint;
    g_endpoint = endpoint;
    return previous;
}

// Recursive because locked code calls locked code: Disconnect holds it while SaveStoredMessages
// takes it again, and an endpoint polled under it may call ReceiveMessage.
std::recursive_mutex& GSOOnlineAccess::Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

GSOOnlineAccess::GSOOnlineAccess(GSContext* ctx, const KUID& asset) : assetKUID(asset), m_accessContext(ctx)
{
    SetScriptClass(g_accessClass.load(), ctx);
    // Only an object with a script instance joins the router; without a router there are no posts
    // to the script.
    if (instance && ctx && ctx->router) {
        ctx->router->AddNode(this);
        scheduled = true;
        ctx->router->InsertScheduled(this);
    }
    // Sampled once here; ReceiveMessage and Post use this value rather than asking again.
    assetLocallyModified = KOBIsAssetLocallyModified(asset);
    std::lock_guard<std::recursive_mutex> hold(Lock());
    Instances().push_back(this);
}

GSOOnlineAccess::~GSOOnlineAccess()
{
    // Leaves the endpoint first, so that it holds no client pointer to an object whose queue is
    // being torn down.
    Disconnect();
    std::lock_guard<std::recursive_mutex> hold(Lock());
    receivedMessages.clear();
    Instances().remove(this);
}

GSClass* GSOOnlineAccess::ScriptClass()
{
    return g_accessClass.load();
}

bool GSOOnlineAccess::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("OnlineAccess.gsl", "OnlineAccess", cls);
    // Stored even when the lookup fails; cls starts as null, so a failed lookup does not leave an
    // older class in place unless the call itself set one.
    g_accessClass.store(cls);
    return found;
}

GSOOnlineAccess* GSOOnlineAccess::Get(GSContext* ctx, const KUID& asset)
{
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // An object whose count has already fallen to zero is passed over, because adding a
        // reference would not bring it back; a new one is made instead. The count is raised under
        // the lock, before the pointer leaves it.
        for (GSOOnlineAccess* access : Instances())
            if (access->m_accessContext == ctx && SameAsset(access->assetKUID, asset) && access->instance &&
                GSHeaderOf(access->instance)->referenceCount > 0) {
                GSAddReference(access->instance);
                return access;
            }
    }
    auto* access = new GSOOnlineAccess(ctx, asset);
    // Without a script instance there is nothing to count references on, so the object is dropped;
    // its destructor takes it off the list again.
    if (!access->instance) {
        delete access;
        return nullptr;
    }
    return access;
}

void GSOOnlineAccess::ForceShutdown(GSContext* ctx)
{
    // Collected first and deleted afterwards, because the destructor removes the object from
    // Instances() and would break a loop still walking that list. Objects already marked for
    // deletion are left to whoever marked them.
    std::vector<GSOOnlineAccess*> doomed;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        if (!ctx && !Instances().empty())
            Zel::LogWarning("GSOOnlineAccess::ForceShutdown> GSOOnlineAccess are allocated at shutdown");
        for (GSOOnlineAccess* access : Instances())
            if ((!ctx || access->m_accessContext == ctx) && !(access->nodeFlags & GSNode::kFlagDeleteRequested))
                doomed.push_back(access);
    }
    for (GSOOnlineAccess* access : doomed) {
        // Holds the object through the detaching. If a group has the last reference, the count
        // goes from 1 to 2 here and back to 1 when the group lets go, so the object is still there
        // for the delete below.
        GSAddReference(access->instance);
        // Groups it kept alive let it go first, or they would later release
        // an access that is gone.
        GSOOnlineGroup::DetachGroupsOf(access);
        delete access;
    }
}

void GSOOnlineAccess::PollEndpoint()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    GSOnlineEndpoint::Get().Poll();
}

void GSOOnlineAccess::ReceiveMessage(std::unique_ptr<GSOnlineMessage> message)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!message || !message->versioned)
        return;
    // A locally modified asset hears only from senders whose copy is modified too; an unmodified
    // one accepts both kinds.
    if (assetLocallyModified && !message->senderLocallyModified)
        return;
    receivedMessages.push_back(std::move(message));
    // A flag, not a count: three messages arriving between two updates give one "ReceiveMessage"
    // post, so a script has to collect until the answer is no longer 0.
    newMessages = true;
}

// The observer is told before the message is requested, so it hears of the post even when no
// message comes back. Release gives up this function's own hold on the message after posting.
void GSOOnlineAccess::PostToSelf(const char* major, const char* minor)
{
    if (!router)
        return;
    GSNotifyOnlinePost(major, minor);
    if (GSMessage* message = RequestMessageByName(major, minor, nodeId, 0)) {
        PostMessage(message);
        message->Release();
    }
}

void GSOOnlineAccess::Update(float seconds)
{
    GSGameObject::Update(seconds);
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // Drains one unit per second and stops at zero, so idle time does not build up credit.
        postBudget = std::max(0.0f, postBudget - seconds);
        // An unconnected object reports 1 whatever the endpoint's state. As status starts at 0,
        // the first update of such an object already posts "StatusChange".
        const int32_t current = connected ? GSOnlineEndpoint::Get().Status() : 1;
        if (current != status) {
            status = current;
            PostToSelf("OnlineAccess", "StatusChange");
            // Messages still waiting are announced again after a status change, in the same
            // update.
            if (!receivedMessages.empty())
                newMessages = true;
        }
        if (newMessages) {
            newMessages = false;
            PostToSelf("OnlineAccess", "ReceiveMessage");
        }
    }
    if (router) {
        // Puts the node back on the router's schedule, so that the next update follows from this
        // one.
        scheduled = true;
        router->InsertScheduled(this);
    }
}

int32_t GSOOnlineAccess::Post(const Zel::PString& user, const TagContainer& soup)
{
    // The test comes before the increment and is strict: starting from 0 with no update between,
    // 61 posts pass (the last at exactly 60) and the 62nd answers 4. The unit is spent whatever
    // the endpoint answers.
    if (postBudget > kPostBudget)
        return 4;
    postBudget += 1.0f;
    std::lock_guard<std::recursive_mutex> hold(Lock());
    return GSOnlineEndpoint::Get().SendMessage(assetKUID, user, soup, assetLocallyModified);
}

void GSOOnlineAccess::Connect()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    connected = true;
    GSOnlineEndpoint::Get().Connect(false);
    GSOnlineEndpoint::Get().AddClient(this);
    // Update posts only on a difference, so an object already at 7 would stay silent after a
    // repeated Connect. With -1 the next update sees a change and posts "StatusChange" again.
    if (status == 7)
        status = -1;
}

void GSOOnlineAccess::Disconnect()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // Makes a second call harmless; the destructor relies on this after a script has disconnected
    // by itself. Messages already queued stay and can still be collected.
    if (!connected)
        return;
    connected = false;
    GSOnlineEndpoint& endpoint = GSOnlineEndpoint::Get();
    endpoint.RemoveClient(this);
    // The connection is shared by all clients, so only the last one to leave closes it.
    if (endpoint.ClientCount() == 0)
        endpoint.Disconnect();
    SaveStoredMessages();
}

bool GSOOnlineAccess::LoadStoredMessages()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    const CXString path = StoredMessagesPath();
    if (path.IsEmpty() || !CXFileSystem::Exists(path))
        return true;
    const int64_t size = CXFileSystem::GetFileSize(path);
    std::vector<uint8_t> contents;
    bool read = false;
    // An empty file, one above 256 MiB (268435456 bytes) or a short read leaves read false, and
    // the file is then treated as damaged. The size is checked before the buffer is allocated.
    if (size > 0 && size <= kLargestMessagesFile) {
        contents.resize(size_t(size));
        CXStreamFile file;
        read = file.Open(path, CXStreamFile::kModeRead) &&
               file.ReadBytes(contents.data(), contents.size()) == contents.size();
        file.Close();
    }
    GSOnlineStoredMessages::ReadResult result = GSOnlineStoredMessages::ReadResult::Damaged;
    if (read) {
        CXStreamStaticBuffer bytes;
        bytes.Attach(contents.data(), contents.size(), contents.size());
        result = GSOnlineEndpoint::StoredMessages().Read(bytes);
    }
    if (result == GSOnlineStoredMessages::ReadResult::Read)
        return true;
    if (result == GSOnlineStoredMessages::ReadResult::OtherFormat) {
        Zel::LogWarning("GSOOnlineAccess::LoadStoredMessages> '%s' is of another format; its messages are not read",
                        path.Text());
        return false;
    }
    // Kept aside, so that the next save does not take its messages with it.
    CXString aside = path;
    aside.AppendText(".damaged");
    // Clears an earlier copy out of the way, so only the latest damaged file is kept.
    CXFileSystem::Delete(aside);
    const bool kept = CXFileSystem::Move(aside, path) == CXResultOK;
    Zel::LogWarning("GSOOnlineAccess::LoadStoredMessages> '%s' is damaged and was not read%s%s", path.Text(),
                    kept ? "; it is kept as " : "", kept ? aside.Text() : "");
    return false;
}

bool GSOOnlineAccess::SaveStoredMessages()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    const CXString path = StoredMessagesPath();
    if (path.IsEmpty())
        return false;
    CXFileSystem::CreateDirectory(KOBGetCacheFolder());
    // Written whole beside the file, then put in its place: a cut write
    // leaves the last complete file.
    CXStreamFile file;
    if (!file.OpenFreshBeside(path, ".", ".tmp", CXStreamFile::kModeWriteFresh)) {
        Zel::LogWarning("GSOOnlineAccess::SaveStoredMessages> cannot write beside '%s'", path.Text());
        return false;
    }
    const CXString temporary = file.Path();
    GSOnlineEndpoint::StoredMessages().Write(file);
    // Both tests matter: a write may fail at once, or only when Close flushes the rest. The file
    // has to be closed before it is moved into place.
    const bool written = !file.HasFailed() && file.Close() == CXResultOK;
    if (!written || CXFileSystem::ReplaceWithBackup(path, temporary) != CXResultOK) {
        // Closes here too, since a failed write skips the Close above, and then removes the
        // partial file.
        file.Close();
        CXFileSystem::Delete(temporary);
        Zel::LogWarning("GSOOnlineAccess::SaveStoredMessages> '%s' was not written; the previous file is kept",
                        path.Text());
        return false;
    }
    return true;
}

size_t GSOOnlineAccess::QueuedMessages()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    return receivedMessages.size();
}

void GSOOnlineAccess::NativeConnect(GSStack* stack)
{
    (void)stack;
    Connect();
}

void GSOOnlineAccess::NativeGetStatus(GSStack* stack)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    stack->PushInt(status);
}

void GSOOnlineAccess::NativeDisconnect(GSStack* stack)
{
    (void)stack;
    Disconnect();
}

void GSOOnlineAccess::NativeGetUsername(GSStack* stack)
{
    Zel::PString name;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        name = GSOnlineEndpoint::Get().UserName();
    }
    // The script gets "@localhost" when the endpoint knows no user name. The name is copied out
    // under the lock and pushed after it is released.
    stack->PushString(context, name.Length() ? name.Text() : "@localhost");
}

void GSOOnlineAccess::NativeGetLocalData(GSStack* stack)
{
    Zel::PString name;
    GSOSoup* soup = nullptr;
    GSNativeArgs args(stack);
    if (!args.GetString(1, name, false) || !args.GetObject(2, soup, false))
        return;
    if (!GSAssert(!soup->IsLocked(), "OnlineAccess.GetLocalData> soup is locked"))
        return;
    // The script gets its own container, so that edits to the soup do not reach the stored data.
    // An unknown name gives an empty soup and still answers 0.
    TagContainer copy = TagContainer::MakeNew();
    const TagContainer stored = AssetDataStore::Global().Get(assetKUID, LowerName(name).c_str());
    if (stored.IsAssigned())
        copy.CopyFrom(stored);
    soup->soup = copy;
    stack->PushInt(0);
}

void GSOOnlineAccess::NativeSetLocalData(GSStack* stack)
{
    Zel::PString name;
    GSOSoup* soup = nullptr;
    GSNativeArgs args(stack);
    if (!args.GetString(1, name, false) || !args.GetObject(2, soup, false))
        return;
    // A soup that was never filled is given a container first, so an empty one is stored.
    soup->soup.EnsureCreated(0);
    // Kept in the database file with the asset's other data.
    AssetDataStore::Global().Set(assetKUID, LowerName(name).c_str(), soup->soup);
    stack->PushInt(0);
}

void GSOOnlineAccess::NativePostMessage(GSStack* stack)
{
    // Tested before the arguments are read, so a call over budget answers 4 without looking at
    // them. Post repeats the test for callers that do not come through here.
    if (postBudget > kPostBudget) {
        stack->PushInt(4);
        return;
    }
    Zel::PString user;
    GSOSoup* soup = nullptr;
    GSNativeArgs args(stack);
    if (!args.GetString(1, user, false) || !args.GetObject(2, soup, false))
        return;
    stack->PushInt(Post(user, soup->soup));
}

void GSOOnlineAccess::NativeCollectMessage(GSStack* stack)
{
    // The string parameter is an output: the sender's name is written into the script's own string
    // object. The object itself is needed, not its text, hence the checks by hand instead of
    // GetString.
    const uint64_t nameArg = GSNativeArg(stack, 1);
    GSObjectReference* owner = GSOwnerOf(nameArg);
    if (!nameArg) {
        GSNativeArgs::Raise("null object at parameter %d", 1);
        return;
    }
    if (!owner || owner->kind != GSKindString) {
        GSNativeArgs::Raise("incorrect parameter type at parameter %d", 1);
        return;
    }
    GSOSoup* soup = nullptr;
    if (!GSNativeArgs(stack).GetObject(2, soup, false))
        return;
    // Taken off the queue only after both arguments have passed, so a bad call loses no message.
    std::unique_ptr<GSOnlineMessage> message;
    int32_t endpointStatus = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        if (!receivedMessages.empty()) {
            message = std::move(receivedMessages.front());
            receivedMessages.pop_front();
        }
        endpointStatus = GSOnlineEndpoint::Get().Status();
    }
    if (!message) {
        // With nothing queued, 6 is the answer while the endpoint's status is 7, and 1 for any
        // other status.
        stack->PushInt(endpointStatus == 7 ? 6 : 1);
        return;
    }
    static_cast<GSString*>(owner)->text = Zel::String(message->sender.TextOrEmpty());
    soup->soup = message->soup;
    stack->PushInt(0);
}

void GSOOnlineAccess::NativeCreateGroup(GSStack* stack)
{
    // A null cookie makes the group ask the endpoint for a new one; NativeOpenGroup passes a
    // cookie and joins instead.
    auto* group = new GSOOnlineGroup(this, nullptr, uint32_t(GSNativeArgInt(stack, 1)));
    if (!group->instance) {
        delete group;
        return;
    }
    stack->PushValue(group->instance);
}

void GSOOnlineAccess::NativeOpenGroup(GSStack* stack)
{
    Zel::PString cookie;
    if (!GSNativeArgs(stack).GetString(1, cookie, false))
        return;
    auto* group = new GSOOnlineGroup(this, cookie.Text(), uint32_t(GSNativeArgInt(stack, 2)));
    if (!group->instance) {
        delete group;
        return;
    }
    stack->PushValue(group->instance);
}

void GSOOnlineAccess::NativeOfflineMessage(GSStack* stack)
{
    stack->PushInt(0);
}

void GSOOnlineAccess::RegisterNatives()
{
    using F = GSCPPNativeFunction<GSOOnlineAccess>;
    GSMachine& m = GSMachine::Get();
    const char* c = "OnlineAccess";
    m.AddNative(new F(c, "$void@OnlineAccess::Connect()", &GSOOnlineAccess::NativeConnect));
    m.AddNative(new F(c, "$int@OnlineAccess::GetStatus()", &GSOOnlineAccess::NativeGetStatus));
    m.AddNative(new F(c, "$void@OnlineAccess::Disconnect()", &GSOOnlineAccess::NativeDisconnect));
    m.AddNative(new F(c, "$string@OnlineAccess::GetUsername()", &GSOOnlineAccess::NativeGetUsername));
    m.AddNative(new F(c, "$int@OnlineAccess::GetLocalData(string,Soup)", &GSOOnlineAccess::NativeGetLocalData));
    m.AddNative(new F(c, "$int@OnlineAccess::SetLocalData(string,Soup)", &GSOOnlineAccess::NativeSetLocalData));
    m.AddNative(new F(c, "$int@OnlineAccess::PostMessage(string,Soup)", &GSOOnlineAccess::NativePostMessage));
    m.AddNative(new F(c, "$int@OnlineAccess::CollectMessage(string,Soup)", &GSOOnlineAccess::NativeCollectMessage));
    m.AddNative(new F(c, "$OnlineGroup@OnlineAccess::CreateGroup(int)", &GSOOnlineAccess::NativeCreateGroup));
    m.AddNative(new F(c, "$OnlineGroup@OnlineAccess::OpenGroup(string,int)", &GSOOnlineAccess::NativeOpenGroup));
    m.AddNative(new F(c, "$int@OnlineAccess::PostOfflineMessage(Soup)", &GSOOnlineAccess::NativeOfflineMessage));
    m.AddNative(new F(c, "$int@OnlineAccess::CollectOfflineMessage(Soup)", &GSOOnlineAccess::NativeOfflineMessage));
    // Has to come before the first save: saving writes the whole store over the file, so messages
    // not yet loaded would be lost. A failure is logged inside and does not stop the registration.
    LoadStoredMessages();
}
