/*
 * Keeps a script's view of one online group: its status, its members and a queue of incoming
 * messages. Connect asks the endpoint to join a known cookie or to create a new group; the answer
 * comes back through OnJoined, later changes through OnMembers, and ReadMembers merges both into
 * the member list and posts what changed. Update announces queued messages and
 * NativeCollectMessage hands them out. The group holds a reference on the GSOOnlineAccess that
 * made it and spends that object's post budget, until Detach gives the reference up.
 */
#include "online/GSOOnlineGroup.h"

#include "online/GSOOnlineAccess.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptStartup.h"

#include "args/GSNativeArgs.h"
#include "context/GSContext.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"
#include "values/GSString.h"

#include <atomic>
#include <strings.h>

using namespace GSRuntime;

namespace {

std::atomic<GSClass*> g_groupClass{nullptr};

// A little-endian reader that gives zero past the end.
class ListReader
{
public:
    // Keeps a reference, not a copy: the bytes must outlive the reader.
    explicit ListReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    // Takes up to 4 bytes, the lowest first: 02 01 reads as 2 + 256 = 258. A read that does not
    // fit consumes the rest and gives 0, so with 3 bytes left Read(4) gives 0 and so does every
    // later read.
    uint32_t Read(size_t n)
    {
        if (m_at + n > m_bytes.size()) {
            m_at = m_bytes.size();
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < n; ++i)
            value |= uint32_t(m_bytes[m_at + i]) << (8 * i);
        m_at += n;
        return value;
    }
    // The stream's string form: a u32 of the length plus one (0 for none),
    // the bytes and a NUL; cut at the end of the data.
    std::string ReadString()
    {
        const uint32_t field = Read(4);
        if (field == 0)
            return std::string();
        // The length is capped by what is left after the length field, so a huge field cannot run
        // past the buffer. For "Bob" the field is 4, three bytes are copied and the last Read
        // skips the NUL; a field of 0 has neither bytes nor NUL.
        const size_t left = m_bytes.size() - m_at;
        const size_t length = size_t(field - 1) < left ? size_t(field - 1) : left;
        std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_at), length);
        m_at += length;
        Read(1);
        return text;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};

} // namespace

namespace {
// Every live group, under GSOOnlineAccess::Lock().
std::vector<GSOOnlineGroup*>& LiveGroups()
{
    static std::vector<GSOOnlineGroup*> groups;
    return groups;
}
} // namespace

GSOOnlineGroup::GSOOnlineGroup(GSOOnlineAccess* owner, const char* groupCookie, uint32_t flags)
    : access(owner), cookie(groupCookie ? groupCookie : ""), modeFlags(flags)
{
    {
        std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
        LiveGroups().push_back(this);
    }
    if (owner) {
        // Keeps the access alive as long as the group points to it; Detach is the counterpart.
        GSAddReference(owner->instance);
        {
            std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
            // Made known to the endpoint before Connect below sends the request, so that the
            // answer can find the group.
            GSOnlineEndpoint::Get().AddGroup(this);
        }
        GSContext* ctx = owner->context;
        SetScriptClass(g_groupClass.load(), ctx);
        if (instance && ctx && ctx->router) {
            ctx->router->AddNode(this);
            scheduled = true;
            ctx->router->InsertScheduled(this);
        }
    }
    // Without an owner, or with the endpoint not online, this does nothing and the group stays
    // unconnected.
    Connect();
}

GSOOnlineGroup::~GSOOnlineGroup()
{
    // Must come before Detach, which clears access. A group that was detached earlier sends no
    // leave.
    if (access) {
        std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
        if (cookie.Length())
            GSOnlineEndpoint::Get().LeaveGroup(cookie);
    }
    Detach();
    {
        std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
        std::erase(LiveGroups(), this);
    }
    receivedMessages.clear();
    members.clear();
}

