#pragma once

#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <random>
#include <set>
#include <tuple>
#include <vector>

class Ground;
class GSECTION;
class GroundVertexAccessor;

// A grey height image: 32-bit pixels whose three low bytes are red (bits
// 16..23), green and blue. Exported pixels carry alpha 255.
struct GroundHeightBitmap
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels; // row-major, width x height

    // False (and an empty image) for sizes outside 1..8192 a side.
    bool Resize(int32_t w, int32_t h);
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void Set(int32_t x, int32_t y, uint32_t p) { pixels[size_t(y) * size_t(width) + size_t(x)] = p; }
    static uint32_t Grey(uint8_t level) { return 0xFF000000u | (uint32_t(level) << 16) | (uint32_t(level) << 8) | level; }
};

// What ground edits need of the editor's undo history: each item is recorded
// before it changes, once per step. The editor's own history implements it;
// GroundUndoBuffer below is the ground's own form for tools without one.
class GroundUndoHistory
{
public:
    virtual ~GroundUndoHistory() = default;
    virtual bool HasOpenStep() const = 0;
    virtual void BeginStep() = 0;
    virtual void EndStep() = 0;
    // Whether the open step holds no record.
    virtual bool StepIsEmpty() const = 0;
    virtual void RecordModifyVertex(const WorldCoordinate& position) = 0;
    virtual void RecordModifySection(GSECTION& section) = 0;
    // A water cell (ix, iy) of a section before it is created, deleted or changed.
    virtual void RecordWaterCell(GSECTION& section, int ix, int iy) = 0;
    virtual void SetRouteModified() = 0;

    void BeginStepIfNone()
    {
        if (!HasOpenStep())
            BeginStep();
    }
};

// Undo steps kept in memory: a vertex as its record bytes (by position), a
// section as its whole record, a water cell as its height or absence. Undo
// puts the bytes back in reverse order; a vertex or section that has gone
// since is skipped. World thread only.
class GroundUndoBuffer : public GroundUndoHistory
{
public:
    explicit GroundUndoBuffer(Ground& ground) : m_ground(ground) {}

    bool HasOpenStep() const override { return m_open; }
    void BeginStep() override;
    void EndStep() override;
    bool StepIsEmpty() const override;
    void RecordModifyVertex(const WorldCoordinate& position) override;
    void RecordModifySection(GSECTION& section) override;
    void RecordWaterCell(GSECTION& section, int ix, int iy) override;
    void SetRouteModified() override { m_routeModified = true; }

    bool RouteModified() const { return m_routeModified; }
    size_t StepCount() const { return m_steps.size(); }
    size_t RecordCount() const;
    // Restores the last closed (or the open) step and drops it; false when there is none.
    bool UndoLastStep();

private:
    enum class Kind : uint8_t
    {
        Vertex,
        Section,
        Water
    };
    struct Record
    {
        Kind kind = Kind::Vertex;
        WorldCoordinate position;
        uint32_t cell = 0;
        int ix = 0;
        int iy = 0;
        bool hadWater = false;
        float waterHeight = 0.0f;
        std::vector<uint8_t> bytes;
    };
    using Key = std::tuple<int, int32_t, int32_t, int32_t, int32_t>;

    GSECTION* SectionOfCell(uint32_t cell);
    bool Seen(const Key& key);

    Ground& m_ground;
    std::vector<std::vector<Record>> m_steps;
    std::set<Key> m_seen;
    bool m_open = false;
    bool m_routeModified = false;
};

// A tool that changes vertices with a weight (1 at a brush's centre, falling
// to 0 at its edge). ApplyBrush records each vertex for undo before handing
// it to the effector.
class GroundEffector
{
public:
    virtual ~GroundEffector() = default;
    void Init(Ground& ground, GroundUndoHistory* undo)
    {
        m_ground = &ground;
        m_undo = undo;
    }
    // Every vertex strictly within the radius of the position (in x and y),
    // with weight 1 - distance / radius; the number of vertices changed.
    static int ApplyBrush(GroundEffector& effector, WorldCoordinate position, float radius);
    virtual void ApplyToVertex(GroundVertexAccessor& vertex, float weight) = 0;

protected:
    // An effector that may leave a vertex as it is records the vertex itself
    // (RecordVisitedVertex) only when it changes it; the others are recorded
    // by the brush before every visit.
    virtual bool RecordsOwnChanges() const { return false; }
    void RecordVisitedVertex()
    {
        if (m_undo != nullptr)
            m_undo->RecordModifyVertex(m_visited);
    }

