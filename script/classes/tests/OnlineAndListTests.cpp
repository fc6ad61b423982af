/*
 * Tests the online access and group classes against a fake messaging endpoint, and then the
 * ordering and equality of linked list elements. The fixture installs the endpoint together with
 * an observer that logs posts as "major/minor", and puts the previous ones back afterwards. What
 * the access and the group send is recorded by the endpoint, while incoming messages and member
 * lists are handed to them directly. The resulting posts are counted in RouterLog() after
 * context.router->Update, so a test clears that log before each step it wants to measure.
 */
#include "ClassesTestSupport.h"

#include "linkedlist/GSLinkedList.h"
#include "startup/GSScriptClasses.h"
#include "online/GSOOnlineAccess.h"
#include "online/GSOOnlineGroup.h"

#include "context/GSLog.h"
#include "context/HolvarScriptContext.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "router/GSRouter.h"
#include "values/GSArray.h"
#include "values/GSObject.h"
#include "values/GSString.h"

#include <algorithm>
#include <cstring>
#include <tuple>

using namespace classestest;
using namespace GSRuntime;

namespace {

const std::string kInstalledScripts = std::string(VOSK_RESOURCES_DIR) + "/scripts";

// The messaging service as the classes see it: online or not, recording
// what is sent.
class FakeEndpoint : public GSOnlineEndpoint
{
public:
    int32_t Status() override { return status; }
    void AddClient(GSOnlineClient* client) override { clients.push_back(client); }
    void RemoveClient(GSOnlineClient* client) override
    {
        // Removes each entry for this client and leaves the list unchanged if it isn't there.
        clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
    }
    size_t ClientCount() override { return clients.size(); }
    int32_t SendMessage(const KUID&, const Zel::PString& user, const TagContainer&, bool) override
    {
        sent.push_back(user.TextOrEmpty());
        return 0;
    }
    void JoinGroup(const Zel::PString& cookie, uint32_t) override { joined.push_back(cookie.TextOrEmpty()); }
    uint32_t CreateGroup(uint32_t) override { return 77; }
    void SendMemberChange(const Zel::PString&, const Zel::PString& user, uint8_t change) override
    {
        changes.push_back(std::string(user.TextOrEmpty()) + ":" + std::to_string(change));
    }

