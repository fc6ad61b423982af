#pragma once

#include "junction/JunctionGeometry.h"
#include "math/ZelQuaternion.h"
#include "memory/CXAutoReference.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "splinemesh/SplineMeshParams.h"
#include "ui/ResourceHandle.h"
#include "world/TrackMeshWorld.h"

#include <array>
#include <cstdint>
#include <memory>

class WorldCel;

// The superelevation of the piece of track an animated part covers.
struct JunctionBankProfile
{
    LinearRamp degree;
    LinearRamp limit;
    LinearRamp curvature;
};

// A switch blade mesh as the track type has it, modelled straight along -y
// from its end (y = 0) to its tip, with the sizes that shape it.
struct JunctionBladeConfig
{
    ResourceHandle mesh;
    float bladeLength = 0.0f;
    float railWidth = 0.0f;
    float smallestWidth = 0.0f;
    float taperLength = 0.0f;
    int32_t frameCount = 0;
};

// The stretcher bar mesh: its extents along y and x.
struct JunctionStretcherConfig
{
    ResourceHandle mesh;
    float length = 0.0f;
    float width = 0.0f;
    int32_t frameCount = 0;
};

// The box of a shaped mesh about its renderable's position.
struct JunctionPartBounds
{
    Zel::Vector3 minimum;
    Zel::Vector3 maximum;
};

// Bends a copied blade mesh along the leg the blade becomes the rail of: the
// taper over the blade's start .. full-width point, planed so no point of it
// passes the stock rail's gauge face (unless banked), the rest to its end;
// positions relative to the returned position (in the position cell).
bool BuildBladeGeometry(const TrackDimensions& dims, int16_t cellX, int16_t cellY, const JunctionBladeConfig& config,
                        const JunctionBladeRecord& record, const JunctionBankProfile* profile,
                        HolvarIndexedMeshDefinition& mesh, Zel::Vector3& position, Zel::Quaternion& orientation,
                        JunctionPartBounds* bounds = nullptr);
// Places the stretcher bar ahead of the blades, its width scaled to the gap
// between them at its place.
bool BuildStretcherGeometry(const TrackDimensions& dims, int16_t cellX, int16_t cellY, const JunctionStretcherConfig& config,
                            const JunctionStretcherRecord& record, const JunctionBladeConfig& firstBlade,
                            const JunctionBladeRecord& blade0, const JunctionBladeRecord& blade1,
                            const JunctionBankProfile* profile, HolvarIndexedMeshDefinition& mesh, Zel::Vector3& position,
                            Zel::Quaternion& orientation);
// A level of detail whose chunks own copies of the source's vertex and
// index data (null when a chunk lacks vertices, indices or material).
CXAutoReference<HolvarIndexedMeshDefinition> CopyJunctionPartMesh(const HolvarIndexedMeshDefinition& source);

// The two blades and the stretcher of one switch end, shaped for it and
// animated as the switch is thrown: each part's position is a fraction of
// its animation (frame = (frames - 1) x position), moved toward the
// switch's direction at its rate each frame and held between 0 and its
// throw. The parts reach the screen through the world's blade view.
//
// World thread only: built where the procedural track builds its meshes,
// updated by its time updater with the world's other time updaters.
class JunctionBladeSet
{
public:
    using Part = TrackMeshAnimatedPart;

    explicit JunctionBladeSet(TrackMeshWorld* world);
    ~JunctionBladeSet();
    JunctionBladeSet(const JunctionBladeSet&) = delete;
    JunctionBladeSet& operator=(const JunctionBladeSet&) = delete;

    // Blade configurations: right rail's, then left rail's, paired with
    // blade records 0 and 1. False when a mesh is missing or cannot be
    // shaped; the set is then to be discarded.
    bool Build(int16_t cellX, int16_t cellY, const JunctionBladeConfig* configs[2], const JunctionBladeRecord* records[2],
               const JunctionBankProfile* profiles[2], const JunctionStretcherConfig& stretcherConfig,
               const JunctionStretcherRecord& stretcherRecord, const JunctionBankProfile* stretcherProfile,
               const TrackDimensions& dims);
    // Sets the parts for the switch's direction (0, or 2 for "not 0") and
    // starts following the switch at the vertex.
    void Initialise(int32_t direction, const WorldCel* cel, uint32_t vertexId);
    // Moves the parts toward the direction for a step of seconds.
    void Update(int32_t direction, float step);
    void ShowIn(TrackMeshBladeView* view);
    void RemoveFromParent();

    // Position of a part (0, 1 blades; 2 stretcher) as a fraction.
    float GetPosition(int part) const;
    float GetBladeMax(int i) const { return m_bladeMax[size_t(i & 1)]; }
    float GetBladeRate() const { return m_bladeRate; }
    float GetStretcherMax() const { return m_stretcherMax; }
    float GetStretcherRate() const { return m_stretcherRate; }
    int32_t GetDirection() const { return m_direction; }
    const Part& GetPart(int i) const { return m_parts[size_t(i)]; }
    bool IsFollowing() const { return m_updater != nullptr; }

private:
    class Updater;
    void SetPosition(int part, float position);

    TrackMeshWorld* m_world;
    TrackMeshBladeView* m_view = nullptr;
    int32_t m_direction = 0;
    std::array<Part, 3> m_parts;
    float m_bladeMax[2] = {1.0f, 1.0f};
    float m_bladeRate = 1.0f;
    float m_stretcherMax = 1.0f;
    float m_stretcherRate = 1.0f;
    std::unique_ptr<Updater> m_updater;
};
