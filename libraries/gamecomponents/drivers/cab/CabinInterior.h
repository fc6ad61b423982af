#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CabinControl;

// One corner of the lever notch overlay: position in the pivot's frame,
// colour (red, green, blue, alpha, 0..1; the render utilities pack it into
// the 32-bit vertex colour) and texture coordinates.
struct CabinOverlayVertex
{
    float x, y, z;
    float red, green, blue, alpha;
    float u, v;
};

// What a cab control asks of the cab interior it belongs to: the interior's
// mesh table (names, and the meshes it turns, animates, moves and shows),
// the cab script's report of a user change, the cab sounds, whether the cab
// is active, the pointer capture of the driver interface, the texts of the
// interior asset and of the interface, the units setting, and the render
// client pieces of the digital dials' text and the levers' notch overlays.
// The interior object implements it; tests use a recording fake.
class CabinInterior
{
public:
    static constexpr int32_t kSoundValue = 500;

    virtual ~CabinInterior() = default;

    virtual std::string GetMeshName(uint32_t index) const = 0;
    // -1 when no entry has the name.
    virtual int32_t FindMeshIndex(const std::string& name) const = 0;
    // Translation, then a turn of zTurn radians about the mesh's local z axis.
    virtual void SetMeshTransform(uint32_t /*index*/, float /*x*/, float /*y*/, float /*z*/, float /*zTurn*/) {}
    virtual int32_t GetAnimationFrameCount(uint32_t /*index*/) const { return 0; }
    virtual void SetAnimationFrame(uint32_t /*index*/, float /*frame*/) {}
    virtual void SetMeshVisible(uint32_t /*index*/, bool /*visible*/, float /*fadeSeconds*/) {}
    virtual bool IsMeshVisible(uint32_t /*index*/) const { return true; }
    // Whether the mesh hangs at an attachment point of its parent mesh (digital dials need one).
    virtual bool IsMeshAttached(uint32_t /*index*/) const { return true; }

    // "$void@Cabin::UserSetControl(CabinControl,float)" with the settled value.
    virtual void UserSetControl(CabinControl& control) = 0;
    virtual bool IsActive() const { return true; }
    // A cab sound event for the control's name (played with the value
    // kSoundValue; looping ones fade);
    // dropping the handle of a looping one stops it.
    virtual std::shared_ptr<void> PlaySound(const char* event, const std::string& object, bool looping) = 0;
    virtual void CapturePointer(bool /*capture*/) {}

    // The interior asset's "string-table" text of a token ("" none) and an
    // interface string looked up without a warning (the key when missing).
    virtual std::string GetAssetString(const std::string& /*token*/) const { return std::string(); }
    virtual std::string GetInterfaceString(const std::string& key) const { return key; }
    // The script interface's units setting: metric (0 and 3) or imperial.
    virtual bool IsMetric() const { return true; }

    // The digital dial's 3-D text: made once, at the mesh's place under its
    // attachment point, in a font, size and colour (red, green, blue, alpha,
    // 0..1); then its shown text. And the fire effect's record.
    virtual void CreateDialText(uint32_t /*index*/, const std::string& /*font*/, float /*size*/,
                                const float (&/*rgba*/)[4])
    {
    }
    virtual void SetDialText(uint32_t /*index*/, const std::string& /*text*/) {}
    virtual void RecordFireLife(float /*life*/) {}

    // The lever's notch overlay: the marks as one mesh (null texture: none
    // can be built), its removal, its placement on the handle's pivot, and
    // the tooltip label's registration with the overlay registry.
    virtual bool HasOverlayTexture() const { return true; }
    virtual void ShowOverlay(uint32_t /*index*/, const std::vector<CabinOverlayVertex>& /*vertices*/,
                             const std::vector<uint16_t>& /*indices*/)
    {
    }
    virtual void RemoveOverlay(uint32_t /*index*/) {}
    virtual void PlaceOverlay(uint32_t /*index*/) {}
    virtual void RegisterLabel(CabinControl& /*control*/, bool /*registered*/) {}
};