    int32_t status = kStatusOnline;
    std::vector<GSOnlineClient*> clients;
    std::vector<std::string> sent;
    std::vector<std::string> joined;
    std::vector<std::string> changes;
};

// The observer is a lambda without captures and so needs a shared list to write to; SetUp empties
// it for each test.
std::vector<std::string>& RouterLog()
{
    static std::vector<std::string> lines;
    return lines;
}

size_t Logged(const std::string& text)
{
    // Counts lines that contain the text, so "UserRemoved" matches whatever user name follows it.
    // The comparison is case-sensitive.
    return size_t(std::count_if(RouterLog().begin(), RouterLog().end(),
                                [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// A member list as the service sends it.
std::vector<uint8_t> MemberList(std::initializer_list<std::tuple<const char*, uint8_t, uint32_t>> members)
{
    std::vector<uint8_t> bytes;
    // Appends the low n bytes of the value, lowest byte first: put(2, 2) adds 02 00.
    auto put = [&](uint32_t value, int n) {
        for (int i = 0; i < n; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    put(uint32_t(members.size()), 2);
    for (const auto& [name, status, flags] : members) {
        // The length includes the closing zero, so "alice" is stored with length 6. Its entry
        // takes 4 + 6 + 1 + 4 = 15 bytes, and a list of alice and Bob takes 2 + 15 + 13 = 30.
        put(uint32_t(std::strlen(name)) + 1, 4);
        bytes.insert(bytes.end(), name, name + std::strlen(name));
        bytes.push_back(0);
        put(status, 1);
        put(flags, 4);
    }
    return bytes;
}

class OnlineTest : public ScriptsFixture
{
protected:
    void SetUp() override
    {
        ScriptsFixture::SetUp();
        // Install hands back the endpoint that was there before. It has to be restored in
        // TearDown, because the fake is a member of the fixture and is destroyed with it.
        m_previous = GSOnlineEndpoint::Install(&endpoint);
        RouterLog().clear();
        // Despite its name, m_observer keeps the observer that was set before, not the lambda
        // installed here.
        m_observer = GSSetOnlinePostObserver(
            [](const char* major, const char* minor) { RouterLog().push_back(std::string(major) + "/" + minor); });
    }
    void TearDown() override
    {
        GSSetOnlinePostObserver(m_observer);
        GSOnlineEndpoint::Install(m_previous);
        ScriptsFixture::TearDown();
    }
    bool Start()
    {
        CopySources(kInstalledScripts);
        return CoreScriptLibraryCheck() && InitScriptClasses();
    }

    FakeEndpoint endpoint;

private:
    GSOnlineEndpoint* m_previous = nullptr;
    GSOnlinePostObserver m_observer = nullptr;
};

TEST_F(OnlineTest, ConnectPostsOneStatusChangeAndTheSixtySecondPostInAFrameIsRefused)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_TRUE(Start());
    HolvarScriptContext context;
    GSOOnlineAccess* access = GSOOnlineAccess::Get(&context, KUID(300, 1, 1));
    ASSERT_NE(access, nullptr);
    // Another version of the same asset shares the object.
    GSOOnlineAccess* again = GSOOnlineAccess::Get(&context, KUID(300, 1, 2));
    EXPECT_EQ(again, access);
    // Each Get is paired with a release, even though both calls returned the same object.
    GSReleaseReference(again->instance);

    access->Connect();
    EXPECT_EQ(endpoint.clients.size(), 1u);
    RouterLog().clear();
    context.router->Update(0.0f); // the object reports the new status
    context.router->Update(0.0f); // and the message is delivered
    // One more update shows that the change isn't posted again: the count below must still be one.
    context.router->Update(0.0f);
    EXPECT_EQ(Logged("OnlineAccess/StatusChange"), 1u);
    EXPECT_EQ(access->status, 7);

    const TagContainer soup = TagContainer::MakeNew();
    std::vector<int32_t> results;
    // No update runs between these posts, so they all fall in one frame. The first 61 return 0 and
    // the last returns 4; the refused post doesn't reach the endpoint, which has recorded 61.
    for (int i = 0; i < 62; ++i)
        results.push_back(access->Post(Zel::PString("friend"), soup));
    EXPECT_EQ(std::count(results.begin(), results.end(), 0), 61);
    EXPECT_EQ(results.back(), 4);
    EXPECT_EQ(endpoint.sent.size(), 61u);
    // Time spends the budget down again.
    context.router->Update(5.0f);
    EXPECT_EQ(access->Post(Zel::PString("friend"), soup), 0);

    // Plain messages are never queued; versioned ones are.
    auto plain = std::make_unique<GSOnlineMessage>();
    access->ReceiveMessage(std::move(plain));
    auto versioned = std::make_unique<GSOnlineMessage>();
    versioned->versioned = true;
    versioned->sender = Zel::PString("friend");
    access->ReceiveMessage(std::move(versioned));
    EXPECT_EQ(access->QueuedMessages(), 1u);

    access->Disconnect();
    EXPECT_TRUE(endpoint.clients.empty());
    GSReleaseReference(access->instance);
    context.router->Update(0.0f);
    GSOOnlineAccess::ForceShutdown(&context);
}

TEST_F(OnlineTest, AMemberListPostsUserAddedAndUsersChange)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_TRUE(Start());
    HolvarScriptContext context;
    GSOOnlineAccess* access = GSOOnlineAccess::Get(&context, KUID(300, 2, 0));
    ASSERT_NE(access, nullptr);
    auto* group = new GSOOnlineGroup(access, "group-1", 0);
    ASSERT_NE(group->instance, 0u);
    EXPECT_EQ(group->status, GSOOnlineGroup::kRequestSent);
    // The constructor has already asked the endpoint to join, with no further call from the test.
    EXPECT_EQ(endpoint.joined, std::vector<std::string>{"group-1"});
    // Not joined yet: no cookie.
    EXPECT_STREQ(group->GetCookie().TextOrEmpty(), "");

    RouterLog().clear();
    group->OnJoined(Zel::PString("group-1"), MemberList({{"alice", 1, 0}, {"Bob", 1, 3}}));
    context.router->Update(0.0f);
    EXPECT_EQ(group->status, GSOOnlineGroup::kJoined);
    EXPECT_EQ(Logged("OnlineGroup.UserAdded/alice"), 1u);
    EXPECT_EQ(Logged("OnlineGroup.UserAdded/Bob"), 1u);
    EXPECT_EQ(Logged("OnlineGroup/UsersChange"), 1u);
    EXPECT_EQ(Logged("OnlineGroup/StatusChange"), 1u);
    ASSERT_EQ(group->members.size(), 2u);
    // The lookup ignores case and returns an index: "BOB" finds Bob at position 1.
    EXPECT_EQ(group->FindMember("BOB"), 1);
    EXPECT_STREQ(group->GetCookie().TextOrEmpty(), "group-1");
    // The status lookup ignores case as well, and gives 0 for an unknown or empty name.
    const std::pair<const char*, int32_t> statuses[] = {{"ALICE", 1}, {"bob", 1}, {"nobody", 0}, {"", 0}};
    for (const auto& [name, expected] : statuses)
        EXPECT_EQ(group->GetMemberStatus(name), expected) << name;
    // Index -1 gives the last member, while 2, one past the end of two members, gives null.
    EXPECT_EQ(group->MemberAt(-1), &group->members[1]);
    EXPECT_EQ(group->MemberAt(2), nullptr);

    // Same status, new flags: UserStatus; a removal of someone unknown: nothing.
    RouterLog().clear();
    // "bob" matches the stored Bob, so that member's flags change from 3 to 4 in place, and the
    // post carries the name as spelled in the new list. The status 255 for carol is the removal.
    group->OnMembers(MemberList({{"bob", 1, 4}, {"carol", 255, 0}}));
    context.router->Update(0.0f);
    EXPECT_EQ(Logged("OnlineGroup.UserStatus/bob"), 1u);
    EXPECT_EQ(Logged("UserRemoved"), 0u);
    EXPECT_EQ(group->members[1].modeFlags, 4u);
    // A truncated list reads as zeros and changes nothing here.
    RouterLog().clear();
    // One byte is too short even for the two-byte member count at the start of a list.
    group->OnMembers({0x05});
    context.router->Update(0.0f);
    EXPECT_EQ(Logged("UsersChange"), 0u);

    group->Detach();
    EXPECT_EQ(group->status, GSOOnlineGroup::kDetached);
    // The cookie is available only while the group is joined, so after detaching it reads as empty
    // again, just as it did before the join.
    EXPECT_STREQ(group->GetCookie().TextOrEmpty(), "");
    EXPECT_EQ(group->access, nullptr);
    GSReleaseReference(group->instance);
    GSReleaseReference(access->instance);
    context.router->Update(0.0f);
    GSOOnlineAccess::ForceShutdown(&context);
}

// LinkedData instances of a hand-made class: key, value, data.
class LinkedListTest : public OnlineTest
{};

TEST_F(LinkedListTest, KeysSortByteWiseAndDuplicatesAreFound)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_TRUE(Start());
    GSLibrary* library = GSMachine::Get().GetLibraryByName("linkedlist.gsl");
    ASSERT_NE(library, nullptr);
    GSClass* data = library->FindClass("LinkedData");
    ASSERT_NE(data, nullptr);
    HolvarScriptContext context;
    std::vector<GSObject*> objects;
    auto make = [&](const char* key, int32_t value) {
        auto* object = new GSObject();
        EXPECT_TRUE(object->SetScriptClass(data, &context));
        // Writes the member slots directly: index 2 takes the key's string instance and index 3
        // the value. Without a key, slot 2 stays as SetScriptClass left it, which gives the
        // element with a null key.
        uint64_t* members = object->Header()->Members();
        if (key)
            members[2] = (new GSString(&context, key))->GetInstance();
        // Widening through int64_t keeps the sign, so -1 would fill all 64 bits instead of only
        // the lower 32.
        members[3] = uint64_t(int64_t(value));
        objects.push_back(object);
        return object->instance;
    };
    const uint64_t lower = make("apple", 1);
    const uint64_t upper = make("Zebra", 1);
    const uint64_t empty = make("", 1);
    const uint64_t none = make(nullptr, 1);
    // Has the same text and value as lower but is a separate object with a string of its own, so
    // SameElement can't succeed by comparing handles.
    const uint64_t twin = make("apple", 1);
    const uint64_t other = make("apple", 2);
    // "Z" is 0x5A and "a" is 0x61, so by bytes Zebra comes before apple, the reverse of
    // alphabetical order.
    EXPECT_TRUE(GSLinkedList::KeyBefore(upper, lower));
    EXPECT_FALSE(GSLinkedList::KeyBefore(lower, upper));
    EXPECT_TRUE(GSLinkedList::KeyBefore(empty, upper));
    // Sorting tells a null key from an empty one, although SameElement below treats the two as
    // equal.
    EXPECT_TRUE(GSLinkedList::KeyBefore(none, empty));
    EXPECT_TRUE(GSLinkedList::KeyBefore(0, empty));
    EXPECT_FALSE(GSLinkedList::KeyBefore(none, 0));
    EXPECT_TRUE(GSLinkedList::SameElement(lower, twin));
    // The key alone isn't enough: both are "apple", but the values 1 and 2 differ.
    EXPECT_FALSE(GSLinkedList::SameElement(lower, other));
    EXPECT_TRUE(GSLinkedList::SameElement(empty, none)); // a null key counts as empty
    for (GSObject* object : objects)
        delete object;
}

} // namespace
