/*
 * Connects the natives of the script class MultiplayerGame to a handler that can be exchanged
 * while the program runs. Each native reads its arguments, finds the calling context's world and
 * forwards both to whatever Handler() returns, which is g_neutral until Install supplies another.
 * Without a world the queries answer false, zero or an empty text and the commands do nothing.
 * RegisterNatives joins the signature table and the function table by index, so the two must stay
 * in step.
 */
#include "online/GSOMultiplayerGame.h"

#include "online/GSOOnlineAccess.h"
#include "online/GSOOnlineGroup.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptStartup.h"
#include "token/GSOSecurityToken.h"

#include "args/GSNativeArgs.h"
#include "context/HolvarScriptContext.h"
#include "library/GSMachine.h"
#include "log/ZelLogChannel.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"

#include <mutex>

using namespace GSRuntime;

// Entry i is served by kFunctions[i]. A new native needs its signature here, its function at the
// same index there and a larger kNativeCount. Overloads are told apart only by position:
// IsLoadingClient() is index 4 and IsLoadingClient(string) is index 5.
const char* const GSOMultiplayerGame::kNativeSignatures[kNativeCount] = {
    "$bool@MultiplayerGame::Init(SecurityToken,string,bool,OnlineAccess,OnlineGroup)",
    "$string@MultiplayerGame::GetGameChatChannel()",
    "$void@MultiplayerGame::End(SecurityToken)",
    "$bool@MultiplayerGame::IsActive()",
    "$bool@MultiplayerGame::IsLoadingClient()",
    "$bool@MultiplayerGame::IsLoadingClient(string)",
    "$float@MultiplayerGame::GetClientLoadProgress()",
    "$float@MultiplayerGame::GetClientLoadProgress(string)",
    "$bool@MultiplayerGame::IsClient()",
    "$bool@MultiplayerGame::IsServer()",
    "$void@MultiplayerGame::SendGameplayMessageToClient(string,string,string,Soup)",
    "$void@MultiplayerGame::SendGameplayMessageToServer(string,string,Soup)",
    "$void@MultiplayerGame::BroadcastGameplayMessage(string,string,Soup)",
    "$int@MultiplayerGame::GetClientToServerLatency()",
    "$bool@MultiplayerGame::GetAllowDriverOrderListReplication()",
    "$void@MultiplayerGame::SetAllowDriverOrderListReplication(bool)",
};

namespace {

// Written by LoadScriptClasses and read by ScriptClass; null until a load has found the class.
std::atomic<GSClass*> g_class{nullptr};
GSMultiplayerGameHandler g_neutral;
// Null means that g_neutral answers. The installed handler is not owned here: nothing in this code
// deletes it.
std::atomic<GSMultiplayerGameHandler*> g_handler{nullptr};

// The calling context's world, or null when it is no game script context.
HolvarScriptContext* World(GSContext* context)
{
    // A null context and one of another kind both come out of the cast as null, so callers need
    // only the one test on the result.
    auto* game = dynamic_cast<HolvarScriptContext*>(context);
    return game ? game->world : nullptr;
}

void PushBool(GSStack* stack, bool value)
{
    // Script bools travel on the stack as the integers 1 and 0.
    stack->PushInt(value ? 1 : 0);
}

// A text argument that must be present and not empty.
bool ReadText(GSStack* stack, int i, std::string& out)
{
    Zel::String text;
    if (!GSNativeArgs(stack).GetStringValue(i, text, false))
        return false;
    // Copied by length into the caller's string, so the handler gets a text that no longer depends
    // on the script's string object.
    out.assign(text.Text(), text.Length());
    return true;
}

// The optional container of the send natives: null for a null Soup.
bool ReadSoup(GSStack* stack, int i, const TagContainer*& out)
{
    // True with a null out means that the script passed no Soup, which is allowed; false means
    // that the argument could not be read, and the native must stop.
    GSOSoup* soup = nullptr;
    if (!GSNativeArgs(stack).GetObject(i, soup, true))
        return false;
    // Points into the Soup's own container without copying it, so a handler that wants the tags
    // after the call must take a copy.
    out = soup ? &soup->Container() : nullptr;
    return true;
}

void Init(GSContext* context, GSStack* stack)
{
    GSOSecurityToken* token = nullptr;
    GSOOnlineAccess* access = nullptr;
    GSOOnlineGroup* group = nullptr;
    std::string server;
    GSNativeArgs args(stack);
    // The chain stops at the first argument that fails. Past it token, access and group are not
    // null, because none of them was allowed to be, so they can be dereferenced below.
    if (!args.GetObject(1, token, false) || !ReadText(stack, 2, server) || !args.GetObject(4, access, false) ||
        !args.GetObject(5, group, false))
        return;
    const bool participates = GSNativeArgInt(stack, 3) != 0;
    HolvarScriptContext* world = World(context);
    // The handler is called only when there is a world; otherwise the script gets false, the same
    // answer as a refused Init.
    PushBool(stack, world && GSOMultiplayerGame::Handler().Init(*world, *token, server, participates, *access, *group));
}

void GetGameChatChannel(GSContext* context, GSStack* stack)
{
    HolvarScriptContext* world = World(context);
    // Held in a local so that the characters stay valid while PushString reads them.
    const std::string channel = world ? GSOMultiplayerGame::Handler().GetGameChatChannel(*world) : std::string();
    stack->PushString(context, channel.c_str());
}

void End(GSContext* context, GSStack* stack)
{
    // The token is required here just as in Init; without one the handler is not asked to end the
    // game.
    GSOSecurityToken* token = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, token, false))
        return;
    if (HolvarScriptContext* world = World(context))
        GSOMultiplayerGame::Handler().End(*world, *token);
}

