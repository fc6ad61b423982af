#pragma once

#include "ScriptNativeCall.h"
#include "TestSupport.h"
#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "context/GSLog.h"
#include "driver/GSCLibrary.h"
#include "files/TagFolderAccessor.h"
#include "library/GSClass.h"
#include "library/GSFunction.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"
#include "values/GSObject.h"
#include "values/GSScriptInstance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vosktest {

// "gs.gs" reduced to what the game classes' sources build on: the runtime
// binds the GameObject natives.
inline constexpr const char* kGameObjectStandIn = R"(
class GSObject {};
game class GameObject isclass GSObject {
  public native void Sleep(float seconds);
  public native int GetId();
  public native void PostMessage(GameObject dst, string major, string minor, float delay);
  public native void SendMessage(GameObject dst, string major, string minor);
};
class Message { public string major, minor; public GameObject src, dst; public object soup; };
)";

// Script sources compiled into libraries of a temporary folder that the
// machine then loads: stand-in sources written as given, installed ones
// copied from the tree's "data/scripts". Every compile message and every
// error the runtime logs while it lives fails the test. Game objects made in
// its context are routed and freed with it.
class ScriptLibraries
{
public:
    using Source = std::pair<const char*, const char*>; // file name, text

    ScriptLibraries(const char* stem, const std::vector<Source>& standIns, const std::vector<const char*>& installed,
                    const std::vector<const char*>& compileOrder)
        : m_temp(stem)
    {
        namespace fs = std::filesystem;
        Log().clear();
        GSSetLogCallback([](const char* text) { Log().push_back(text); });
        for (const Source& s : standIns)
            std::ofstream(m_temp / s.first) << s.second;
        for (const char* name : installed)
            fs::copy_file(std::string(VOSK_SOURCE_DIR) + "/data/scripts/" + name, m_temp / name);
        auto* accessor = new TagFolderAccessor(CXString(m_temp.Path().c_str()), CXString("t"));
        GSAddSearchPath(accessor, CXString(""));
        for (const char* name : compileOrder) {
            GSCompileMessageList messages;
            const std::string source = std::string(name) + ".gs";
            EXPECT_EQ(GSCompileLibrary(source.c_str(), (m_temp / (std::string(name) + ".gsl")).c_str(),
                                                  &messages),
                      0)
                << name;
            for (const GSCompileMessage& m : messages)
                ADD_FAILURE() << name << ": " << m.text.Text();
        }
        GSClearSearchPath();
        accessor->Release();
        EXPECT_TRUE(GSMachine::Get().RegisterFolder(Zel::PString(), CXString(m_temp.Path().c_str())));
    }
    ~ScriptLibraries()
    {
        // Its folder goes: a later suite's libraries of these names are the ones found by name.
        GSMachine::Get().ForgetFolder(CXString(m_temp.Path().c_str()));
        GSSetLogCallback(nullptr);
        for (const std::string& line : Log())
            if (line.find("ER_") != std::string::npos || line.find("rror") != std::string::npos)
                ADD_FAILURE() << line;
        Log().clear();
    }

    // The runtime's log lines so far, taken out: a test whose script fails
    // on purpose reads its own errors (the rest fail the suite at its end).
    static std::vector<std::string> TakeLog()
    {
        std::vector<std::string> lines;
        lines.swap(Log());
        return lines;
    }

    static GSRuntime::GSClass* Find(const char* library, const char* cls)
    {
        GSRuntime::GSLibrary* lib = GSMachine::Get().GetLibraryByName(library);
        return lib ? lib->FindClass(cls) : nullptr;
    }
    // A new game object of the class, routed in the context.
    GSRuntime::GSGameObject* Make(GSRuntime::GSClass* cls)
    {
        auto* object = new GSRuntime::GSGameObject();
        EXPECT_TRUE(object->SetScriptClass(cls, &context));
        EXPECT_TRUE(context.router->AddNode(object));
        m_made.emplace_back(object);
        return object;
    }
    // An object argument: the call takes over one count.
    static uint64_t Arg(GSRuntime::GSGameObject* object)
    {
        const uint64_t r = object->GetInstance(nullptr);
        GSRuntime::GSAddReference(r);
        return r;
    }

    GSRuntime::GSContext context;

private:
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    TempFolder m_temp;
    std::vector<std::unique_ptr<GSRuntime::GSGameObject>> m_made;
};

// Calls one registered native of a class on an object with a frame of plain
// arguments (64-bit slots); whether the call ran, and what it pushed.
struct NativeFrameCall
{
    bool pushed = false;
    uint64_t result = 0;

    bool Call(GSRuntime::GSObjectReference* self, const char* cls, const char* signature,
              const std::vector<uint64_t>& args = {})
    {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative(cls, signature);
        EXPECT_NE(native, nullptr) << signature;
        if (!native)
            return false;
        const NativeCallOutcome outcome = RunNative(native, self, args);
        pushed = outcome.pushed;
        result = outcome.value;
        return outcome.called;
    }
};

} // namespace vosktest
