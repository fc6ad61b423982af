/*
 * Paints single vertices and small discs of one loaded section with the texture brushes, then
 * reads the layers back. ApplyBrush gives each vertex a weight that falls from 1 at the centre to
 * 0 at the radius; GEAdjustTexture blends by it, while GESetTexture ignores it. A brush is set up
 * with Init, which takes the ground and an undo buffer or null, and recorded strokes run between
 * BeginStep and EndStep. Saved bytes of the section show whether a stroke left it alone or undo
 * restored it. The last test follows a displacement brush to an operation that records its calls.
 */
#include "TerrainTestSupport.h"

#include "ground/GroundEditing.h"
#include "sections/GroundSectionClassic.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace texture_blend_tests {

const KUID kGrass(321, 45, 0);
const KUID kSand(321, 46, 0);
const KUID kRock(321, 47, 0);
const KUID kMud(321, 48, 0);

// One step of 1/255, about 0.0039. The checks allow 1.5 steps after one stroke and 2.5 after two,
// because rounding to such steps can add up.
constexpr float kByte = 1.0f / 255.0f;

class GroundTextureBlend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        section = ground.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic);
        ASSERT_TRUE(section);
        section->LoadNow();
    }
    // Saves the section and returns the bytes, for comparing its state before and after an edit.
    // Saving changes the section's record offset, so the old one is put back and taking a snapshot
    // has no effect of its own. The check is an EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    std::vector<uint8_t> Record()
    {
        CXStreamDynamicBuffer out;
        const int64_t keep = section->RecordOffset();
        EXPECT_TRUE(section->SaveSection(out));
        section->SetRecordOffset(keep);
        return StreamBytes(out);
    }
    // The weight of a texture's layer at (x, y); 0 without one.
    float WeightOf(float x, float y, const KUID& kuid)
    {
        // Only the texture is compared. Of two layers with the same texture at different
        // rotations, the first one counts.
        GroundVertexAccessorRef v = section->GetVertexAccessor(x, y);
        for (int i = 0; i < v->GetLayerCount(); ++i)
            if (v->GetLayerTexture(i) == kuid)
                return v->GetLayerWeight(i);
        return 0.0f;
    }
    static WorldCoordinate At(float x, float y) { return WorldCoordinate(0, 0, x, y, 0.0f); }

    GroundWorkerHost host;
    Ground ground{host};
    // Belongs to the ground, which made it in SetUp; the tests only borrow it.
    GSECTION* section = nullptr;
};

TEST_F(GroundTextureBlend, TheBrushBlendsByWeightAndStrength)
{
    GroundUndoBuffer undo(ground);
    const std::vector<uint8_t> before = Record();
    GEAdjustTexture paint;
    paint.texture = kGrass;
    // Rotation is given in sixteenths of a turn, so 3 is read back from the layer as 3 / 16.
    paint.rotation = 3;
    paint.scale = 5;
    paint.Init(ground, &undo);
    undo.BeginStep();
    // Grass gains weight x strength / 2: a half at the centre, a quarter 10 m out of 20.
    GroundEffector::ApplyBrush(paint, At(100, 100), 20.0f);
    undo.EndStep();
    EXPECT_NEAR(WeightOf(100, 100, kGrass), 0.5f, 1.5f * kByte);
    EXPECT_NEAR(WeightOf(100, 100, GSECTION::kDefaultTexture), 0.5f, 1.5f * kByte);
    EXPECT_NEAR(WeightOf(110, 100, kGrass), 0.25f, 1.5f * kByte);
    EXPECT_NEAR(WeightOf(110, 100, GSECTION::kDefaultTexture), 0.75f, 1.5f * kByte);
    EXPECT_EQ(WeightOf(120, 100, kGrass), 0.0f); // at the radius: untouched
    {
        GroundVertexAccessorRef v = section->GetVertexAccessor(100, 100);
        // The order of the two layers is not part of the rule, so the index of the grass layer is
        // looked up.
        const int grass = v->GetLayerTexture(0) == kGrass ? 0 : 1;
        EXPECT_TRUE(v->HasLayerRotation(grass, 3.0f / 16.0f));
        EXPECT_TRUE(v->HasLayerScale(grass, 5.0f));
    }
    // A second stroke at half strength adds a quarter.
    paint.strength = 0.5f;
    undo.BeginStep();
    GroundEffector::ApplyBrush(paint, At(100, 100), 5.0f);
    undo.EndStep();
    // The centre has weight 1, so this stroke adds 1 x 0.5 / 2 = 0.25 to the 0.5 already there,
    // and the default texture gives up the same amount.
    EXPECT_NEAR(WeightOf(100, 100, kGrass), 0.75f, 2.5f * kByte);
    EXPECT_NEAR(WeightOf(100, 100, GSECTION::kDefaultTexture), 0.25f, 2.5f * kByte);

    // Undo takes both strokes back to the bytes before.
    ASSERT_TRUE(undo.UndoLastStep());
    ASSERT_TRUE(undo.UndoLastStep());
    EXPECT_EQ(Record(), before);
}

