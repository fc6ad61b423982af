/*
 * Calls the natives registered for "Trackside" by class and signature, and checks what they return
 * and what they do to the object. Arguments and results travel as 64-bit slots, with floats
 * carried by their bit pattern. Natives that hand back script objects go through a host set for
 * the duration of each test, which records the request and returns null, so those tests judge the
 * records and not the result.
 */
#include "MapKindsTestSupport.h"
#include "ScriptNativeCall.h"

#include "context/GSContext.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackGraphObserver.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "permits/GameMutex.h"
#include "router/GSRouter.h"
#include "script/TrackScriptNatives.h"
#include "trackside/MOTrackside.h"
#include "values/GSScriptInstance.h"

#include <cstring>
#include <memory>
#include <optional>

using namespace kindstest;

namespace {

// A registered native of "Trackside" on an object.
std::optional<uint64_t> CallNative(GSRuntime::GSObjectReference* self, const char* signature,
                                   const std::vector<uint64_t>& args = {})
{
    // Registered on each call, so no test depends on another having run first.
    MOTrackside::RegisterNatives();
    GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("Trackside", signature);
    EXPECT_NE(native, nullptr) << signature;
    return vosktest::CallNative(native, self, args);
}

// The bits go in the low half and the high half stays zero: 22.5 becomes 0x41B40000, not the
// integer 22.
uint64_t FloatSlot(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float SlotFloat(uint64_t slot)
{
    const uint32_t bits = uint32_t(slot);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The script objects the natives hand back: records what was asked for.
class RecordingHost : public TrackScriptHost
{
public:
    bool GetGameObjectNode(GSRuntime::GSObjectReference*, uint32_t&) const override { return false; }
    // Takes ownership and keeps the permit, yet returns null; a script result of 0 therefore does
    // not show that no permit was made, and the permits list has to be checked.
    GSRuntime::GSObjectReference* MakePermitObject(std::unique_ptr<GamePermit> made) override
    {
        permits.push_back(std::move(made));
        return nullptr;
    }
    GSRuntime::GSObjectReference* MakeTrackSearchObject(const Trackpos& position,
                                                        GSRuntime::GSObjectReference* origin) override
    {
        searches.push_back(position);
        origins.push_back(origin);
        return nullptr;
    }
    GSRuntime::GSObjectReference* GetMapObject(const JunctionBase&) const override { return nullptr; }
    GSRuntime::GSObjectReference* GetDetectorObject(const TrackCircuitDetector&) const override { return nullptr; }
    std::string GetDisplayName(const TrackCircuitDetector&) const override { return {}; }
    std::vector<std::unique_ptr<GamePermit>> permits;
    std::vector<Trackpos> searches;
    std::vector<GSRuntime::GSObjectReference*> origins;
};

class TracksideNativesTest : public ::testing::Test
{
protected:
    TwoStretchTrack track;
    TestKindWorld world{&track.cel};
    SpecMaker specs;
    RecordingHost host;
    std::unique_ptr<MOTrackside> object;

    void SetUp() override
    {
        TrackScriptNatives::SetHost(&host);
        // The bump angles and search limit given here are the values the first test reads back.
        SpecReference spec = specs.Make("kind \"scenery\"\ntrackside 0\ntrack-bump-angles 2,3\nsearch-limit 1\n");
        object.reset(static_cast<MOTrackside*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
    }
    // Recorded permits go while the object and the track still exist, and the host is unset last,
    // before the member it points to is destroyed.
    void TearDown() override
    {
        host.permits.clear();
        object.reset();
        TrackScriptNatives::SetHost(nullptr);
    }
};

} // namespace

TEST_F(TracksideNativesTest, StateAndLimitsReadAndWriteThroughTheNatives)
{
    object->StoreSignalState(4, 9);
    EXPECT_EQ(CallNative(object.get(), "$int@Trackside::GetSignalState()"), 4u);
    EXPECT_EQ(CallNative(object.get(), "$int@Trackside::GetSignalStateEx()"), 9u);
    EXPECT_EQ(CallNative(object.get(), "$bool@Trackside::GetIsSearchLimit()"), 1u);

    // A void native gives no value, which is also what a failed call gives, so the getter below is
    // what proves the write.
    EXPECT_TRUE(CallNative(object.get(), "$void@Trackside::SetSpeedLimit(float)", {FloatSlot(22.5f)}) == std::nullopt);
    EXPECT_FLOAT_EQ(SlotFloat(*CallNative(object.get(), "$float@Trackside::GetSpeedLimit()")), 22.5f);
    // A limit of -5 reads back as 0: negative limits are cut off at zero.
    CallNative(object.get(), "$void@Trackside::SetSpeedLimit(float)", {FloatSlot(-5.0f)});
    EXPECT_FLOAT_EQ(SlotFloat(*CallNative(object.get(), "$float@Trackside::GetSpeedLimit()")), 0.0f);

    // The configured bump reads back with its pitch inverted; a script's does not.
    EXPECT_NEAR(SlotFloat(*CallNative(object.get(), "$float@Trackside::GetTrackBumpPitchAngle()")), -2.0f, 1e-4f);
    EXPECT_NEAR(SlotFloat(*CallNative(object.get(), "$float@Trackside::GetTrackBumpRollAngle()")), 3.0f, 1e-4f);
    CallNative(object.get(), "$void@Trackside::SetTrackBumpAngles(float,float)", {FloatSlot(2.0f), FloatSlot(3.0f)});
    EXPECT_NEAR(SlotFloat(*CallNative(object.get(), "$float@Trackside::GetTrackBumpPitchAngle()")), 2.0f, 1e-4f);
    EXPECT_NEAR(SlotFloat(*CallNative(object.get(), "$float@Trackside::GetTrackBumpRollAngle()")), 3.0f, 1e-4f);
}

TEST_F(TracksideNativesTest, ANativeOnAnotherKindOfObjectFails)
{
    GSRuntime::GSContext context;
    GSRuntime::GSGameObject other;
    // On a Trackside object this getter yields a number, so an empty result means the call was
    // refused, as opposed to a state of 0.
    EXPECT_EQ(CallNative(&other, "$int@Trackside::GetSignalState()"), std::nullopt);
}

TEST_F(TracksideNativesTest, TrackSearchesStartAtTheObjectEitherWay)
{
    object->SetTrackpos(Trackpos(&track.cel, track.first, 30.0f, 1));
    CallNative(object.get(), "$GSTrackSearch@Trackside::BeginTrackSearch(bool)", {1});
    CallNative(object.get(), "$GSTrackSearch@Trackside::BeginTrackSearch(bool)", {0});
    ASSERT_EQ(host.searches.size(), 2u);
    EXPECT_FLOAT_EQ(host.searches[0].distance, 30.0f);
    EXPECT_EQ(host.searches[0].forward, 1);
    // 30 m into a 100 m stretch facing forward: 70 m from the other end, facing back.
    EXPECT_NEAR(host.searches[1].distance, 70.0f, 1e-3f);
    EXPECT_EQ(host.searches[1].forward, 0);
    EXPECT_EQ(host.origins[1], object.get());
}

TEST_F(TracksideNativesTest, ObserversAreToldAndUnattachedObjectsHaveNoTrackNorPermit)
{
    TrackGraphObserver watcher;
    TrackGraphObserver::Observe(&watcher, object.get());
    // Cleared after attaching, so the flag tested below can come from the native alone.
    watcher.ClearFlags();
    CallNative(object.get(), "$void@Trackside::NotifyTrackGraphObservers()");
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kChanged);

    // This object was never given a track position, so there is no track to return or to take a
    // permit on.
    EXPECT_EQ(CallNative(object.get(), "$Track@Trackside::GetTrack()"), 0u);
    EXPECT_EQ(CallNative(object.get(), "$Permit@Trackside::RequestTrackPermit(bool,GameObject)", {1, 0}), 0u);
    EXPECT_EQ(CallNative(object.get(), "$bool@Trackside::ReEnter(int)", {uint64_t(-1)}), 0u) << "no detector";
    EXPECT_TRUE(host.permits.empty());
}
