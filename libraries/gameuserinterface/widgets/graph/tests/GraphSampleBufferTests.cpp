/*
 * Checks the sample buffer alone, without a plot: where samples land, which are refused, how spans
 * and peak follow the data, and what attachments are told. Most cases add samples at multiples of
 * the step and compare the stored copy or the getters with values worked out by hand. A recording
 * attachment takes the place of a plot, so the tests can count notifications and see whether both
 * sides of the attachment relation stay in step.
 */
#include "series/GraphSampleBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Records what a buffer told it.
class RecordingAttachment : public GraphSampleBuffer::Attachment
{
public:
    void OnBufferDestroyed(GraphSampleBuffer* buffer) override
    {
        destroyed.push_back(buffer);
        // The base must still run, as it is what removes the dying buffer from this attachment's
        // list.
        GraphSampleBuffer::Attachment::OnBufferDestroyed(buffer);
    }
    void OnBufferTruncated(GraphSampleBuffer*, float time) override { truncated.push_back(time); }
    void OnBufferSettingsChanged(GraphSampleBuffer*) override { ++settingsChanged; }

    std::vector<GraphSampleBuffer*> destroyed;
    std::vector<float> truncated;
    int settingsChanged = 0;
};

// One row of the fill table. Slots are turned into times by the step of 0.5, which a float holds
// exactly, so no time rounds into a neighbouring slot.
struct FillCase
{
    const char* name;
    std::vector<float> before; // added at slots 0, 1, ...
    float slot;                // of the new sample
    float value;
    std::vector<float> after;
};

TEST(GraphSampleBuffer, SamplesLandInTheirSlotAfterAStraightFill)
{
    // In the second row 2 sits in slot 1 and 10 goes to slot 5, four steps later, so each step
    // adds 2. In the first row there is no earlier value to draw a line from, so zeros fill the
    // gap.
    const FillCase cases[] = {
        {"first sample beyond the start", {}, 3, 7, {0, 0, 0, 7}},
        {"late sample after two", {1, 2}, 5, 10, {1, 2, 4, 6, 8, 10}},
        {"next slot", {1, 2}, 2, 5, {1, 2, 5}},
        {"overwrite", {1, 2, 3}, 1, 9, {1, 9, 3}},
        {"first sample in slot 0", {}, 0, 4, {4}},
    };
    for (const FillCase& c : cases) {
        GraphSampleBuffer buffer(0.5f);
        for (size_t i = 0; i < c.before.size(); ++i)
            buffer.AddSample(float(i) * 0.5f, c.before[i]);
        buffer.AddSample(c.slot * 0.5f, c.value);
        const std::vector<float> got = buffer.CopySamples();
        ASSERT_EQ(got.size(), c.after.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], c.after[i]) << c.name << " slot " << i;
    }
}

TEST(GraphSampleBuffer, PeakTakesMagnitudesAndNegativesWaitForPermission)
{
    GraphSampleBuffer buffer(1.0f);
    buffer.AddSample(0, -5);
    // The refused value left the buffer empty, which is why permission can still be given on the
    // next line.
    EXPECT_EQ(buffer.GetSampleCount(), 0u);
    buffer.AllowNegative();
    buffer.AddSample(0, -5);
    buffer.AddSample(1, 3);
    EXPECT_EQ(buffer.GetSampleCount(), 2u);
    EXPECT_FLOAT_EQ(buffer.GetExtent().peak, 5.0f);
    // Two samples at step 1 cover slots 0 and 1, and the last slot counts as a full step.
    EXPECT_FLOAT_EQ(buffer.GetExtent().duration, 2.0f);
    // An overwrite still counts toward the peak.
    buffer.AddSample(1, 8);
    EXPECT_FLOAT_EQ(buffer.GetExtent().peak, 8.0f);

    GraphSampleBuffer late(1.0f);
    late.AddSample(0, 1);
    late.AllowNegative(); // too late: it holds a sample
    late.AddSample(1, -1);
    EXPECT_EQ(late.GetSampleCount(), 1u);
    EXPECT_FALSE(late.IsSigned());
}

