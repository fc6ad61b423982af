#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HarnessConsist.h"
#include "TestSupport.h"
#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "context/GSLog.h"
#include "driver/GSCLibrary.h"
#include "files/HolvarAssetAccessorFolder.h"
#include "library/GSClass.h"
#include "library/GSFunction.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSRouter.h"
#include "script/TrainScriptNatives.h"
#include "stack/GSStack.h"
#include "train/TrainControls.h"
#include "values/GSObject.h"
#include "values/GSScriptInstance.h"

namespace {

using namespace GSRuntime;

// The classes the installed "train.gs" builds on, reduced to what it needs.
const char* const kTrainStandIns[][2] = {
    {"gs.gs", R"(
class GSObject {};
game class GameObject isclass GSObject {
  public native void Sleep(float seconds);
  public native int GetId();
  public native void PostMessage(GameObject dst, string major, string minor, float delay);
  public native void SendMessage(GameObject dst, string major, string minor);
};
class Message { public string major, minor; public GameObject src, dst; public object soup; };
)"},
    {"permit.gs", "include \"gs.gs\"\nclass Permit isclass GSObject {};\n"},
    {"mapobject.gs", "include \"gs.gs\"\ngame class MapObject isclass GameObject {};\n"},
    {"trackside.gs", "include \"mapobject.gs\"\ngame class Trackside isclass MapObject {};\n"},
    {"trackmark.gs", "include \"trackside.gs\"\ngame class TrackMark isclass Trackside {};\n"},
    {"buildable.gs", "include \"mapobject.gs\"\ngame class Buildable isclass MapObject {};\n"},
    {"vehicle.gs", "include \"mapobject.gs\"\ngame class Vehicle isclass MapObject {};\n"},
    {"locomotive.gs", "include \"vehicle.gs\"\ngame class Locomotive isclass Vehicle {};\n"},
    {"drivercharacter.gs", "include \"mapobject.gs\"\ngame class DriverCharacter isclass MapObject {};\n"},
};

const char* const kTrainProgram = R"(
include "train.gs"
class Drive isclass GameObject {
  public int Go(Train t) { t.SetAutopilotMode(7); t.SetDCCThrottle(-2.5); return t.GetAutopilotMode(); }
  public float Throttle(Train t) { return t.GetDCCThrottle(); }
};
)";

std::vector<std::string>& ScriptLog()
{
    static std::vector<std::string> lines;
    return lines;
}

class TrainScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        TrainScriptNatives::RegisterNatives();
        ScriptLog().clear();
        GSSetLogCallback([](const char* text) { ScriptLog().push_back(text); });
        for (const auto& s : kTrainStandIns)
            std::ofstream(temp / s[0]) << s[1];
        fs::copy_file(std::string(VOSK_SOURCE_DIR) + "/data/scripts/train.gs", temp / "train.gs");
        std::ofstream(temp / "drive.gs") << kTrainProgram;
        auto* accessor = new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString("t"));
        GSAddSearchPath(accessor, CXString(""));
        for (const char* name : {"gs", "permit", "mapobject", "trackside", "trackmark", "buildable", "vehicle",
                                 "locomotive", "drivercharacter", "train", "drive"}) {
            GSCompileMessageList messages;
            const std::string source = std::string(name) + ".gs";
            EXPECT_EQ(GSCompileLibrary(source.c_str(), (temp / (std::string(name) + ".gsl")).c_str(), &messages), 0)
                << name;
            for (const GSCompileMessage& m : messages)
                ADD_FAILURE() << name << ": " << m.text.Text();
        }
        GSClearSearchPath();
        accessor->Release();
        ASSERT_TRUE(GSMachine::Get().RegisterFolder(Zel::PString(), CXString(temp.Path().c_str())));
    }
    void TearDown() override
    {
        GSSetLogCallback(nullptr);
        for (const std::string& line : ScriptLog())
            if (line.find("ER_") != std::string::npos || line.find("rror") != std::string::npos)
                ADD_FAILURE() << line;
        ScriptLog().clear();
    }
    GSClass* Find(const char* library, const char* cls)
    {
        GSLibrary* lib = GSMachine::Get().GetLibraryByName(library);
        return lib ? lib->FindClass(cls) : nullptr;
    }
    GSGameObject* Make(GSClass* cls)
    {
        auto* object = new GSGameObject();
        EXPECT_TRUE(object->SetScriptClass(cls, &context));
        EXPECT_TRUE(context.router->AddNode(object));
        made.emplace_back(object);
        return object;
    }
    static uint64_t Arg(GSGameObject* object)
    {
        const uint64_t r = object->GetInstance(nullptr);
        GSAddReference(r);
        return r;
    }

    vosktest::TempFolder temp{"train-scripts"};
    GSContext context;
    std::vector<std::unique_ptr<GSGameObject>> made;
};

