/*
 * Carries packets reliably over UDP along two paths. Outgoing ones are scrambled and queued by
 * Send, numbered and sent by FlushQueue, and stay in m_inFlight until an acknowledgement releases
 * them or the retry limit drops the connection. Incoming datagrams are put together in
 * ReceiveDatagram, sorted by sequence in Receive and handed on in order by Deliver, which calls
 * HandlePacket. The paths meet in m_lastDelivered, which each transmission carries back as its
 * acknowledgement. Attach has to come first, and Tick must run regularly, since retries, delayed
 * acknowledgements and keep-alives happen only there.
 */
#include "messaging/HMEEndpoint.h"

#include "net/UDPEndpoint.h"
#include "system/CXRandomGenerator.h"
#include "time/CXClock.h"

#include <algorithm>

namespace hmeendpoint {

// The scrambler's divisors, the same at both ends.
constexpr uint32_t kKeyStep = 7;
constexpr uint32_t kRotateStep = 3;
// A packet of at most 65536 bytes has at most this many fragments; later
// indices can only belong to a packet that would be discarded.
constexpr size_t kMaxUsefulFragments =
    (HMEEndpoint::kMaxPacketBytes + HMEEndpoint::kFragmentBytes - 1) / HMEEndpoint::kFragmentBytes;

std::atomic<uint32_t> g_inFlight{0};

int64_t Now()
{
    return CXClock::MonotonicNanos();
}

constexpr int64_t Nanos(double seconds)
{
    return int64_t(seconds * 1e9 + 0.5);
}

// a - b as a signed 8-bit difference.
int8_t Diff(uint8_t a, uint8_t b)
{
    return int8_t(uint8_t(a - b));
}

// 0 is skipped because it marks control packets, so 255 is followed by 1.
uint8_t Next(uint8_t s)
{
    return s == 255 ? 1 : uint8_t(s + 1);
}

int64_t Interval(uint8_t transmissions)
{
    // Indexed by the transmissions already made: 2 s after the first, then 4, 16, 32 and 64 s,
    // which adds up to 118 s before an unanswered packet ends the connection.
    static const int64_t intervals[] = {2, 2, 4, 16, 32, 64};
    return intervals[std::min<size_t>(transmissions, 5)] * 1000000000;
}

std::vector<uint8_t> Bytes(HMEPacket& packet)
{
    const uint64_t size = packet.GetSize();
    return std::vector<uint8_t>(packet.GetData(), packet.GetData() + size);
}

void Replace(HMEPacket& packet, const std::vector<uint8_t>& bytes)
{
    packet.Reset();
    if (!bytes.empty())
        packet.Write(bytes.data(), bytes.size());
    // The write leaves the cursor at the end; readers expect it at the start.
    packet.Seek(0, 0);
}

void OnDatagram(void* self, const uint8_t* bytes, int32_t length)
{
    static_cast<HMEEndpoint*>(self)->ReceiveDatagram(bytes, length);
}

} // namespace hmeendpoint

HMEEndpoint::HMEEndpoint()
{
    m_lastSendTime = m_lastReceiveTime = hmeendpoint::Now();
}

HMEEndpoint::~HMEEndpoint()
{
    // The subclass is gone: no OnDisconnected.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The close notice leaves through the virtual SendDatagram, which at this point resolves to
    // this class's own version.
    Close();
}

uint32_t HMEEndpoint::InFlightStatistic()
{
    return hmeendpoint::g_inFlight.load();
}

void HMEEndpoint::Attach(UDPEndpoint* udp)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Closes any earlier connection while its endpoint and counters still stand; OnDisconnected
    // runs even when nothing was attached.
    Disconnect();
    m_nextSend = m_expected = 1;
    // Equal values mean that no acknowledgement is owed yet.
    m_lastDelivered = m_lastAckSent = 0;
    m_lastSendTime = m_lastReceiveTime = hmeendpoint::Now();
    m_queueBusy = false;
    // Forgetting the nonce makes GetLocalNonce draw a new one for this connection, so it has to be
    // asked for after Attach.
    m_localNonce.clear();
    m_peerNonce.clear();
    m_sendCounter = m_receiveCounter = 0;
    m_udp = udp;
    if (m_udp)
        m_udp->SetReceiveCallback(&hmeendpoint::OnDatagram, this);
}

void HMEEndpoint::Close()
{
    if (m_udp) {
        // The order matters: queued packets go first, as far as the window allows, then the
        // notice, and only then is m_udp cleared, without which SendDatagram sends nothing.
        FlushQueue();
        const uint8_t close = 0;
        SendControl(&close, 1);
        m_udp->SetReceiveCallback(nullptr, nullptr);
        m_udp = nullptr;
    }
    DropAll();
}