void GSOOnlineGroup::DetachGroupsOf(GSOOnlineAccess* owner)
{
    // Gathered first and detached after the lock is released, because Detach posts messages and
    // drops references, and that may run destructors that change the list being walked. A null
    // owner matches nothing.
    std::vector<GSOOnlineGroup*> holding;
    {
        std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
        for (GSOOnlineGroup* group : LiveGroups())
            if (owner && group->access == owner)
                holding.push_back(group);
    }
    for (GSOOnlineGroup* group : holding)
        group->Detach();
}

GSClass* GSOOnlineGroup::ScriptClass()
{
    return g_groupClass.load();
}

bool GSOOnlineGroup::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("OnlineGroup.gsl", "OnlineGroup", cls);
    g_groupClass.store(cls);
    return found;
}

void GSOOnlineGroup::PostToSelf(const char* major, const char* minor)
{
    if (!router)
        return;
    GSNotifyOnlinePost(major, minor);
    if (GSMessage* message = RequestMessageByName(major, minor, nodeId, 0)) {
        PostMessage(message);
        message->Release();
    }
}

// Posts only on a real change, so repeated calls are silent. Connect writes status directly to
// avoid the post.
void GSOOnlineGroup::SetStatus(int32_t value)
{
    if (value == status)
        return;
    status = value;
    PostToSelf("OnlineGroup", "StatusChange");
}

// Lets the endpoint match a create answer to its group: if Connect was given request 12, this is
// true for 12 until OnJoined brings the cookie and resets the request to 0. Groups with a cookie
// are matched by MatchesCookie.
bool GSOOnlineGroup::IsPendingCreate(uint32_t request)
{
    return status == kRequestSent && cookie.Length() == 0 && request == requestId;
}

void GSOOnlineGroup::OnJoined(const Zel::PString& groupCookie, const std::vector<uint8_t>& list)
{
    // The cookie is set before the status, so a script reacting to "StatusChange" can already read
    // it. The list comes last and replaces the old members, so the user messages follow the status
    // message.
    cookie = groupCookie;
    requestId = 0;
    SetStatus(kJoined);
    ReadMembers(list, true);
}

// Merges changes into the present list; members it does not name stay as they are.
void GSOOnlineGroup::OnMembers(const std::vector<uint8_t>& list)
{
    ReadMembers(list, false);
}

// Can be called again: the status no longer changes and the null access ends the call.
void GSOOnlineGroup::Detach()
{
    SetStatus(kDetached);
    if (!access)
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
        GSOnlineEndpoint::Get().RemoveGroup(this);
    }
    // access is cleared before the reference is released, because the release may destroy the
    // access object; anything that comes back into this group meanwhile finds null and stops. The
    // release is also made outside the lock taken above.
    GSOOnlineAccess* owner = access;
    access = nullptr;
    GSReleaseReference(owner->instance);
}

// The cookie is kept, so the next Connect rejoins the same group instead of creating another.
void GSOOnlineGroup::OnDisconnected()
{
    SetStatus(kNotConnected);
}

void GSOOnlineGroup::OnClientRemoved(GSOnlineClient* client)
{
    // The access has two base classes, so the comparison goes through its client base, the type
    // the endpoint works with.
    if (access && client == static_cast<GSOnlineClient*>(access))
        Detach();
}

bool GSOOnlineGroup::MatchesCookie(const Zel::PString& other)
{
    return cookie == other;
}

void GSOOnlineGroup::ReceiveMessage(std::unique_ptr<GSOnlineGroupMessage> message)
{
    if (!message)
        return;
    newMessages = true;
    receivedMessages.push_back(std::move(message));
}

void GSOOnlineGroup::Update(float seconds)
{
    GSGameObject::Update(seconds);
    // In native mode the flag stays set. A message that came in then is announced by the first
    // update after SetHandlerMode(false).
    if (!nativeHandler && newMessages) {
        newMessages = false;
        PostToSelf("OnlineGroup", "ReceiveMessage");
    }
    if (router) {
        scheduled = true;
        router->InsertScheduled(this);
    }
}

