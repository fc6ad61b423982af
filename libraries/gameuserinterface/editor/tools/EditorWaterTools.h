#pragma once

#include "tools/EditorTools.h"

// The topology tab's level and water tools (their ids beside the others').
namespace EditorToolIds
{
inline constexpr int32_t kSetHeight = 12;
inline constexpr int32_t kPaintWater = 13;
inline constexpr int32_t kClearWater = 14;
// 15 is the area-selection tool's (EditorTools.h).
inline constexpr int32_t kFloodWater = 16;
} // namespace EditorToolIds

// Pulls the ground towards a level: the given height, or (sampling) the
// height under the press, so a stroke levels the ground to where it began.
// Each dab moves a vertex by the strength (0: the brush weight); with a
// brush image the image's grey (times the strength when one is set) is the
// share of the way over the brush's square.
class SetHeightTool final : public GroundBrushTool
{
public:
    explicit SetHeightTool(EditorToolWorld world) : GroundBrushTool(world, EditorToolIds::kSetHeight) {}
    void Press() override;

    bool sampleAtPress = true;
    float height = 0.0f; // the level when not sampling; after a sampled press, the sampled one
    float strength = 0.0f;

protected:
    int32_t Dab(const WorldCoordinate& at) override;
};

// Paints water at a level into the 20 m cells under the brush (the ground's
// height at the press plus the depth, or the given level), or clears it.
// Each changed cell is recorded in the stroke's step first.
class WaterBrushTool final : public GroundBrushTool
{
public:
    WaterBrushTool(EditorToolWorld world, bool clear)
        : GroundBrushTool(world, clear ? EditorToolIds::kClearWater : EditorToolIds::kPaintWater), m_clear(clear)
    {
    }
    void Press() override;

    bool levelFromGround = true;
    float depth = 2.0f; // metres over the ground at the press
    float level = 0.0f; // when not from the ground; after a press, the level painted

protected:
    int32_t Dab(const WorldCoordinate& at) override;

private:
    bool m_clear;
};

// Sets a whole body of water (across section borders) to a new level: the
// pressed water's level raised by the step, or lowered with a negative one;
// one undo step.
class FloodWaterTool final : public WorldEditorTool
{
public:
    explicit FloodWaterTool(EditorToolWorld world) : m_w(world) {}
    int32_t GetID() const override { return EditorToolIds::kFloodWater; }
    void Update(float) override {}
    void Press() override;
    void Drag() override {}
    void Release() override {}

    float step = 1.0f;
    // The sections the last press changed.
    int32_t GetFloodedSections() const { return m_flooded; }

private:
    EditorToolWorld m_w;
    int32_t m_flooded = 0;
};
