#pragma once

#include "DlgNavPointOverlay.h"
#include "GameDriving.h"
#include "ui/TextureGroup.h"

#include <functional>
#include <memory>

// The navigation-point overlay's world in the game window's drive: the
// driving module's navigation points (the drive's own world's, once it tells
// them), its train, the picture's camera and the icons; distances along the
// track are the drive's, from its train. World thread.
namespace game {

// The asset whose texture entries are the markers' icons (icon n is entry n).
inline constexpr KUID kNavIconAsset{401543, 1162, 0};

// The icons of kNavIconAsset as installed (empty when it is not).
std::unique_ptr<TextureGroup> MakeNavIconTextures();

class GameNavOverlayWorld final : public NavOverlayWorld, public NavOverlayTrack
{
public:
    // frame: the picture's camera and the HUD's state; false without one.
    using Frame = std::function<bool(NavOverlayFrame&)>;
    GameNavOverlayWorld(GameDrivingWorld& world, GameDrivingTrain& train, Frame frame,
                        std::unique_ptr<TextureGroup> icons);

    bool IsDriverReady() const override { return m_world.IsLoadedAndReady(); }
    NavPoints* GetNavPoints() override { return &m_world.GetNavPoints(); }
    // The train's vehicles by their names (their assets).
    const NavTrain* GetTrain() override;
    bool GetFrame(NavOverlayFrame& frame) override { return m_frame && m_frame(frame); }
    NavOverlayTrack& Track() override { return *this; }
    TextureGroup* GetIconTextures() override { return m_icons.get(); }
    void SetIconTextures(std::unique_ptr<TextureGroup> icons) { m_icons = std::move(icons); }
    float GetFadeAlpha() const override { return 0.0f; }
    bool IsMetric() const override { return m_world.GetMetricMode(); }
    // The drive's distance along the track from the train; the camera's
    // without one (a drive that tells no navigation points).
    float TrackDistanceTo(const NavTarget& target, float cameraDistance) override
    {
        float metres = 0.0f;
        return m_world.NavTrackDistance(target.id, metres) ? metres : cameraDistance;
    }

private:
    GameDrivingWorld& m_world;
    GameDrivingTrain& m_train;
    const Frame m_frame;
    std::unique_ptr<TextureGroup> m_icons;
    NavTrain m_navTrain;
};

// The overlay frame's camera from a view of the drive: the eye, its axes
// (screen x to the right, screen y down, z along the view), its near
// distance and the picture's vertical field of view.
void NavFrameFromView(const drive::DriveView& view, float fieldOfView, NavOverlayFrame& frame);

} // namespace game
