/*
 * Calls the native methods of the script class MultiplayerGame from a probe script and checks both
 * what reaches the installed handler and what the script gets back. A test stores its C++ objects
 * in Objects() and installs a RecordingHandler; Run then calls probe methods, which fetch those
 * objects through the probe's own natives and print their results to Lines(). Log output lands in
 * the same list, so script errors can be looked up beside the printed text. The handler, the
 * objects and the lines are shared by the whole process, so the fixture resets them around each
 * test.
 */
#include "ClassesTestSupport.h"

#include "online/GSOMultiplayerGame.h"
#include "online/GSOOnlineAccess.h"
#include "online/GSOOnlineGroup.h"
#include "startup/GSScriptClasses.h"
#include "token/GSOSecurityToken.h"

#include "context/GSLog.h"
#include "context/HolvarScriptContext.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "values/GSObject.h"

#include <algorithm>

using namespace classestest;
using namespace GSRuntime;

namespace mpnatives {

const std::string kMPFixtures = VOSK_CLASSES_FIXTURES;
const std::string kMPInstalledScripts = std::string(VOSK_RESOURCES_DIR) + "/scripts";

// The natives and the log callback are lambdas without captures, so they reach the lines through
// this shared list.
std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

// The objects the probe's natives hand its script; set by the test.
struct ProbeObjects
{
    // These are plain pointers that own nothing, so the objects must stay alive while a probe
    // method runs. The natives read them at call time, which lets a test set them after the
    // natives have been registered.
    GSOSecurityToken* token = nullptr;
    GSOOnlineAccess* access = nullptr;
    GSOOnlineGroup* group = nullptr;
};

ProbeObjects& Objects()
{
    static ProbeObjects objects;
    return objects;
}

// Adds a reference before the push, so the value given to the script is counted apart from the
// reference the test releases itself. Nothing is pushed for a null object or for one that has no
// instance.
void PushCounted(GSStack* stack, GSObject* object)
{
    if (!object || !object->instance)
        return;
    GSAddReference(object->instance);
    stack->PushValue(object->instance);
}

void RegisterMPProbeNatives()
{
    // The initialiser of a local static runs once per process, so the natives are added to the
    // machine a single time however many tests call this.
    static const bool once = [] {
        GSMachine& m = GSMachine::Get();
        m.AddNative(new GSCNativeFunction("MPProbe", "$void@MPProbe::Print(string)", [](GSContext*, GSStack* stack) {
            const char* text = GSNativeArgText(stack, 1);
            // Null text is replaced because a std::string can't be built from a null pointer.
            Lines().push_back(text ? text : "<null>");
        }));
        m.AddNative(new GSCNativeFunction("MPProbe", "$SecurityToken@MPProbe::Token()",
                                          [](GSContext*, GSStack* stack) { PushCounted(stack, Objects().token); }));
        m.AddNative(new GSCNativeFunction("MPProbe", "$OnlineAccess@MPProbe::Access()",
                                          [](GSContext*, GSStack* stack) { PushCounted(stack, Objects().access); }));
        m.AddNative(new GSCNativeFunction("MPProbe", "$OnlineGroup@MPProbe::Group()",
                                          [](GSContext*, GSStack* stack) { PushCounted(stack, Objects().group); }));
        return true;
    }();
    (void)once;
}

std::string Bool(bool value)
{
    return value ? "true" : "false";
}

// Records each call with its arguments and answers what the test set.
class RecordingHandler : public GSMultiplayerGameHandler
{
public:
    bool Init(HolvarScriptContext& world, GSOSecurityToken& token, const std::string& serverName, bool participates,
              GSOOnlineAccess& access, GSOOnlineGroup& group) override
    {
        // Comparing addresses shows that the handles passed through the script come back as the
        // very objects the test put in Objects(), not merely as equal ones.
        Record(world, "Init " + serverName + " " + Bool(participates) + " token " +
                          Bool(&token == Objects().token) + " access " + Bool(&access == Objects().access) +
                          " group " + Bool(&group == Objects().group));
        return answer;
    }
    void End(HolvarScriptContext& world, GSOSecurityToken& token) override
    {
        Record(world, "End token " + Bool(&token == Objects().token));
    }
    std::string GetGameChatChannel(HolvarScriptContext& world) override
    {
        Record(world, "GetGameChatChannel");
        return "mp-chat";
    }
    // The comma operator records the call first and then yields the answer as the returned value.
    bool IsActive(HolvarScriptContext& world) override { return Record(world, "IsActive"), answer; }
    bool IsLoadingClient(HolvarScriptContext& world) override { return Record(world, "IsLoadingClient"), answer; }
    bool IsLoadingClient(HolvarScriptContext& world, const std::string& name) override
    {
        // The overload with a name gives the opposite answer, so a native bound to the wrong
        // overload shows in the output: with answer true the probe prints "loading true, alice
        // false".
        return Record(world, "IsLoadingClient " + name), !answer;
    }
    float GetClientLoadProgress(HolvarScriptContext& world) override
    {
        // The two progress overloads return different values, 0.25 and 0.5, so they can't be mixed
        // up unnoticed. Both are exact in binary, which keeps the printed 0.250000 and 0.500000
        // free of rounding.
        return Record(world, "GetClientLoadProgress"), 0.25f;
    }
    float GetClientLoadProgress(HolvarScriptContext& world, const std::string& name) override
    {
        return Record(world, "GetClientLoadProgress " + name), 0.5f;
    }
    // Negated so that it differs from IsServer, which would otherwise give the same result if the
    // two natives were swapped.
    bool IsClient(HolvarScriptContext& world) override { return Record(world, "IsClient"), !answer; }
    bool IsServer(HolvarScriptContext& world) override { return Record(world, "IsServer"), answer; }
    void SendGameplayMessageToClient(HolvarScriptContext& world, const std::string& player, const std::string& major,
                                     const std::string& minor, const TagContainer* container) override
    {
        Record(world, "ToClient " + player + " " + major + " " + minor + " " + Soup(container));
    }
    void SendGameplayMessageToServer(HolvarScriptContext& world, const std::string& major, const std::string& minor,
                                     const TagContainer* container) override
    {
        Record(world, "ToServer " + major + " " + minor + " " + Soup(container));
    }
    void BroadcastGameplayMessage(HolvarScriptContext& world, const std::string& major, const std::string& minor,
                                  const TagContainer* container) override
    {
        Record(world, "Broadcast " + major + " " + minor + " " + Soup(container));
    }
    int32_t GetClientToServerLatency(HolvarScriptContext& world) override
    {
        // A negative number also shows that the sign survives the way back to the script.
        return Record(world, "GetClientToServerLatency"), -1000;
    }
    bool GetAllowDriverOrderListReplication(HolvarScriptContext& world) override
    {
        return Record(world, "GetAllowDriverOrderListReplication"), answer;
    }
    void SetAllowDriverOrderListReplication(HolvarScriptContext& world, bool allow) override
    {
        Record(world, "SetAllowDriverOrderListReplication " + Bool(allow));
    }