    Ground* m_ground = nullptr;
    GroundUndoHistory* m_undo = nullptr;

private:
    WorldCoordinate m_visited;
};

// Raises (or with a negative amount lowers) heights by amount x weight,
// kept within the edit limits.
class GEAdjustHeight : public GroundEffector
{
public:
    explicit GEAdjustHeight(float amount) : m_amount(amount) {}
    void ApplyToVertex(GroundVertexAccessor& vertex, float weight) override;

private:
    float m_amount;
};

// Blends a texture in: the layer that holds it at the same rotation and
// scale (else a free layer, else the weakest) gains weight x strength / 2
// (up to full), the other layers give it up in proportion. A layer already
// at full weight, a null texture or a section whose texture table is full
// leaves the vertex as it is, unrecorded.
class GEAdjustTexture : public GroundEffector
{
public:
    void ApplyToVertex(GroundVertexAccessor& vertex, float weight) override;
    // The random rotations' sequence (for repeatable tests).
    void SeedRandomRotation(uint32_t seed) { m_random.seed(seed); }

    KUID texture;
    int32_t rotation = 0; // sixteenths of a turn, 0..15
    int32_t scale = 0;    // 0..15
    float strength = 1.0f;
    bool randomRotation = false;

protected:
    bool RecordsOwnChanges() const override { return true; }
    // The rotation to paint, as a fraction of a turn: random when asked, else rotation / 16.
    float NextRotation();

private:
    std::minstd_rand m_random{1};
};

// Sets a texture outright, whatever the weight: the vertex's layers are
// cleared (last first) and layer 0 takes the texture at full weight with the
// rotation and scale chosen as GEAdjustTexture chooses them (the strength is
// not used). A null texture, a section whose texture table is full, or a
// vertex that already holds just that layer leaves the vertex as it is,
// unrecorded.
class GESetTexture : public GEAdjustTexture
{
public:
    void ApplyToVertex(GroundVertexAccessor& vertex, float weight) override;
};

// The ground's displacement operation: stamps a brush image over the box
// (the ground opens an undo step itself when none is open); the vertices
// changed.
class GroundDisplacement
{
public:
    virtual ~GroundDisplacement() = default;
    virtual int32_t ApplyDisplacement(Ground& ground, const GroundHeightBitmap* image, int32_t mode, float strength,
                                   const WorldBox& box, bool flag, float height, GroundUndoHistory* undo) = 0;
};

// The ground's own displacement operation (Ground::ApplyDisplacement with
// the box left as given; the brush's flag stamps about mid grey). Stateless:
// one serves every ground.
class GroundDisplacementStamp final : public GroundDisplacement
{
public:
    int32_t ApplyDisplacement(Ground& ground, const GroundHeightBitmap* image, int32_t mode, float strength,
                              const WorldBox& box, bool flag, float height, GroundUndoHistory* undo) override;
    static GroundDisplacementStamp& Get();
};

// The height tools' brush when a brush image is chosen: hands the image, the
// mode, strength / 100, the box, the flag and the height (relative to the
// route's base height) to the ground's displacement operation.
class GEDisplacementBrush : public GroundEffector
{
public:
    void ApplyToVertex(GroundVertexAccessor&, float) override {}
    void SetDisplacement(GroundDisplacement* displacement) { m_displacement = displacement; }
    // False (and nothing changed) without a ground, an operation or an image.
    bool Apply(float strength, int32_t mode, const GroundHeightBitmap* image, WorldBox box, bool flag, float height);
    // The vertices the last Apply changed.
    int32_t GetChanged() const { return m_changed; }

private:
    GroundDisplacement* m_displacement = nullptr;
    int32_t m_changed = 0;
};
