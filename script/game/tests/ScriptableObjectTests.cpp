/*
 * Follows a ScriptableObject from construction, which queues it in its context, through the staged
 * initialisation that makes the script instance and runs Init, to its delayed deletion. A
 * context's Update works through the pending stages and then the router, while InitAll runs the
 * stages alone and leaves posted messages waiting. The scripts report through Notes(), and the
 * tests compare whole sequences, so the order of the steps is checked along with their values. The
 * content id given to an object reaches its script asset and shows in the first number.
 */
#include "GameScriptFixture.h"

#include "objects/GSDelayedDelete.h"
#include "router/GSRouter.h"

using namespace gametest;

namespace {

// A scriptable object whose asset names the given class.
class Scripted : public ScriptableObject
{
public:
    // The base constructor queues the object before m_class and m_spec are set. That works because
    // the stages, which ask for both, run only in a later Update or InitAll. A null class name
    // leaves the class null, which one of the failure cases relies on.
    Scripted(HolvarScriptContext* context, const char* className, int contentId = 7)
        : ScriptableObject(context), m_class(className ? GameClass(className) : nullptr)
    {
        m_spec = SpecsManager::Get()->CreateSpec(KUID(501, contentId, 0), nullptr, TagContainer::MakeNew());
    }
    GSRuntime::GSClass* GetScriptClass() override { return m_class; }
    SpecReference GetSpec() override { return m_spec; }
    void OnAttachedToRouter() override { hooks.push_back("attached"); }
    void OnBeforeScriptInit() override { hooks.push_back("before"); }
    void OnAfterScriptInit() override { hooks.push_back("after"); }

