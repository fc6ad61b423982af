/*
 * Runs small compiled scripts against the multiplayer natives and checks the outcome through a
 * fake world and a fake endpoint. A test puts its token, objects and settings into the shared
 * probe, and Run calls methods of the script class MPBindProbe. Those fetch the probe's values
 * through the MPBind natives, call MultiplayerGame and print answers, which come back as lines to
 * compare. The fixture builds context, manager, binding and online objects for each test and takes
 * them down in a fixed order. Some tests drive the session class directly, and one joins two
 * machines inside the process.
 */
#include "ScriptCompileSupport.h"

#include "binding/GSMultiplayerGameBinding.h"
#include "session/GSReplicationSession.h"

#include "multiplayer/MultiplayerGame.h"
#include "online/GSOMultiplayerGame.h"
#include "online/GSOOnlineAccess.h"
#include "online/GSOOnlineGroup.h"
#include "online/GSOnlineEndpoint.h"
#include "replication/ReplicationManager.h"
#include "soup/GSOSoup.h"
#include "token/GSOSecurityToken.h"

#include "context/HolvarScriptContext.h"
#include "time/CXTestClock.h"
#include "manager/SpecsManager.h"
#include "objects/ScriptableObject.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace GSRuntime;

namespace mpbinding {

// The classes the multiplayer library names, reduced to what its natives read.
const std::vector<vosktest::ScriptLibraries::Source> kStandIns = {
    {"gs.gs", vosktest::kGameObjectStandIn},
    {"soup.gs", "include \"gs.gs\"\nfinal class Soup isclass GSObject {};\n"},
    {"securitytoken.gs", "include \"gs.gs\"\nfinal class SecurityToken isclass GSObject {};\n"},
    {"onlinegroup.gs", "include \"gs.gs\"\ngame class OnlineGroup isclass GameObject {};\n"},
    {"onlineaccess.gs", "include \"onlinegroup.gs\"\ngame class OnlineAccess isclass GameObject {};\n"},
    {"mpbind.gs", R"(include "multiplayergame.gs"

static class MPBind
{
  public native void Print(string text);
  public native SecurityToken Token(void);
  public native OnlineAccess Access(void);
  public native OnlineGroup Group(void);
  public native string Server(void);
  public native bool Participate(void);
  public native Soup Tagged(void);
};

class MPBindProbe
{
  void P(string text) { MPBind.Print(text); }
  string B(bool value) { if (value) return "true"; return "false"; }

  public void Init(void)
  {
    P("init " + B(MultiplayerGame.Init(MPBind.Token(), MPBind.Server(), MPBind.Participate(), MPBind.Access(), MPBind.Group())));
  }
  public void End(void) { MultiplayerGame.End(MPBind.Token()); }
  public void Roles(void)
  {
    P("active " + B(MultiplayerGame.IsActive()) + ", client " + B(MultiplayerGame.IsClient()) + ", server " + B(MultiplayerGame.IsServer()));
  }
  public void Client(void)
  {
    P("latency " + MultiplayerGame.GetClientToServerLatency());
    P("bob loading " + B(MultiplayerGame.IsLoadingClient("bob")) + ", progress " + MultiplayerGame.GetClientLoadProgress("bob"));
    P("chat [" + MultiplayerGame.GetGameChatChannel() + "]");
  }
  public void OrderLists(void)
  {
    MultiplayerGame.SetAllowDriverOrderListReplication(true);
    P("order lists " + B(MultiplayerGame.GetAllowDriverOrderListReplication()));
  }
  public void SendToServer(void) { MultiplayerGame.SendGameplayMessageToServer("Game", "Ask", MPBind.Tagged()); }
  public void Broadcast(void) { MultiplayerGame.BroadcastGameplayMessage("Game", "All", MPBind.Tagged()); }
};
)"},
};

// The world as the manager sees it: the local player and what it reported.
class FakeWorld : public ReplicationWorld
{
public:
    std::string OnlineName() override { return name; }
    void SetNoPause(bool on) override { noPause = on; }
    // Counted, so a test can tell a refused query from one that merely returned a neutral value.
    void ReportRestrictedCall() override { ++restricted; }
    bool GetReplicateOrderLists() override { return orderLists; }
    void SetReplicateOrderLists(bool on) override { orderLists = on; }
    bool HasDriverModule() override { return true; }
    bool IsDriverModuleReady() override { return true; }
    void PostScriptMessage(const char* major, const char* minor, const TagContainer& container) override
    {
        scriptMessages.push_back(std::string(major) + "." + minor);
        // Pushed together with the name above, so index i of both vectors describes the same
        // message.
        scriptContainers.push_back(container);
    }

