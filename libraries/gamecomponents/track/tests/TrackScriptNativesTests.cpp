/*
 * Calls the script functions of track lines, junctions and circuit blocks by their signature
 * strings and compares the answers with the C++ objects behind them. Each test binds a script
 * object to its target with TrackScriptNatives::Bind and then goes through NativeCall, whose
 * called flag tells a failed call from one that answers 0. Arguments and results travel as 64-bit
 * values, so a signed int is cast through uint32_t first to match the zero-extended form. The
 * tests also check that a binding ends with its target, or when either side is unbound by hand.
 */
#include "NativeCallSupport.h"
#include "TrackTestSupport.h"

#include "graph/JunctionBase.h"
#include "graph/TrackCircuitBlock.h"
#include "graph/TrackGraphLine.h"
#include "library/GSFunction.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "script/TrackScriptNatives.h"
#include "stack/GSStack.h"
#include "values/GSObject.h"
#include "values/GSScriptInstance.h"
#include "values/GSString.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace GSRuntime;
using tracktest::Handle;
using tracktest::NativeCall;

namespace {

// A junction of three stretches: the trunk is connected into it from x = -100, and two branches
// are connected out of it to x = 100. The order of the Connect arguments fixes where each stretch
// starts.
struct Y
{
    WorldCel cel;
    uint32_t junction = 0, trunk = 0, left = 0, right = 0;
    Y()
    {
        const uint32_t w = cel.NewTrackVertex(At(-100, 0));
        junction = cel.NewTrackVertex(At(0, 0));
        trunk = cel.Connect(w, junction);
        left = cel.Connect(junction, cel.NewTrackVertex(At(100, 30)));
        right = cel.Connect(junction, cel.NewTrackVertex(At(100, -30)));
    }
    // Asks the stretch for its line on every call instead of keeping a pointer, so the result
    // follows changes to the graph.
    TrackGraphLine* Line(uint32_t s) { return cel.GetTrackStretch(s)->EnsureGraphLine(); }
};

// With a count of one there is a single vehicle index to ask about, so the index is ignored and
// the given stretch is the answer.
class OneVehicleTrain : public JunctionTrain
{
public:
    explicit OneVehicleTrain(int32_t stretch) : m_stretch(stretch) {}
    int CountVehicles() const override { return 1; }
    int32_t GetVehicleStretch(int) const override { return m_stretch; }
    float GetSmoothedVelocity() const override { return 2.0f; }

private:
    int32_t m_stretch;
};

// A block takes a sink when it is made; this one drops the messages, as these tests look at
// bindings and return values.
class NoSink : public TrackCircuitSink
{
public:
    void SendMessage(const TrackCircuitBlock&, const char*, const char*) override {}
};

} // namespace

TEST(TrackScriptNativesTests, TrackPriorityAndDirectionToAnotherTrack)
{
    Y y;
    Handle self, trunkObject, leftObject, stranger;
    TrackScriptNatives::Bind(self.Object(), y.Line(y.trunk));
    TrackScriptNatives::Bind(leftObject.Object(), y.Line(y.left));
    NativeCall call;
    // A line nobody has given a priority answers 2, the middle of the range the next cases
    // establish.
    EXPECT_EQ(call.Call(self.Object(), "Track", "$int@Track::GetTrackPriorityNumber()"), 2u);
    // Pairs of value set and value kept. The setter clamps to 1..3 instead of refusing: 0 and -4
    // become 1, 7 becomes 3, while 2 and 3 stay as they are.
    const int32_t priorities[][2] = {{0, 1}, {7, 3}, {3, 3}, {-4, 1}, {2, 2}};
    for (const auto& p : priorities) {
        call.Call(self.Object(), "Track", "$void@Track::SetTrackPriorityNumber(int)", {uint64_t(uint32_t(p[0]))});
        EXPECT_TRUE(call.called);
        EXPECT_EQ(y.Line(y.trunk)->GetPriority(), p[1]) << p[0];
    }
    // The left line touches the trunk line's end vertex (the junction): 1; itself: 3; none: 0.
    const uint32_t endBit = y.Line(y.trunk)->TouchesVertex(y.junction) &&
                                    y.Line(y.trunk)->GetEndVertex() == y.junction
                                ? 1u
                                : 2u;
    // The expected value was worked out from the line itself, because which end of the trunk line
    // lies at the junction is not assumed here.
    EXPECT_EQ(call.Call(self.Object(), "Track", "$int@Track::GetDirectionToTrack(Track)", {leftObject.reference}),
              endBit);
    EXPECT_EQ(call.Call(self.Object(), "Track", "$int@Track::GetDirectionToTrack(Track)", {self.reference}), 3u);
    EXPECT_EQ(call.Call(self.Object(), "Track", "$int@Track::GetDirectionToTrack(Track)", {0}), 0u);
    // Not a track: the call raises and answers 0.
    EXPECT_EQ(call.Call(self.Object(), "Track", "$int@Track::GetDirectionToTrack(Track)", {stranger.reference}), 0u);
    // An object bound to nothing fails as a native call.
    call.Call(stranger.Object(), "Track", "$int@Track::GetTrackPriorityNumber()");
    // The called flag is the thing to check: a number alone could not tell "no line behind this
    // object" from a real answer.
    EXPECT_FALSE(call.called);

    // A line that goes unbinds its object: later calls fail.
    const size_t before = TrackScriptNatives::CountBindings();
    // Deleting the stretch takes its line away, and with it the one binding of leftObject. The
    // count drops by exactly one because the trunk's binding stays.
    y.cel.DeleteTrackStretch(y.left);
    EXPECT_EQ(TrackScriptNatives::CountBindings(), before - 1);
    EXPECT_EQ(TrackScriptNatives::LineOf(leftObject.Object()), nullptr);
    // The trunk line is still alive, so here the object side has to be unbound explicitly before
    // the call can fail.
    TrackScriptNatives::Unbind(self.Object());
    call.Call(self.Object(), "Track", "$int@Track::GetTrackPriorityNumber()");
    EXPECT_FALSE(call.called);
}

