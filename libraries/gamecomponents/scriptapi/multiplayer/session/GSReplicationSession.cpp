/*
 * Answers the replication manager from the live state of the access and group objects and passes
 * its packets to the endpoint. Apart from the two instance handles nothing is cached: status,
 * members and name are read under the lock at the call, so two calls in a row can differ. Incoming
 * messages are popped from the access object's queue, so reading one consumes it. Without a group,
 * the group queries give false or empty results and the group commands do nothing.
 */
#include "session/GSReplicationSession.h"

#include "online/GSOOnlineAccess.h"
#include "online/GSOOnlineGroup.h"
#include "online/GSOnlineEndpoint.h"

#include "values/GSObject.h"

#include <mutex>

GSReplicationSession::GSReplicationSession(GSOOnlineAccess& access, GSOOnlineGroup* group)
    : m_access(access), m_group(group)
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    // The handle is copied so that the destructor releases exactly what was counted here; a zero
    // handle takes no count and is skipped there too.
    if ((m_accessInstance = access.instance))
        GSRuntime::GSAddReference(m_accessInstance);
    if (group && (m_groupInstance = group->instance))
        GSRuntime::GSAddReference(m_groupInstance);
}

GSReplicationSession::~GSReplicationSession()
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    if (m_groupInstance)
        GSRuntime::GSReleaseReference(m_groupInstance);
    if (m_accessInstance)
        GSRuntime::GSReleaseReference(m_accessInstance);
}

int32_t GSReplicationSession::SendToUser(const std::string& user, const TagContainer& message)
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    return GSOnlineEndpoint::Get().SendMessage(m_access.assetKUID, Zel::PString(user.c_str()), message,
                                               m_access.assetLocallyModified);
}

bool GSReplicationSession::NextMessage(std::string& sender, TagContainer& message)
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    if (m_access.receivedMessages.empty())
        return false;
    std::unique_ptr<GSOnlineMessage> next = std::move(m_access.receivedMessages.front());
    m_access.receivedMessages.pop_front();
    // Keeps the flag in step with the queue: with two messages waiting, the first call leaves it
    // true and the second turns it false.
    m_access.newMessages = !m_access.receivedMessages.empty();
    sender = next->sender.TextOrEmpty();
    message = next->soup;
    return true;
}

uint32_t GSReplicationSession::EndpointState()
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    const int32_t status = GSOnlineEndpoint::Get().Status();
    // The two live states keep their own numbers; a status such as 1 or 4 becomes 5.
    if (status == GSOnlineEndpoint::kStatusOnline || status == GSOnlineEndpoint::kStatusConnecting)
        return uint32_t(status);
    return 5;
}

bool GSReplicationSession::IsGroupOpen()
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    // A group still waiting on its join request counts as open, although HasMemberList stays false
    // until it is joined.
    return m_group && (m_group->status == GSOOnlineGroup::kRequestSent || m_group->status == GSOOnlineGroup::kJoined);
}

bool GSReplicationSession::HasMemberList()
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    return m_group && m_group->status == GSOOnlineGroup::kJoined;
}

std::vector<ReplicationSession::Member> GSReplicationSession::Members()
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    std::vector<Member> members;
    if (!m_group)
        return members;
    members.reserve(m_group->members.size());
    for (const GSOOnlineGroup::Member& member : m_group->members)
        members.push_back({member.name.TextOrEmpty(), member.status});
    return members;
}

std::string GSReplicationSession::GroupName()
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    return m_group ? std::string(m_group->GetCookie().TextOrEmpty()) : std::string();
}

void GSReplicationSession::SetNativeHandlerMode(bool native)
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    if (m_group)
        m_group->SetHandlerMode(native);
}

void GSReplicationSession::PostGroupMessage(const char* major, const char* minor)
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    if (m_group)
        m_group->PostNotification(major, minor);
}