TEST_F(GroundTextureBlend, AFullLayerOfTheSameTexturePlacementAndScaleIsNotRecorded)
{
    {
        // Gives the vertex exactly what the brush below would paint: texture, full weight,
        // rotation and scale all agree. If one of them differed, the stroke would have something
        // to do.
        GroundVertexAccessorRef v = section->GetVertexAccessor(100, 100);
        v->SetLayerTexture(0, kGrass);
        v->SetLayerWeight(0, 1.0f);
        v->SetLayerRotation(0, 2.0f / 16.0f);
        v->SetLayerScale(0, 4.0f);
    }
    GroundUndoBuffer undo(ground);
    GEAdjustTexture paint;
    paint.texture = kGrass;
    paint.rotation = 2;
    paint.scale = 4;
    paint.Init(ground, &undo);
    undo.BeginStep();
    GroundEffector::ApplyBrush(paint, At(100, 100), 5.0f);
    EXPECT_EQ(undo.RecordCount(), 0u);
    EXPECT_EQ(WeightOf(100, 100, kGrass), 1.0f);
    // Another rotation is another layer: recorded and blended in.
    paint.rotation = 7;
    GroundEffector::ApplyBrush(paint, At(100, 100), 5.0f);
    // Vertices are 10 m apart, so a radius of 5 m reaches the one at the centre and no other: one
    // vertex, one record.
    EXPECT_EQ(undo.RecordCount(), 1u);
    GroundVertexAccessorRef v = section->GetVertexAccessor(100, 100);
    EXPECT_EQ(v->GetLayerCount(), 2);
    undo.EndStep();
}

TEST_F(GroundTextureBlend, WithThreeOtherTexturesTheWeakestLayerIsRepainted)
{
    {
        GroundVertexAccessorRef v = section->GetVertexAccessor(200, 200);
        // Three layers fill a vertex, and their weights add up to 1. They are set in rising index
        // order because the vertex starts with one layer and grows as each next index is set.
        const std::pair<KUID, float> layers[] = {{kSand, 0.5f}, {kRock, 0.3f}, {kMud, 0.2f}};
        for (int i = 0; i < 3; ++i) {
            v->SetLayerTexture(i, layers[i].first);
            v->SetLayerWeight(i, layers[i].second);
        }
    }
    ASSERT_EQ(section->GetVertexAccessor(200, 200)->GetLayerCount(), 3);
    GEAdjustTexture paint;
    paint.texture = kGrass;
    paint.Init(ground, nullptr);
    GroundEffector::ApplyBrush(paint, At(200, 200), 5.0f);
    // Mud had the smallest share, 0.2, so its layer is the one grass takes over. Sand and rock
    // shrink but keep their order.
    EXPECT_EQ(WeightOf(200, 200, kMud), 0.0f);
    EXPECT_GT(WeightOf(200, 200, kGrass), 0.5f);
    EXPECT_GT(WeightOf(200, 200, kSand), WeightOf(200, 200, kRock));
    EXPECT_GT(WeightOf(200, 200, kRock), 0.0f);
    // The null texture paints nothing.
    GEAdjustTexture none;
    none.Init(ground, nullptr);
    const std::vector<uint8_t> before = Record();
    GroundEffector::ApplyBrush(none, At(300, 300), 30.0f);
    EXPECT_EQ(Record(), before);
}