void GSOOnlineGroup::Connect()
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    // Nothing is remembered when a condition fails: Update does not retry, so Connect has to be
    // called again once the endpoint is online.
    if (!access || status != kNotConnected || GSOnlineEndpoint::Get().Status() != GSOnlineEndpoint::kStatusOnline)
        return;
    status = kRequestSent; // no message for this step
    if (cookie.Length())
        GSOnlineEndpoint::Get().JoinGroup(cookie, modeFlags);
    else
        requestId = GSOnlineEndpoint::Get().CreateGroup(modeFlags);
}

void GSOOnlineGroup::SetHandlerMode(bool native)
{
    if (native == nativeHandler)
        return;
    nativeHandler = native;
    PostToSelf("OnlineGroup", native ? "HandlerModeNative" : "HandlerModeScript");
}

// Ignores case, so "ANN" finds "Ann", and treats a null name as empty. The index holds only until
// the list changes.
int32_t GSOOnlineGroup::FindMember(const char* name) const
{
    for (size_t i = 0; i < members.size(); ++i)
        if (strcasecmp(members[i].name.TextOrEmpty(), name ? name : "") == 0)
            return int32_t(i);
    return -1;
}

// The cookie may be set earlier or outlast a disconnect, but callers see it only while the group
// is joined.
Zel::PString GSOOnlineGroup::GetCookie() const
{
    return status == kJoined ? cookie : Zel::PString("");
}

// An unknown name gives 0, the same as a member whose status is 0; use FindMember to tell them
// apart.
int32_t GSOOnlineGroup::GetMemberStatus(const char* name) const
{
    const int32_t found = FindMember(name);
    return found >= 0 ? members[size_t(found)].status : 0;
}

// Negative indexes count from the end: with 3 members, -1 gives index 2, -3 gives 0, and -4
// becomes -1 and returns null. The sum is made in 64 bits so that it cannot overflow. The pointer
// is good only until the list changes.
const GSOOnlineGroup::Member* GSOOnlineGroup::MemberAt(int32_t index) const
{
    const int64_t count = int64_t(members.size());
    const int64_t at = index < 0 ? count + index : index;
    return at >= 0 && at < count ? &members[size_t(at)] : nullptr;
}

void GSOOnlineGroup::ReadMembers(const std::vector<uint8_t>& list, bool clear)
{
    bool changed = false;
    // Dropping the old list counts as a change even if the same names return. Cleared members get
    // no "UserRemoved"; those in the new list are announced as added, and the closing
    // "UsersChange" covers the rest.
    if (clear && !members.empty()) {
        members.clear();
        changed = true;
    }
    ListReader reader(list);
    // The list is a 2-byte count, then for each entry a string, a status byte and 4 bytes of
    // flags. The order of the reads below is the format.
    const uint32_t count = reader.Read(2);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = reader.ReadString();
        const int32_t memberStatus = int32_t(reader.Read(1));
        const uint32_t flags = reader.Read(4);
        // Looked up afresh for each entry, since earlier ones may have moved the indexes; a name
        // that occurs twice updates the member instead of adding a second.
        const int32_t found = FindMember(name.c_str());
        // A status of 255 is a removal, not a state: one entry "Ann" with 255 erases Ann, posts
        // "UserRemoved" and then "UsersChange"; if Ann is not listed, nothing is posted.
        if (memberStatus == 255) {
            if (found >= 0) {
                members.erase(members.begin() + found);
                PostToSelf("OnlineGroup.UserRemoved", name.c_str());
                changed = true;
            }
        } else if (found >= 0) {
            Member& member = members[size_t(found)];
            // An entry that repeats what is known posts nothing, so resent lists stay silent.
            if (member.status != memberStatus || member.modeFlags != flags) {
                member.status = memberStatus;
                member.modeFlags = flags;
                PostToSelf("OnlineGroup.UserStatus", name.c_str());
                changed = true;
            }
        } else {
            members.push_back({Zel::PString(name.c_str()), memberStatus, flags});
            PostToSelf("OnlineGroup.UserAdded", name.c_str());
            changed = true;
        }
    }
    // One summary message per list, after the single ones, however many members changed.
    if (changed)
        PostToSelf("OnlineGroup", "UsersChange");
}