    std::vector<std::string> calls;
    // Has to be set before the handler gets its first call; while it is null, every call is marked
    // as coming from another world.
    HolvarScriptContext* expectedWorld = nullptr;
    bool answer = true;

private:
    void Record(HolvarScriptContext& world, const std::string& call)
    {
        // A call from an unexpected context gets a suffix, so comparing the list of calls checks
        // the world of each one too.
        calls.push_back(&world == expectedWorld ? call : call + " (another world)");
    }
    static std::string Soup(const TagContainer* container)
    {
        // A message without a container is recorded as "null", as in "ToServer Game Ask null", and
        // so differs from one whose x was read, as in "Broadcast Game All x=5".
        if (!container)
            return "null";
        return "x=" + std::to_string(container->GetInt(Zel::PString("x"), -1));
    }
};

class MultiplayerGameNativesTest : public ScriptsFixture
{
protected:
    void SetUp() override
    {
        ScriptsFixture::SetUp();
        RegisterMPProbeNatives();
        Lines().clear();
        // The prefix keeps log output distinguishable from text the script printed, since both go
        // to the same list in the order they occur.
        GSSetLogCallback([](const char* text) { Lines().push_back(std::string("log: ") + text); });
    }
    void TearDown() override
    {
        // The handler is a local of the test body and no longer exists at this point, so it must
        // not stay installed.
        GSOMultiplayerGame::Install(nullptr);
        GSSetLogCallback(nullptr);
        Objects() = ProbeObjects();
        ScriptsFixture::TearDown();
    }

