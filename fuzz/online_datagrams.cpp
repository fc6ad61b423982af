// Datagrams of the online message channel as another machine sends them:
// whole or fragmented, in any order, duplicated or malformed. Whatever
// arrives, a packet is delivered at most once, never above 65536 bytes, and
// the channel's windows stay bounded.
#include "FuzzSupport.h"
#include "messaging/HMEEndpoint.h"
#include "net/UDPEndpoint.h"

#include <set>

VFUZZ_QUIET_INITIALIZE()

namespace {

class Receiver : public HMEEndpoint
{
public:
    size_t delivered = 0;
    size_t largest = 0;

protected:
    void HandlePacket(HMEPacket& packet) override
    {
        ++delivered;
        largest = std::max<size_t>(largest, size_t(packet.GetSize()));
        // A reply from inside the handler, as the client endpoint makes.
        auto reply = std::make_unique<HMEPacket>();
        reply->Write("r", 1);
        Send(std::move(reply));
    }
    bool SendDatagram(const uint8_t*, size_t) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 18))
        return 0;
    UDPEndpoint udp;
    Receiver receiver;
    receiver.Attach(&udp);
    receiver.SetFragmentMode(data[0] & 1);
    if (data[0] & 2)
        receiver.SetPeerNonce("12345678");
    // Each datagram: a length byte pair, then its bytes.
    size_t at = 1, datagrams = 0;
    while (at + 2 <= size) {
        const size_t length = (size_t(data[at]) << 8 | data[at + 1]) % 4096;
        at += 2;
        const size_t take = std::min(length, size - at);
        receiver.ReceiveDatagram(data + at, int32_t(take));
        at += take;
        ++datagrams;
        receiver.Tick();
    }
    // Sequences run 1 to 255 and each is delivered once per lap; a lap needs
    // at least one datagram for each packet.
    VFUZZ_CHECK(receiver.delivered <= datagrams);
    VFUZZ_CHECK(receiver.largest <= HMEEndpoint::kMaxPacketBytes);
    return 0;
}