TEST(TrackScriptNativesTests, JunctionNativesDriveTheJunction)
{
    Y y;
    Handle self, leftObject, rightObject, other;
    JunctionBase j(&y.cel, nullptr);
    TrackScriptNatives::Bind(self.Object(), &j);
    NativeCall call;
    const char* c = "JunctionBase";
    // Unbound to a vertex: no direction.
    EXPECT_EQ(call.Call(self.Object(), c, "$int@JunctionBase::GetDirection()"), uint64_t(kDirectionNone));
    // From here the junction has a vertex, and its direction starts at 0.
    ASSERT_TRUE(j.SetVertex(y.junction));
    EXPECT_EQ(call.Call(self.Object(), c, "$int@JunctionBase::GetDirection()"), 0u);
    EXPECT_EQ(call.Call(self.Object(), c, "$bool@JunctionBase::SetDirection(int)", {2}), 1u);
    EXPECT_EQ(j.GetDirection(), 2);
    // A refused direction answers 0 and leaves the junction at 2, which is why the toggle below
    // ends at 0.
    EXPECT_EQ(call.Call(self.Object(), c, "$bool@JunctionBase::SetDirection(int)", {1}), 0u); // two branches: no 1
    call.Call(self.Object(), c, "$void@JunctionBase::ToggleJunction()");
    EXPECT_EQ(j.GetDirection(), 0);

    // Manual control starts allowed. Turning it off must not touch permit control, which still
    // answers 1 afterwards.
    EXPECT_EQ(call.Call(self.Object(), c, "$bool@JunctionBase::GetManualControl()"), 1u);
    call.Call(self.Object(), c, "$void@JunctionBase::AllowManualControl(bool)", {0});
    EXPECT_FALSE(j.GetManualControl());
    EXPECT_EQ(call.Call(self.Object(), c, "$bool@JunctionBase::GetManualControl()"), 0u);
    EXPECT_EQ(call.Call(self.Object(), c, "$bool@JunctionBase::DoesAllowPermitControl()"), 1u);

    // Directions to lines and the lines in directions.
    TrackScriptNatives::Bind(leftObject.Object(), y.Line(y.left));
    TrackScriptNatives::Bind(rightObject.Object(), y.Line(y.right));
    // The direction is read from the vertex rather than written as a number, so the test holds
    // whichever side the graph gives the left branch.
    const uint64_t leftDirection = uint64_t(uint32_t(y.cel.GetTrackVertex(y.junction)->GetDirectionOfStretch(int32_t(y.left))));
    EXPECT_EQ(call.Call(self.Object(), c, "$int@JunctionBase::GetDirectionToTrack(Track)", {leftObject.reference}),
              leftDirection);
    // A null track and an object bound to no line both answer kDirectionNone; the call itself
    // still succeeds.
    EXPECT_EQ(call.Call(self.Object(), c, "$int@JunctionBase::GetDirectionToTrack(Track)", {0}),
              uint64_t(kDirectionNone));
    EXPECT_EQ(call.Call(self.Object(), c, "$int@JunctionBase::GetDirectionToTrack(Track)", {other.reference}),
              uint64_t(kDirectionNone));
    // The answer is a reference to the very object bound to the left line, and the test releases
    // it after comparing.
    const auto got = call.Call(self.Object(), c, "$Track@JunctionBase::GetTrackInDirection(int)", {leftDirection});
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, leftObject.reference);
    GSReleaseReference(*got);
    // The trunk's line has no script object bound: null.
    EXPECT_EQ(call.Call(self.Object(), c, "$Track@JunctionBase::GetTrackInDirection(int)", {uint64_t(uint32_t(-1))}),
              0u);

    // Trains: where one comes from, and setting the junction for it.
    OneVehicleTrain fromTrunk(int32_t(y.trunk)), fromLeft(int32_t(y.left));
    // The trains are locals bound by address, so their bindings are dropped with UnbindTarget
    // further down, before the trains go out of scope.
    Handle trunkTrain, leftTrain;
    TrackScriptNatives::Bind(trunkTrain.Object(), &fromTrunk);
    TrackScriptNatives::Bind(leftTrain.Object(), &fromLeft);
    const auto trunkWay = call.Call(self.Object(), c, "$int@JunctionBase::GetDirectionToTrain(Train)",
                                    {trunkTrain.reference});
    ASSERT_TRUE(trunkWay);
    EXPECT_EQ(int32_t(*trunkWay), kDirectionTrunk);
    EXPECT_EQ(call.Call(self.Object(), c, "$int@JunctionBase::GetDirectionToTrain(Train)", {leftTrain.reference}),
              leftDirection);
    EXPECT_EQ(call.Call(self.Object(), c, "$int@JunctionBase::GetDirectionToTrain(Train)", {other.reference}),
              uint64_t(kDirectionNone));
    const uint64_t rightDirection =
        uint64_t(uint32_t(y.cel.GetTrackVertex(y.junction)->GetDirectionOfStretch(int32_t(y.right))));
    // A train coming from the trunk can be sent to either branch, so the junction is set to the
    // requested side and the answer is 1. A null train answers 0.
    EXPECT_EQ(call.Call(self.Object(), c, "$bool@JunctionBase::SwitchForTrain(Train,int)",
                        {trunkTrain.reference, rightDirection}),
              1u);
    EXPECT_EQ(uint64_t(uint32_t(j.GetDirection())), rightDirection);
    EXPECT_EQ(call.Call(self.Object(), c, "$bool@JunctionBase::SwitchForTrain(Train,int)", {0, rightDirection}), 0u);
    TrackScriptNatives::UnbindTarget(&fromTrunk);
    TrackScriptNatives::UnbindTarget(&fromLeft);

    // A junction that goes unbinds its object.
    TrackScriptNatives::UnbindTarget(&j);
    // The call must fail although the junction object itself still exists: the binding decides,
    // not the lifetime of the target.
    call.Call(self.Object(), c, "$int@JunctionBase::GetDirection()");
    EXPECT_FALSE(call.called);
    // The lines belong to the cel and are still there, so these bindings are removed from the
    // object side.
    TrackScriptNatives::Unbind(leftObject.Object());
    TrackScriptNatives::Unbind(rightObject.Object());
}