void IsActive(GSContext* context, GSStack* stack)
{
    HolvarScriptContext* world = World(context);
    PushBool(stack, world && GSOMultiplayerGame::Handler().IsActive(*world));
}

void IsLoadingClient(GSContext* context, GSStack* stack)
{
    HolvarScriptContext* world = World(context);
    PushBool(stack, world && GSOMultiplayerGame::Handler().IsLoadingClient(*world));
}

void IsLoadingClientNamed(GSContext* context, GSStack* stack)
{
    std::string name;
    // An empty name is turned down rather than taken as a question about all clients; the overload
    // without a name is there for that.
    if (!ReadText(stack, 1, name))
        return;
    HolvarScriptContext* world = World(context);
    PushBool(stack, world && GSOMultiplayerGame::Handler().IsLoadingClient(*world, name));
}

void GetClientLoadProgress(GSContext* context, GSStack* stack)
{
    HolvarScriptContext* world = World(context);
    // 0 also stands for having no world, so a script cannot tell that from a load that has not
    // begun.
    stack->PushFloat(world ? GSOMultiplayerGame::Handler().GetClientLoadProgress(*world) : 0.0f);
}

void GetClientLoadProgressNamed(GSContext* context, GSStack* stack)
{
    std::string name;
    if (!ReadText(stack, 1, name))
        return;
    HolvarScriptContext* world = World(context);
    stack->PushFloat(world ? GSOMultiplayerGame::Handler().GetClientLoadProgress(*world, name) : 0.0f);
}

void IsClient(GSContext* context, GSStack* stack)
{
    HolvarScriptContext* world = World(context);
    PushBool(stack, world && GSOMultiplayerGame::Handler().IsClient(*world));
}

void IsServer(GSContext* context, GSStack* stack)
{
    HolvarScriptContext* world = World(context);
    PushBool(stack, world && GSOMultiplayerGame::Handler().IsServer(*world));
}

void SendToClient(GSContext* context, GSStack* stack)
{
    std::string player, major, minor;
    const TagContainer* soup = nullptr;
    // Arguments are checked before the world is looked up, so a bad one is found even in a context
    // where the message would go nowhere.
    if (!ReadText(stack, 1, player) || !ReadText(stack, 2, major) || !ReadText(stack, 3, minor) ||
        !ReadSoup(stack, 4, soup))
        return;
    if (HolvarScriptContext* world = World(context))
        GSOMultiplayerGame::Handler().SendGameplayMessageToClient(*world, player, major, minor, soup);
}