    std::vector<std::string> scriptMessages;
    std::vector<TagContainer> scriptContainers;
    // Equal to the probe's default server name, which makes this world the host; a test that needs
    // a client renames it to "alice".
    std::string name = "Host";
    bool noPause = false;
    int restricted = 0;
    bool orderLists = false;
};

// The messaging service: online, recording sends and group joins.
class FakeEndpoint : public GSOnlineEndpoint
{
public:
    int32_t Status() override { return status; }
    int32_t SendMessage(const KUID& asset, const Zel::PString& user, const TagContainer& soup, bool) override
    {
        // Recorded before delivery, so a send shows up here even when no machine in the list has
        // the addressee's name.
        sent.push_back({asset, user.TextOrEmpty(), soup});
        // Between two machines of one process: the addressee's access object
        // receives it from the player whose world is being updated.
        for (auto& [name, access] : machines)
            if (strcasecmp(name.c_str(), user.TextOrEmpty()) == 0) {
                auto message = std::make_unique<GSOnlineMessage>();
                // The call carries no sender, so it is taken from the field that the test sets
                // just before it updates a world; left unset, messages would arrive under the
                // wrong name.
                message->sender = Zel::PString(sending.c_str());
                message->soup = soup;
                message->asset = asset;
                message->versioned = true;
                access->ReceiveMessage(std::move(message));
            }
        // Zero is returned whether or not a machine matched, so a sender cannot tell from it that
        // the message was delivered.
        return 0;
    }
    void JoinGroup(const Zel::PString& cookie, uint32_t) override { joined.push_back(cookie.TextOrEmpty()); }