TEST(TrackScriptNativesTests, CircuitBlockNameAndOccupancy)
{
    Y y;
    NoSink sink;
    Handle self;
    NativeCall call;
    {
        // The inner scope ends the block's life before the last check, while the script object
        // lives on.
        TrackCircuitBlock block(&y.cel, "Platform 2", &sink);
        TrackScriptNatives::Bind(self.Object(), &block);
        EXPECT_EQ(call.Call(self.Object(), "TrackCircuitBlock", "$bool@TrackCircuitBlock::IsOccupied()"), 0u);
        // The block is given only the address of its occupant, so a plain int can stand for a
        // train. The same address has to be passed to remove it.
        const int train = 0;
        block.AddOccupant(&train);
        EXPECT_EQ(call.Call(self.Object(), "TrackCircuitBlock", "$bool@TrackCircuitBlock::IsOccupied()"), 1u);
        const auto name = call.Call(self.Object(), "TrackCircuitBlock", "$string@TrackCircuitBlock::GetName()");
        ASSERT_TRUE(name);
        GSString* text = GSString::FromReference(*name);
        ASSERT_NE(text, nullptr);
        // Built from pointer and length, so the comparison does not rely on a terminating zero.
        EXPECT_EQ(std::string(text->text.Text(), text->text.Length()), "Platform 2");
        GSReleaseReference(*name);
        block.RemoveOccupant(&train);
    }
    // The block went: so did its binding.
    EXPECT_EQ(TrackScriptNatives::BlockOf(self.Object()), nullptr);
}