// The class links against the registered natives, and a compiled script
// drives a train through them: mode 7 is not a mode (4 is taken), and a DCC
// lever beyond full reverse gives reverse at full throttle.
TEST_F(TrainScriptTest, ACompiledScriptDrivesATrainThroughItsNatives)
{
    EXPECT_EQ(TrainScriptNatives::CountRegistered(), TrainScriptNatives::kNativeCount);
    GSClass* trainClass = Find("train.gsl", "Train");
    GSClass* drive = Find("drive.gsl", "Drive");
    ASSERT_NE(trainClass, nullptr);
    ASSERT_NE(drive, nullptr);
    HarnessWorld world;
    TrainControls train(world, 0);
    GSGameObject* t = Make(trainClass);
    GSGameObject* d = Make(drive);
    TrainScriptNatives::Bind(t, &train);
    int32_t mode = 0;
    ASSERT_TRUE(GSCallScriptFunction(drive, d->Header(), &context, "$int@Drive::Go(Train)", &mode, Arg(t)));
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(train.GetAutopilotMode(), 4);
    EXPECT_EQ(train.reverser, 0);
    EXPECT_FLOAT_EQ(train.throttle, 1.0f);
    float lever = 0.0f;
    ASSERT_TRUE(GSCallScriptFunction(drive, d->Header(), &context, "$float@Drive::Throttle(Train)", &lever, Arg(t)));
    EXPECT_FLOAT_EQ(lever, -1.0f);
    TrainScriptNatives::Unbind(t);
}

// Calls one registered native on a bound object with plain arguments.
struct TrainNativeCall
{
    GSStack stack{64};
    GSFunction function;

    bool Call(GSObjectReference* self, const char* signature, const std::vector<uint64_t>& args = {})
    {
        TrainScriptNatives::RegisterNatives();
        GSNativeFunction* native = GSMachine::Get().FindNative("Train", signature);
        EXPECT_NE(native, nullptr) << signature;
        if (!native)
            return false;
        function.name = signature;
        function.argumentCount = uint32_t(args.size() + 1);
        function.localsOffset = 1 - int32_t(function.argumentCount);
        function.localCount = 0;
        function.frameAdvance = 4;
        function.frameRecordOffset = 1;
        function.frameSize = 8;
        stack.PushValue(0);
        for (uint64_t a : args)
            stack.PushValue(a);
        EXPECT_TRUE(stack.PushFrame(&function, 0));
        const bool called = native->Call(self, &stack);
        EXPECT_TRUE(stack.ReturnValue(true));
        --stack.top;
        return called;
    }
};

uint64_t FloatArg(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

TEST(TrainScriptNatives, TheDrivingNativesKeepTheirValuesInRange)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    GSGameObject self;
    TrainScriptNatives::Bind(&self, &train);
    TrainNativeCall call;
    auto mode = [&train] { return train.GetAutopilotMode(); };
    for (int32_t m : {0, 7, 2}) {
        ASSERT_TRUE(call.Call(&self, "$void@Train::SetAutopilotMode(int)", {uint64_t(m)}));
        EXPECT_EQ(mode(), m == 2 ? 2 : 4) << m;
    }
    for (auto [notch, throttle] : {std::pair{3, 0.375f}, std::pair{12, 1.0f}, std::pair{-2, 0.0f}}) {
        ASSERT_TRUE(call.Call(&self, "$void@Train::SetManualThrottle(int)", {uint64_t(uint32_t(notch))}));
        EXPECT_FLOAT_EQ(train.throttle, throttle) << notch;
    }
    for (auto [asked, kept] : {std::pair{0, 1}, std::pair{9, 3}, std::pair{2, 2}}) {
        ASSERT_TRUE(call.Call(&self, "$void@Train::SetTrainPriorityNumber(int)", {uint64_t(asked)}));
        EXPECT_EQ(train.GetPriority(), kept) << asked;
    }
    for (auto [asked, kept] : {std::pair{-5, 0}, std::pair{8, 3}, std::pair{2, 2}}) {
        ASSERT_TRUE(call.Call(&self, "$void@Train::SetPantographState(int)", {uint64_t(uint32_t(asked))}));
        EXPECT_EQ(train.GetPantographState(), kept) << asked;
    }
    ASSERT_TRUE(call.Call(&self, "$void@Train::SetDCCThrottle(float)", {FloatArg(0.0005f)}));
    EXPECT_EQ(train.reverser, 1);
    EXPECT_FLOAT_EQ(train.throttle, 0.0f);
    // Four zero limits add no monitor.
    ASSERT_TRUE(call.Call(&self, "$void@Train::SetTrainLimitMonitorLinear(GameObject,string,float,float,float,float)",
                          {0, 0, FloatArg(0), FloatArg(0), FloatArg(0), FloatArg(0)}));
    EXPECT_EQ(train.CountLimitMonitors(), 0u);
    // An object bound to no train makes every native fail.
    GSGameObject stranger;
    EXPECT_FALSE(call.Call(&stranger, "$int@Train::GetAutopilotMode()"));
    TrainScriptNatives::Unbind(&self);
    EXPECT_FALSE(call.Call(&self, "$int@Train::GetAutopilotMode()"));
}

TEST(TrainScriptNatives, ATrainThatGoesUnbindsItsObject)
{
    GSGameObject self;
    {
        HarnessWorld world;
        TrainControls train(world, 0);
        TrainScriptNatives::Bind(&self, &train);
        EXPECT_EQ(TrainScriptNatives::TrainOf(&self), &train);
        EXPECT_EQ(TrainScriptNatives::ObjectOf(&train), &self);
    }
    EXPECT_EQ(TrainScriptNatives::TrainOf(&self), nullptr);
}

} // namespace
