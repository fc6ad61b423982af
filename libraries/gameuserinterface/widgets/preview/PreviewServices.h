#pragma once

#include "kuid/KUID.h"
#include "persistence/W2ServiceSlot.h"

#include <atomic>
#include <cstdint>
#include <memory>

class DisplayInterface;

// What framing a previewed asset needs to know of its spec.
struct PreviewSpecFacts
{
    bool mesh = false;          // a mesh object: its default mesh's box and scale below
    bool trackside = false;     // a trackside object: the mesh box moves by its "trackside" distance
    bool spline = false;        // a track or other spline
    bool bridge = false;        // a bridge spline, raised to its "height"
    bool groundTexture = false; // a ground texture
    bool vehicle = false;       // a rail vehicle, with its front and back limits
    float boxMin[3] = {0, 0, 0};
    float boxMax[3] = {0, 0, 0};
    float meshScale = 1.0f;
    float tracksideDistance = 0.0f;
    float bridgeHeight = 0.0f;
    float frontLimit = 1.0f;
    float backLimit = 1.0f;
};

// Where a preview camera's element meets its module and its camera: the
// module's pointer-down state and the render-client camera's transform.
class PreviewCameraHost
{
public:
    virtual ~PreviewCameraHost() = default;
    virtual bool IsPointerDown() const { return false; }
    virtual void SetPointerDown(bool) {}
    // World position (tile offsets applied) and orientation (x, y, z, w).
    virtual void SetCameraTransform(const double /*position*/[3], const float /*orientation*/[4]) {}
};

// A small world of its own that a 3-D view renders into a texture.
class PreviewWorld : public PreviewCameraHost
{
public:
    // LoadObjectPreview posted to the world's command queue; the world lowers
    // the counter when it is done (null: no counter).
    virtual void PostLoadObjectPreview(const KUID& asset, std::atomic<int32_t>* pending) = 0;
    virtual double GetClock() = 0;
    virtual int32_t GetCaptureWidth() = 0;
    // The view takes the new size and a new render target.
    virtual void Resize(int32_t width, int32_t height) = 0;
    // Vehicles shown later stand on the alternative preview track where it
    // is installed (the object preview module's world asks for it).
    virtual void SetAlternativeTrack(bool /*on*/) {}
    // The rendered picture into the quad (corners from the top left
    // clockwise, with their texture coordinates); false when there is none.
    virtual bool DrawCapture(DisplayInterface& display, const float x[4], const float y[4], const float u[4],
                             const float v[4]) = 0;
};

// The asset layers and render client behind previews. The program installs
// them; the defaults know no specs and make no worlds.
class PreviewServices : public W2ServiceSlot<PreviewServices>
{
public:
    enum class Lookup
    {
        Pending, // the spec is still loading
        None,    // no spec
        Ready,
    };
    virtual ~PreviewServices() = default;
    virtual Lookup GetSpecFacts(const KUID&, PreviewSpecFacts&) { return Lookup::None; }
    // Scene, view, capture texture and a world state named "IView3D", its
    // camera at near 0.1 and far 1000; null when they cannot be made.
    virtual std::unique_ptr<PreviewWorld> CreateWorld(int32_t /*width*/, int32_t /*height*/) { return nullptr; }
    // The busy indicator <kuid:30501:543332> in the square, white.
    virtual void DrawSpinner(DisplayInterface&, float /*half*/) {}
};