TEST_F(GroundTextureBlend, RandomRotationsFollowTheSeed)
{
    // Paints six vertices with a fresh brush and returns the rotation each one received. It leaves
    // no grass behind, so a second call meets the same starting layers and only the seed can
    // decide the result.
    auto rotations = [&](uint32_t seed) {
        GEAdjustTexture paint;
        paint.texture = kGrass;
        paint.randomRotation = true;
        paint.SeedRandomRotation(seed);
        paint.Init(ground, nullptr);
        std::vector<int> out;
        for (int i = 0; i < 6; ++i) {
            const float x = 400.0f + 20.0f * float(i);
            // The centres are 20 m apart and the radius is 5 m, so each stroke paints one vertex
            // and draws one rotation.
            GroundEffector::ApplyBrush(paint, At(x, 400), 5.0f);
            GroundVertexAccessorRef v = section->GetVertexAccessor(x, 400);
            for (int r = 0; r < 16; ++r)
                for (int k = 0; k < v->GetLayerCount(); ++k)
                    if (v->GetLayerTexture(k) == kGrass && v->HasLayerRotation(k, float(r) / 16.0f))
                        out.push_back(r);
            // Takes the grass away again, whichever of the two layers it is in.
            section->GetVertexAccessor(x, 400)->RemoveLayer(v->GetLayerTexture(0) == kGrass ? 0 : 1);
        }
        return out;
    };
    const std::vector<int> first = rotations(7);
    // Six vertices and six entries: each grass layer matched exactly one of the sixteen rotations.
    EXPECT_EQ(first.size(), 6u);
    EXPECT_EQ(rotations(7), first);
}

struct StartLayer
{
    KUID kuid;
    float weight;
    int rotation;
};

