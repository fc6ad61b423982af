#pragma once
// What the runtime tests share: a collected script log, a temporary library
// folder, loading a written library and calling its functions.

#include "GSTestLibrary.h"

#include "TestSupport.h"
#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "context/GSLog.h"
#include "interp/GSThread.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSRouter.h"
#include "values/GSObject.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace gstest {

class ScriptLog
{
public:
    ScriptLog()
    {
        Lines().clear();
        GSSetLogCallback(&ScriptLog::Collect);
    }
    ~ScriptLog() { GSSetLogCallback(nullptr); }
    static std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(Mutex());
        std::vector<std::string> out;
        out.swap(Lines());
        return out;
    }
    static bool Contains(const std::vector<std::string>& lines, const std::string& text)
    {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static void Collect(const char* text)
    {
        std::lock_guard<std::mutex> hold(Mutex());
        Lines().push_back(text);
    }
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

// The standard library "gs.gsl" as the runtime needs it: GameObject with
// the natives the tests call, and Message with its five members.
struct Standard
{
    static constexpr uint32_t kMessageSlots = 7;
    static const std::vector<std::pair<std::string, uint32_t>>& GameObjectNatives()
    {
        static const std::vector<std::pair<std::string, uint32_t>> natives = {
            {"$void@GameObject::Sleep(float)", 2},
            {"$int@GameObject::GetId()", 1},
            {"$void@GameObject::AddHandler(GameObject,string,string,string)", 5},
            {"$void@GameObject::Sniff(GameObject,string,string,bool)", 5},
            {"$void@GameObject::PostMessage(GameObject,string,string,float)", 5},
            {"$void@GameObject::SendMessage(GameObject,string,string)", 4},
            {"$void@GameObject::Exception(string)", 2},
        };
        return natives;
    }

    static Lib Make()
    {
        Lib lib("gs.gsl", "standard library source");
        Class go;
        go.name = "GameObject";
        go.flags = GSLibraryFormat::kClassGame;
        for (auto& [sig, argc] : GameObjectNatives()) {
            Func& f = lib.Method(go, sig, {}, argc, 0, sig.rfind("$int", 0) == 0 ? 2 : 0);
            f.flags |= GSLibraryFormat::kFunctionNative;
        }
        lib.classes.push_back(go);
        Class msg;
        msg.name = "Message";
        msg.slots = kMessageSlots;
        const char* names[] = {"major", "minor", "src", "dst", "soup"};
        const uint32_t types[] = {4, 4, 5, 5, 5};
        for (uint32_t i = 0; i < 5; ++i) {
            msg.members.push_back({names[i], types[i], -1, 2 + i});
            msg.refMembers.push_back(2 + i);
        }
        lib.ClassRef(0, "Message");
        lib.classes.push_back(msg);
        return lib;
    }

    // Makes cls derive from GameObject (library import `import` of lib): the
    // GameObject area at slot 2 and its rows first in the table.
    static void Derive(Lib& lib, Class& cls, uint32_t import)
    {
        const uint32_t ref = lib.ClassRef(import, "GameObject");
        cls.parents.push_back({ref, 2, 1});
        uint32_t m = 0;
        for (auto& [sig, argc] : GameObjectNatives())
            cls.methods.push_back({lib.FuncImport(ref, sig, m++), 2});
        cls.slots = std::max<uint32_t>(cls.slots, 4);
        cls.inits = {{0, 2, -2}, {1, 3, 0}, {1, 1, 0}};
    }
    static uint16_t NativeIndex(const std::string& sig)
    {
        const auto& n = GameObjectNatives();
        for (size_t i = 0; i < n.size(); ++i)
            if (n[i].first == sig)
                return uint16_t(i);
        return 0xFFFF;
    }
};

// A static class Probe whose native Note(int) records what scripts pass it.
inline std::vector<int32_t>& Notes()
{
    static std::vector<int32_t> notes;
    return notes;
}

inline void RegisterProbe()
{
    static bool once = [] {
        GSMachine::Get().AddNative(
            new GSCNativeFunction("Probe", "$void@Probe::Note(int)",
                                  [](GSContext*, GSStack* stack) { Notes().push_back(GSNativeArgInt(stack, 1)); }));
        return true;
    }();
    (void)once;
}

class RuntimeTest : public ::testing::Test
{
protected:
    // The test's folder goes with it: its libraries give way to the next test's.
    void TearDown() override { GSMachine::Get().ForgetFolder(CXString(temp.Path().c_str())); }

    GSLibrary* Load(Lib& lib)
    {
        lib.WriteTo(temp / lib.name);
        GSLibraryIdentity id;
        if (!GSMachine::Get().RegisterLibraryFile(Zel::PString(), CXString(temp.Path().c_str()),
                                                  CXString(lib.name.c_str()), &id))
            return nullptr;
        return GSMachine::Get().GetLibrary(id);
    }
    // Registers gs.gsl from this test's folder (once per test).
    GSLibrary* LoadStandard()
    {
        if (GSLibrary* loaded = GSMachine::Get().GetLibraryByName("gs.gsl"))
            return loaded;
        Lib standard = Standard::Make();
        return Load(standard);
    }
    static Lib::Import ImportOf(const Lib& other) { return {other.id1, other.id2, other.name}; }
    // Runs a function without parameters of the object's own class on the
    // context's synchronous thread and gives the whole 64-bit slot it returns
    // (GSCallScriptFunction hands ints over as 32 bits).
    static bool CallForSlot(GSClass* cls, GSScriptInstance* header, GSContext* context, const char* signature,
                            uint64_t* slot)
    {
        const int32_t i = cls->FindFunction(signature);
        if (i < 0 || !context->router)
            return false;
        GSThread* thread = context->router->SyncThread();
        GSThread::Saved saved{};
        thread->BeginNestedCall(saved);
        const uint64_t self = header->MainReference();
        GSAddReference(self);
        thread->stack.PushValue(self);
        const bool ok = thread->stack.PushFrame(&cls->functions[size_t(i)], 0) && GSThread::Run(thread, 0) == ER_Done;
        if (ok)
            *slot = *thread->stack.top;
        thread->EndNestedCall(saved);
        return ok;
    }

    ScriptLog log;
    vosktest::TempFolder temp{"gs-runtime"};
};

} // namespace gstest
