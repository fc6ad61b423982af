#pragma once

#include "router/GSMessage.h"
#include "router/internal/GSDelayQueue.h"
#include "text/ZelString.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace GSRuntime {
class GSContext;
class GSNode;
class GSThread;
} // namespace GSRuntime

// The post office of one script context: node ids (process-wide) and unique
// names, message names as 16-bit ids (from 101; 1 is the empty name, which as
// a minor matches every minor), the delay queue, delivery to subscribers or to
// one addressed node, and the per-tick node pass.
//
// Threads: PostMessage and the name interning may be called from any thread;
// everything else runs on the thread that drives the context.
class GSRouter
{
public:
    using GSMessage = GSRuntime::GSMessage;
    using GSNode = GSRuntime::GSNode;

    static constexpr uint16_t kEmptyName = 1;
    static constexpr uint16_t kFirstNameId = 100; // the counter before the first name

    explicit GSRouter(GSRuntime::GSContext* context);
    ~GSRouter();
    GSRouter(const GSRouter&) = delete;
    GSRouter& operator=(const GSRouter&) = delete;

    bool Init();
    bool Done();

    bool AddNode(GSNode* node);
    bool RemoveNode(GSNode* node);
    bool SetNodeName(GSNode* node, const char* name);
    GSNode* FindNodeByName(const char* name);
    GSNode* GetNode(uint32_t id);

    uint16_t InternMessageName(const char* text);
    Zel::String GetMessageName(uint16_t id);

    GSMessage* NewMessage();
    // Queues a clone; the caller keeps its reference.
    void PostMessage(GSMessage* message);
    void SendMessage(GSMessage* message);
    void ClearMessages(GSNode* node, const char* major, const char* minor);

    bool Subscribe(GSNode* node, uint16_t major);
    bool SubscribeByName(GSNode* node, const char* major);
    bool Unsubscribe(GSNode* node, uint16_t major);

    bool Update(float seconds);
    void DeletePendingNodes();
    void Info();
    void LogMessage(GSMessage* message, const char* label, const char* suffix);
    void PrintMessage(GSMessage* message, Zel::String& text);
    void DumpAllThreadStacks();
    void NoteThread();

    // Unschedules and reschedules through the node's own flag.
    void InsertScheduled(GSNode* node);

    GSRuntime::GSThread* SyncThread() const { return m_syncThread; }
    GSRuntime::GSContext* Context() const { return m_context; }
    uint64_t TimeMs() const { return m_timeMs; }
    uint32_t NodeCount() const { return m_nodeCount; }
    GSNode* FirstNode() const { return m_firstNode; }
    size_t DelayedCount();
    size_t PostedCount();
    int32_t SubscriptionCount(GSNode* node, uint16_t major);
    bool IsEnabled() const { return m_enabled; }
    int16_t SystemMajor() const { return m_systemMajor; }
    int16_t DumpStackMinor() const { return m_dumpStackMinor; }

private:
    void Deliver(GSMessage* message, bool immediately);
    void Receive(GSNode* node, GSMessage* message, bool immediately);
    void ClearNames();
    void DetachAllNodes();
    void ClearQueues();
    std::string NodeLabel(uint32_t id);
    bool IsQuiet(const Zel::String& major, const Zel::String& minor) const;

    GSRuntime::GSContext* m_context;
    int16_t m_systemMajor = 0;
    int16_t m_dumpStackMinor = 0;
    std::unordered_map<std::string, uint32_t> m_nodeNames;
    std::unordered_map<std::string, uint16_t> m_messageNames;
    std::map<uint16_t, Zel::String> m_messageNameTexts;
    std::unordered_map<uint32_t, GSNode*> m_nodesById;
    std::unordered_map<uint16_t, std::map<GSNode*, int32_t>> m_subscriptions;
    GSNode* m_firstNode = nullptr;
    GSNode* m_lastNode = nullptr;
    uint32_t m_nodeCount = 0;
    std::deque<GSMessage*> m_posted;
    GSRuntime::GSDelayQueue m_delayQueue;
    // The scheduled nodes by id: a node pass runs them in the order they
    // were attached, whatever their addresses.
    std::map<uint32_t, GSNode*> m_updateSet;
    uint16_t m_lastMessageId = kFirstNameId;
    uint64_t m_timeMs = 0;
    float m_fraction = 0;
    bool m_enabled = false;
    GSRuntime::GSThread* m_syncThread = nullptr;
    std::recursive_mutex m_namesMutex;
    std::recursive_mutex m_routerMutex;
};
