#pragma once

#include "MeshObjectWorld.h"
#include "coordinates/WorldCoordinate.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"
#include "memory/CXAutoReference.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class EnvironmentWorld;
class FXCorona;
class MeshObject;

namespace drive {

struct DriveCoronaView;

// The lamps' coronas of a drive's mesh objects (a signal's lights): each is
// an FXCorona of the drive's environment world, set up with the record its
// owner gave and hanging from the owner's point, so it stands where the
// point stands as the meshes move; its owner sets its target brightness.
// A frame paints them itself (View), so no texture is loaded for them.
//
// The pictures' corona pass (Update) is the corona manager's frame step for
// these lamps: each corona's own fade and visibility (FXCorona::Update) as
// the picture's camera sees it, so a lamp lit fades in within 0.2 s, one
// past its reach or turned from the eye fades out, and one behind the eye
// is hidden. Once a world's pictures run the pass, View shows each lamp as
// the last pass left it; a world whose pictures run none (the drive's) shows
// each lit lamp at its target brightness.
//
// Each corona hangs from a holder point of its own under the owner's point:
// a mesh that goes before its owner let go of its coronas takes the holder
// with it, which lets its counted corona go instead of the point deleting
// it, and its id is forgotten (later calls with it do nothing).
//
// The mesh effects' own coronas (a scenery mesh's "corona" effects) are
// lamps too, set up from their entries (white, facing their point's -z, the
// entry's distance fade and facing): their owner never dims them, and their
// texture is their texture asset's file, looked up as they are made or take
// another texture (the corona manager's registration and texture change,
// which load nothing; an asset not installed shows none). Texts are not made
// here (0: none).
//
// World thread only, like the mesh objects that call it.
class DriveLampCoronas final : public MeshObjectEffects
{
public:
    explicit DriveLampCoronas(EnvironmentWorld& world);
    ~DriveLampCoronas() override;
    DriveLampCoronas(const DriveLampCoronas&) = delete;
    DriveLampCoronas& operator=(const DriveLampCoronas&) = delete;

    uint64_t CreateCorona(W2AttachmentPoint& point, const MeshCoronaEffect& entry, const KUID& texture) override;
    uint64_t CreateLightCorona(W2AttachmentPoint& point, const MeshLightCorona& corona) override;
    void SetCoronaBrightness(uint64_t corona, float brightness) override;
    void SetCoronaTexture(uint64_t corona, const KUID& texture) override;
    void RemoveCorona(uint64_t corona) override;
    uint64_t CreateNameText(W2AttachmentPoint&, const MeshNameEffect&, const Zel::PString&) override { return 0; }
    void SetNameText(uint64_t, const Zel::PString&) override {}
    void DeleteNameText(uint64_t) override {}

    // The live corona of an id; null when none.
    const FXCorona* Find(uint64_t corona) const;
    size_t CountCoronas() const { return m_lamps.size(); }
    // A lit corona as a frame shows it, in cell (0, 0)'s frame given the
    // render origin's cell: false when it is gone, dark or shows no texture
    // (its file, or its group's entry, is not installed). After a pass: false
    // too while the pass left it hidden; its brightness is then its fade's.
    bool View(uint64_t corona, int16_t originX, int16_t originY, DriveCoronaView& out) const;
    // Each lamp of the mesh object's "corona" effects (its FX attachments'
    // with them) as View shows it, appended; the rest are left out.
    void ViewEffects(const MeshObject& mesh, int16_t originX, int16_t originY, std::vector<DriveCoronaView>& out) const;

    // The camera of a corona pass in the render space of the origin's cell:
    // at `eye` looking at `target` (on its target it looks north, level).
    struct PassCamera
    {
        Zel::Vector3 eye;
        Zel::Quaternion orientation;
        Zel::Vector3 look;
    };
    static PassCamera MakePassCamera(const WorldCoordinate& eye, const WorldCoordinate& target, int16_t originX,
                                     int16_t originY);
    // One corona's step of a pass (FXCorona::Update): its fade moved on by
    // `seconds` (none when negative or not finite) as the camera sees it.
    static void PassCorona(FXCorona& corona, float seconds, const PassCamera& camera);

    // The corona pass: every lamp's fade moved on by `seconds` (none when
    // negative or not finite) for a camera at `eye` looking at `target`,
    // the lamps standing in the render space of the origin's cell.
    void Update(float seconds, const WorldCoordinate& eye, const WorldCoordinate& target, int16_t originX,
                int16_t originY);
    bool RunsPass() const { return m_passes; }
    // A digest of what the last pass showed (each lamp's visibility and
    // alpha): it changes while a lamp fades.
    uint64_t Digest() const;

private:
    class Holder;
    struct Lamp;
    // Hangs the corona under the point on a holder of its own: the new lamp's id.
    uint64_t Hang(W2AttachmentPoint& point, const CXAutoReference<FXCorona>& corona, const KUID& asset,
                  std::string file);
    // The file a lamp made from a texture asset shows (its texture's), and that asset.
    static void TakeTextureAsset(Lamp& lamp, const KUID& texture);
    struct Lamp
    {
        Holder* holder = nullptr;
        CXAutoReference<FXCorona> corona;
        KUID asset;
        std::string file; // the asset's file it shows (its group's entry's)
    };

    EnvironmentWorld& m_world;
    std::map<uint64_t, Lamp> m_lamps;
    uint64_t m_next = 0;
    bool m_passes = false;
};

} // namespace drive