    bool Start()
    {
        CopySources(kMPInstalledScripts);
        CopySources(kMPFixtures + "/multiplayer");
        // The classes are initialised only if the library check succeeds. When either step fails,
        // each line collected so far is turned into a failure message, so the log explains why the
        // start failed.
        const bool started = CoreScriptLibraryCheck() && InitScriptClasses();
        if (!started)
            for (const std::string& line : Lines())
                ADD_FAILURE() << line;
        return started;
    }

    // Runs each method of the probe in a context of its own; the probe's and
    // the log's lines.
    std::vector<std::string> Run(HolvarScriptContext& context, std::initializer_list<const char*> methods)
    {
        GSLibrary* library = GSMachine::Get().GetLibraryByName("mpprobe.gsl");
        GSClass* cls = library ? library->FindClass("MultiplayerProbe") : nullptr;
        // ASSERT_NE can't be used in a function that returns a value, so a missing library or
        // class is reported here and an empty list is returned below.
        EXPECT_NE(cls, nullptr);
        if (!cls)
            return {};
        auto* object = new GSObject();
        EXPECT_TRUE(object->SetScriptClass(cls, &context));
        // Cleared only after the object has its class, so the result starts with the first
        // method's heading and not with anything logged during the set-up.
        Lines().clear();
        for (const char* method : methods) {
            Lines().push_back(std::string("== ") + method);
            // For "Queries" this gives "$void@MultiplayerProbe::Queries()", so only probe methods
            // without parameters and without a result can be run this way.
            const std::string signature = std::string("$void@MultiplayerProbe::") + method + "()";
            GSCallScriptFunction(cls, object->Header(), &context, signature.c_str());
        }
        // Deleted before the lines are copied for the caller, so anything logged while the object
        // goes away is part of the result as well.
        delete object;
        return Lines();
    }

    static bool Has(const std::vector<std::string>& lines, const std::string& text)
    {
        // Looks for the text anywhere in a line, so an error is found whatever the log puts before
        // or after it.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

TEST_F(MultiplayerGameNativesTest, EveryNativeIsRegisteredUnderItsSignatureAndTheClassIsFound)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_TRUE(Start());
    // Walks the class's own table of signatures, so an entry added there is checked without a
    // change here. The signature is added to the message because a failure in the loop wouldn't
    // show which one is missing.
    for (const char* signature : GSOMultiplayerGame::kNativeSignatures)
        EXPECT_NE(GSMachine::Get().FindNative("MultiplayerGame", signature), nullptr) << signature;
    ASSERT_NE(GSOMultiplayerGame::ScriptClass(), nullptr);
    EXPECT_EQ(GSOMultiplayerGame::ScriptClass(), GSScriptClasses::Find("MultiplayerGame"));
}

TEST_F(MultiplayerGameNativesTest, WithoutAHandlerEveryNativeAnswersTheNeutralValue)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_TRUE(Start());
    HolvarScriptContext context;
    const std::vector<std::string> expected = {
        "== Queries",
        "active false, client false, server false",
        "chat []",
        "loading false, alice false",
        "progress 0.000000, alice 0.000000",
        "latency 0",
        "order lists false",
    };
    // The whole list is compared, so an additional line such as a logged script error fails the
    // test too.
    EXPECT_EQ(Run(context, {"Queries"}), expected);
}

TEST_F(MultiplayerGameNativesTest, NativesHandTheirArgumentsAndTheCallingWorldToTheHandler)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_TRUE(Start());
    HolvarScriptContext context;
    GSOOnlineAccess* access = GSOOnlineAccess::Get(&context, KUID(300, 5, 0));
    ASSERT_NE(access, nullptr);
    // The group is never deleted directly; the test gives up its reference through the instance at
    // the end. The token, in contrast, is a local object and ends with the test body.
    auto* group = new GSOOnlineGroup(access, "group-1", 0);
    GSOSecurityToken token(&context, nullptr, KUID(300, 5, 0), 0);
    // Must be filled before Run, as both the probe's natives and the handler's address checks read
    // from it.
    Objects() = {&token, access, group};
    RecordingHandler handler;
    handler.expectedWorld = &context;
    GSOMultiplayerGame::Install(&handler);

