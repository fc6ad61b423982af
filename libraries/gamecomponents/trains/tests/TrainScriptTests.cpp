/*
 * Tests the native functions behind the script class "Train" from two sides. The fixture builds a
 * small script library, lets a compiled script drive a train and compares what the script reads
 * with the state of the TrainControls. The later tests skip the compiler and call single natives
 * with hand-packed arguments. In both cases a script object must be bound to a train before a
 * native can work on it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HarnessConsist.h"
#include "ScriptCompileSupport.h"
#include "script/TrainScriptNatives.h"
#include "train/TrainControls.h"

namespace {

using GSRuntime::GSClass;
using GSRuntime::GSGameObject;
using vosktest::ScriptLibraries;

// The classes the installed "train.gs" builds on, reduced to what it needs.
const std::vector<ScriptLibraries::Source> kTrainStandIns = {
    {"gs.gs", vosktest::kGameObjectStandIn},
    {"permit.gs", "include \"gs.gs\"\nclass Permit isclass GSObject {};\n"},
};

// Go sets two values that are out of range and returns the mode it reads back. The test therefore
// sees what the train kept, not what the script asked for.
const char* const kTrainProgram = R"(
include "train.gs"
class Drive isclass GameObject {
  public int Go(Train t) { t.SetAutopilotMode(7); t.SetDCCThrottle(-2.5); return t.GetAutopilotMode(); }
  public float Throttle(Train t) { return t.GetDCCThrottle(); }
};
)";

class TrainScriptTest : public ::testing::Test
{
protected:
    void SetUp() override { TrainScriptNatives::RegisterNatives(); }
    ScriptLibraries scripts{"train-scripts",
                            [] {
                                std::vector<ScriptLibraries::Source> sources = kTrainStandIns;
                                sources.push_back({"drive.gs", kTrainProgram});
                                return sources;
                            }(),
                            {"train.gs"},
                            {"gs", "permit", "train", "drive"}};
};

} // namespace

// The class links against the registered natives, and a compiled script
// drives a train through them: mode 7 is not a mode (4 is taken), and a DCC
// lever beyond full reverse gives reverse at full throttle.
TEST_F(TrainScriptTest, ACompiledScriptDrivesATrainThroughItsNatives)
{
    // Equality with the constant shows that none of the expected natives was left out of the
    // registration.
    EXPECT_EQ(TrainScriptNatives::CountRegistered(), TrainScriptNatives::kNativeCount);
    GSClass* trainClass = ScriptLibraries::Find("train.gsl", "Train");
    GSClass* drive = ScriptLibraries::Find("drive.gsl", "Drive");
    ASSERT_NE(trainClass, nullptr);
    ASSERT_NE(drive, nullptr);
    HarnessWorld world;
    TrainControls train(world, 0);
    GSGameObject* t = scripts.Make(trainClass);
    GSGameObject* d = scripts.Make(drive);
    TrainScriptNatives::Bind(t, &train);
    int32_t mode = 0;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(drive, d->Header(), &scripts.context, "$int@Drive::Go(Train)", &mode, ScriptLibraries::Arg(t)));
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(train.GetAutopilotMode(), 4);
    // The lever at -2.5 is limited to -1 and then split in two: reverser 0 for reverse, and its
    // size, 1.0, as the throttle.
    EXPECT_EQ(train.reverser, 0);
    EXPECT_FLOAT_EQ(train.throttle, 1.0f);
    float lever = 0.0f;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(drive, d->Header(), &scripts.context, "$float@Drive::Throttle(Train)", &lever,
                                     ScriptLibraries::Arg(t)));
    // Reading the lever joins reverser and throttle again, so the script gets the limited -1 back
    // and not its own -2.5.
    EXPECT_FLOAT_EQ(lever, -1.0f);
    TrainScriptNatives::Unbind(t);
}

namespace {

// Calls a "Train" native on a bound object.
struct TrainNativeCall : vosktest::NativeFrameCall
{
    // Registers the natives before each call because the plain tests below have no fixture to do
    // it. Registration must therefore tolerate being repeated.
    bool Call(GSRuntime::GSObjectReference* self, const char* signature, const std::vector<uint64_t>& args = {})
    {
        TrainScriptNatives::RegisterNatives();
        return NativeFrameCall::Call(self, "Train", signature, args);
    }
};

// Packs a float into a 64-bit argument slot: its bit pattern goes unconverted into the low half,
// and the high half stays zero. 1.0f becomes 0x3F800000, whereas a plain cast would give the
// integer 1.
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
    // 0 and 7 are not accepted and end up as mode 4; 2 is kept as it is.
    for (int32_t m : {0, 7, 2}) {
        ASSERT_TRUE(call.Call(&self, "$void@Train::SetAutopilotMode(int)", {uint64_t(m)}));
        EXPECT_EQ(mode(), m == 2 ? 2 : 4) << m;
    }
    // A notch is an eighth of full throttle: 3 gives 3 / 8 = 0.375. 12 is limited to full throttle
    // and -2 to none. The cast through uint32_t keeps the sign of a negative notch from spreading
    // into the upper half of the slot.
    for (auto [notch, throttle] : {std::pair{3, 0.375f}, std::pair{12, 1.0f}, std::pair{-2, 0.0f}}) {
        ASSERT_TRUE(call.Call(&self, "$void@Train::SetManualThrottle(int)", {uint64_t(uint32_t(notch))}));
        EXPECT_FLOAT_EQ(train.throttle, throttle) << notch;
    }
    // Priorities are held between 1 and 3, so 0 rises to 1 and 9 falls to 3. The pantograph state
    // below has the range 0 to 3.
    for (auto [asked, kept] : {std::pair{0, 1}, std::pair{9, 3}, std::pair{2, 2}}) {
        ASSERT_TRUE(call.Call(&self, "$void@Train::SetTrainPriorityNumber(int)", {uint64_t(asked)}));
        EXPECT_EQ(train.GetPriority(), kept) << asked;
    }
    for (auto [asked, kept] : {std::pair{-5, 0}, std::pair{8, 3}, std::pair{2, 2}}) {
        ASSERT_TRUE(call.Call(&self, "$void@Train::SetPantographState(int)", {uint64_t(uint32_t(asked))}));
        EXPECT_EQ(train.GetPantographState(), kept) << asked;
    }
    // So small a lever counts as centred: reverser 1 and a throttle of zero, not a creeping
    // 0.0005.
    ASSERT_TRUE(call.Call(&self, "$void@Train::SetDCCThrottle(float)", {FloatArg(0.0005f)}));
    EXPECT_EQ(train.reverser, 1);
    EXPECT_FLOAT_EQ(train.throttle, 0.0f);
    // Four zero limits add no monitor.
    ASSERT_TRUE(call.Call(&self, "$void@Train::SetTrainLimitMonitorLinear(GameObject,string,float,float,float,float)",
                          {0, 0, FloatArg(0), FloatArg(0), FloatArg(0), FloatArg(0)}));
    // The call itself succeeds; what shows that nothing was added is the count.
    EXPECT_EQ(train.CountLimitMonitors(), 0u);
    // An object bound to no train makes every native fail.
    GSGameObject stranger;
    EXPECT_FALSE(call.Call(&stranger, "$int@Train::GetAutopilotMode()"));
    TrainScriptNatives::Unbind(&self);
    // The same call worked while the object was bound, so Unbind alone is what makes it fail.
    EXPECT_FALSE(call.Call(&self, "$int@Train::GetAutopilotMode()"));
}

TEST(TrainScriptNatives, ATrainThatGoesUnbindsItsObject)
{
    // The object is declared outside the block and outlives the train. Without the unbinding on
    // destruction, TrainOf would return a pointer to a train that no longer exists.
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
