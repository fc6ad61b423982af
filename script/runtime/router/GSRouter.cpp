/*
 * Carries messages between the nodes of one context. PostMessage clones a message into the ready
 * list or the delay heap. Update advances the clock, moves due messages to the ready list, hands
 * each to the queues of its receivers and then runs the scheduled nodes, which handle them.
 * SendMessage skips all queues and calls the handlers directly. AddNode and RemoveNode keep the id
 * map, name map, linked list and update set in step. Init must come before posting, because posts
 * are dropped until it enables the router.
 */
#include "router/GSRouter.h"

#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "context/GSLog.h"
#include "interp/GSThread.h"
#include "router/GSNode.h"

#include <atomic>
#include <cstring>
#include <vector>

using namespace GSRuntime;

namespace {

// Node ids are unique across every router of the process.
std::atomic<uint32_t> g_nextNodeId{1};

} // namespace

GSRouter::GSRouter(GSContext* context) : m_context(context)
{
    m_syncThread = new GSThread(context, nullptr, GSThread::kFlagSynchronous);
}

GSRouter::~GSRouter()
{
    // Done calls NoteThread, so a context that was given must still be alive when the router is
    // destroyed.
    Done();
    delete m_syncThread;
}

bool GSRouter::Init()
{
    m_nodeNames.reserve(4093);
    m_nodesById.reserve(4093);
    m_messageNames.reserve(251);
    m_subscriptions.reserve(251);
    m_enabled = true;
    // On a fresh router these two become 101 and 102, because the counter starts at 100 and is
    // raised before use.
    m_systemMajor = int16_t(InternMessageName("system"));
    m_dumpStackMinor = int16_t(InternMessageName("dumpstack"));
    return true;
}

bool GSRouter::Done()
{
    if (m_nodeCount)
        GSLog("GSRouter::Done(), %d outstanding node(s)", int(m_nodeCount));
    ClearNames();
    DetachAllNodes();
    ClearQueues();
    m_enabled = false;
    m_systemMajor = 0;
    m_dumpStackMinor = 0;
    return true;
}

void GSRouter::ClearNames()
{
    std::lock_guard<std::recursive_mutex> names(m_namesMutex);
    // Subscriptions are keyed by message name ids, so they cannot outlive the names.
    m_subscriptions.clear();
    m_messageNames.clear();
    m_messageNameTexts.clear();
    m_nodeNames.clear();
    // Numbering restarts at 101, so an id kept from before may later stand for a different text.
    m_lastMessageId = kFirstNameId;
}

// Unlinks every node and drops its queued messages. Nodes that had asked for deletion are deleted;
// the others live on unattached and can be added to a router again, since their id and router are
// reset.
void GSRouter::DetachAllNodes()
{
    NoteThread();
    std::vector<GSNode*> doomed;
    {
        std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
        m_subscriptions.clear();
        m_nodesById.clear();
        m_nodeNames.clear();
        for (GSNode* node = m_firstNode; node;) {
            // The link is read now because the node's own pointers are cleared further down.
            GSNode* next = node->nextNode;
            node->nodeId = GSNode::kNotAttached;
            node->router = nullptr;
            node->hasName = false;
            for (GSMessage* m : node->messageQueue)
                m->Release();
            node->messageQueue.clear();
            node->previousNode = node->nextNode = nullptr;
            if (node->nodeFlags & GSNode::kFlagDeleteRequested)
                doomed.push_back(node);
            node = next;
        }
        m_firstNode = m_lastNode = nullptr;
        m_nodeCount = 0;
        m_updateSet.clear();
    }
    // Deleted after the walk, when the nodes have no router any more, so their destructors do not
    // call RemoveNode.
    for (GSNode* node : doomed)
        delete node;
}

// Drops undelivered messages, both ready and delayed, by releasing the reference each queue holds.
void GSRouter::ClearQueues()
{
    NoteThread();
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    for (GSMessage* m : m_posted)
        m->Release();
    m_posted.clear();
    while (!m_delayQueue.Empty())
        m_delayQueue.Pop()->Release();
}