    struct Sent
    {
        KUID asset;
        std::string user;
        TagContainer soup;
    };
    int32_t status = kStatusOnline;
    // Borrowed pointers: the list must be emptied before an access object in it is released.
    std::vector<std::pair<std::string, GSOOnlineAccess*>> machines;
    std::string sending;
    std::vector<Sent> sent;
    std::vector<std::string> joined;
};

// A scriptable object of an asset, without a script: the token's issuer.
class Issuer : public ScriptableObject
{
public:
    Issuer(HolvarScriptContext* context, const KUID& kuid) : ScriptableObject(context)
    {
        // Goes through the global SpecsManager, so one must exist before an issuer is made and
        // must outlive the reference held here.
        m_spec = SpecsManager::Get()->CreateSpec(kuid, nullptr, TagContainer::MakeNew());
    }
    SpecReference GetSpec() override { return m_spec; }

private:
    SpecReference m_spec;
};

// What the MPBind natives hand to the script, and the lines it printed. The pointers are borrowed
// from the fixture or the running test.
struct Probe
{
    std::vector<std::string> lines;
    GSOSecurityToken* token = nullptr;
    GSOOnlineAccess* access = nullptr;
    GSOOnlineGroup* group = nullptr;
    std::string server = "Host";
    bool participate = false;
};

// One object for the program, because the native lambdas capture nothing and have no other way to
// reach the running test.
Probe& TheProbe()
{
    static Probe probe;
    return probe;
}

void PushCounted(GSStack* stack, GSObject* object)
{
    if (!object || !object->instance)
        return;
    // The value put on the stack gets a count of its own, so the script dropping it leaves the
    // test's count untouched. A null object, or one without an instance, pushes nothing.
    GSAddReference(object->instance);
    stack->PushValue(object->instance);
}

// Registers the C++ side of the natives declared in mpbind.gs. The signature strings must follow
// those declarations: return type, class, method and argument types, as in
// "$void@MPBind::Print(string)". The lambdas read the probe when called, so a test can swap the
// token or the group between two runs without registering again.
void RegisterProbeNatives()
{
    GSMachine& m = GSMachine::Get();
    const char* c = "MPBind";
    m.AddNative(new GSCNativeFunction(c, "$void@MPBind::Print(string)", [](GSContext*, GSStack* stack) {
        const char* text = GSNativeArgText(stack, 1);
        // A null text is given a visible mark, since a std::string must not be built from a null
        // pointer.
        TheProbe().lines.push_back(text ? text : "<null>");
    }));
    m.AddNative(new GSCNativeFunction(c, "$SecurityToken@MPBind::Token()",
                                      [](GSContext*, GSStack* stack) { PushCounted(stack, TheProbe().token); }));
    m.AddNative(new GSCNativeFunction(c, "$OnlineAccess@MPBind::Access()",
                                      [](GSContext*, GSStack* stack) { PushCounted(stack, TheProbe().access); }));
    m.AddNative(new GSCNativeFunction(c, "$OnlineGroup@MPBind::Group()",
                                      [](GSContext*, GSStack* stack) { PushCounted(stack, TheProbe().group); }));
    m.AddNative(new GSCNativeFunction(c, "$string@MPBind::Server()", [](GSContext* context, GSStack* stack) {
        stack->PushString(context, TheProbe().server.c_str());
    }));
    m.AddNative(new GSCNativeFunction(c, "$bool@MPBind::Participate()", [](GSContext*, GSStack* stack) {
        stack->PushInt(TheProbe().participate ? 1 : 0);
    }));
    m.AddNative(new GSCNativeFunction(c, "$Soup@MPBind::Tagged()", [](GSContext* context, GSStack* stack) {
        // Two reserved tags and an ordinary one. The broadcast test expects the forged sender to
        // be replaced, "__hidden" to be dropped and "y" to arrive as 2.
        TagContainer soup = TagContainer::MakeNew();
        soup.SetString(Zel::PString("__sender"), Zel::PString("mallory"));
        soup.SetInt(Zel::PString("__hidden"), 1);
        soup.SetInt(Zel::PString("y"), 2);
        stack->PushValue(GSOSoup::MakeScriptSoup(context, soup, false));
    }));
}

// A member list as the service sends it.
std::vector<uint8_t> MemberList(std::initializer_list<std::pair<const char*, uint8_t>> members)
{
    std::vector<uint8_t> bytes;
    // Writes the low n bytes of the value, lowest first: put(300, 2) appends 44 and then 1,
    // because 300 is 1 * 256 + 44.
    auto put = [&](uint32_t value, int n) {
        for (int i = 0; i < n; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    put(uint32_t(members.size()), 2);
    for (const auto& [name, status] : members) {
        // The length counts the closing zero. "host" with status 3 gives 5, 0, 0, 0, the four
        // letters, 0, 3 and four more zeros, 14 bytes; together with "alice" (15) and the leading
        // count (2) the list has 31 bytes.
        put(uint32_t(std::strlen(name)) + 1, 4);
        bytes.insert(bytes.end(), name, name + std::strlen(name));
        bytes.push_back(0);
        put(status, 1);
        put(0, 4);
    }
    return bytes;
}

// Static because the observer lambda captures nothing. It is shared by the tests of the program,
// so the fixture clears it before each of its tests.
std::vector<std::string>& Posts()
{
    static std::vector<std::string> posts;
    return posts;
}

class MultiplayerBindingTest : public ::testing::Test
{
protected:
    // Runs once for the suite: natives are registered first, then the script libraries are built,
    // then the C++ classes look up their script counterparts. A failed assertion leaves this
    // function at once, so later classes would stay unloaded.
    static void SetUpTestSuite()
    {
        GSOMultiplayerGame::RegisterNatives();
        RegisterProbeNatives();
        s_scripts = new vosktest::ScriptLibraries(
            "mp-binding", kStandIns, {"multiplayergame.gs"},
            {"gs", "soup", "securitytoken", "onlinegroup", "onlineaccess", "multiplayergame", "mpbind"});
        ASSERT_TRUE(GSOSoup::LoadScriptClasses());
        ASSERT_TRUE(GSOSecurityToken::LoadScriptClasses());
        ASSERT_TRUE(GSOOnlineAccess::LoadScriptClasses());
        ASSERT_TRUE(GSOOnlineGroup::LoadScriptClasses());
        ASSERT_TRUE(GSOMultiplayerGame::LoadScriptClasses());
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }

    void SetUp() override
    {
        // The previous endpoint and post observer are kept and put back in TearDown, because both
        // are settings of the whole program and the fake dies with the fixture.
        m_previousEndpoint = GSOnlineEndpoint::Install(&endpoint);
        Posts().clear();
        m_observer = GSSetOnlinePostObserver(
            [](const char* major, const char* minor) { Posts().push_back(std::string(major) + "/" + minor); });
        // Comes before the issuers, whose constructor creates a spec through this manager.
        specs = std::make_unique<SpecsManager>();
        context = std::make_unique<HolvarScriptContext>();
        manager = std::make_unique<ReplicationManager>(world);
        binding.Install();
        binding.Bind(*context, *manager);
        // Drops the pointers of the previous test, whose objects are gone by now.
        TheProbe() = Probe();
        access = GSOOnlineAccess::Get(context.get(), KUID(300, 7, 0));
        ASSERT_NE(access, nullptr);
        group = new GSOOnlineGroup(access, "mp-group", 0);
        // Feeds the list through the same entry as a real join, which leaves the group joined with
        // two members, both of status 3.
        group->OnJoined(Zel::PString("mp-group"), MemberList({{"host", 3}, {"alice", 3}}));
        // Joining may post messages of its own; clearing them lets the tests count from zero.
        Posts().clear();
        TheProbe().access = access;
        TheProbe().group = group;
        libraryIssuer = std::make_unique<Issuer>(context.get(), GSMultiplayerGameBinding::kLibraryKUID);
        otherIssuer = std::make_unique<Issuer>(context.get(), KUID(300, 8, 0));
        probeClass = vosktest::ScriptLibraries::Find("mpbind.gsl", "MPBindProbe");
        ASSERT_NE(probeClass, nullptr);
        probe = new GSObject();
        ASSERT_TRUE(probe->SetScriptClass(probeClass, context.get()));
    }
    void TearDown() override
    {
        delete probe;
        // Unbinding comes while the manager still exists, since it ends a session that a test left
        // running.
        binding.Unbind(*context);
        binding.Uninstall();
        // Tokens go before the arrays they were built on, whose counts are released in the next
        // loop.
        for (GSOSecurityToken* token : m_tokens)
            delete token;
        m_tokens.clear();
        for (uint64_t a : m_arrays)
            GSReleaseReference(a);
        m_arrays.clear();
        if (group) {
            // Detached before its count is given up, so the group no longer hangs on the access
            // object released next.
            group->Detach();
            GSReleaseReference(group->instance);
        }
        if (access)
            GSReleaseReference(access->instance);
        context->router->Update(0.0f);
        manager.reset();
        // The issuers hold spec references, so they go before the specs are cleared and their
        // manager is destroyed.
        libraryIssuer.reset();
        otherIssuer.reset();
        // Takes the context as its argument, so it has to run before the context is reset.
        GSOOnlineAccess::ForceShutdown(context.get());
        context.reset();
        specs->Clear();
        specs.reset();
        GSSetOnlinePostObserver(m_observer);
        GSOnlineEndpoint::Install(m_previousEndpoint);
    }

    // A token the issuer grants the rights to the recipient.
    GSOSecurityToken* Token(ScriptableObject* issuer, const KUID& recipient, std::initializer_list<const char*> rights)
    {
        // The rights become a script array of strings, in the order given from index 0. Token and
        // array are remembered in the fixture, so a test can make several tokens and needs to free
        // none.
        auto* array = new GSArray(context.get(), true);
        int64_t i = 0;
        for (const char* name : rights)
            array->SetReference(i++, (new GSString(context.get(), name))->GetInstance(), false, nullptr);
        m_arrays.push_back(array->GetInstance());
        auto* token = new GSOSecurityToken(context.get(), issuer, recipient, array->GetInstance());
        m_tokens.push_back(token);
        return token;
    }
    // The one combination that Init and End accept: issued by the library's object, granted to the
    // library's KUID, and naming the admin right.
    GSOSecurityToken* AdminToken()
    {
        return Token(libraryIssuer.get(), GSMultiplayerGameBinding::kLibraryKUID, {MultiplayerGame::kAdminRight});
    }

    // Calls the methods in order on the same probe object and returns a copy of what they printed.
    // "Init" becomes "$void@MPBindProbe::Init()", so it fits methods without arguments or result.
    // Methods that print nothing, such as End and Broadcast, add no line, and their effect has to
    // be read from the manager or the fakes.
    std::vector<std::string> Run(std::initializer_list<const char*> methods)
    {
        TheProbe().lines.clear();
        for (const char* method : methods) {
            const std::string signature = std::string("$void@MPBindProbe::") + method + "()";
            GSCallScriptFunction(probeClass, probe->Header(), context.get(), signature.c_str());
        }
        return TheProbe().lines;
    }
    // Counts exact matches in the observer's "major/minor" form, for example
    // "OnlineGroup/HandlerModeNative".
    size_t Posted(const std::string& text) const { return size_t(std::count(Posts().begin(), Posts().end(), text)); }

    static vosktest::ScriptLibraries* s_scripts;
    FakeEndpoint endpoint;
    FakeWorld world;
    std::unique_ptr<SpecsManager> specs;
    std::unique_ptr<HolvarScriptContext> context;
    std::unique_ptr<ReplicationManager> manager;
    // Held by value for one test; Install and Unbind frame the time in which the natives can reach
    // the manager.
    GSMultiplayerGameBinding binding;
    GSOOnlineAccess* access = nullptr;
    GSOOnlineGroup* group = nullptr;
    std::unique_ptr<Issuer> libraryIssuer;
    std::unique_ptr<Issuer> otherIssuer;
    GSClass* probeClass = nullptr;
    GSObject* probe = nullptr;

private:
    GSOnlineEndpoint* m_previousEndpoint = nullptr;
    GSOnlinePostObserver m_observer = nullptr;
    std::vector<GSOSecurityToken*> m_tokens;
    std::vector<uint64_t> m_arrays;
};

vosktest::ScriptLibraries* MultiplayerBindingTest::s_scripts = nullptr;

TEST_F(MultiplayerBindingTest, InitStartsASessionOnlyForATokenTheLibraryGrantedTheAdminRight)
{
    struct Case
    {
        const char* what;
        bool library;        // issued by the multiplayer library's object
        bool toLibrary;      // granted to the library's KUID
        const char* right;
    };
    // Every row breaks a single condition of the good token and keeps the other two, so a check
    // that went missing shows up as one failing row, named by its text.
    const Case refused[] = {
        {"another right", true, true, "MultiplayerGame.Player"},
        {"right in another case", true, true, "multiplayergame.admin"},
        {"another issuer", false, true, MultiplayerGame::kAdminRight},
        {"granted to another asset", true, false, MultiplayerGame::kAdminRight},
    };
    for (const Case& c : refused) {
        TheProbe().token = Token(c.library ? libraryIssuer.get() : otherIssuer.get(),
                                 c.toLibrary ? GSMultiplayerGameBinding::kLibraryKUID : KUID(300, 9, 0), {c.right});
        EXPECT_EQ(Run({"Init"}), std::vector<std::string>{"init false"}) << c.what;
        EXPECT_FALSE(manager->InSession()) << c.what;
    }
    // A refused Init must leave no trace: the group was not switched to the native handler in any
    // of the four tries.
    EXPECT_EQ(Posted("OnlineGroup/HandlerModeNative"), 0u);

    TheProbe().token = AdminToken();
    EXPECT_EQ(Run({"Init"}), std::vector<std::string>{"init true"});
    EXPECT_TRUE(manager->InSession());
    EXPECT_TRUE(world.noPause);
    // The group now hands its messages to the manager.
    EXPECT_EQ(Posted("OnlineGroup/HandlerModeNative"), 1u);
    EXPECT_TRUE(group->nativeHandler);
}

TEST_F(MultiplayerBindingTest, AHostIsAClientOnlyWhenItPlaysAndASecondInitChangesNothing)
{
    TheProbe().token = AdminToken();
    // The second Init returns false because a session is running, and the roles printed after it
    // are those of the first.
    const std::vector<std::string> watching = {"init true", "active true, client false, server true", "init false",
                                               "active true, client false, server true"};
    EXPECT_EQ(Run({"Init", "Roles", "Init", "Roles"}), watching);
    Run({"End"});
    EXPECT_FALSE(manager->InSession());
    // Ending the session hands the group's messages back to the script, the reverse of what Init
    // did.
    EXPECT_EQ(Posted("OnlineGroup/HandlerModeScript"), 1u);

    // The script asks for this value at each Init, so the same token now starts a host that also
    // plays and is client and server at once.
    TheProbe().participate = true;
    const std::vector<std::string> playing = {"init true", "active true, client true, server true"};
    EXPECT_EQ(Run({"Init", "Roles"}), playing);
}

TEST_F(MultiplayerBindingTest, EndNeedsTheAdminRightToo)
{
    TheProbe().token = AdminToken();
    Run({"Init"});
    ASSERT_TRUE(manager->InSession());
    // Right and recipient are correct and the issuer alone is wrong. End returns nothing to the
    // script, so the refusal can be seen just in the manager's session staying up.
    TheProbe().token = Token(otherIssuer.get(), GSMultiplayerGameBinding::kLibraryKUID, {MultiplayerGame::kAdminRight});
    Run({"End"});
    EXPECT_TRUE(manager->InSession());
    TheProbe().token = AdminToken();
    Run({"End"});
    EXPECT_FALSE(manager->InSession());
}

TEST_F(MultiplayerBindingTest, AClientReadsMinusOneSecondOfLatencyAndIsRefusedTheHostsQueries)
{
    // The name differs from the server name "Host", so Init takes the joining side.
    world.name = "alice";
    TheProbe().token = AdminToken();
    // Needed here, because a joining machine that does not take part is refused.
    TheProbe().participate = true;
    const std::vector<std::string> lines = Run({"Init", "Roles", "Client"});
    // No frame has run, so nothing has been measured: the latency reads as minus one second,
    // printed as -1000. The channel name is taken from the manager, since its text is not fixed by
    // this test.
    const std::vector<std::string> expected = {
        "init true",
        "active true, client true, server false",
        "latency -1000",
        "bob loading false, progress 0.000000",
        "chat [" + manager->GetGameChatChannel() + "]",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_NE(manager->GetGameChatChannel(), "");
    // Each named query is a restricted call on a client.
    EXPECT_EQ(world.restricted, 2);
}

TEST_F(MultiplayerBindingTest, AClientThatDoesNotPlayCannotJoin)
{
    world.name = "alice";
    TheProbe().token = AdminToken();
    // Roles is run as well to show that the refused Init left no half-started session behind.
    EXPECT_EQ(Run({"Init", "Roles"}), (std::vector<std::string>{"init false", "active false, client false, server false"}));
}

TEST_F(MultiplayerBindingTest, TheOrderListFlagIsTheWorldsAndNeedsNoSession)
{
    // No token was set and Init was not called: the setter and the getter go through the manager
    // to the world's flag alone.
    EXPECT_EQ(Run({"OrderLists"}), std::vector<std::string>{"order lists true"});
    EXPECT_TRUE(world.orderLists);
}

TEST_F(MultiplayerBindingTest, AnUnboundWorldAnswersNeutrallyAndStartsNothing)
{
    // The fixture unbinds the same context again in TearDown, so Unbind has to accept a context
    // that is no longer bound.
    binding.Unbind(*context);
    TheProbe().token = AdminToken();
    // The token is a good one, so the refusal comes from the missing manager and not from the
    // rights check.
    EXPECT_EQ(Run({"Init", "Roles"}), (std::vector<std::string>{"init false", "active false, client false, server false"}));
    EXPECT_FALSE(manager->InSession());
}

TEST_F(MultiplayerBindingTest, UnbindingAWorldEndsItsSession)
{
    TheProbe().token = AdminToken();
    Run({"Init"});
    ASSERT_TRUE(manager->InSession());
    binding.Unbind(*context);
    EXPECT_FALSE(manager->InSession());
    // The manager object is still owned by the fixture; what is gone is its session and the way
    // from the context to it.
    EXPECT_EQ(binding.FindManager(*context), nullptr);
}

TEST_F(MultiplayerBindingTest, TheSessionReadsTheGroupAndTheAccessObjectsMessages)
{
    // Built directly, without the manager. It leaves scope before TearDown, so its counts on both
    // objects are released while they exist.
    GSReplicationSession session(*access, group);
    EXPECT_TRUE(session.HasGroup());
    EXPECT_TRUE(session.IsGroupOpen());
    EXPECT_TRUE(session.HasMemberList());
    EXPECT_EQ(session.GroupName(), "mp-group");
    const std::vector<ReplicationSession::Member> members = session.Members();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "host");
    EXPECT_EQ(members[1].name, "alice");
    // The status byte that the fixture wrote into the member list, passed through unchanged.
    EXPECT_EQ(members[1].state, 3);

    // What the manager sends goes to the endpoint under the access object's asset.
    TagContainer packet = TagContainer::MakeNew();
    packet.SetInt(Zel::PString("n"), 4);
    EXPECT_EQ(session.SendToUser("alice", packet), 0);
    ASSERT_EQ(endpoint.sent.size(), 1u);
    EXPECT_EQ(endpoint.sent[0].user, "alice");
    EXPECT_EQ(endpoint.sent[0].asset, KUID(300, 7, 0));
    // The fallback -1 differs from the value sent, so a lost tag cannot pass for a correct one.
    EXPECT_EQ(endpoint.sent[0].soup.GetInt(Zel::PString("n"), -1), 4);

    // Received messages are taken in order, once.
    for (const char* sender : {"alice", "bob"}) {
        auto message = std::make_unique<GSOnlineMessage>();
        message->sender = Zel::PString(sender);
        message->asset = KUID(300, 7, 0);
        message->versioned = true;
        message->soup = TagContainer::MakeNew();
        message->soup.SetString(Zel::PString("from"), Zel::PString(sender));
        access->ReceiveMessage(std::move(message));
    }
    std::string sender;
    // Reused for both messages: the second call must replace the first content, which is why the
    // "from" tag is checked after it.
    TagContainer message;
    ASSERT_TRUE(session.NextMessage(sender, message));
    EXPECT_EQ(sender, "alice");
    ASSERT_TRUE(session.NextMessage(sender, message));
    EXPECT_EQ(sender, "bob");
    EXPECT_STREQ(message.GetString(Zel::PString("from")).TextOrEmpty(), "bob");
    EXPECT_FALSE(session.NextMessage(sender, message));

    // Pairs of endpoint status and expected session state: 7 and 6 stay as they are, while 1 and 4
    // both become 5.
    const std::pair<int32_t, uint32_t> states[] = {{7, 7}, {6, 6}, {1, 5}, {4, 5}};
    for (const auto& [status, expected] : states) {
        endpoint.status = status;
        EXPECT_EQ(session.EndpointState(), expected) << status;
    }

    session.PostGroupMessage("MultiplayerGame", "ClientReady");
    EXPECT_EQ(Posted("MultiplayerGame/ClientReady"), 1u);
    // The session still points at the group, yet both answers turn false, because they follow the
    // group's status and not its presence.
    group->OnDisconnected();
    EXPECT_FALSE(session.IsGroupOpen());
    EXPECT_FALSE(session.HasMemberList());
}

TEST_F(MultiplayerBindingTest, ASessionWithoutAGroupHasNoMembers)
{
    // The fixture's joined group exists but is not passed in, so an answer that came from it would
    // show up here.
    GSReplicationSession session(*access, nullptr);
    Posts().clear();
    EXPECT_FALSE(session.HasGroup());
    EXPECT_FALSE(session.IsGroupOpen());
    EXPECT_FALSE(session.HasMemberList());
    EXPECT_TRUE(session.Members().empty());
    EXPECT_EQ(session.GroupName(), "");
    // Both commands must return quietly without a group, and the empty post list shows that
    // nothing was sent in its place.
    session.SetNativeHandlerMode(true);
    session.PostGroupMessage("MultiplayerGame", "ServerLost");
    EXPECT_TRUE(Posts().empty());
}

TEST_F(MultiplayerBindingTest, FromScriptObjectFindsNodesAndAsksTheResolverForOthers)
{
    // Two bases in one object, so the node part can lie at another address than the GSObject part.
    // The lookup has to convert between them, and the test compares with the converted pointer.
    struct NodeObject : GSObject, ReplicationNode
    {
        ReplicationID GetReplicationID() const override { return ReplicationID(); }
    };
    NodeObject node;
    GSObject plain;
    EXPECT_EQ(GSMultiplayerGameBinding::FromScriptObject(&node), static_cast<ReplicationNode*>(&node));
    EXPECT_EQ(GSMultiplayerGameBinding::FromScriptObject(&plain), nullptr);
    EXPECT_EQ(GSMultiplayerGameBinding::FromScriptObject(nullptr), nullptr);
    // Static so that the lambda below can reach it without a capture.
    static NodeObject* s_train = &node;
    auto previous = GSMultiplayerGameBinding::SetNodeResolver(
        [](GSObject* object) -> ReplicationNode* { return object ? s_train : nullptr; });
    EXPECT_EQ(GSMultiplayerGameBinding::FromScriptObject(&plain), static_cast<ReplicationNode*>(&node));
    // The resolver is shared by the whole program, so the previous one is put back for later
    // tests.
    GSMultiplayerGameBinding::SetNodeResolver(previous);
}

// One clock for the program: the operation log's trim thread may read it
// after a test has ended, so it is never freed.
CXTestClock& Clock()
{
    static CXTestClock* clock = new CXTestClock();
    return *clock;
}

TEST_F(MultiplayerBindingTest, AHostScriptsBroadcastReachesTheClientsScriptsWithoutReservedTagsAndWithItsSender)
{
    Clock().SetMonotonicNanos(1000000000);
    Clock().Install();
    // The second machine: its own world, manager, script context and objects.
    FakeWorld clientWorld;
    clientWorld.name = "alice";
    // Declared outside the block below, so it outlives the script context that is bound to it.
    ReplicationManager client(clientWorld);
    {
        HolvarScriptContext clientContext;
        // One binding now serves two contexts; the context of the calling script decides which
        // manager a native reaches.
        binding.Bind(clientContext, client);
        GSOOnlineAccess* clientAccess = GSOOnlineAccess::Get(&clientContext, KUID(300, 7, 0));
        ASSERT_NE(clientAccess, nullptr);
        auto* clientGroup = new GSOOnlineGroup(clientAccess, "mp-group", 0);
        clientGroup->OnJoined(Zel::PString("mp-group"), MemberList({{"host", 3}, {"alice", 3}}));
        Issuer clientLibrary(&clientContext, GSMultiplayerGameBinding::kLibraryKUID);
        auto* clientProbe = new GSObject();
        ASSERT_TRUE(clientProbe->SetScriptClass(probeClass, &clientContext));
        // The names are compared without case, so packets addressed to "Host" reach the entry
        // "host".
        endpoint.machines = {{"host", access}, {"alice", clientAccess}};

        // The host only hosts; alice plays.
        TheProbe().token = AdminToken();
        EXPECT_EQ(Run({"Init"}), std::vector<std::string>{"init true"});
        // The client's Init below does not go through Run, so the host's lines have to be cleared
        // by hand.
        TheProbe().lines.clear();
        {
            // Built by hand, because the fixture's Token makes its objects in the host's context
            // and this token belongs to the client's.
            auto* array = new GSArray(&clientContext, true);
            array->SetReference(0, (new GSString(&clientContext, MultiplayerGame::kAdminRight))->GetInstance(), false,
                                nullptr);
            GSOSecurityToken clientToken(&clientContext, &clientLibrary, GSMultiplayerGameBinding::kLibraryKUID,
                                         array->GetInstance());
            TheProbe().token = &clientToken;
            TheProbe().access = clientAccess;
            TheProbe().group = clientGroup;
            TheProbe().participate = true;
            GSCallScriptFunction(probeClass, clientProbe->Header(), &clientContext, "$void@MPBindProbe::Init()");
            GSReleaseReference(array->GetInstance());
        }
        EXPECT_EQ(TheProbe().lines, std::vector<std::string>{"init true"});
        // Back to the host's objects, since the probe is shared and the script calls that follow
        // are the host's.
        TheProbe().access = access;
        TheProbe().group = group;

        // Frames of both worlds, 100 ms apart, each sending as its player.
        auto step = [&] {
            // The clock moves by the same 0.1 s that both managers are given, so time read from
            // the clock and time passed as a step agree.
            Clock().AdvanceNanos(100000000);
            endpoint.sending = "host";
            manager->Update(0.1f);
            endpoint.sending = "alice";
            client.Update(0.1f);
        };
        // Joining takes several exchanges, so frames run until the client reports state 6. The
        // bound of 200 steps, 20 s of test time, turns a stuck join into a failure and not an
        // endless loop.
        for (int i = 0; i < 200 && client.GetLocalState() != 6; ++i)
            step();
        ASSERT_EQ(client.GetLocalState(), 6u) << "alice joined";

        Run({"Broadcast"});
        // Waits at most 50 steps, or 5 s, for the message; the assertion after it fails if none
        // came.
        for (int i = 0; i < 50 && clientWorld.scriptMessages.empty(); ++i)
            step();
        ASSERT_EQ(clientWorld.scriptMessages, std::vector<std::string>{"Game.All"});
        const TagContainer& arrived = clientWorld.scriptContainers[0];
        // The script wrote "mallory" into this tag; the receiver sees the player the message
        // really came from.
        EXPECT_STREQ(arrived.GetString(Zel::PString("__sender")).TextOrEmpty(), "host");
        // Getting the fallback back means that the tag is absent: it was sent as 1.
        EXPECT_EQ(arrived.GetInt(Zel::PString("__hidden"), -1), -1);
        EXPECT_EQ(arrived.GetInt(Zel::PString("y"), -1), 2);

        delete clientProbe;
        // The client's session ends here, while its group and access object still exist.
        binding.Unbind(clientContext);
        // The endpoint holds a bare pointer to the client's access object, so the list is emptied
        // before that object's count is released.
        endpoint.machines.clear();
        clientGroup->Detach();
        GSReleaseReference(clientGroup->instance);
        GSReleaseReference(clientAccess->instance);
        clientContext.router->Update(0.0f);
        GSOOnlineAccess::ForceShutdown(&clientContext);
    }
    // The block has ended, so the client's context is gone before the test clock is taken out.
    Clock().Uninstall();
}

} // namespace mpbinding

namespace mpbinding {

TEST(MultiplayerGameSignatures, TheScriptClassesRegisterWhatTheMultiplayerRulesName)
{
    // Checked at compile time, so the loop index is valid in both tables.
    static_assert(GSOMultiplayerGame::kNativeCount == MultiplayerGame::kNativeCount);
    // Compares position by position, so two signatures that swapped places fail as well; the index
    // is printed with the mismatch.
    for (size_t i = 0; i < MultiplayerGame::kNativeCount; ++i)
        EXPECT_STREQ(GSOMultiplayerGame::kNativeSignatures[i], MultiplayerGame::kNativeSignatures[i]) << i;
}

} // namespace mpbinding