TEST_F(GroundTextureBlend, SettingATextureLeavesItAloneAtFullWeightWhateverTheBrushWeight)
{
    // Each row starts a vertex with its layers, then one brush of radius 30 m centred on (500, 500).
    struct Case
    {
        float x, y;
        // Empty means that the vertex keeps the default layer it was loaded with.
        std::vector<StartLayer> layers;
    };
    const Case cases[] = {
        {500, 500, {}}, // the default layer at the centre (weight 1)
        {510, 500, {{kSand, 0.6f, 0}, {kRock, 0.4f, 0}}},
        {500, 520, {{kSand, 0.5f, 0}, {kRock, 0.3f, 0}, {kMud, 0.2f, 0}}},
        {520, 520, {{kGrass, 0.7f, 9}, {kMud, 0.3f, 0}}}, // weight 1 - 28.3 / 30: near the edge
        {480, 490, {{kGrass, 1.0f, 1}}},                  // grass at another rotation
    };
    for (const Case& c : cases) {
        if (c.layers.empty())
            continue;
        GroundVertexAccessorRef v = section->GetVertexAccessor(c.x, c.y);
        // Goes from the highest index down, so that removing a layer cannot move one still to be
        // removed. A vertex may hold fewer than three, and indices past its count must do no harm.
        for (int i = 2; i >= 0; --i)
            v->RemoveLayer(i);
        for (size_t i = 0; i < c.layers.size(); ++i) {
            v->SetLayerTexture(int(i), c.layers[i].kuid);
            v->SetLayerWeight(int(i), c.layers[i].weight);
            v->SetLayerRotation(int(i), float(c.layers[i].rotation) / 16.0f);
        }
    }
    GroundUndoBuffer undo(ground);
    const std::vector<uint8_t> before = Record();
    GESetTexture paint;
    paint.texture = kGrass;
    paint.rotation = 3;
    paint.scale = 5;
    paint.strength = 0.1f; // not used
    paint.Init(ground, &undo);
    undo.BeginStep();
    GroundEffector::ApplyBrush(paint, At(500, 500), 30.0f);
    undo.EndStep();
    for (const Case& c : cases) {
        GroundVertexAccessorRef v = section->GetVertexAccessor(c.x, c.y);
        // The brush weight makes no difference. Vertex (500, 520) is 20 m out with weight 1 - 20 /
        // 30 = 0.33 and (520, 520) has about 0.06, yet both end with grass alone, as the centre
        // does.
        ASSERT_EQ(v->GetLayerCount(), 1) << c.x << "," << c.y;
        EXPECT_EQ(v->GetLayerTexture(0), kGrass) << c.x << "," << c.y;
        EXPECT_EQ(v->GetLayerWeight(0), 1.0f) << c.x << "," << c.y;
        EXPECT_TRUE(v->HasLayerRotation(0, 3.0f / 16.0f)) << c.x << "," << c.y;
        EXPECT_TRUE(v->HasLayerScale(0, 5.0f)) << c.x << "," << c.y;
    }
    // At the radius: untouched.
    EXPECT_EQ(WeightOf(530, 500, kGrass), 0.0f);
    EXPECT_EQ(WeightOf(530, 500, GSECTION::kDefaultTexture), 1.0f);

    // A second stroke finds every vertex already set: nothing more is recorded.
    const size_t records = undo.RecordCount();
    EXPECT_GT(records, 0u);
    undo.BeginStep();
    GroundEffector::ApplyBrush(paint, At(500, 500), 30.0f);
    // Asked before EndStep, while the step of this second stroke is still the open one.
    EXPECT_TRUE(undo.StepIsEmpty());
    undo.EndStep();
    EXPECT_EQ(undo.RecordCount(), records);

    // Undo puts every layer back.
    while (undo.UndoLastStep()) {
    }
    // The loop above runs until nothing is left to undo, so this check does not depend on whether
    // the empty step counts as a step.
    EXPECT_EQ(Record(), before);
}

TEST_F(GroundTextureBlend, ANullTextureOrAFullTableLeavesTheVertexUnrecorded)
{
    GroundUndoBuffer undo(ground);
    GESetTexture none;
    none.Init(ground, &undo);
    const std::vector<uint8_t> before = Record();
    undo.BeginStep();
    GroundEffector::ApplyBrush(none, At(300, 300), 30.0f);
    EXPECT_TRUE(undo.StepIsEmpty());
    undo.EndStep();
    EXPECT_EQ(Record(), before);

    // Fill the texture table, then set a texture it cannot take.
    for (int i = 0; i < GSECTION::kSlotCount && section->FindOrAddTextureSlot(KUID(900, i, 0), 255) != 255; ++i) {
    }
    // 255 is the answer when no slot can be given. The loop above asks with a new KUID each time,
    // so that no call finds a slot already taken by its texture, and stops at the first refusal.
    ASSERT_EQ(section->FindOrAddTextureSlot(kMud, 255), 255);
    // A new snapshot, because filling the table has itself changed the section and the earlier
    // bytes no longer serve.
    const std::vector<uint8_t> full = Record();
    GESetTexture paint;
    paint.texture = kMud;
    paint.Init(ground, &undo);
    undo.BeginStep();
    GroundEffector::ApplyBrush(paint, At(300, 300), 30.0f);
    EXPECT_TRUE(undo.StepIsEmpty());
    undo.EndStep();
    EXPECT_EQ(Record(), full);
    // The refused texture must not cost the vertex its old layer, which is why the slot has to be
    // found before anything is removed.
    EXPECT_EQ(WeightOf(300, 300, GSECTION::kDefaultTexture), 1.0f);
}