// Attaches a node that has neither id nor router, and refuses any other. A name already in use
// does not stop the attachment: the node just ends up with hasName false.
bool GSRouter::AddNode(GSNode* node)
{
    if (!node || node->nodeId != GSNode::kNotAttached || node->router)
        return false;
    const uint32_t id = g_nextNodeId.fetch_add(1);
    // This is a virtual call, so it is made before the router lock is taken.
    Zel::PString name = node->GetNodeName();
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    if (m_nodesById.count(id))
        return false;
    node->hasName = false;
    if (name.Length()) {
        node->nodeName = Zel::String(name);
        // emplace leaves an existing entry alone, so the first owner keeps the name. Here nodeName
        // still holds the refused text, which is why other code must test hasName before using it.
        node->hasName = m_nodeNames.emplace(std::string(name.Text(), name.Length()), id).second;
    }
    m_nodesById[id] = node;
    node->previousNode = m_lastNode;
    node->nextNode = nullptr;
    if (m_lastNode)
        m_lastNode->nextNode = node;
    else
        m_firstNode = node;
    m_lastNode = node;
    ++m_nodeCount;
    node->nodeId = id;
    node->router = this;
    // A node scheduled while unattached could not enter the update set then, so it enters now.
    if (node->scheduled)
        m_updateSet.emplace(id, node);
    return true;
}

// Undoes AddNode and also removes the subscriptions. The node's queued messages stay with it, for
// its destructor to release.
bool GSRouter::RemoveNode(GSNode* node)
{
    if (!node || node->router != this)
        return false;
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    // The whole entry goes, whatever its count; a pointer left behind would be used by a later
    // delivery.
    for (auto& [major, tree] : m_subscriptions)
        tree.erase(node);
    if (node->hasName) {
        auto it = m_nodeNames.find(std::string(node->nodeName.Text(), node->nodeName.Length()));
        // The entry is erased only if it belongs to this id, so another node's name is never
        // freed.
        if (it != m_nodeNames.end() && it->second == node->nodeId)
            m_nodeNames.erase(it);
    }
    node->hasName = false;
    node->nodeName.Clear();
    m_nodesById.erase(node->nodeId);
    if (node->previousNode)
        node->previousNode->nextNode = node->nextNode;
    else
        m_firstNode = node->nextNode;
    if (node->nextNode)
        node->nextNode->previousNode = node->previousNode;
    else
        m_lastNode = node->previousNode;
    node->previousNode = node->nextNode = nullptr;
    --m_nodeCount;
    // This and the id map are keyed by the node id, so both must be erased before the id is reset.
    m_updateSet.erase(node->nodeId);
    node->nodeId = GSNode::kNotAttached;
    node->router = nullptr;
    return true;
}

// Frees the old name first, then claims the new one. A null or empty name just clears it and
// returns true. If the new name is taken the result is false, and the node is left without its old
// name as well.
bool GSRouter::SetNodeName(GSNode* node, const char* name)
{
    if (!node || node->router != this)
        return false;
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    if (node->hasName) {
        auto it = m_nodeNames.find(std::string(node->nodeName.Text(), node->nodeName.Length()));
        if (it != m_nodeNames.end() && it->second == node->nodeId)
            m_nodeNames.erase(it);
    }
    node->hasName = false;
    node->nodeName.Clear();
    if (!name || !*name)
        return true;
    node->nodeName = Zel::String(name);
    node->hasName = m_nodeNames.emplace(name, node->nodeId).second;
    return node->hasName;
}

GSNode* GSRouter::FindNodeByName(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    auto it = m_nodeNames.find(name);
    // GetNode locks the same mutex again, which works only because it is recursive.
    return it == m_nodeNames.end() ? nullptr : GetNode(it->second);
}

GSNode* GSRouter::GetNode(uint32_t id)
{
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    auto it = m_nodesById.find(id);
    return it == m_nodesById.end() ? nullptr : it->second;
}

// Returns the same id for the same text, compared exactly. New texts get 101, 102 and so on up to
// 65535; after that an unknown text gives 0, while known ones are still found. Null and empty text
// give id 1 and are not stored.
uint16_t GSRouter::InternMessageName(const char* text)
{
    if (!text || !*text)
        return kEmptyName;
    std::lock_guard<std::recursive_mutex> names(m_namesMutex);
    auto it = m_messageNames.find(text);
    if (it != m_messageNames.end())
        return it->second;
    if (m_lastMessageId == 0xFFFF)
        return 0; // the ids are used up
    const uint16_t id = ++m_lastMessageId;
    m_messageNames.emplace(text, id);
    m_messageNameTexts.emplace(id, Zel::String(text));
    return id;
}

// Ids with no stored text, id 1 among them, give an empty string.
Zel::String GSRouter::GetMessageName(uint16_t id)
{
    std::lock_guard<std::recursive_mutex> names(m_namesMutex);
    auto it = m_messageNameTexts.find(id);
    return it == m_messageNameTexts.end() ? Zel::String() : it->second;
}

GSMessage* GSRouter::NewMessage()
{
    return new GSMessage();
}