    const std::vector<std::string> lines = Run(context, {"Queries", "Session"});
    const std::vector<std::string> expectedLines = {
        "== Queries",
        "active true, client false, server true",
        "chat [mp-chat]",
        "loading true, alice false",
        "progress 0.250000, alice 0.500000",
        "latency -1000",
        "order lists true",
        "== Session",
        "init true",
        "done",
    };
    EXPECT_EQ(lines, expectedLines);
    // The order is part of the check: the calls of Queries come first and then those of Session,
    // each in the order the script makes them. The first ten entries match the queries printed
    // above, and the other six come from Session.
    const std::vector<std::string> expectedCalls = {
        "IsActive",
        "IsClient",
        "IsServer",
        "GetGameChatChannel",
        "IsLoadingClient",
        "IsLoadingClient alice",
        "GetClientLoadProgress",
        "GetClientLoadProgress alice",
        "GetClientToServerLatency",
        "GetAllowDriverOrderListReplication",
        "Init Host true token true access true group true",
        "SetAllowDriverOrderListReplication true",
        "ToClient bob Game Move x=5",
        "ToServer Game Ask null",
        "Broadcast Game All x=5",
        "End token true",
    };
    EXPECT_EQ(handler.calls, expectedCalls);
    GSOMultiplayerGame::Install(nullptr);
    // The group is released before the access it was created with.
    GSReleaseReference(group->instance);
    GSReleaseReference(access->instance);
}

TEST_F(MultiplayerGameNativesTest, AMissingObjectOrEmptyTextIsAScriptErrorAndReachesNoHandler)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_TRUE(Start());
    HolvarScriptContext context;
    GSOOnlineAccess* access = GSOOnlineAccess::Get(&context, KUID(300, 6, 0));
    ASSERT_NE(access, nullptr);
    auto* group = new GSOOnlineGroup(access, "group-2", 0);
    GSOSecurityToken token(&context, nullptr, KUID(300, 6, 0), 0);
    Objects() = {&token, access, group};
    RecordingHandler handler;
    handler.expectedWorld = &context;
    GSOMultiplayerGame::Install(&handler);

    // Names a probe method, the error its bad argument must log, and a text that the script would
    // print if it carried on after the failed call.
    struct Case
    {
        const char* method;
        const char* error;
        const char* unreached;
    };
    const Case cases[] = {
        {"NullToken", "null object at parameter 1", "after null token"},
        {"EmptyServer", "empty string at parameter 2", "after empty server"},
        {"NullGroup", "null object at parameter 5", "after null group"},
        {"EmptyMajor", "empty string at parameter 1", "after empty major"},
    };
    for (const Case& c : cases) {
        // Run clears the lines each time, so an error left by one case can't satisfy the next.
        const std::vector<std::string> lines = Run(context, {c.method});
        EXPECT_TRUE(Has(lines, c.error)) << c.method;
        // The error has to end the method as well as be logged: for EmptyServer, "empty string at
        // parameter 2" must appear while "after empty server" must not.
        EXPECT_FALSE(Has(lines, c.unreached)) << c.method;
    }
    // Checked once after all the cases, as the handler keeps its calls from one run to the next; a
    // single bad argument that got through would leave an entry.
    EXPECT_TRUE(handler.calls.empty());
    GSOMultiplayerGame::Install(nullptr);
    GSReleaseReference(group->instance);
    GSReleaseReference(access->instance);
}

} // namespace mpnatives