TEST_F(GroundTextureBlend, SetTexturesRandomRotationsFollowTheSeed)
{
    // Like the helper for the blending brush, but GESetTexture leaves a single layer, so the
    // rotation can be read straight from index 0.
    auto rotations = [&](uint32_t seed) {
        GESetTexture paint;
        paint.texture = kRock;
        paint.randomRotation = true;
        paint.SeedRandomRotation(seed);
        paint.Init(ground, nullptr);
        std::vector<int> out;
        for (int i = 0; i < 8; ++i) {
            const float x = 400.0f + 20.0f * float(i);
            GroundEffector::ApplyBrush(paint, At(x, 600), 5.0f);
            GroundVertexAccessorRef v = section->GetVertexAccessor(x, 600);
            EXPECT_EQ(v->GetLayerCount(), 1);
            // Sixteenths are exact in binary floating point, so the cast cuts nothing off: 5 / 16
            // times 16 is exactly 5.
            out.push_back(int(v->GetLayerRotation(0) * 16.0f));
            // Takes the rock away, so that the second run has to paint every vertex again and
            // draws as many rotations as the first.
            v->SetLayerTexture(0, GSECTION::kDefaultTexture);
        }
        return out;
    };
    const std::vector<int> first = rotations(11);
    EXPECT_EQ(rotations(11), first);
    // Eight draws from sixteen turns are not all one.
    EXPECT_NE(std::count(first.begin(), first.end(), first[0]), 8);
}

// A displacement operation that changes no ground. It keeps the arguments of each call and reports
// a fixed count.
class RecordingDisplacement : public GroundDisplacement
{
public:
    int32_t ApplyDisplacement(Ground& ground, const GroundHeightBitmap* image, int32_t mode, float strength,
                              const WorldBox& box, bool flag, float height, GroundUndoHistory* undo) override
    {
        calls.push_back({&ground, image, mode, strength, box, flag, height, undo});
        // An arbitrary count, which the test looks for in GetChanged to see that the brush passes
        // on the operation's result.
        return 7;
    }
    struct Call
    {
        // The ground, image and undo history are kept as addresses, enough to check identity. The
        // box is a copy, because the argument is a reference that need not outlast the call.
        Ground* ground;
        const GroundHeightBitmap* image;
        int32_t mode;
        float strength;
        WorldBox box;
        bool flag;
        float height;
        GroundUndoHistory* undo;
    };
    std::vector<Call> calls;
};

TEST_F(GroundTextureBlend, TheDisplacementBrushHandsItsStampToTheGround)
{
    RecordingDisplacement displacement;
    GroundUndoBuffer undo(ground);
    GroundHeightBitmap image;
    image.Resize(4, 4);
    WorldBox box;
    WorldCoordinate lo = At(10, 10);
    WorldCoordinate hi = At(50, 60);
    box.InitSpanning(lo, hi);
    GEDisplacementBrush brush;
    brush.Init(ground, &undo);
    // Without an operation or without an image, Apply answers false and calls nothing. The two
    // cases are tried one at a time, so each refusal has a single cause.
    EXPECT_FALSE(brush.Apply(40.0f, 2, &image, box, true, 12.5f)); // no operation yet
    brush.SetDisplacement(&displacement);
    EXPECT_FALSE(brush.Apply(40.0f, 2, nullptr, box, true, 12.5f));
    EXPECT_TRUE(displacement.calls.empty());
    ASSERT_TRUE(brush.Apply(40.0f, 2, &image, box, true, 12.5f));
    EXPECT_EQ(brush.GetChanged(), 7) << "the operation's count";
    ASSERT_EQ(displacement.calls.size(), 1u);
    const RecordingDisplacement::Call& c = displacement.calls[0];
    EXPECT_EQ(c.ground, &ground);
    EXPECT_EQ(c.image, &image);
    EXPECT_EQ(c.mode, 2);
    // The brush takes its strength in percent and the operation as a fraction: 40 becomes 0.4.
    EXPECT_FLOAT_EQ(c.strength, 0.4f);
    EXPECT_FLOAT_EQ(c.box.minX, box.minX);
    EXPECT_FLOAT_EQ(c.box.maxY, box.maxY);
    EXPECT_TRUE(c.flag);
    EXPECT_FLOAT_EQ(c.height, 12.5f);
    EXPECT_EQ(c.undo, &undo);
}

} // namespace texture_blend_tests