    bool IsQueued() const { return (initFlags & kQueued) != 0; }
    std::vector<std::string> hooks;

private:
    GSRuntime::GSClass* m_class;
    SpecReference m_spec;
};

TagContainer SoupWithN(int n)
{
    TagContainer soup = TagContainer::MakeNew();
    soup.SetInt(TagContainer::MakeTagName("n"), n);
    return soup;
}

using ScriptableObjectTest = GameScriptTest;

TEST_F(ScriptableObjectTest, ThreeStagesRunInitAndHandleWhatInitPostedInTheSameUpdate)
{
    HolvarScriptContext context;
    auto* object = new Scripted(&context, "Actor", 4);
    // Construction alone queues the object; no stage has run yet.
    EXPECT_TRUE(object->IsQueued());
    EXPECT_EQ(context.GetPendingCount(), 1u);
    EXPECT_FALSE(object->IsAttached());

    ASSERT_TRUE(context.Update(0.1f));
    EXPECT_FALSE(object->HasFailed());
    EXPECT_TRUE(object->IsStageDone(DelayedInitClient::kAllStagesDone));
    EXPECT_FALSE(object->IsQueued());
    EXPECT_EQ(context.GetPendingCount(), 0u);
    EXPECT_TRUE(object->IsAttached());
    EXPECT_EQ(object->hooks, (std::vector<std::string>{"attached", "before", "after"}));
    // Init saw its asset (id 4); the thread it started ran in the stage's own
    // update, and the message it posted was handled in this same frame.
    EXPECT_EQ(Notes(), (std::vector<int32_t>{14, 20, 30}));
    EXPECT_EQ(object->GetScriptClass(), GameClass("Actor"));

    // A second update has to stay silent: Init, its thread and its message belong to the first one
    // only.
    Notes().clear();
    ASSERT_TRUE(context.Update(0.1f));
    EXPECT_TRUE(Notes().empty());
    // The test owns the object and deletes it while its context is still alive.
    delete object;
}

TEST_F(ScriptableObjectTest, AThreadStartedInInitRunsBeforeAnyRouterUpdate)
{
    HolvarScriptContext context;
    Scripted object(&context, "Actor");
    context.InitAll();
    // Stage 3's zero-time update ran the thread; the posted message waits
    // for the router.
    EXPECT_EQ(Notes(), (std::vector<int32_t>{17, 20}));
    // The message was posted with a delay of 0.0, so a router update of zero seconds is enough to
    // deliver it. The 17 comes from the default content id, 7.
    ASSERT_TRUE(context.Router()->Update(0.0f));
    EXPECT_EQ(Notes(), (std::vector<int32_t>{17, 20, 30}));
}

TEST_F(ScriptableObjectTest, FailuresSilenceTheObject)
{
    struct Case
    {
        const char* className;
        bool attached;
        std::vector<int32_t> notes;
    };
    const Case cases[] = {
        // No class: failed in stage 2; stage 3 does nothing.
        {nullptr, false, {}},
        // Init without its base: failed at the GetAsset check.
        {"Forgetful", true, {11}},
        // Not a game object: no instance binds.
        {"Asset", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className ? c.className : "(none)");
        Notes().clear();
        HolvarScriptContext context;
        Scripted object(&context, c.className);
        // Given before initialisation, the soup is only stored. Had it been sent, 55 would appear
        // in the notes.
        object.SetPropertiesSoup(SoupWithN(5));
        context.Update(0.1f);
        EXPECT_TRUE(object.HasFailed());
        EXPECT_EQ(object.IsAttached(), c.attached);
        EXPECT_EQ(Notes(), c.notes);
        EXPECT_FALSE(object.SetPropertyValue("speed", 3));
        // The stored properties are never sent.
        object.SendProperties();
        EXPECT_EQ(Notes(), c.notes);
        // A failed object still counts as through all its stages, so HasFailed is what tells
        // failure from success, not the stage flags.
        EXPECT_TRUE(object.IsStageDone(DelayedInitClient::kAllStagesDone));
    }
}

TEST_F(ScriptableObjectTest, PropertiesAreSentOnceAfterInitAndAtOnceLater)
{
    HolvarScriptContext context;
    Scripted object(&context, "Actor", 1);
    object.SetPropertiesSoup(SoupWithN(5));
    context.InitAll();
    // The position of 55 shows when the stored soup is sent: after Init, which gives 10 + 1, and
    // before the thread that Init started gets to run.
    EXPECT_EQ(Notes(), (std::vector<int32_t>{11, 55, 20}));
    Notes().clear();
    context.Update(0.1f);
    EXPECT_EQ(Notes(), (std::vector<int32_t>{30}));
    Notes().clear();
    object.SetPropertiesSoup(SoupWithN(8));
    // With initialisation over, a new soup goes to the script at once, without an update: 50 + 8.
    EXPECT_EQ(Notes(), (std::vector<int32_t>{58}));

    Notes().clear();
    // The C++ type of the value picks the script overload. The int version notes the value itself,
    // the float version a fixed 2, and the string version the length, 3 for "abc".
    EXPECT_TRUE(object.SetPropertyValue("speed", 42));
    EXPECT_TRUE(object.SetPropertyValue("scale", 1.5f));
    EXPECT_TRUE(object.SetPropertyValue("name", "abc"));
    // No such overload in the script: the call fails, quietly.
    EXPECT_FALSE(object.SetPropertyValue("name", "abc", true));
    EXPECT_EQ(Notes(), (std::vector<int32_t>{42, 2, 3}));
    EXPECT_EQ(std::string(object.GetPropertyType("speed").Text()), "speed-type");
    // A call to a missing overload fails by itself and does not silence the object, unlike a
    // failure during initialisation.
    EXPECT_FALSE(object.HasFailed());
}

TEST_F(ScriptableObjectTest, SkippedLaterStagesMakeNoInstance)
{
    HolvarScriptContext context;
    Scripted object(&context, "Actor");
    // The first stage still counts as done, but nothing after it happens: no instance, no router
    // node and no call to Init.
    object.SkipLaterStages();
    context.Update(0.1f);
    EXPECT_TRUE(object.IsStageDone(DelayedInitClient::kStage1Done));
    EXPECT_EQ(object.instance, 0u);
    EXPECT_FALSE(object.IsAttached());
    EXPECT_TRUE(Notes().empty());
}

TEST_F(ScriptableObjectTest, AnObjectDestroyedWhileQueuedLeavesTheQueue)
{
    HolvarScriptContext context;
    {
        Scripted first(&context, "Actor");
        EXPECT_EQ(context.GetPendingCount(), 1u);
    }
    // The destructor has to take the object out of the queue, or the next update would run stages
    // on a dead object.
    EXPECT_EQ(context.GetPendingCount(), 0u);
    context.Update(0.1f);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(ScriptableObjectTest, DelayedDeletionFiresOnItsCountedPass)
{
    HolvarScriptContext context;
    auto* object = new Scripted(&context, "Actor");
    context.Update(0.1f);
    ASSERT_TRUE(object->IsAttached());
    // Copied now, because the object is gone by the time its node is looked up.
    const uint32_t id = object->nodeId;
    GSDelayedDeleteList list;
    GSDelayedDelete entry(object);
    // The count is in passes: with 16, the first 15 leave the entry waiting and the 16th fires it.
    list.Add(&entry, 16);
    for (int pass = 1; pass < 16; ++pass)
        list.ProcessOnce();
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_FALSE(object->nodeFlags & GSRuntime::GSNode::kFlagDeleteRequested);
    list.ProcessOnce();
    EXPECT_EQ(list.GetCount(), 0u);
    // Firing only sets a flag on the node, so the object is still alive here and can be read.
    EXPECT_TRUE(object->nodeFlags & GSRuntime::GSNode::kFlagDeleteRequested);
    // The router deletes it in its next pass.
    context.Update(0.1f);
    EXPECT_EQ(context.Router()->GetNode(id), nullptr);
}

TEST_F(ScriptableObjectTest, ProcessAllGivesUpAfterAHundredPasses)
{
    GSDelayedDeleteList list;
    GSDelayedDelete slow(nullptr);
    // ProcessAll stops after 100 passes even if entries are left, so 150 - 100 = 50 remain. The
    // list is declared before its entries and so outlives them, which they need in order to take
    // themselves out.
    list.Add(&slow, 150);
    list.ProcessAll();
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(slow.remaining, 50);
    {
        GSDelayedDelete gone(nullptr);
        list.Add(&gone, 5);
        EXPECT_EQ(list.GetCount(), 2u);
    }
    // An entry destroyed while queued took itself out.
    EXPECT_EQ(list.GetCount(), 1u);
}

} // namespace