void GSOOnlineGroup::NativeConnect(GSStack* stack)
{
    (void)stack;
    Connect();
}

void GSOOnlineGroup::NativeGetStatus(GSStack* stack)
{
    stack->PushInt(status);
}

void GSOOnlineGroup::NativeDisconnect(GSStack* stack)
{
    (void)stack;
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    if (!access)
        return;
    // The access, the cookie and the members stay, so the script can connect again; the list that
    // comes with the join then replaces the members.
    if (cookie.Length())
        GSOnlineEndpoint::Get().LeaveGroup(cookie);
    SetStatus(kNotConnected);
}

void GSOOnlineGroup::NativeGetCookie(GSStack* stack)
{
    stack->PushString(context, GetCookie().TextOrEmpty());
}

void GSOOnlineGroup::NativeAddUser(GSStack* stack)
{
    if (!access)
        return;
    Zel::PString name;
    if (!GSNativeArgs(stack).GetString(1, name, false))
        return;
    if (FindMember(name.Text()) >= 0)
        return;
    // Listed at once with status 0, without waiting for the service and without a "UserAdded"
    // post. When a list later names this user, ReadMembers finds the entry and posts "UserStatus"
    // if its values differ.
    members.push_back({name, 0, 0});
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    GSOnlineEndpoint::Get().SendMemberChange(cookie, name, 0);
}

void GSOOnlineGroup::NativeRemoveUser(GSStack* stack)
{
    Zel::PString name;
    if (!GSNativeArgs(stack).GetString(1, name, false))
        return;
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    if (!access)
        return;
    const int32_t found = FindMember(name.Text());
    if (found < 0)
        return;
    members.erase(members.begin() + found);
    // Sends 255, the value ReadMembers takes as a removal. Should it come back in a list, the name
    // is already gone and nothing is posted.
    GSOnlineEndpoint::Get().SendMemberChange(cookie, name, 255);
}

void GSOOnlineGroup::NativeCountUsers(GSStack* stack)
{
    stack->PushInt(int64_t(members.size()));
}

void GSOOnlineGroup::NativeGetIndexedUser(GSStack* stack)
{
    const Member* member = MemberAt(GSNativeArgInt(stack, 1));
    if (!member) {
        // An index outside the list gives the script a null string, not an empty one.
        stack->PushValue(0);
        return;
    }
    stack->PushString(context, member->name.TextOrEmpty());
}

void GSOOnlineGroup::NativeFindUser(GSStack* stack)
{
    Zel::PString name;
    if (GSNativeArgs(stack).GetString(1, name, true))
        stack->PushInt(FindMember(name.TextOrEmpty()));
}

void GSOOnlineGroup::NativeGetUserStatus(GSStack* stack)
{
    const Member* member = MemberAt(GSNativeArgInt(stack, 1));
    stack->PushInt(member ? member->status : 0);
}

void GSOOnlineGroup::NativePostMessage(GSStack* stack)
{
    GSOSoup* soup = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, soup, false))
        return;
    if (!access) {
        stack->PushInt(1);
        return;
    }
    // The budget belongs to the access and is shared with its direct posts and its other groups:
    // 40 direct and 21 group posts without an update bring it to 61, and the next post of either
    // kind answers 4.
    if (access->postBudget > GSOOnlineAccess::kPostBudget) {
        stack->PushInt(4);
        return;
    }
    const int32_t result = GSOnlineEndpoint::Get().SendGroupMessage(access->assetKUID, cookie, soup->soup);
    access->postBudget += 1.0f;
    stack->PushInt(result);
}

void GSOOnlineGroup::NativeCollectMessage(GSStack* stack)
{
    // The sender's name is written into the string object the script passed, so that object is
    // checked by hand before anything leaves the queue.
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
    // Tested before the queue: while the endpoint is not online the answer is 1 even if messages
    // wait, and they remain for later. An empty queue answers 6.
    if (!access || GSOnlineEndpoint::Get().Status() != GSOnlineEndpoint::kStatusOnline) {
        stack->PushInt(1);
        return;
    }
    if (receivedMessages.empty()) {
        stack->PushInt(6);
        return;
    }
    std::unique_ptr<GSOnlineGroupMessage> message = std::move(receivedMessages.front());
    receivedMessages.pop_front();
    static_cast<GSString*>(owner)->text = Zel::String(message->sender.TextOrEmpty());
    soup->soup = message->soup;
    stack->PushInt(0);
}

