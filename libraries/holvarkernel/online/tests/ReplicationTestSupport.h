/*
 * Provides the fakes with which replication managers run in one process, without a network or a
 * game. LoopbackSession objects share a LoopbackHub: a send is logged there and queued for the
 * addressee, whose own session takes it out when its manager asks for messages. FakeWorld answers
 * the manager's questions from plain fields and creates trains, while FakeNode supplies and
 * accepts a small state per category. Tests set these fields beforehand and read the recorded
 * calls afterwards.
 */
#pragma once

#include "OnlineTestClock.h"

#include "containers/BCSRawData.h"
#include "replication/ReplicationManager.h"
#include "replication/ReplicationWire.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace repltest {

// Log lines of the program's kernel log, kept for the test that asks.
class ReplicationLog
{
public:
    // The earlier sink is kept and put back by the destructor, so nested instances must end in
    // reverse order. The lines are shared by all instances, and a new one starts by emptying them.
    ReplicationLog() { m_previous = VoskLog::SetSink(&ReplicationLog::Sink); Lines().clear(); }
    ~ReplicationLog() { VoskLog::SetSink(m_previous); }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // Counts the lines that contain the text, so a line with two occurrences counts once.
    static size_t Count(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return size_t(std::count_if(Lines().begin(), Lines().end(),
                                    [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Must be static to serve as the log's sink, which is why the lines and the mutex are static
    // too. A null text is kept as an empty line.
    static void Sink(int32_t, const char* text)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back(text ? text : "");
    }
    VoskLog::Sink m_previous = nullptr;
};

// One message on the loopback service: who sent it, to whom, its packet.
struct Sent
{
    std::string from;
    std::string to;
    std::vector<uint8_t> packet;
};

// The messaging service and group of a test: every session's messages land
// in the addressee's inbox; the group's members are the hub's.
class LoopbackHub
{
public:
    // Keyed by addressee; each entry pairs the sender's name with the message, oldest first.
    std::map<std::string, std::deque<std::pair<std::string, TagContainer>>> inboxes;
    std::vector<ReplicationSession::Member> members;
    // Keeps a record of each send even after the addressee has taken the message out of the inbox,
    // so tests can examine the bytes at the end.
    std::vector<Sent> log;
    std::string groupName = "railgroup";
    bool groupOpen = true;
    uint32_t endpointState = 7;
};

// One user's end of the hub. The hub is held by reference and must outlive the session.
class LoopbackSession : public ReplicationSession
{
public:
    LoopbackSession(LoopbackHub& hub, std::string user) : m_hub(hub), m_user(std::move(user)) {}

    int32_t SendToUser(const std::string& user, const TagContainer& message) override
    {
        // The log holds just the bytes of the "data" block, and a message without that block is
        // logged with an empty packet. The inbox gets the message itself.
        Sent sent{m_user, user, {}};
        if (BCSRawDataPtr data = message.GetDataBlock(TagContainer::MakeTagName("data")))
            sent.packet.assign(data->GetBytes(), data->GetBytes() + data->GetLength());
        m_hub.log.push_back(sent);
        // An addressee without an inbox gets one here, so messages can be sent before that user's
        // session exists. Names are matched exactly, including case.
        m_hub.inboxes[user].emplace_back(m_user, message);
        return 0;
    }
    // Takes the oldest message out of this user's inbox. When it is empty, sender and message are
    // left as they were.
    bool NextMessage(std::string& sender, TagContainer& message) override
    {
        auto& inbox = m_hub.inboxes[m_user];
        if (inbox.empty())
            return false;
        sender = inbox.front().first;
        message = inbox.front().second;
        inbox.pop_front();
        return true;
    }
    uint32_t EndpointState() override { return m_hub.endpointState; }
    bool IsQueueBusy() override { return false; }
    int32_t FragmentMode() override { return 1; }
    bool HasGroup() override { return true; }
    bool IsGroupOpen() override { return m_hub.groupOpen; }
    bool HasMemberList() override { return true; }
    std::vector<Member> Members() override { return m_hub.members; }
    std::string GroupName() override { return m_hub.groupName; }
    void SetNativeHandlerMode(bool native) override { handlerModes.push_back(native); }
    void PostGroupMessage(const char* major, const char* minor) override
    {
        posts.push_back(std::string(major) + "." + minor);
    }

    std::vector<bool> handlerModes;
    std::vector<std::string> posts;

private:
    LoopbackHub& m_hub;
    std::string m_user;
};

// A replicated object whose state is one u32 per category. It takes data only
// from the host (4097, 4099) or, on the host, from its owner (784).
class FakeNode : public ReplicationNode
{
public:
    FakeNode(ReplicationID id, uint32_t kind = ReplicationKind::kStatic, uint32_t type = 1)
        : id(id), kind(kind), type(type)
    {
    }

    // Creation is answered from kind and creatable, not from the has table. For the rest, the
    // range test must come first, because has holds 12 entries.
    bool HasReplicationData(uint32_t, uint32_t category, ReplicationPeer*) override
    {
        if (category == ReplicationCategory::kCreation)
            return kind != ReplicationKind::kStatic && creatable;
        return category < 12 && has[category];
    }
    bool GetReplicationData(uint32_t, uint32_t category, CXStream& stream, ReplicationPeer*) override
    {
        // The creation record is 10 bytes: 6 for the id and 4 for values[7]. SetReplicationData
        // reads the same 10 back.
        if (category == ReplicationCategory::kCreation) {
            std::vector<uint8_t> bytes;
            ReplicationWire::PutID(bytes, id);
            ReplicationWire::PutU32(bytes, values[7]);
            stream.Write(bytes.data(), bytes.size());
            return true;
        }
        // Succeeds without writing, so a deletion message carries data of length 0.
        if (category == ReplicationCategory::kDeletion)
            return true;
        // Relies on HasReplicationData having been asked first, since the category is not checked
        // against the 12 values here.
        stream.Write(&values[category], 4);
        // Bytes without a pattern: padding does not compress away.
        uint32_t x = 12345 + category;
        for (uint32_t i = 0; i < padding; ++i) {
            // A linear congruential step. Bits 16 to 23 are taken because the lowest bits of such
            // a sequence repeat after a few steps. The start depends on the category alone, so the
            // same state gives the same bytes each time.
            x = x * 1103515245u + 12345u;
            stream.WriteByte(uint8_t(x >> 16));
        }
        return true;
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        // Recorded before any check, so modes also lists the calls that are refused below.
        modes.push_back(mode);
        if (mode != ReplicationMode::kServerToClient && mode != ReplicationMode::kServerToOwner &&
            mode != ReplicationMode::kOwnerToServer)
            return false;
        if (category == ReplicationCategory::kDeletion) {
            deletions++;
            return true;
        }
        if (category == ReplicationCategory::kCreation) {
            uint8_t raw[10];
            if (stream.ReadBytes(raw, 10) != 10)
                return false;
            ReplicationReader reader(raw, 10);
            // The record replaces the id the node was made with; this is how a created train
            // learns who it is.
            id = reader.ID();
            values[7] = reader.U32();
            // A refusal comes after the record has been read, so id and values[7] are already
            // changed when this returns false.
            return !refuseCreation;
        }
        uint32_t value = 0;
        if (stream.ReadBytes(&value, 4) != 4)
            return false;
        // Reads its own padding plus shortRead extra bytes. With padding 3 on both sides and
        // shortRead 1, the writer puts 4 + 3 = 7 bytes and this wants 8, so the read runs out and
        // fails.
        for (uint32_t i = 0; i < padding + shortRead; ++i) {
            uint8_t b;
            if (stream.ReadBytes(&b, 1) != 1)
                return false;
        }
        // Stored after all reads succeeded, so a failed read leaves the old value in place.
        values[category] = value;
        return true;
    }
    uint32_t GetReplicationType() const override { return type; }
    void HandleGameplayMessage(const char* major, const char* minor, const TagContainer& container) override
    {
        // Kept as "major.minor:sender", for example "Junction.Set:alice", with nothing after the
        // colon if the container names no sender.
        messages.push_back(std::string(major) + "." + minor + ":" +
                           container.GetString(TagContainer::MakeTagName("__sender")).TextOrEmpty());
    }
    ReplicationID GetReplicationID() const override { return id; }
    uint32_t GetCreationKind() const override { return kind; }
    // Kept as "previous>current", with the current owner as GetOwner gives it at the time of the
    // call.
    void OnOwnerChanged(const std::string& previous) override { ownerChanges.push_back(previous + ">" + GetOwner()); }

    ReplicationID id;
    uint32_t kind;
    uint32_t type;
    bool creatable = true;
    bool refuseCreation = false;
    uint32_t padding = 0;
    uint32_t shortRead = 0;
    // By default a node has state in category 1 alone; tests switch the others on by index.
    bool has[12] = {false, true, false, false, false, false, false, false, false, false, false, false};
    uint32_t values[12] = {};
    std::vector<uint32_t> modes;
    std::vector<std::string> messages;
    std::vector<std::string> ownerChanges;
    int deletions = 0;
};

// A game world made of plain fields: queries return them, and calls that would change the game are
// counted or recorded. It owns the trains it creates.
class FakeWorld : public ReplicationWorld
{
public:
    explicit FakeWorld(std::string name) : name(std::move(name)) {}

    std::string OnlineName() override { return name; }
    bool IsLoadSaveBusy() override { return loadSaveBusy; }
    void SetNoPause(bool on) override { noPause = on; }
    bool HasDriverModule() override { return true; }
    bool IsDriverModuleReady() override { return true; }
    bool IsLoadingScreenShown() override { return loadingScreen; }
    void CaptureStatus(ReplicationStatusReport& report) override { report = status; }
    void PostScriptMessage(const char* major, const char* minor, const TagContainer& container) override
    {
        // Same form as FakeNode::messages; the whole container is kept at the same index in
        // scriptContainers.
        scriptMessages.push_back(std::string(major) + "." + minor + ":" +
                                 container.GetString(TagContainer::MakeTagName("__sender")).TextOrEmpty());
        scriptContainers.push_back(container);
    }
    void ReportLoadError(const std::string& heading, const std::string& detail) override
    {
        loadErrors.push_back(heading + "|" + detail);
    }
    ReplicationNode* CreateTrain() override
    {
        // The world keeps ownership and hands out a plain pointer, which is good until
        // DeleteCreated or DestroyObject removes the train. Growth of the vector moves the owning
        // pointers, not the trains.
        created.push_back(std::make_unique<AttachingNode>(*this));
        // Counts down per created train: with 1, the first train refuses its creation data and the
        // second accepts it.
        if (refuseCreations > 0) {
            --refuseCreations;
            created.back()->refuseCreation = true;
        }
        return created.back().get();
    }
    void DeleteCreated(ReplicationNode* node) override
    {
        ++deletedCreations;
        // Erasing the owner frees the train, so the pointer must not be used after this call.
        std::erase_if(created, [&](const auto& n) { return n.get() == node; });
    }
    void DestroyObject(ReplicationNode& node, bool) override
    {
        // Counts nodes the test owns as well; those are not in created, so nothing is freed for
        // them.
        ++destroyed;
        std::erase_if(created, [&](const auto& n) { return n.get() == &node; });
    }
    bool GetReplicateOrderLists() override { return orderLists; }
    void SetReplicateOrderLists(bool on) override { orderLists = on; }
    void ReportRestrictedCall() override { ++restricted; }

    // A train made from a creation record: it joins the manager once its
    // creation data gave it its id.
    class AttachingNode : public FakeNode
    {
    public:
        explicit AttachingNode(FakeWorld& world) : FakeNode({5, 0, 0}, ReplicationKind::kTrain, 0), world(world) {}
        bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
        {
            // The base class must run first because it stores the id from the record. Joining
            // earlier would register the train under its provisional id {5, 0, 0}.
            const bool ok = FakeNode::SetReplicationData(mode, category, stream);
            if (ok && category == ReplicationCategory::kCreation && world.manager)
                world.manager->AddNode(*this, 2);
            return ok;
        }
        FakeWorld& world;
    };

    std::string name;
    // Set by the test after both objects exist, and not owned. While it is null, created trains
    // join no manager.
    ReplicationManager* manager = nullptr;
    bool loadSaveBusy = false;
    bool noPause = false;
    bool loadingScreen = false;
    bool orderLists = false;
    int restricted = 0;
    int refuseCreations = 0;
    int deletedCreations = 0;
    int destroyed = 0;
    ReplicationStatusReport status;
    std::vector<std::string> scriptMessages;
    std::vector<TagContainer> scriptContainers;
    std::vector<std::string> loadErrors;
    std::vector<std::unique_ptr<FakeNode>> created;
};

// The message types of one packet, in order.
inline std::vector<uint32_t> MessageTypes(const std::vector<uint8_t>& packet)
{
    std::vector<uint32_t> types;
    ReplicationReader reader(packet.data(), packet.size());
    // Type and length take 8 bytes, so fewer than that cannot start another message. A message
    // whose payload is cut short still has its type listed before the walk ends.
    while (reader.Left() >= 8) {
        types.push_back(reader.U32());
        const uint32_t length = reader.U32();
        if (!reader.Take(length))
            break;
    }
    return types;
}

// A packet of messages {type, payload}.
inline TagContainer Packet(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& messages)
{
    std::vector<uint8_t> bytes;
    for (const auto& m : messages) {
        ReplicationWire::PutU32(bytes, m.first);
        ReplicationWire::PutU32(bytes, uint32_t(m.second.size()));
        bytes.insert(bytes.end(), m.second.begin(), m.second.end());
    }
    TagContainer message = TagContainer::MakeNew();
    // Uses the same "data" tag that LoopbackSession::SendToUser copies into the log.
    message.SetRawData(TagContainer::MakeTagName("data"), BCSRawData::CreateCopy(bytes.data(), bytes.size()));
    return message;
}

} // namespace repltest