// Each refused sample must leave the buffer empty, so a single count at the end covers the
// negative time, the oversized time, the NaN and the infinite value.
TEST(GraphSampleBuffer, RefusesTimesItCannotHold)
{
    GraphSampleBuffer buffer(0.1f);
    buffer.AddSample(-1.0f, 1);
    buffer.AddSample(1e9f, 1); // billions of slots
    buffer.AddSample(std::numeric_limits<float>::quiet_NaN(), 1);
    buffer.AddSample(0, std::numeric_limits<float>::infinity());
    EXPECT_EQ(buffer.GetSampleCount(), 0u);
    // A zero step would mean dividing by zero, so both adding and reading give up before they
    // compute a slot.
    GraphSampleBuffer noStep(0.0f);
    noStep.AddSample(1, 1);
    EXPECT_EQ(noStep.GetSampleCount(), 0u);
    EXPECT_FLOAT_EQ(noStep.SampleAt(1), 0.0f);
}

TEST(GraphSampleBuffer, RangesGrowOneStepAndTellEveryAttachmentOnce)
{
    GraphSampleBuffer buffer(1.0f);
    RecordingAttachment a, b;
    ASSERT_TRUE(a.Attach(&buffer));
    ASSERT_TRUE(b.Attach(&buffer));
    buffer.SetRange({100, 45}, false, false);
    buffer.SetGrowth(1.2f, 1.2f);
    // SetRange has already notified both attachments once, so the counters start again from zero
    // here.
    a.settingsChanged = b.settingsChanged = 0;
    buffer.AddSample(0, 50);
    // 50 exceeds the span of 45, which grows once to 45 * 1.2 = 54. Time 0 lies within 100, so the
    // time span stays.
    EXPECT_FLOAT_EQ(buffer.GetRange().y, 54.0f);
    EXPECT_FLOAT_EQ(buffer.GetRange().x, 100.0f);
    EXPECT_EQ(a.settingsChanged, 1);
    EXPECT_EQ(b.settingsChanged, 1);
    // No growth, no word.
    buffer.AddSample(1, 10);
    EXPECT_EQ(a.settingsChanged, 1);
    // A signed buffer grows for a large negative value.
    GraphSampleBuffer signedBuffer(1.0f);
    signedBuffer.AllowNegative();
    signedBuffer.SetRange({100, 10}, false, false);
    // A factor of 1 keeps the time span fixed, so only the value span may move.
    signedBuffer.SetGrowth(1.0f, 2.0f);
    signedBuffer.AddSample(0, -15);
    // The magnitude 15 exceeds 10, and one doubling gives 20.
    EXPECT_FLOAT_EQ(signedBuffer.GetRange().y, 20.0f);
}

TEST(GraphSampleBuffer, SetRangeFitsToDataAndReservesTheSpansSlots)
{
    GraphSampleBuffer buffer(0.5f);
    for (int i = 0; i < 10; ++i)
        buffer.AddSample(float(i) * 0.5f, float(i));
    buffer.SetRange({1, 1}, true, false);
    // Ten slots of 0.5 last 5 and the largest value is 9; both exceed the requested 1.
    EXPECT_FLOAT_EQ(buffer.GetRange().x, 5.0f);
    EXPECT_FLOAT_EQ(buffer.GetRange().y, 9.0f);
    // Without fitting, the value span may drop below the peak of 9. Reserving 200 slots must not
    // add samples, hence the count of 10 below.
    buffer.SetRange({100, 1}, false, true);
    const std::vector<float> samples = buffer.CopySamples();
    EXPECT_EQ(samples.size(), 10u);
    EXPECT_EQ(buffer.GetUnit(), 0);
    buffer.SetUnit(9);
    EXPECT_EQ(buffer.GetUnit(), 9);
    const float red[4] = {1, 0, 0, 1};
    buffer.SetColour(red);
    EXPECT_FLOAT_EQ(buffer.GetColour().rgba[0], 1.0f);
}

