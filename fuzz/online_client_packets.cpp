// Packets the messaging server sends its client, as another machine could
// make them: login replies, messages, group traffic. Whatever arrives, the
// client's state stays one of its documented values, its store of messages
// stays within its bounds and its store file reads back to the same count.
#include "FuzzSupport.h"
#include "messaging/OnlineAccessClientEndpoint.h"
#include "streams/CXStreamDynamicBuffer.h"

VFUZZ_QUIET_INITIALIZE()

namespace {

class Account : public OnlineAccountSource
{
public:
    void GetCredentials(std::string& user, std::string& password, std::string& cookie) override
    {
        user = "alice";
        password = "pw";
        cookie = "cookie";
    }
    uint32_t RequestLoginAttempt() override { return 1; }
    bool IsAttemptComplete(uint32_t) override { return true; }
    void InvalidateCookie(const std::string&) override {}
    std::string GetOnlineName() override { return "alice"; }
    void SetOnlineName(const std::string&) override {}
    void SendUsageHit(const char*) override {}
};

class Client : public OnlineAccessClientEndpoint
{
public:
    explicit Client(Account& account) : OnlineAccessClientEndpoint("127.0.0.1", 1, &account) {}
    void Feed(const uint8_t* data, size_t size)
    {
        HMEPacket packet;
        if (size > 0)
            packet.Write(data, size);
        packet.Seek(0, 0);
        HandlePacket(packet);
    }
};

struct Group : OnlineAccessGroup
{
    bool Matches(const Zel::PString& cookie) override { return cookie.Length() % 2 == 1; }
    bool IsAwaitingRequest(uint32_t request) override { return request % 2 == 1; }
    void OnJoined(const Zel::PString&, CXStream& members) override
    {
        uint8_t byte = 0;
        while (members.ReadBytes(&byte, 1) == 1) {
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 17))
        return 0;
    Account account;
    Client client(account);
    Group group;
    client.AddGroup(&group);
    // Packets one after another: a length byte pair, then the packet.
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = (size_t(data[at]) << 8 | data[at + 1]) % 8192;
        at += 2;
        const size_t take = std::min(length, size - at);
        client.Feed(data + at, take);
        at += take;
        const uint32_t state = client.GetState();
        VFUZZ_CHECK(state == 0 || state == 2 || state == 3 || state == 5 || state == 6 || state == 7);
        VFUZZ_CHECK(client.StoredMessageCount() <= OnlineAccessClientEndpoint::kMaxStored);
    }
    CXStreamDynamicBuffer saved;
    client.SaveStoredMessages(saved);
    saved.Seek(0, 0);
    Client again(account);
    again.LoadStoredMessages(saved);
    VFUZZ_CHECK(again.StoredMessageCount() == client.StoredMessageCount());
    client.RemoveGroup(&group);
    return 0;
}
