/*
 * Runs game objects whose script methods are assembled in SetUp and checks how the router wakes
 * them, calls their handlers, forwards messages and deletes them. The bytecode reports by calling
 * the native Note, so Notes() shows which script code ran and how often. Make attaches an object
 * to the context's router; Hook and Sniffer then enter script code to register handlers. A message
 * given to Send has been handled by the time Send returns, while a posted one waits for the
 * router's Update.
 */
#include "GSRuntimeFixture.h"

#include "interp/GSThread.h"
#include "natives/GSNativeFunction.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"
#include "values/GSString.h"

using namespace gstest;

namespace {

class GameObjects : public RuntimeTest
{
protected:
    void SetUp() override
    {
        RegisterProbe();
        Notes().clear();
        ASSERT_NE(LoadStandard(), nullptr);
        Lib standard = Standard::Make();
        Lib lib("actors.gsl");
        lib.imports.push_back(ImportOf(standard));
        Class probe;
        probe.name = "Probe";
        probe.flags = GSLibraryFormat::kClassStatic;
        Func& note = lib.Method(probe, "$void@Probe::Note(int)", {}, 2);
        note.flags |= GSLibraryFormat::kFunctionNative;
        lib.classes.push_back(probe);
        const uint16_t probeRef = uint16_t(lib.ClassRef(0, "Probe"));
        const uint16_t ping = lib.Str("Ping");
        const uint16_t empty = lib.Str("");
        const uint16_t m = lib.Str("M");

        Class g;
        g.name = "G";
        Standard::Derive(lib, g, 1);
        {
            Asm a;
            int got = a.Label();
            a.Wait({{ping, empty}}, {got});
            // The first operand of CallNative counts back over the argument slots to the receiver:
            // -1 here for Note's single int, -4 below for the four arguments of AddHandler and
            // Sniff. PopRef comes first, so the reference left by the wait is gone before Note's
            // receiver is pushed.
            a.Bind(got).Op(OP_PopRef).Op16(OP_GetStatic, probeRef).PushInt(7).Call(OP_CallNative, -1, 0);
            a.Op(OP_Return);
            Func& f = lib.Method(g, "$void@G::Waiter()", a.Finish());
            // As a thread function, Waiter may still be waiting when the call that started it
            // returns; its thread then stays in go->threads.
            f.flags |= GSLibraryFormat::kFunctionThread;
        }
        {
            Asm a;
            a.Op16(OP_GetStatic, probeRef).PushInt(100).Call(OP_CallNative, -1, 0).Op(OP_Return);
            Func& f = lib.Method(g, "$void@G::OnM(Message)", a.Finish(), 2);
            f.refLocals = {1};
        }
        {
            Asm a;
            // Self is loaded twice, once as the receiver of AddHandler and once as the object
            // whose messages are wanted, so the object hooks its own M. The handler's name from
            // local 1 goes last.
            a.Op16(OP_LoadLocalRef, 0).Op16(OP_LoadLocalRef, 0).Op16(OP_PushString, m).Op16(OP_PushString, empty);
            a.Op16(OP_LoadLocalRef, 1);
            a.Call(OP_CallNative, -4,
                   Standard::NativeIndex("$void@GameObject::AddHandler(GameObject,string,string,string)"));
            a.Op(OP_Return);
            Func& f = lib.Method(g, "$void@G::Hook(string)", a.Finish(), 2);
            f.refLocals = {1};
        }
        {
            Asm a;
            // Here the first argument is the target in local 1, while self stays the receiver that
            // gets the copies.
            a.Op16(OP_LoadLocalRef, 0).Op16(OP_LoadLocalRef, 1).Op16(OP_PushString, m).Op16(OP_PushString, empty);
            a.Op16(OP_LoadLocal, 2);
            a.Call(OP_CallNative, -4, Standard::NativeIndex("$void@GameObject::Sniff(GameObject,string,string,bool)"));
            a.Op(OP_Return);
            Func& f = lib.Method(g, "$void@G::Sniffer(GameObject,bool)", a.Finish(), 3);
            f.refLocals = {1};
        }
        lib.classes.push_back(g);
        library = Load(lib);
        ASSERT_NE(library, nullptr);
        cls = library->FindClass("G");
        ASSERT_NE(cls, nullptr);
        EXPECT_TRUE(cls->isGameObjectClass);
    }

    GSGameObject* Make()
    {
        GSGameObject* go = new GSGameObject();
        EXPECT_TRUE(go->SetScriptClass(cls, &context));
        EXPECT_TRUE(context.router->AddNode(go));
        objects.push_back(go);
        return go;
    }
    void Hook(GSGameObject* go, const char* function)
    {
        const uint64_t name = (new GSString(&context, function))->GetInstance();
        EXPECT_TRUE(GSCallScriptFunction(cls, go->Header(), &context, "$void@G::Hook(string)", name));
    }
    void Sniffer(GSGameObject* sniffer, GSGameObject* target, bool on)
    {
        // The target goes into the call with a reference added for it, just as Hook passes on the
        // string it made without releasing it afterwards.
        GSAddReference(target->instance);
        EXPECT_TRUE(GSCallScriptFunction(cls, sniffer->Header(), &context, "$void@G::Sniffer(GameObject,bool)",
                                         target->instance, int(on)));
    }
    void Send(GSGameObject* to, const char* major)
    {
        GSMessage* message = to->RequestMessageByName(major, "x", to->nodeId, 0);
        to->SendMessage(message);
        message->Release();
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the objects go while the
        // context and its router still exist.
        for (GSGameObject* go : objects)
            delete go;
    }