void GSOOnlineGroup::NativeSetModeFlags(GSStack* stack)
{
    if (access)
        GSOnlineEndpoint::Get().SendGroupMode(cookie, GSNativeArgInt(stack, 1), GSNativeArgInt(stack, 2));
}

void GSOOnlineGroup::NativeSetUserModeFlags(GSStack* stack)
{
    Zel::PString name;
    if (!access || !GSNativeArgs(stack).GetString(1, name, false))
        return;
    // Only sends the request; the flags kept in members change when a list from the endpoint
    // brings them.
    GSOnlineEndpoint::Get().SendMemberMode(cookie, name, GSNativeArgInt(stack, 2), GSNativeArgInt(stack, 3));
}

void GSOOnlineGroup::NativeGetUserModeFlags(GSStack* stack)
{
    Zel::PString name;
    if (!GSNativeArgs(stack).GetString(1, name, true))
        return;
    // A detached group answers 0 even for a member still listed. The flags are widened as
    // unsigned, so a set top bit does not turn into a negative number.
    const int32_t found = access ? FindMember(name.TextOrEmpty()) : -1;
    stack->PushInt(found >= 0 ? int64_t(members[size_t(found)].modeFlags) : 0);
}

void GSOOnlineGroup::RegisterNatives()
{
    using F = GSCPPNativeFunction<GSOOnlineGroup>;
    GSMachine& m = GSMachine::Get();
    const char* c = "OnlineGroup";
    m.AddNative(new F(c, "$void@OnlineGroup::Connect()", &GSOOnlineGroup::NativeConnect));
    m.AddNative(new F(c, "$int@OnlineGroup::GetStatus()", &GSOOnlineGroup::NativeGetStatus));
    m.AddNative(new F(c, "$void@OnlineGroup::Disconnect()", &GSOOnlineGroup::NativeDisconnect));
    m.AddNative(new F(c, "$string@OnlineGroup::GetOnlineGroupCookie()", &GSOOnlineGroup::NativeGetCookie));
    m.AddNative(new F(c, "$void@OnlineGroup::AddUser(string)", &GSOOnlineGroup::NativeAddUser));
    m.AddNative(new F(c, "$void@OnlineGroup::RemoveUser(string)", &GSOOnlineGroup::NativeRemoveUser));
    m.AddNative(new F(c, "$int@OnlineGroup::CountUsers()", &GSOOnlineGroup::NativeCountUsers));
    m.AddNative(new F(c, "$string@OnlineGroup::GetIndexedUser(int)", &GSOOnlineGroup::NativeGetIndexedUser));
    m.AddNative(new F(c, "$int@OnlineGroup::FindUser(string)", &GSOOnlineGroup::NativeFindUser));
    m.AddNative(new F(c, "$int@OnlineGroup::GetUserStatus(int)", &GSOOnlineGroup::NativeGetUserStatus));
    m.AddNative(new F(c, "$int@OnlineGroup::PostMessage(Soup)", &GSOOnlineGroup::NativePostMessage));
    m.AddNative(new F(c, "$int@OnlineGroup::CollectMessage(string,Soup)", &GSOOnlineGroup::NativeCollectMessage));
    m.AddNative(new F(c, "$void@OnlineGroup::SetModeFlags(int,int)", &GSOOnlineGroup::NativeSetModeFlags));
    m.AddNative(
        new F(c, "$void@OnlineGroup::SetUserModeFlags(string,int,int)", &GSOOnlineGroup::NativeSetUserModeFlags));
    m.AddNative(new F(c, "$int@OnlineGroup::GetUserModeFlags(string)", &GSOOnlineGroup::NativeGetUserModeFlags));
}