void SendToServer(GSContext* context, GSStack* stack)
{
    std::string major, minor;
    const TagContainer* soup = nullptr;
    // There is no player argument here, so the positions are one lower than in SendToClient: major
    // is 1, minor 2 and the Soup 3.
    if (!ReadText(stack, 1, major) || !ReadText(stack, 2, minor) || !ReadSoup(stack, 3, soup))
        return;
    if (HolvarScriptContext* world = World(context))
        GSOMultiplayerGame::Handler().SendGameplayMessageToServer(*world, major, minor, soup);
}

void Broadcast(GSContext* context, GSStack* stack)
{
    std::string major, minor;
    const TagContainer* soup = nullptr;
    if (!ReadText(stack, 1, major) || !ReadText(stack, 2, minor) || !ReadSoup(stack, 3, soup))
        return;
    // As with the other sends, soup may be null here, and the handler has to accept that.
    if (HolvarScriptContext* world = World(context))
        GSOMultiplayerGame::Handler().BroadcastGameplayMessage(*world, major, minor, soup);
}

void GetLatency(GSContext* context, GSStack* stack)
{
    HolvarScriptContext* world = World(context);
    // The 0 given without a world looks the same to the script as a measured latency of 0.
    stack->PushInt(world ? GSOMultiplayerGame::Handler().GetClientToServerLatency(*world) : 0);
}

void GetAllowOrderLists(GSContext* context, GSStack* stack)
{
    HolvarScriptContext* world = World(context);
    PushBool(stack, world && GSOMultiplayerGame::Handler().GetAllowDriverOrderListReplication(*world));
}

void SetAllowOrderLists(GSContext* context, GSStack* stack)
{
    // Any nonzero integer counts as true, so the handler gets a proper bool.
    const bool allow = GSNativeArgInt(stack, 1) != 0;
    if (HolvarScriptContext* world = World(context))
        GSOMultiplayerGame::Handler().SetAllowDriverOrderListReplication(*world, allow);
}

// In the order of kNativeSignatures. One entry too many would not compile, but one too few would
// leave a null function at the end without an error, so check the count when editing.
constexpr GSCNativeFunction::Function kFunctions[GSOMultiplayerGame::kNativeCount] = {
    Init,
    GetGameChatChannel,
    End,
    IsActive,
    IsLoadingClient,
    IsLoadingClientNamed,
    GetClientLoadProgress,
    GetClientLoadProgressNamed,
    IsClient,
    IsServer,
    SendToClient,
    SendToServer,
    Broadcast,
    GetLatency,
    GetAllowOrderLists,
    SetAllowOrderLists,
};

} // namespace

void GSOMultiplayerGame::RegisterNatives()
{
    static std::once_flag once;
    // Repeated calls do nothing, and a thread that arrives during the first call waits until the
    // registration is complete.
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        // A signature the machine already knows is skipped, so a native registered earlier stays
        // in place.
        for (size_t i = 0; i < kNativeCount; ++i)
            if (!machine.FindNative("MultiplayerGame", kNativeSignatures[i]))
                machine.AddNative(new GSCNativeFunction("MultiplayerGame", kNativeSignatures[i], kFunctions[i]));
    });
}

bool GSOMultiplayerGame::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("MultiplayerGame.gsl", "MultiplayerGame", cls);
    // Stored whether or not the lookup succeeded, so the outcome of the latest load replaces that
    // of an earlier one.
    g_class.store(cls);
    if (!found)
        Zel::LogWarning("MultiplayerGame::LoadScriptClasses> Failed to load MultiplayerGame.gsl");
    return found;
}

GSClass* GSOMultiplayerGame::ScriptClass()
{
    return g_class.load();
}

GSMultiplayerGameHandler* GSOMultiplayerGame::Install(GSMultiplayerGameHandler* handler)
{
    // Swaps in one atomic step and returns the previous handler, which the caller can install
    // again later; null brings back the neutral one. A native on another thread may still be using
    // the old handler, so it must not be destroyed right after the swap.
    return g_handler.exchange(handler);
}

GSMultiplayerGameHandler& GSOMultiplayerGame::Handler()
{
    // Loaded once into a local, so the null test and the returned reference concern the same
    // handler even if Install runs in between.
    GSMultiplayerGameHandler* handler = g_handler.load();
    return handler ? *handler : g_neutral;
}
