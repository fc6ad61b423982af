#pragma once

#include "streams/CXStreamDynamicBuffer.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class UDPEndpoint;

// One packet of the online message channel: its bytes and the channel's
// bookkeeping of it.
class HMEPacket : public CXStreamDynamicBuffer
{
public:
    uint8_t sequence = 0; // 0: a control packet; 1 to 255: data
    uint8_t acknowledgement = 0;
    uint8_t transmitCount = 0;
    int64_t transmitTime = 0; // monotonic nanoseconds
    // Reported once the packet is acknowledged when not 0.
    uint64_t cookie = 0;
};

// Turns an unreliable UDP conversation with one peer into a channel of whole
// packets that arrive once and in order: 8-bit sequence numbers with
// acknowledgements carried on every datagram, at most 60 packets in flight,
// retransmission at 2, 4, 16 and 32 s (the peer is dropped when the fifth
// transmission goes unanswered for 64 s), a reorder buffer of 128 packets,
// optional fragments of at most 1197 bytes (127 a packet), optional
// scrambling of the bytes with a per-connection key (obfuscation, not
// secrecy: the key halves travel in clear), keep-alives every 30 s and a
// close notice. What packets mean is the subclass's: HandlePacket.
//
// Lock order: a subclass's own lock, then m_lock (recursive: the callbacks
// run with it held and may send).
class HMEEndpoint
{
public:
    static constexpr size_t kMaxInFlight = 60;
    static constexpr size_t kMaxHeld = 128;
    static constexpr size_t kMaxQueued = 1000;
    static constexpr size_t kMaxPacketBytes = 65536;
    static constexpr size_t kFragmentBytes = 1197;
    static constexpr size_t kMaxFragments = 127;
    static constexpr int kMaxTransmissions = 5;
    static constexpr double kAckDelay = 1.0;
    static constexpr double kKeepAlive = 30.0;
    static constexpr double kSilenceLimit = 300.0;

    HMEEndpoint();
    virtual ~HMEEndpoint();
    HMEEndpoint(const HMEEndpoint&) = delete;
    HMEEndpoint& operator=(const HMEEndpoint&) = delete;

    // Starts a connection over the UDP endpoint (not owned).
    void Attach(UDPEndpoint* udp);
    // Flushes, sends a close notice and detaches; drops every packet.
    void Disconnect();
    bool IsAttached();
    // Takes the packet; false (packet dropped) when detached or when more
    // than 1000 wait. Tick transmits.
    bool Send(std::unique_ptr<HMEPacket> packet);
    // 0 whole datagrams, 1 fragments; anything else disconnects.
    void SetFragmentMode(uint32_t mode);
    // True for 8 bytes or more; a shorter nonce turns scrambling off.
    bool SetPeerNonce(const std::string& nonce);
    const std::string& GetLocalNonce();
    const std::string& GetPeerNonce() const { return m_peerNonce; }
    int32_t GetMaxDatagramPayload() const;
    bool IsQueueBusy() const { return m_queueBusy.load(); }

    // The timer step: retransmissions, the queue, acknowledgements,
    // keep-alives and the silence limit.
    virtual void Tick();
    // The UDP endpoint's receive callback.
    void ReceiveDatagram(const uint8_t* bytes, int32_t length);

    // Packets in flight across every endpoint of the process.
    static uint32_t InFlightStatistic();

protected:
    // One complete, in-order, plain packet, read cursor at its start.
    virtual void HandlePacket(HMEPacket& packet) = 0;
    virtual void OnDisconnected() {}
    virtual void OnPacketAcknowledged(uint64_t cookie) { (void)cookie; }
    // One datagram to the peer; true when it went whole.
    virtual bool SendDatagram(const uint8_t* bytes, size_t length);
    std::recursive_mutex& Lock() { return m_lock; }

private:
    struct Reassembly
    {
        int32_t count = -1;
        std::vector<std::vector<uint8_t>> fragments;
        // An empty fragment counts as received (an empty packet has one).
        std::vector<bool> present;
    };

    bool Transmit(HMEPacket& packet);
    void FlushQueue();
    void SendControl(const uint8_t* body, size_t length);
    void ProcessAcknowledgement(uint8_t ack);
    void Receive(std::unique_ptr<HMEPacket> packet);
    void Deliver(std::unique_ptr<HMEPacket> packet);
    void Scramble(std::vector<uint8_t>& bytes, bool sending);
    void DropAll();
    // Flushes, sends the close notice, detaches and drops every packet.
    void Close();

    std::recursive_mutex m_lock;
    uint8_t m_nextSend = 1;
    uint8_t m_expected = 1;
    uint8_t m_lastDelivered = 0;
    uint8_t m_lastAckSent = 0;
    // Monotonic nanoseconds: whole numbers, so a limit is reached on the tick
    // it is due whatever the clock's reading.
    int64_t m_lastSendTime = 0;
    int64_t m_lastReceiveTime = 0;
    std::list<std::unique_ptr<HMEPacket>> m_held;
    std::list<std::unique_ptr<HMEPacket>> m_inFlight;
    std::list<std::unique_ptr<HMEPacket>> m_queue;
    UDPEndpoint* m_udp = nullptr;
    uint32_t m_fragmentMode = 0;
    std::atomic<bool> m_queueBusy{false};
    std::map<uint8_t, Reassembly> m_reassembly;
    std::string m_localNonce;
    std::string m_peerNonce;
    uint32_t m_sendCounter = 0;
    uint32_t m_receiveCounter = 0;
};