void HMEEndpoint::Disconnect()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Close();
    OnDisconnected();
}

void HMEEndpoint::DropAll()
{
    m_held.clear();
    m_inFlight.clear();
    m_queue.clear();
    m_reassembly.clear();
    m_queueBusy = false;
}

bool HMEEndpoint::IsAttached()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_udp != nullptr;
}

bool HMEEndpoint::Send(std::unique_ptr<HMEPacket> packet)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!packet || !m_udp || m_queue.size() > kMaxQueued)
        return false;
    // Scrambling happens once, at queueing, because the key stream moves on with each byte. Queue
    // order is also sequence order, so the peer unscrambles in the same order, and a
    // retransmission repeats the same bytes. Packets queued before the peer's nonce is set go out
    // plain.
    if (!m_peerNonce.empty()) {
        std::vector<uint8_t> bytes = hmeendpoint::Bytes(*packet);
        Scramble(bytes, true);
        hmeendpoint::Replace(*packet, bytes);
    }
    m_queue.push_back(std::move(packet));
    return true;
}

void HMEEndpoint::SetFragmentMode(uint32_t mode)
{
    if (mode > 1) {
        Disconnect();
        return;
    }
    // Both ends need the same mode: data datagrams have a 2-byte header in mode 0 and a 3-byte one
    // in mode 1.
    m_fragmentMode = mode;
}

bool HMEEndpoint::SetPeerNonce(const std::string& nonce)
{
    m_peerNonce = nonce;
    // The counters restart with the key, so both ends must switch at the same point of the packet
    // stream.
    m_sendCounter = m_receiveCounter = 0;
    if (m_peerNonce.size() >= 8)
        return true;
    m_peerNonce.clear();
    return false;
}

const std::string& HMEEndpoint::GetLocalNonce()
{
    if (m_localNonce.empty())
        for (int i = 0; i < 8; ++i)
            m_localNonce.push_back(char(uint8_t(1 + CXRandomNext() % 255)));
    return m_localNonce;
}

int32_t HMEEndpoint::GetMaxDatagramPayload() const
{
    return m_fragmentMode == 0 ? -1 : m_fragmentMode == 1 ? int32_t(kFragmentBytes) : 0;
}

bool HMEEndpoint::SendDatagram(const uint8_t* bytes, size_t length)
{
    return m_udp && m_udp->Send(bytes, int32_t(length));
}

bool HMEEndpoint::Transmit(HMEPacket& packet)
{
    // Count and time are set before sending, so a failed send also uses up one transmission and is
    // tried again after the usual interval.
    ++packet.transmitCount;
    packet.transmitTime = hmeendpoint::Now();
    // Taken anew each time, so a retransmission carries the latest acknowledgement.
    packet.acknowledgement = m_lastDelivered;
    const std::vector<uint8_t> bytes = hmeendpoint::Bytes(packet);
    // Control packets keep the short header in either mode; ReceiveDatagram recognises them by
    // their first byte, 0.
    if (m_fragmentMode == 0 || packet.sequence == 0) {
        std::vector<uint8_t> datagram{packet.sequence, packet.acknowledgement};
        datagram.insert(datagram.end(), bytes.begin(), bytes.end());
        if (!SendDatagram(datagram.data(), datagram.size()))
            return false;
    } else if (m_fragmentMode == 1) {
        // An empty packet still needs one fragment, or the peer would never see its sequence
        // number.
        const size_t count = std::max<size_t>(1, (bytes.size() + kFragmentBytes - 1) / kFragmentBytes);
        if (count > kMaxFragments)
            return false;
        uint8_t datagram[3 + kFragmentBytes];
        size_t sent = 0;
        for (size_t i = 0; i < count; ++i) {
            // Spreads the bytes evenly: 2500 bytes make 3 fragments of 833, 833 and 834, none
            // above the limit.
            const size_t take = (bytes.size() - sent) / (count - i);
            datagram[0] = packet.sequence;
            datagram[1] = packet.acknowledgement;
            // The top bit marks the last fragment, which tells the receiver the count; the low 7
            // bits hold the index.
            datagram[2] = uint8_t(i | (i + 1 == count ? 0x80 : 0));
            std::copy(bytes.begin() + std::ptrdiff_t(sent), bytes.begin() + std::ptrdiff_t(sent + take), datagram + 3);
            if (!SendDatagram(datagram, 3 + take))
                return false;
            sent += take;
        }
    } else {
        return false;
    }
    // Reached only when everything was sent, so an acknowledgement lost to a failed send still
    // counts as owed.
    m_lastAckSent = packet.acknowledgement;
    m_lastSendTime = hmeendpoint::Now();
    return true;
}