// Queues a clone so that the delay can be turned into a due time without touching the caller's
// message, which may be posted again.
void GSRouter::PostMessage(GSMessage* message)
{
    if (!message)
        return;
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    if (!m_enabled)
        return;
    GSMessage* clone = message->Clone();
    if (GSGetLogCallback()) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, " with delay %f", double(float(clone->Delay()) * 0.001f));
        // Logged before the delay is rewritten, so the line shows the wait in seconds and not the
        // due time.
        LogMessage(clone, "Posting message", suffix);
    }
    if (clone->Delay() != 0) {
        // With the router at 5000 ms, a delay of 250 becomes a due time of 5250.
        clone->SetDelay(m_timeMs + clone->Delay());
        clone->AddRef();
        m_delayQueue.Push(clone);
    } else {
        clone->AddRef();
        m_posted.push_back(clone);
    }
    // Gives up the reference from creation; the one added above now belongs to the queue.
    clone->Release();
}

// Either runs the handler at once or leaves the message for the node's next update. Several
// receivers share one message object, each queue holding its own reference, so a handler that
// changes the message changes it for the others too.
void GSRouter::Receive(GSNode* node, GSMessage* message, bool immediately)
{
    if (immediately) {
        node->HandleMessage(message);
        return;
    }
    message->AddRef();
    node->messageQueue.push_back(message);
    // Despite its name, this schedules the node for an update. During Update the delivery comes
    // before the node pass, so the message is normally handled in the same tick.
    node->ScheduleDelete();
}

// Picks the receivers by major and destination. Majors up to 99 need no subscription: major 3 sent
// to node 7 reaches it directly, while major 150 sent to node 7 arrives only if that node
// subscribed to 150. The stack dump request is answered here and reaches no handler.
void GSRouter::Deliver(GSMessage* message, bool immediately)
{
    // Before Init both ids are 0, and the last test keeps a message with major and minor 0 from
    // being taken for a dump request.
    if (message->major == uint16_t(m_systemMajor) && message->minor == uint16_t(m_dumpStackMinor) && m_systemMajor) {
        if (message->destinationId) {
            GSNode* node = GetNode(message->destinationId);
            if (node && (node->nodeFlags & GSNode::kFlagGameObject))
                static_cast<GSGameObject*>(node)->DumpStacks();
        } else {
            DumpAllThreadStacks();
        }
        return;
    }
    // Receivers are gathered first: handling a message may change the
    // subscriptions and the node list.
    std::vector<uint32_t> receivers;
    std::map<GSNode*, int32_t>* tree = nullptr;
    if (message->major > GSNode::kLastDirectMajor) {
        auto it = m_subscriptions.find(message->major);
        if (it == m_subscriptions.end())
            return;
        tree = &it->second;
    }
    if (message->destinationId) {
        GSNode* node = GetNode(message->destinationId);
        if (!node)
            return;
        if (!tree || (tree->count(node) && !(node->nodeFlags & GSNode::kFlagNoSubscriptions)))
            receivers.push_back(node->nodeId);
    } else if (tree) {
        // The tree has one entry per node, so a node that subscribed three times still gets the
        // message once.
        for (auto& [node, count] : *tree)
            if (!(node->nodeFlags & GSNode::kFlagNoSubscriptions))
                receivers.push_back(node->nodeId);
    } else {
        // A direct major without a destination goes to every attached node.
        for (GSNode* node = m_firstNode; node; node = node->nextNode)
            receivers.push_back(node->nodeId);
    }
    // Ids are looked up again just before each delivery, so a receiver that an earlier handler
    // deleted is skipped instead of being reached through a dead pointer.
    for (uint32_t id : receivers)
        if (GSNode* node = GetNode(id))
            Receive(node, message, immediately);
}

// Runs the handlers before returning. The message's delay is ignored, no clone is made, and the
// caller keeps its reference.
void GSRouter::SendMessage(GSMessage* message)
{
    if (!message)
        return;
    NoteThread();
    if (GSGetLogCallback())
        LogMessage(message, "router message", "");
    Deliver(message, true);
}

// Cancels delayed messages addressed to this node with the given major and minor. Messages already
// in the ready list or in the node's own queue are not touched, nor are broadcasts, whose
// destination is 0.
void GSRouter::ClearMessages(GSNode* node, const char* major, const char* minor)
{
    if (!node)
        return;
    const uint16_t majorId = InternMessageName(major);
    const uint16_t minorId = InternMessageName(minor);
    int count = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
        for (size_t i = 1; i <= m_delayQueue.Size();) {
            GSMessage* m = m_delayQueue.At(i);
            if (m->destinationId == node->nodeId && m->major == majorId &&
                (minorId == kEmptyName || m->minor == minorId)) {
                m_delayQueue.RemoveAt(i)->Release();
                ++count;
                i = 1; // the heap moved: look again from the top
            } else {
                ++i;
            }
        }
    }
    if (count)
        GSLog("%d queued router messages cleared for %04d '%s', message %s, %s", count, int(node->nodeId),
              node->nodeName.Text(), major ? major : "", minor ? minor : "");
}

