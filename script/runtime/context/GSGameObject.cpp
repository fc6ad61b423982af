/*
 * Lets a script object act as a router node that owns threads, receives messages and offers the
 * GameObject natives. An incoming message goes first to the object's threads, then to its
 * handlers, and falls back to the plain node when neither took it. Handlers are stored on the
 * object whose messages they watch and name the object that registered them by node id, so the
 * owner is looked up again for each message. Update runs the threads and deletes those that have
 * ended. The natives build messages and edit the handler lists that HandleMessage reads.
 */
#include "context/GSGameObject.h"

#include "context/GSContext.h"
#include "context/GSLog.h"
#include "interp/GSThread.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "values/GSString.h"

#include <cstring>
#include <string>
#include <vector>

namespace GSRuntime {

namespace {

// The kind check is what makes the two-step downcast valid; a reference with no owner or another
// kind of owner gives null.
GSGameObject* GameObjectOf(uint64_t reference)
{
    GSObjectReference* owner = GSOwnerOf(reference);
    return owner && owner->kind == GSKindGameObject ? static_cast<GSGameObject*>(static_cast<GSObject*>(owner))
                                                    : nullptr;
}

// Raising does not leave the native's C++ code. The result is handed back so that the caller can
// return by itself.
bool RaiseUnless(bool condition, const char* text)
{
    if (!condition)
        GSThread::Exception(GSThread::Current(), text, false);
    return condition;
}

} // namespace

GSGameObject::GSGameObject() : GSObject(GSKindGameObject)
{
    // LiveGameObject and HandleMessage test this flag before they cast a node to a game object.
    nodeFlags |= kFlagGameObject;
    ScheduleDelete();
}

// Threads are deleted while the object is still a node of its router, and the node is removed
// afterwards.
GSGameObject::~GSGameObject()
{
    DeleteThreadsAndHandlers();
    if (router)
        router->RemoveNode(this);
}

void GSGameObject::DeleteThreadsAndHandlers()
{
    for (GSThread* thread : threads)
        delete thread;
    threads.clear();
    handlers.clear();
}

bool GSGameObject::SetScriptClass(GSClass* cls, GSContext* ctx)
{
    // Happens before any check, so a call that is then refused has still ended the threads and
    // dropped the handlers. A null class releases the instance and returns false as well, so false
    // does not by itself mean that the old instance is still there.
    DeleteThreadsAndHandlers();
    if (!cls) {
        ReleaseInstance();
        return false;
    }
    if (!cls->IsA("GameObject"))
        return false;
    return GSObject::SetScriptClass(cls, ctx);
}

// The object owns the thread: Update deletes it when it ends and DeleteThreadsAndHandlers when the
// object goes, so the returned pointer is borrowed. Null means that the thread limit is reached or
// there is no instance.
GSThread* GSGameObject::StartThread()
{
    if (threads.size() >= kMaxThreads || !instance)
        return nullptr;
    GSThread* thread = new GSThread(context, this, 0);
    threads.push_back(thread);
    ScheduleDelete();
    return thread;
}

void GSGameObject::DumpStacks()
{
    int number = 0;
    for (GSThread* thread : threads) {
        // The number is the thread's position in the list, not a lasting id; it shifts when an
        // earlier thread ends.
        GSLog("*** STACK DUMP OF THREAD %d ON GAME OBJECT %s, id %d ***", number++, hasName ? nodeName.Text() : "",
              int(nodeId));
        thread->stack.LogBacktrace();
        GSLog("\n");
    }
}

void GSGameObject::StripSoupForMessage(TagContainer& soup)
{
    // Runs from the last tag to the first, because a removal shifts the tags behind it. With a,
    // __b and c, removing index 1 leaves index 0 in place for the next step. A single leading
    // underscore is kept, and the length test guards the read of the second character.
    for (uint64_t i = soup.GetTagCount(); i-- > 0;) {
        const Zel::PString tag = soup.GetTagName(i);
        if (tag.Length() >= 2 && tag.Text()[0] == '_' && tag.Text()[1] == '_')
            soup.RemoveTag(tag);
    }
}

bool GSGameObject::HandleMessage(GSMessage* message)
{
    if (!router)
        return false;
    bool handled = false;
    for (GSThread* thread : threads)
        if (thread->DeliverMessage(message, true))
            handled = true;
    // The handlers run script code that may add or remove handlers, so the loop works on a copy. A
    // handler removed by an earlier one therefore still runs for this message.
    std::vector<GSHandler> matching;
    // The major must match exactly, while a handler registered with kAnyMinor takes any minor.
    for (const GSHandler& h : handlers)
        if (h.handlerMajor == message->major &&
            (h.handlerMinor == GSMessage::kAnyMinor || h.handlerMinor == message->minor))
            matching.push_back(h);
    for (const GSHandler& h : matching) {
        if (h.handlerKind == GSHandler::kHandler) {
            GSNode* node = router ? router->GetNode(uint32_t(h.ownerId)) : nullptr;
            if (!node || !(node->nodeFlags & kFlagGameObject))
                continue;
            GSGameObject* owner = static_cast<GSGameObject*>(node);
            GSScriptInstance* header = owner->Header();
            // Two words are read at classArea, so the second must lie inside the members as well.
            // With 6 member slots an area of 4 passes and an area of 5 is skipped.
            if (!header || !header->scriptClass || uint32_t(h.classArea) + 1 >= header->scriptClass->memberSlotCount)
                continue;
            GSClass* cls = header->scriptClass;
            const uint64_t area = reinterpret_cast<uint64_t>(header->Members() + h.classArea);
            // The row word of the area, checked against the class's table.
            const uintptr_t row = uintptr_t(reinterpret_cast<uint64_t*>(area)[1]);
            const uintptr_t first = uintptr_t(cls->methods.data());
            // The row must start on a row boundary at or after the table's beginning. If it is row
            // 2 and functionIndex is 1, the method is at index 3, which is then checked against
            // the table's end and for an import.
            if (row < first || (row - first) % sizeof(GSClass::MethodRow) != 0)
                continue;
            const size_t at = (row - first) / sizeof(GSClass::MethodRow) + size_t(h.functionIndex);
            if (h.functionIndex < 0 || at >= cls->methods.size() || !cls->methods[at].import)
                continue;
            GSFunction* function = cls->methods[at].import->function;
            // Without bytecode there is nothing to push a frame for, so such a handler is passed
            // over and does not count as having handled the message.
            if (!function || function->codeLength == 0 || function->localsOffset != -1)
                continue;
            GSThread* sync = router->SyncThread();
            GSThread::Saved saved;
            // The sync thread belongs to the router and may already be in use, for instance when
            // one handler's message sets off another. Its state is saved here, and every path
            // below reaches EndNestedCall, even when the frame cannot be pushed.
            sync->BeginNestedCall(saved);
            // selfAdjust moves the self reference to the part of the object that this method works
            // on. Self is pushed first and the Message second, matching the handler's one
            // parameter.
            const uint64_t self = reinterpret_cast<uint64_t>(header->Members() + cls->methods[at].selfAdjust);
            GSAddReference(self);
            sync->stack.PushValue(self);
            sync->stack.PushValue(owner->context ? owner->context->CreateScriptMessage(message, 0, 0) : 0);
            if (sync->stack.PushFrame(function, 0))
                GSThread::Run(sync, 0);
            sync->EndNestedCall(saved);
            // Sniffers get a copy marked as forwarded, and a forwarded message is not sniffed
            // again. Without this, two objects sniffing each other would pass one message back and
            // forth without end.
            handled = true;
        } else if (!message->IsForwarded()) {
            GSNode* node = router ? router->GetNode(uint32_t(h.ownerId)) : nullptr;
            // A sniffer may live in another context, so all contexts are searched when this router
            // has no game object with that id.
            GSGameObject* sniffer = node && (node->nodeFlags & kFlagGameObject)
                                        ? static_cast<GSGameObject*>(node)
                                        : GSContext::FindGameObjectInAllContexts(uint32_t(h.ownerId), true);
            if (!sniffer || !sniffer->router)
                continue;
            GSMessage* copy = sniffer->router->NewMessage();
            // Message ids belong to the router that interned them, so the names travel as text and
            // get the ids of the sniffer's router.
            copy->major = sniffer->router->InternMessageName(router->GetMessageName(message->major).Text());
            copy->minor = sniffer->router->InternMessageName(router->GetMessageName(message->minor).Text());
            copy->sourceId = message->sourceId;
            copy->destinationId = message->destinationId;
            copy->payload = message->payload;
            copy->flags = message->flags | GSMessage::kFlagForwarded;
            // Delivered directly rather than posted, so the sniffer has dealt with the copy before
            // the next handler runs.
            sniffer->HandleMessage(copy);
            copy->Release();
            handled = true;
        }
    }
    if (!handled)
        return GSNode::HandleMessage(message);
    return true;
}

void GSGameObject::Update(float seconds)
{
    if (router) {
        GSNode::Update(seconds);
        for (auto it = threads.begin(); it != threads.end();) {
            GSThread* thread = *it;
            // Any result but ER_Blocked means that the thread is finished. It leaves the list
            // before it is deleted, and erase supplies the iterator to go on with.
            if (GSThread::Run(thread, seconds) != ER_Blocked) {
                it = threads.erase(it);
                delete thread;
            } else {
                ++it;
            }
        }
    }
    if (!threads.empty())
        ScheduleDelete();
}

// Shared by the four send and post natives. Target, major and minor are arguments 1 to 3; the
// soup, if there is one, is argument 4, which moves the delay of a post from 4 to 5.
void GSGameObject::Message(GSStack* stack, bool send, bool withSoup)
{
    GSThread* current = GSThread::Current();
    // Sending is refused on a synchronous thread, while posting is still allowed there.
    if (send && current && current->IsSynchronous()) {
        GSThread::Exception(current, "Static Thread cannot call SendMessage", false);
        return;
    }
    // A target that is null or not a game object raises nothing here; the message then gets
    // destination id 0.
    GSGameObject* target = GameObjectOf(GSNativeArg(stack, 1));
    const char* major = GSNativeArgText(stack, 2);
    const char* minor = GSNativeArgText(stack, 3);
    if (!major || !minor) {
        GSThread::Exception(current,
                            send ? "GameObject::SendMessage() illegal major or minor string"
                                 : "GameObject::PostMessage() illegal major or minor string",
                            false);
        return;
    }
    uint32_t delayMs = 0;
    if (!send) {
        const float seconds = GSNativeArgFloat(stack, withSoup ? 5 : 4);
        const float ms = seconds * 1000.0f;
        // As a float the upper bound rounds to 4294967296, and the strict comparison keeps the
        // largest accepted value at 4294967040, which still fits in 32 bits. A delay of 1.5
        // seconds becomes 1500.
        delayMs = ms >= 1.0f && ms < 4294967295.0f ? uint32_t(ms) : 0;
    }
    GSMessage* message = RequestMessageByName(major, minor, target ? target->nodeId : 0, delayMs);
    if (!message)
        return;
    if (withSoup) {
        TagContainer soup;
        GSContext::PayloadReader reader = GSContext::GetPayloadReader();
        const uint64_t parameter = GSNativeArg(stack, 4);
        // With a null parameter, no reader installed or a failed read, the message goes out
        // without a payload. Tags are stripped from a copy, so the script's own soup keeps them.
        if (parameter && reader && reader(parameter, soup)) {
            TagContainer copy;
            copy.CopyFrom(soup);
            StripSoupForMessage(copy);
            message->payload = copy;
        }
    }
    if (send)
        SendMessage(message);
    else
        PostMessage(message);
    message->Release();
}

void GSGameObject::NativeSendMessage(GSStack* stack)
{
    Message(stack, true, false);
}

void GSGameObject::NativeSendMessageWithSoup(GSStack* stack)
{
    Message(stack, true, true);
}

void GSGameObject::NativePostMessage(GSStack* stack)
{
    Message(stack, false, false);
}

void GSGameObject::NativePostMessageWithSoup(GSStack* stack)
{
    Message(stack, false, true);
}

void GSGameObject::NativeClearMessages(GSStack* stack)
{
    if (router)
        router->ClearMessages(this, GSNativeArgText(stack, 1), GSNativeArgText(stack, 2));
}

// Registers a method of this object as a handler for messages that reach the target. A null or
// empty function name removes handlers instead.
void GSGameObject::NativeAddHandler(GSStack* stack)
{
    if (!router)
        return;
    const uint64_t targetRef = GSNativeArg(stack, 1);
    if (!RaiseUnless(targetRef != 0, "GameObject.AddHandler> Target object is null"))
        return;
    GSGameObject* target = GameObjectOf(targetRef);
    if (!RaiseUnless(target != nullptr, "GameObject.AddHandler> Target object is wrong type"))
        return;
    const char* major = GSNativeArgText(stack, 2);
    if (!RaiseUnless(major != nullptr, "GameObject.AddHandler> Major type is null"))
        return;
    const char* minor = GSNativeArgText(stack, 3);
    const char* function = GSNativeArgText(stack, 4);
    const uint16_t majorId = router->InternMessageName(major);
    // No minor, or an empty one, is stored as kAnyMinor and so matches every minor of that major.
    const uint16_t minorId = minor && *minor ? router->InternMessageName(minor) : GSMessage::kAnyMinor;
    if (function && *function) {
        GSClass* cls = ScriptClass();
        if (!cls)
            return;
        // For a class Door and a function OnOpen this gives $void@Door::OnOpen(Message), so the
        // method must return nothing and take a single Message.
        const std::string signature = std::string("$void@") + cls->name + "::" + function + "(Message)";
        int32_t area = 0, method = -1;
        GSClass* found = nullptr;
        // Longer signatures are refused rather than cut.
        if (signature.size() <= 255) {
            found = cls->FindFunctionInHierarchy(signature.c_str(), &area, &method, nullptr);
            GSFunction* inherited = nullptr;
            // A method that a base class defines is listed under that class's name. The search is
            // repeated with the inherited function's own signature to fill in area and method.
            if (!found && cls->FindInheritedFunction(signature.c_str(), &inherited, nullptr))
                found = cls->FindFunctionInHierarchy(inherited->name, &area, &method, nullptr);
        }
        if (!found) {
            const std::string text = "GameObject::AddHandler> Could not find handler " + signature;
            GSThread::Exception(GSThread::Current(), text.c_str(), false);
            return;
        }
        for (GSHandler& h : target->handlers) {
            if (h.handlerKind == GSHandler::kHandler && h.handlerMajor == majorId && h.handlerMinor == minorId &&
                h.ownerId == int32_t(nodeId) && h.classArea == area && h.functionIndex == method) {
                // Registering the same handler again raises its count instead of adding an entry,
                // so the method still runs once per message.
                ++h.useCount;
                return;
            }
        }
        target->handlers.push_back(GSHandler{int32_t(nodeId), area, method, majorId, minorId, GSHandler::kHandler, 1});
        target->Subscribe(majorId);
        return;
    }
    // Removal looks at neither the function nor the use count: one call drops all handlers this
    // object has for the pair. The minor must be equal, so an empty one removes just the any-minor
    // entries. Each erased entry is matched by one Unsubscribe, as each added entry made one
    // Subscribe.
    for (auto it = target->handlers.begin(); it != target->handlers.end();) {
        if (it->handlerKind == GSHandler::kHandler && it->handlerMajor == majorId && it->handlerMinor == minorId &&
            it->ownerId == int32_t(nodeId)) {
            it = target->handlers.erase(it);
            target->Unsubscribe(majorId);
        } else {
            ++it;
        }
    }
}

void GSGameObject::NativeSniff(GSStack* stack)
{
    const uint64_t targetRef = GSNativeArg(stack, 1);
    if (!RaiseUnless(targetRef != 0, "GameObject::Sniff> Target object is null)"))
        return;
    GSGameObject* target = GameObjectOf(targetRef);
    if (!RaiseUnless(target != nullptr, "GameObject::Sniff> Target object is wrong type)"))
        return;
    if (!router || !target->router) {
        GSLog("router is null for GameObject::Sniff()");
        return;
    }
    const char* major = GSNativeArgText(stack, 2);
    if (!RaiseUnless(major != nullptr, "GameObject::Sniff> Major type is null)"))
        return;
    const char* minor = GSNativeArgText(stack, 3);
    const bool enable = GSNativeArg(stack, 4) != 0;
    // Interned in the target's router, because the target's HandleMessage compares against the ids
    // of that router.
    const uint16_t majorId = target->router->InternMessageName(major);
    const uint16_t minorId = minor && *minor ? target->router->InternMessageName(minor) : GSMessage::kAnyMinor;
    for (auto it = target->handlers.begin(); it != target->handlers.end(); ++it) {
        if (it->handlerKind == GSHandler::kSniff && it->handlerMajor == majorId && it->handlerMinor == minorId &&
            it->ownerId == int32_t(nodeId)) {
            if (enable) {
                ++it->useCount;
            } else if (--it->useCount <= 0) {
                target->Unsubscribe(majorId);
                target->handlers.erase(it);
            }
            return;
        }
    }
    // Disabling a sniff that was not enabled falls through to here and changes nothing.
    if (enable) {
        target->handlers.push_back(GSHandler{int32_t(nodeId), 0, 0, majorId, minorId, GSHandler::kSniff, 1});
        target->Subscribe(majorId);
    }
}

void GSGameObject::NativeSleep(GSStack* stack)
{
    const float seconds = GSNativeArgFloat(stack, 1);
    // Zero, negative and not-a-number values fail the comparison, so the script carries on without
    // sleeping.
    if (seconds > 0.000001f)
        if (GSThread* current = GSThread::Current())
            current->Sleep(seconds);
}

void GSGameObject::NativeGetId(GSStack* stack)
{
    stack->PushInt(int32_t(nodeId));
}

void GSGameObject::NativeGetName(GSStack* stack)
{
    Zel::PString name = GetNodeName();
    stack->PushString(context, name.TextOrEmpty());
}

void GSGameObject::NativeException(GSStack* stack)
{
    const char* text = GSNativeArgText(stack, 1);
    // A null text becomes an empty one. The last argument is true here and false for the errors
    // that the natives raise themselves.
    GSThread::Exception(GSThread::Current(), text ? text : "", true);
}

// The parameter order in each signature fixes the argument numbers its native reads. In the
// five-parameter PostMessage the soup is argument 4 and the delay argument 5, as Message expects,
// so a signature and its native must change together.
void GSGameObject::RegisterNatives()
{
    GSMachine& m = GSMachine::Get();
    using F = GSCPPNativeFunction<GSGameObject>;
    const char* c = "GameObject";
    m.AddNative(new F(c, "$void@GameObject::SendMessage(GameObject,string,string)", &GSGameObject::NativeSendMessage));
    m.AddNative(new F(c, "$void@GameObject::SendMessage(GameObject,string,string,GSObject)",
                      &GSGameObject::NativeSendMessageWithSoup));
    m.AddNative(
        new F(c, "$void@GameObject::PostMessage(GameObject,string,string,float)", &GSGameObject::NativePostMessage));
    m.AddNative(new F(c, "$void@GameObject::PostMessage(GameObject,string,string,GSObject,float)",
                      &GSGameObject::NativePostMessageWithSoup));
    m.AddNative(new F(c, "$void@GameObject::ClearMessages(string,string)", &GSGameObject::NativeClearMessages));
    m.AddNative(
        new F(c, "$void@GameObject::AddHandler(GameObject,string,string,string)", &GSGameObject::NativeAddHandler));
    m.AddNative(new F(c, "$void@GameObject::Sniff(GameObject,string,string,bool)", &GSGameObject::NativeSniff));
    m.AddNative(new F(c, "$void@GameObject::Sleep(float)", &GSGameObject::NativeSleep));
    m.AddNative(new F(c, "$int@GameObject::GetId()", &GSGameObject::NativeGetId));
    m.AddNative(new F(c, "$string@GameObject::GetName()", &GSGameObject::NativeGetName));
    m.AddNative(new F(c, "$void@GameObject::Exception(string)", &GSGameObject::NativeException));
}

} // namespace GSRuntime