void HMEEndpoint::SendControl(const uint8_t* body, size_t length)
{
    HMEPacket control;
    if (length > 0)
        control.Write(body, length);
    // Control packets never enter m_inFlight, so they are neither acknowledged nor repeated.
    control.sequence = 0;
    Transmit(control);
}

void HMEEndpoint::FlushQueue()
{
    while (m_inFlight.size() < kMaxInFlight && !m_queue.empty()) {
        std::unique_ptr<HMEPacket> packet = std::move(m_queue.front());
        m_queue.pop_front();
        packet->sequence = m_nextSend;
        m_nextSend = hmeendpoint::Next(m_nextSend);
        const bool sent = Transmit(*packet);
        // A packet that failed to go out is kept in flight as well; Tick sends it again when its
        // interval has passed.
        m_inFlight.push_back(std::move(packet));
        if (!sent)
            break;
    }
    hmeendpoint::g_inFlight.store(uint32_t(m_inFlight.size()));
    m_queueBusy = !m_queue.empty();
}

void HMEEndpoint::Tick()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_udp)
        return;
    const int64_t now = hmeendpoint::Now();
    for (auto& packet : m_inFlight) {
        if (now - packet->transmitTime > hmeendpoint::Interval(packet->transmitCount)) {
            if (packet->transmitCount >= kMaxTransmissions)
                Disconnect();
            else
                Transmit(*packet);
            // At most one overdue packet is handled per tick. The return is also needed because
            // Disconnect empties the list being walked.
            return;
        }
    }
    FlushQueue();
    // An owed acknowledgement waits up to a second for a data packet to carry it; after that an
    // empty control packet does.
    if (m_lastAckSent != m_lastDelivered && now - m_lastSendTime > hmeendpoint::Nanos(kAckDelay))
        SendControl(nullptr, 0);
    else if (now - m_lastSendTime > hmeendpoint::Nanos(kKeepAlive))
        SendControl(nullptr, 0);
    else if (now - m_lastReceiveTime > hmeendpoint::Nanos(kSilenceLimit))
        Disconnect();
}

void HMEEndpoint::ProcessAcknowledgement(uint8_t ack)
{
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        // Acknowledgements are cumulative: with 3 to 7 in flight, 5 releases 3, 4 and 5. The
        // callback runs during the walk, so it may call Send, which touches only the queue, but
        // must not disconnect.
        if (hmeendpoint::Diff((*it)->sequence, ack) <= 0) {
            if ((*it)->cookie != 0)
                OnPacketAcknowledged((*it)->cookie);
            it = m_inFlight.erase(it);
        } else {
            ++it;
        }
    }
    hmeendpoint::g_inFlight.store(uint32_t(m_inFlight.size()));
}

void HMEEndpoint::ReceiveDatagram(const uint8_t* bytes, int32_t length)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (length <= 0 || !bytes)
        return;
    const size_t n = size_t(length);
    if (m_fragmentMode == 0 || bytes[0] == 0) {
        if (n < 2)
            return;
        auto packet = std::make_unique<HMEPacket>();
        if (n > 2)
            packet->Write(bytes + 2, n - 2);
        packet->Seek(0, 0);
        packet->sequence = bytes[0];
        packet->acknowledgement = bytes[1];
        Receive(std::move(packet));
        return;
    }
    if (n < 3)
        return;
    ProcessAcknowledgement(bytes[1]);
    const uint8_t sequence = bytes[0];
    if (hmeendpoint::Diff(sequence, m_expected) < 0) {
        // A repeat of something already acknowledged means the acknowledgement was probably lost.
        // Setting 0 makes it differ from m_lastDelivered, so Tick sends it again.
        if (hmeendpoint::Diff(sequence, m_lastAckSent) <= 0)
            m_lastAckSent = 0;
        return;
    }
    for (const auto& held : m_held)
        if (held->sequence == sequence)
            return;
    const size_t index = bytes[2] & 0x7F;
    // No sender makes larger fragments, or more than a packet that is kept.
    if (n - 3 > kFragmentBytes || index >= hmeendpoint::kMaxUsefulFragments)
        return;
    // Fragments may come in any order: the vectors grow to the highest index seen, and count stays
    // -1 until the last fragment arrives.
    Reassembly& entry = m_reassembly[sequence];
    if (bytes[2] & 0x80)
        entry.count = int32_t(index + 1);
    if (entry.fragments.size() < index + 1) {
        entry.fragments.resize(index + 1);
        entry.present.resize(index + 1, false);
    }
    entry.fragments[index].assign(bytes + 3, bytes + n);
    entry.present[index] = true;
    if (entry.count < 0 || entry.fragments.size() < size_t(entry.count))
        return;
    for (int32_t i = 0; i < entry.count; ++i)
        if (!entry.present[size_t(i)])
            return;
    auto packet = std::make_unique<HMEPacket>();
    for (int32_t i = 0; i < entry.count; ++i)
        if (!entry.fragments[size_t(i)].empty())
            packet->Write(entry.fragments[size_t(i)].data(), entry.fragments[size_t(i)].size());
    packet->Seek(0, 0);
    packet->sequence = sequence;
    packet->acknowledgement = bytes[1];
    // The entry reference is invalid from here on; the packet already holds a copy of the bytes.
    m_reassembly.erase(sequence);
    Receive(std::move(packet));
}

