#pragma once

#include "AssetPreviewRenderer.h"
#include "preview/PreviewServices.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class MapKindWorld;
class W2WorldState;

// A 3-D view's preview world: a world state of its own named "IView3D" whose
// thread (its loop runs no frames, only jobs) loads the previewed asset's
// mesh, stands the asset at the preview centre (kPreviewCentre: cell 0, 0 at
// 360, 360, 0, where the preview cameras look) and draws it through a render
// server of its own into the capture picture. A track asset is its preview
// track (10 m of it, a bridge 100 m), a vehicle stands on 200 m of the
// default preview track (of the alternative preview track, when the world
// is asked for it and that track is installed: the object preview module's
// world), a trackside object its
// trackside distance right of
// 50 m of it, a consist its vehicles coupled on N x 50 + 200 m of it. Until
// the view's camera moves, the camera frames the mesh
// (without the track a vehicle or trackside object stands on) from the
// south-west and above; SetCameraTransform
// (the camera element's world position and orientation, looking down its -z)
// takes over and draws again. A null KUID clears the preview to the sky.
// Each load also stages the asset in the world (W2WorldStateLoadSave::
// LoadObjectPreview over the asset preview's stage: a trackside object on
// the world's preview track, a scenery object at the centre, placed in its
// object list); the picture stays the mesh, with the world's junction
// overlays, which the placed object registers, drawn over it.
//
// Threads: the view calls from its own thread; loads and draws run on the
// world's. m_lock guards the picture, the camera and the size.
class AssetPreviewWorld final : public PreviewWorld
{
public:
    static constexpr double kPreviewCentre[3] = {360.0, 360.0, 0.0};

    // False (no world) when the render server does not start.
    static std::unique_ptr<AssetPreviewWorld> Create(int32_t width, int32_t height, const std::string& shaderFolder,
                                                     std::string& error);
    ~AssetPreviewWorld() override;

    void PostLoadObjectPreview(const KUID& asset, std::atomic<int32_t>* pending) override;
    double GetClock() override;
    int32_t GetCaptureWidth() override;
    void Resize(int32_t width, int32_t height) override;
    // The picture does not reach an interface target yet (no target binds a
    // picture from pixels): false.
    bool DrawCapture(DisplayInterface& display, const float x[4], const float y[4], const float u[4],
                     const float v[4]) override;
    void SetCameraTransform(const double position[3], const float orientation[4]) override;

    // The newest capture (empty before the first draw) and the asset it shows.
    PreviewPicture GetCapture() const;
    KUID GetShownAsset() const;
    // The last load's or draw's failure, empty when it went well.
    std::string GetLastError() const;
    // Waits for every job posted before; false when they did not end within the limit.
    bool Flush(std::chrono::seconds limit = std::chrono::seconds(60));
    // Runs the body on the world's thread (the thread a preview module runs on) and waits.
    bool Run(const std::function<void()>& body, std::chrono::seconds limit = std::chrono::seconds(60));
    // Loads, draws or captures posted and not yet done.
    bool IsBusy() const { return m_queued.load() > 0; }
    // The light of later draws (drawn again at once).
    void SetLight(const PreviewLight& light);
    // Whether later vehicles stand on the alternative preview track.
    void SetAlternativeTrack(bool on) override { m_alternativeTrack.store(on); }
    // Draws again and hands the picture to the callback on the world's thread.
    void Capture(std::function<void(const PreviewPicture&)> done);
    // The preview's world state (its junction overlays are drawn over the
    // mesh): for calls on its thread (Run).
    W2WorldState& GetWorldState() { return *m_world; }
    // Draws again (posted).
    void PostRedraw()
    {
        Post([this] { Redraw(); });
    }

private:
    AssetPreviewWorld(int32_t width, int32_t height, std::string shaderFolder);
    // A job of the world counted while it waits and runs.
    void Post(std::function<void()> job);
    // World thread.
    void Redraw();

    std::unique_ptr<W2WorldState> m_world;
    // The map kinds of the world's stage objects (world thread).
    std::unique_ptr<MapKindWorld> m_kinds;
    std::unique_ptr<AssetPreviewRenderer> m_renderer; // world thread
    PreviewMesh m_mesh;                               // world thread
    std::string m_shaderFolder;
    std::atomic<int32_t> m_queued{0};
    std::atomic<bool> m_alternativeTrack{false};
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();

    mutable std::mutex m_lock;
    int32_t m_width, m_height;
    bool m_ownCamera = false;
    double m_eye[3] = {0, 0, 0};
    double m_target[3] = {0, 0, 0};
    KUID m_shown;
    PreviewLight m_light;
    PreviewPicture m_capture;
    std::string m_error;
};

// The program's previews: spec facts for framing from the asset's records
// (its kind, and its mesh's box for a mesh), and preview worlds over the
// installation's shaders.
class AssetPreviewServices final : public PreviewServices
{
public:
    explicit AssetPreviewServices(std::string shaderFolder) : m_shaderFolder(std::move(shaderFolder)) {}

    Lookup GetSpecFacts(const KUID& asset, PreviewSpecFacts& facts) override;
    std::unique_ptr<PreviewWorld> CreateWorld(int32_t width, int32_t height) override;

private:
    std::string m_shaderFolder;
};