TEST(GraphSampleBuffer, TruncateCutsRecomputesThePeakFromMagnitudesAndNotifies)
{
    GraphSampleBuffer buffer(1.0f);
    buffer.AllowNegative();
    // The current count is the next free slot, so with a step of 1 the values land in slots 0 to
    // 3.
    for (float v : {1.0f, -9.0f, 2.0f, 20.0f})
        buffer.AddSample(float(buffer.GetSampleCount()), v);
    RecordingAttachment a;
    a.Attach(&buffer);
    buffer.Truncate(3);
    EXPECT_EQ(buffer.GetSampleCount(), 3u);
    // The cut removes the 20 in slot 3. Of 1, -9 and 2 the largest magnitude is 9, so a peak taken
    // from signed values would wrongly give 2.
    EXPECT_FLOAT_EQ(buffer.GetExtent().peak, 9.0f);
    buffer.Truncate(50); // beyond the end: all kept, still told
    EXPECT_EQ(buffer.GetSampleCount(), 3u);
    EXPECT_FLOAT_EQ(buffer.GetExtent().peak, 9.0f);
    buffer.Truncate(0);
    EXPECT_EQ(buffer.GetSampleCount(), 0u);
    EXPECT_FLOAT_EQ(buffer.GetExtent().peak, 0.0f);
    // One entry per call, in order, including the cut at 50 that removed nothing.
    EXPECT_EQ(a.truncated, (std::vector<float>{3, 50, 0}));
}

TEST(GraphSampleBuffer, SampleAtInterpolatesAndReadsTheLastSampleInTheLastStep)
{
    GraphSampleBuffer buffer(0.1f);
    buffer.AddSample(0.0f, 0.0f);
    buffer.AddSample(0.1f, 1.0f);
    EXPECT_NEAR(buffer.SampleAt(0.05f), 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(buffer.SampleAt(0.0f), 0.0f);
    // 0.15 lies at 1.5 steps. Slot 1 is the last one and has no neighbour to interpolate toward,
    // so its value holds until 0.2.
    EXPECT_FLOAT_EQ(buffer.SampleAt(0.15f), 1.0f); // the last step
    EXPECT_FLOAT_EQ(buffer.SampleAt(0.25f), 0.0f); // beyond the end
    EXPECT_FLOAT_EQ(buffer.SampleAt(-0.05f), 0.0f);
    GraphSampleBuffer empty(0.1f);
    EXPECT_FLOAT_EQ(empty.SampleAt(0.0f), 0.0f);
}

TEST(GraphSampleBuffer, AttachmentsKeepBothSidesOfTheRelation)
{
    auto buffer = std::make_unique<GraphSampleBuffer>(1.0f);
    GraphSampleBuffer other(1.0f);
    RecordingAttachment a, b;
    EXPECT_TRUE(a.Attach(buffer.get()));
    EXPECT_FALSE(a.Attach(buffer.get()));
    EXPECT_TRUE(a.Attach(&other));
    EXPECT_TRUE(b.Attach(buffer.get()));
    EXPECT_FALSE(b.Detach(&other));
    EXPECT_TRUE(a.Detach(&other));
    EXPECT_FALSE(a.Detach(&other));
    EXPECT_TRUE(a.Attach(&other));
    // Detaching and attaching again moved the other buffer to the end of the list, behind the
    // first one.
    EXPECT_EQ(a.GetBuffers(), (std::vector<GraphSampleBuffer*>{buffer.get(), &other}));

    // The buffer that goes is told by the address it had.
    const auto addresses = [](const std::vector<GraphSampleBuffer*>& buffers) {
        std::vector<uintptr_t> out;
        for (const GraphSampleBuffer* b : buffers)
            out.push_back(reinterpret_cast<uintptr_t>(b));
        return out;
    };
    // Taken before the reset, while the pointer is still valid.
    const uintptr_t gone = reinterpret_cast<uintptr_t>(buffer.get());
    buffer.reset();
    EXPECT_EQ(addresses(a.destroyed), std::vector<uintptr_t>{gone});
    EXPECT_EQ(addresses(b.destroyed), std::vector<uintptr_t>{gone});
    EXPECT_EQ(a.GetBuffers(), (std::vector<GraphSampleBuffer*>{&other}));
    EXPECT_TRUE(b.GetBuffers().empty());

    {
        // Goes out of scope without detaching, so its destructor has to remove it from the
        // buffer's set.
        RecordingAttachment shortLived;
        shortLived.Attach(&other);
    }
    // The dead attachment is out of the set: a truncation reaches only a.
    other.Truncate(0);
    EXPECT_EQ(a.truncated.size(), 1u);
    a.DetachAll();
    EXPECT_TRUE(a.GetBuffers().empty());
    other.Truncate(0);
    // Still one: after DetachAll the second truncation no longer arrives.
    EXPECT_EQ(a.truncated.size(), 1u);
}

} // namespace