void HMEEndpoint::Receive(std::unique_ptr<HMEPacket> packet)
{
    if (packet->GetSize() > kMaxPacketBytes)
        return;
    ProcessAcknowledgement(packet->acknowledgement);
    if (packet->sequence == 0) {
        const uint64_t size = packet->GetSize();
        // An empty control packet is an acknowledgement or keep-alive and resets the silence
        // limit; a single 0 byte is the close notice.
        if (size == 0)
            m_lastReceiveTime = hmeendpoint::Now();
        else if (size == 1 && packet->GetData()[0] == 0)
            Disconnect();
        return;
    }
    const int8_t ahead = hmeendpoint::Diff(packet->sequence, m_expected);
    if (ahead == 0) {
        Deliver(std::move(packet));
        return;
    }
    if (ahead < 0) {
        if (hmeendpoint::Diff(packet->sequence, m_lastAckSent) <= 0)
            m_lastAckSent = 0;
        return;
    }
    // Held packets are not acknowledged until delivered, so the peer sends a dropped one again.
    if (m_held.size() >= kMaxHeld)
        return;
    for (const auto& held : m_held)
        if (held->sequence == packet->sequence)
            return;
    m_held.push_back(std::move(packet));
}

void HMEEndpoint::Deliver(std::unique_ptr<HMEPacket> packet)
{
    while (packet) {
        // When no acknowledgement was owed, the one-second delay starts with this packet.
        if (m_lastAckSent == m_lastDelivered)
            m_lastSendTime = hmeendpoint::Now();
        // Set before the handler runs, so anything transmitted from within it already acknowledges
        // this packet.
        m_lastDelivered = packet->sequence;
        if (!m_peerNonce.empty()) {
            std::vector<uint8_t> bytes = hmeendpoint::Bytes(*packet);
            // Done here and not on arrival, because the receive counter needs the packets in
            // sequence order.
            Scramble(bytes, false);
            hmeendpoint::Replace(*packet, bytes);
        }
        packet->Seek(0, 0);
        HandlePacket(*packet);
        packet.reset();
        if (!m_udp)
            return; // the handler disconnected
        m_expected = hmeendpoint::Next(m_expected);
        // This number has just turned from behind to ahead: with 10 expected it is 137. Leftovers
        // under it from the previous round are dropped before it can be used again.
        uint8_t stale = uint8_t(m_expected + 127);
        if (stale == 0)
            stale = 1;
        m_reassembly.erase(stale);
        m_held.remove_if([stale](const std::unique_ptr<HMEPacket>& p) { return p->sequence == stale; });
        // Filling a gap releases the whole run behind it: when 5 arrives and 6, 7 and 9 are held,
        // 5, 6 and 7 are delivered and 9 waits.
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            if ((*it)->sequence == m_expected) {
                packet = std::move(*it);
                m_held.erase(it);
                break;
            }
        }
    }
    m_lastReceiveTime = hmeendpoint::Now();
}

void HMEEndpoint::Scramble(std::vector<uint8_t>& bytes, bool sending)
{
    const std::string& local = GetLocalNonce();
    // Either end puts the sender's nonce first, so both build the same key for one direction.
    const std::string key = sending ? local + m_peerNonce : m_peerNonce + local;
    uint32_t& n = sending ? m_sendCounter : m_receiveCounter;
    for (uint8_t& b : bytes) {
        const uint8_t k = uint8_t(key[(n / hmeendpoint::kKeyStep) % key.size()]);
        const uint32_t r = (n / hmeendpoint::kRotateStep) % 8;
        // Rotates right by r bits; the second % 8 turns the shift for r = 0 into 0. 0x81 rotated
        // by 1 gives 0xC0.
        const uint8_t rotated = uint8_t((k >> r) | (k << ((8 - r) % 8)));
        const uint8_t mask = uint8_t(rotated + n);
        const uint8_t in = b;
        b = uint8_t(in ^ mask);
        // Both ends add the scrambled byte, so the counters stay equal. With a 16-byte key
        // starting with 0x41, a first byte 0x20 becomes 0x61 and n becomes 97, so the next byte
        // uses key byte 13, unrotated, plus 97.
        n += sending ? b : in;
    }
}