// Subscriptions are counted, so two calls need two Unsubscribe calls. Counts for majors up to 99
// are kept, but Deliver does not consult them.
bool GSRouter::Subscribe(GSNode* node, uint16_t major)
{
    if (!node || node->router != this)
        return false;
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    ++m_subscriptions[major][node];
    return true;
}

bool GSRouter::SubscribeByName(GSNode* node, const char* major)
{
    return Subscribe(node, InternMessageName(major));
}

bool GSRouter::Unsubscribe(GSNode* node, uint16_t major)
{
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    auto tree = m_subscriptions.find(major);
    if (tree == m_subscriptions.end())
        return false;
    auto it = tree->second.find(node);
    if (it == tree->second.end())
        return false;
    // The entry is erased at zero because Deliver takes its mere presence as a subscription.
    if (--it->second < 1)
        tree->second.erase(it); // an emptied tree stays
    return true;
}

int32_t GSRouter::SubscriptionCount(GSNode* node, uint16_t major)
{
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    auto tree = m_subscriptions.find(major);
    if (tree == m_subscriptions.end())
        return 0;
    auto it = tree->second.find(node);
    return it == tree->second.end() ? 0 : it->second;
}

size_t GSRouter::DelayedCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    return m_delayQueue.Size();
}

size_t GSRouter::PostedCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    return m_posted.size();
}

// Expects the caller to have set the scheduled flag, since the node pass skips nodes without it. A
// second insert of the same node changes nothing.
void GSRouter::InsertScheduled(GSNode* node)
{
    if (node->nodeId != GSNode::kNotAttached)
        m_updateSet.emplace(node->nodeId, node);
}

// Runs one tick in a fixed order: advance the clock, collect due messages, deliver to node queues,
// update the scheduled nodes, and delete those that asked for it.
bool GSRouter::Update(float seconds)
{
    NoteThread();
    {
        std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
        m_fraction += seconds;
        // Only whole milliseconds move the clock and the rest is carried over. A step of 0.0165 s
        // adds 16 ms and leaves about 0.0005 s for the next call, so short frames do not lose
        // time.
        if (m_fraction > 0.001f) {
            const uint64_t ms = uint64_t(m_fraction * 1000.0f);
            m_timeMs += ms;
            m_fraction -= float(ms) * 0.001f;
        }
        // Due messages go behind those already posted, and one due exactly now is included.
        while (!m_delayQueue.Empty() && m_delayQueue.Top()->Delay() <= m_timeMs)
            m_posted.push_back(m_delayQueue.Pop());
        while (!m_posted.empty()) {
            GSMessage* message = m_posted.front();
            m_posted.pop_front();
            if (GSGetLogCallback())
                LogMessage(message, "router message", "");
            Deliver(message, false);
            // Drops the queue's reference; receivers that stored the message hold their own.
            message->Release();
        }
    }
    // The node pass; messages posted by handlers wait for the next Update.
    const std::vector<std::pair<uint32_t, GSNode*>> pass(m_updateSet.begin(), m_updateSet.end());
    std::vector<GSNode*> deletions;
    // The loop runs over a copy because updates may schedule or remove nodes. A node newly put
    // into the set during the pass waits for the next Update.
    for (const auto& [id, node] : pass) {
        // One the pass has already removed (or deleted) is not touched.
        const auto still = m_updateSet.find(id);
        if (still == m_updateSet.end() || still->second != node || !node->scheduled)
            continue;
        // While this flag is set, ScheduleDelete will not delete the node on the spot, even if its
        // own handler detaches it. It stays set on nodes picked for deletion.
        node->nodeFlags |= GSNode::kFlagInUpdate;
        // A node that had already asked for deletion is not updated again; its destructor releases
        // whatever is still queued.
        if (!(node->nodeFlags & GSNode::kFlagDeleteRequested))
            node->Update(seconds);
        if (node->nodeFlags & GSNode::kFlagDeleteRequested)
            deletions.push_back(node);
        else
            node->nodeFlags &= ~GSNode::kFlagInUpdate;
    }
    // Nodes that cleared their flag leave the set, and the others run again next tick.
    for (auto it = m_updateSet.begin(); it != m_updateSet.end();) {
        if (!it->second->scheduled)
            it = m_updateSet.erase(it);
        else
            ++it;
    }
    // Each destructor calls RemoveNode, which erases from the update set, so deleting inside the
    // sweep above could invalidate its iterator.
    for (GSNode* node : deletions)
        delete node;
    return true;
}