    GSContext context;
    GSLibrary* library = nullptr;
    GSClass* cls = nullptr;
    std::vector<GSGameObject*> objects;
};

} // namespace

TEST_F(GameObjects, AWaitingThreadResumesOnAPostedMessage)
{
    GSGameObject* go = Make();
    ASSERT_TRUE(GSCallScriptFunction(cls, go->Header(), &context, "$void@G::Waiter()"));
    ASSERT_EQ(go->threads.size(), 1u);
    context.router->Update(0.1f);
    context.router->Update(0.1f);
    EXPECT_TRUE(Notes().empty());
    ASSERT_EQ(go->threads.size(), 1u);
    EXPECT_EQ(go->threads.front()->state, uint32_t(GSThread::kWaiting));
    const uint16_t ping = context.router->InternMessageName("Ping");
    EXPECT_EQ(context.router->SubscriptionCount(go, ping), 1);

    // Another major does not wake it.
    GSMessage* other = go->RequestMessageByName("Pong", "x", go->nodeId, 0);
    go->PostMessage(other);
    other->Release();
    context.router->Update(0.1f);
    EXPECT_TRUE(Notes().empty());

    // Posted with 100, this message is still pending after one Update(0.05f) and arrives in the
    // next, when 0.05 + 0.05 = 0.1 has passed. Only then does the thread go on to Note(7), end,
    // and take its subscription with it.
    GSMessage* message = go->RequestMessageByName("Ping", "any minor", go->nodeId, 100);
    go->PostMessage(message);
    message->Release();
    context.router->Update(0.05f);
    EXPECT_TRUE(Notes().empty());
    context.router->Update(0.05f);
    EXPECT_EQ(Notes(), std::vector<int32_t>{7});
    EXPECT_TRUE(go->threads.empty());
    EXPECT_EQ(context.router->SubscriptionCount(go, ping), 0);
}

TEST_F(GameObjects, AddHandlerCountsRegistrationsAndAnEmptyNameRemovesThem)
{
    GSGameObject* go = Make();
    const uint16_t m = context.router->InternMessageName("M");
    Hook(go, "OnM");
    Hook(go, "OnM");
    ASSERT_EQ(go->handlers.size(), 1u);
    EXPECT_EQ(go->handlers.front().useCount, 2);
    EXPECT_EQ(context.router->SubscriptionCount(go, m), 1);
    Send(go, "M");
    EXPECT_EQ(Notes(), std::vector<int32_t>{100});
    // One call drops the whole entry although its count stands at 2; switching Sniff off takes a
    // single count each time.
    Hook(go, "");
    EXPECT_TRUE(go->handlers.empty());
    EXPECT_EQ(context.router->SubscriptionCount(go, m), 0);
    Send(go, "M");
    EXPECT_EQ(Notes(), std::vector<int32_t>{100});

    // A handler that does not exist ends the calling thread with its text.
    ScriptLog::Take();
    const uint64_t name = (new GSString(&context, "Missing"))->GetInstance();
    EXPECT_FALSE(GSCallScriptFunction(cls, go->Header(), &context, "$void@G::Hook(string)", name));
    // The bare name is completed to a full signature with the object's class and a Message
    // parameter, which is why OnM is declared as $void@G::OnM(Message).
    EXPECT_TRUE(ScriptLog::Contains(ScriptLog::Take(),
                                    "GameObject::AddHandler> Could not find handler $void@G::Missing(Message)"));
}

TEST_F(GameObjects, SniffForwardsUntilEveryEnableIsUndone)
{
    GSGameObject* target = Make();
    GSGameObject* sniffer = Make();
    Hook(sniffer, "OnM"); // the sniffer's own handler sees the copies
    Sniffer(sniffer, target, true);
    Sniffer(sniffer, target, true);
    ASSERT_EQ(target->handlers.size(), 1u);
    EXPECT_EQ(target->handlers.front().useCount, 2);
    Send(target, "M");
    // The target has no OnM registered, so the note comes from the sniffer's handler; two enables
    // still forward a single copy.
    EXPECT_EQ(Notes().size(), 1u);
    Sniffer(sniffer, target, false);
    Send(target, "M");
    EXPECT_EQ(Notes().size(), 2u);
    Sniffer(sniffer, target, false);
    EXPECT_TRUE(target->handlers.empty());
    Send(target, "M");
    EXPECT_EQ(Notes().size(), 2u);
}

TEST_F(GameObjects, TheLastReferenceOfAnAttachedObjectOnlyAsksTheRouterToDeleteIt)
{
    // Not created through Make, because the router deletes this object and TearDown would delete
    // it a second time. Its id is saved below since go dangles after that Update.
    GSGameObject* go = new GSGameObject();
    ASSERT_TRUE(go->SetScriptClass(cls, &context));
    ASSERT_TRUE(context.router->AddNode(go));
    const uint32_t id = go->nodeId;
    // The creation count goes while the object still owns its instance.
    GSReleaseReference(go->instance);
    EXPECT_NE(go->nodeFlags & GSNode::kFlagDeleteRequested, 0u);
    EXPECT_NE(context.router->GetNode(id), nullptr); // not inside a script call
    context.router->Update(0.01f);
    EXPECT_EQ(context.router->GetNode(id), nullptr);
}
