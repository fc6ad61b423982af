/*
 * Compiles scripts that use game objects, loads the resulting libraries into the runtime and
 * checks what the scripts do there. The fixture writes and compiles the sources, registers their
 * folder with the process-wide GSMachine and places one Actor object on its context's router.
 * Scripts report through native functions that append to static lists, which the tests compare
 * after calling a script function and, where threads or messages are involved, after router
 * updates. Log lines are gathered as well, and those that look like errors fail the test at the
 * end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "context/GSLog.h"
#include "driver/GSCLibrary.h"
#include "files/HolvarAssetAccessorFolder.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"

namespace {

using namespace GSRuntime;

// The standard classes as a script declares them; the runtime binds their natives.
const char* const kStandard = R"(
game class GameObject {
  public native void Sleep(float seconds);
  public native int GetId();
  public native void PostMessage(GameObject dst, string major, string minor, float delay);
  public native void SendMessage(GameObject dst, string major, string minor);
};
class Message { public string major, minor; public GameObject src, dst; public object soup; };
)";

// Waiter notes the length of the minor text on a "Ping", then leaves the wait and notes 100.
// GetId() * 0 adds nothing, whatever the id, but still makes the thread call a native after it has
// resumed. Start only launches Counter, which runs as a thread of its own.
const char* const kActors = R"(
include "gs.gs"
static class Probe { public native void Note(int v); };
class Actor isclass GameObject {
  int count;
  thread void Waiter() {
    Message msg;
    wait() {
      on "Ping", "", msg: { Probe.Note(msg.minor.size()); }
      on "Stop", "": { Probe.Note(-1); }
    }
    Probe.Note(100 + GetId() * 0);
  }
  thread void Counter(int n) { int i; for (i = 0; i < n; i++) { count++; Probe.Note(count); } }
  void Start(int n) { Counter(n); }
};
)";

std::vector<int32_t>& Notes()
{
    // A static list because the native is a lambda without captures and has no other way to hand
    // its values to a test.
    static std::vector<int32_t> notes;
    return notes;
}

std::vector<std::string>& Log()
{
    static std::vector<std::string> lines;
    return lines;
}

class CompileRunGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GSMachine::Get() is shared by all tests of the process while SetUp runs for each of
        // them, so the static initialiser adds the native only the first time.
        static bool once = [] {
            // The signature has to match the script's declaration, in the form
            // $result@Class::Name(parameters). The first declared parameter is argument 1, not 0.
            GSMachine::Get().AddNative(
                new GSCNativeFunction("Probe", "$void@Probe::Note(int)",
                                      [](GSContext*, GSStack* stack) { Notes().push_back(GSNativeArgInt(stack, 1)); }));
            return true;
        }();
        (void)once;
        Notes().clear();
        GSSetLogCallback([](const char* text) { Log().push_back(text); });
        std::ofstream(temp / "gs.gs") << kStandard;
        std::ofstream(temp / "actors.gs") << kActors;
        auto* accessor = new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString("t"));
        GSAddSearchPath(accessor, CXString(""));
        // Any compiler message counts as a failure, even if the compile returns 0.
        for (const char* name : {"gs", "actors"}) {
            GSCompileMessageList messages;
            const std::string source = std::string(name) + ".gs";
            EXPECT_EQ(GSCompileLibrary(source.c_str(), (temp / (std::string(name) + ".gsl")).c_str(), &messages), 0);
            for (const GSCompileMessage& m : messages)
                ADD_FAILURE() << m.text.Text();
        }
        GSClearSearchPath();
        accessor->Release();
        // The folder is registered only after both .gsl files have been written to it.
        ASSERT_TRUE(GSMachine::Get().RegisterFolder(Zel::PString(), CXString(temp.Path().c_str())));
        library = GSMachine::Get().GetLibraryByName("actors.gsl");
        ASSERT_NE(library, nullptr);
        actor = library->FindClass("Actor");
        ASSERT_NE(actor, nullptr);
        // The object is stored in the fixture before the assertions that follow, so TearDown
        // deletes it even if one of them ends SetUp early.
        object = new GSGameObject();
        ASSERT_TRUE(object->SetScriptClass(actor, &context));
        ASSERT_TRUE(context.router->AddNode(object));
    }
    void TearDown() override
    {
        // Deleted while the context still exists and the log callback is still set, so lines
        // logged during the deletion are examined too. If SetUp stopped early the pointer is null
        // and this does nothing. The search text "rror" below matches both "Error" and "error".
        delete object;
        GSSetLogCallback(nullptr);
        // Script failures show as "File %s, Line %d, <result>" lines.
        for (const std::string& line : Log())
            if (line.find("ER_") != std::string::npos || line.find("rror") != std::string::npos)
                ADD_FAILURE() << line;
        // The list is static, so lines left in it would be blamed on the next test.
        Log().clear();
    }
    void Post(const char* major, const char* minor)
    {
        GSMessage* message = object->RequestMessageByName(major, minor, object->nodeId, 0);
        object->PostMessage(message);
        // Gives back the reference obtained from the request; the posted message is still
        // delivered by a later update.
        message->Release();
    }

    vosktest::TempFolder temp{"gs-compile-game"};
    GSContext context;
    GSLibrary* library = nullptr;
    GSClass* actor = nullptr;
    GSGameObject* object = nullptr;
};

TEST_F(CompileRunGame, AWaitResumesOnItsMessageAndThreadsRunAtTheNextUpdate)
{
    ASSERT_TRUE(GSCallScriptFunction(actor, object->Header(), &context, "$void@Actor::Waiter()"));
    // These updates let the thread reach its wait. An empty list then shows that it is blocked
    // there, since running on would have noted 100.
    context.router->Update(0.1f);
    context.router->Update(0.1f);
    EXPECT_TRUE(Notes().empty());
    // No handler names this major, so the thread has to stay in its wait.
    Post("Other", "x");
    context.router->Update(0.1f);
    EXPECT_TRUE(Notes().empty());
    Post("Ping", "abcd");
    context.router->Update(0.1f);
    context.router->Update(0.1f);
    // 4 is the length of "abcd"; 100 comes from the statement after the wait.
    EXPECT_EQ(Notes(), (std::vector<int32_t>{4, 100}));

    Notes().clear();
    // count is a member of the object and still 0 at this point, so three rounds note 1, 2 and 3.
    ASSERT_TRUE(GSCallScriptFunction(actor, object->Header(), &context, "$void@Actor::Start(int)", 3));
    EXPECT_TRUE(Notes().empty()); // a started thread runs at its object's next update
    context.router->Update(0.1f);
    context.router->Update(0.1f);
    EXPECT_EQ(Notes(), (std::vector<int32_t>{1, 2, 3}));
}

const char* const kCounted = R"(
include "gs.gs"
static class Counts { public native void Note(object o); };
class Token { public native void Compare(Token other); };
class Passer {
  public void Twice() {
    Token t = new Token();
    Token u = new Token();
    Counts.Note(t);
    Counts.Note(t);
    t.Compare(u);
    t.Compare(u);
    Counts.Note(u);
  }
};
)";

std::vector<int32_t>& Seen()
{
    // Holds one reference count per native call, in call order.
    static std::vector<int32_t> counts;
    return counts;
}

// A native's counted parameters are given back when it returns, as a script
// function's are: a call leaves its arguments' counts as it found them.
TEST_F(CompileRunGame, ObjectArgumentsOfNativesGiveBackTheirCounts)
{
    static bool once = [] {
        GSMachine::Get().AddNative(new GSCNativeFunction("Counts", "$void@Counts::Note(object)", [](GSContext*, GSStack* stack) {
            const uint64_t r = GSNativeArg(stack, 1);
            // Reads the count while the call is in progress, when the argument on the stack holds
            // a reference of its own. A null argument is recorded as -1.
            Seen().push_back(r ? int32_t(GSHeaderOf(r)->referenceCount) : -1);
        }));
        GSMachine::Get().AddNative(new GSCNativeFunction("Token", "$void@Token::Compare(Token)", [](GSContext*, GSStack* stack) {
            const uint64_t r = GSNativeArg(stack, 1);
            // Argument 1 is the other token, so Compare records the count of u and not that of t,
            // on which it is called.
            Seen().push_back(r ? int32_t(GSHeaderOf(r)->referenceCount) : -1);
        }));
        return true;
    }();
    (void)once;
    Seen().clear();
    std::ofstream(temp / "counted.gs") << kCounted;
    auto* accessor = new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString("t"));
    GSAddSearchPath(accessor, CXString(""));
    GSCompileMessageList messages;
    EXPECT_EQ(GSCompileLibrary("counted.gs", (temp / "counted.gsl").c_str(), &messages), 0);
    for (const GSCompileMessage& m : messages)
        ADD_FAILURE() << m.text.Text();
    GSClearSearchPath();
    accessor->Release();
    // The fixture registered this folder before counted.gsl existed, so it is registered again to
    // bring in the new library.
    ASSERT_TRUE(GSMachine::Get().RegisterFolder(Zel::PString(), CXString(temp.Path().c_str())));
    GSLibrary* counted = GSMachine::Get().GetLibraryByName("counted.gsl");
    ASSERT_NE(counted, nullptr);
    GSClass* passer = counted->FindClass("Passer");
    ASSERT_NE(passer, nullptr);
    GSObject* p = new GSObject();
    ASSERT_TRUE(GSClass::CreateInstance(passer, p, &context));
    // Twice calls natives five times, in pairs on the same token. If a call kept its argument's
    // count, the second Note(t) would see 3 instead of 2.
    ASSERT_TRUE(GSCallScriptFunction(passer, GSHeaderOf(p->instance), &context, "$void@Passer::Twice()"));
    // Each call sees the local's count and its own: none is left behind.
    EXPECT_EQ(Seen(), (std::vector<int32_t>{2, 2, 2, 2, 2}));
    for (const char* name : {"Counts", "Token"}) {
        GSClass* k = counted->FindClass(name);
        ASSERT_NE(k, nullptr);
        // Each of these classes declares a single function, so front() is the native. Local 1, its
        // object parameter, must be listed as a counted local, for the static class as well as for
        // the ordinary one.
        EXPECT_EQ(k->functions.front().referenceLocals, std::vector<uint32_t>{1}) << name;
    }
    GSReleaseReference(p->instance);
}

} // namespace