// Deletes nodes that are both scheduled and marked for deletion, without running a tick. They are
// collected first because each destructor unlinks its node from the list being walked.
void GSRouter::DeletePendingNodes()
{
    std::vector<GSNode*> doomed;
    for (GSNode* node = m_firstNode; node; node = node->nextNode)
        if (node->scheduled && (node->nodeFlags & GSNode::kFlagDeleteRequested))
            doomed.push_back(node);
    for (GSNode* node : doomed)
        delete node;
}

void GSRouter::Info()
{
    NoteThread();
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    GSLog("ROUTER INFO\n===========");
    GSLog("%d Node(s)", int(m_nodeCount));
    GSLog("%d Message(s) in the delay queue", int(m_delayQueue.Size()));
    // Prints the last id handed out, minors included, so a fresh router shows 102 after Init.
    GSLog("%d Major types", int(m_lastMessageId));
    GSLog("%d Posted messages", int(m_posted.size()));
    GSLog("%d Subscription AVL trees", int(m_subscriptions.size()));
}

// Gives an empty label for an unknown id, for 0 and for an unnamed node. Its callers hold the
// router lock.
std::string GSRouter::NodeLabel(uint32_t id)
{
    auto it = m_nodesById.find(id);
    if (it == m_nodesById.end() || !it->second->hasName)
        return std::string();
    return std::string(it->second->nodeName.Text(), it->second->nodeName.Length());
}

// Names the messages kept out of the log. The two pairs must match in both major and minor, while
// the listed majors are quiet with any minor. Matching is exact, so "OnlineGroup" does not cover
// "OnlineGroup.UserAdded", which needs its own entry.
bool GSRouter::IsQuiet(const Zel::String& major, const Zel::String& minor) const
{
    const char* a = major.Text();
    const char* b = minor.Text();
    if ((!std::strcmp(a, "Train") && !std::strcmp(b, "ThrottleChanged")) ||
        (!std::strcmp(a, "Timer") && !std::strcmp(b, "Tick")))
        return true;
    static const char* const quietMajors[] = {"OnlineGroup.UserAdded",  "OnlineGroup.UserRemoved",
                                              "OnlineGroup.UserStatus", "OnlineGroup",
                                              "OnlineAccess",           "OAChat",
                                              "ChatChannel.UserJoined", "ChatChannel.UserLeft"};
    for (const char* q : quietMajors)
        if (!std::strcmp(a, q))
            return true;
    return false;
}

void GSRouter::LogMessage(GSMessage* message, const char* label, const char* suffix)
{
    if (!GSGetLogCallback())
        return;
    const Zel::String major = GetMessageName(message->major);
    const Zel::String minor = GetMessageName(message->minor);
    if (IsQuiet(major, minor))
        return;
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    GSLog("%s from %04d '%s' to %04d '%s', message %s, %s%s", label, int(message->sourceId),
          NodeLabel(message->sourceId).c_str(), int(message->destinationId), NodeLabel(message->destinationId).c_str(),
          major.Text(), minor.Text(), suffix);
}

// Appends to the text, and unlike LogMessage it needs no log callback and leaves out no quiet
// messages.
void GSRouter::PrintMessage(GSMessage* message, Zel::String& text)
{
    const Zel::String major = GetMessageName(message->major);
    const Zel::String minor = GetMessageName(message->minor);
    std::lock_guard<std::recursive_mutex> hold(m_routerMutex);
    text.AppendFormat("router message from %04d '%s' to %04d '%s', message %s, %s\n", int(message->sourceId),
                      NodeLabel(message->sourceId).c_str(), int(message->destinationId),
                      NodeLabel(message->destinationId).c_str(), major.Text(), minor.Text());
}

void GSRouter::DumpAllThreadStacks()
{
    GSLog("*** DUMPING ALL THREAD STACKS ***");
    // The flag is what permits the cast, so it may be set only on nodes that really are
    // GSGameObject.
    for (GSNode* node = m_firstNode; node; node = node->nextNode)
        if (node->nodeFlags & GSNode::kFlagGameObject)
            static_cast<GSGameObject*>(node)->DumpStacks();
}

void GSRouter::NoteThread()
{
    if (m_context)
        m_context->NoteThread();
}
