#pragma once

#include "coordinates/WorldCoordinate.h"
#include "math/ZelQuaternion.h"

#include <cstdint>
#include <memory>

class ClientScene;
class FXCoronaManager;
class HolvarRenderCommandThread;
class W2RenderOrigin;

// A looping ambient sound the environment started (rain, under water).
class EnvironmentSound
{
public:
    virtual ~EnvironmentSound() = default;
    virtual void SetVolume(float volume) = 0;
    virtual void Stop() = 0;
    virtual void FadeOut(int32_t milliseconds) = 0;
};

// What the environment, its sky and its coronas need of their world: the
// pause state and latitude, the render scene and the camera, the script
// messages it posts, the corona manager, the post-processing choice of
// plain coronas, multiplayer replication and the ambient sounds of the
// built-in sound asset. The world's adapter implements it; the defaults are
// a world that renders nothing, is never paused, lies on the equator and
// has no sounds, peers or scripts.
class EnvironmentWorld
{
public:
    virtual ~EnvironmentWorld() = default;

    // Paused without a single step to let through.
    virtual bool IsPaused() const { return false; }
    // Degrees, positive north.
    virtual float GetLatitude() const { return 0.0f; }
    // Null in a world that is not rendered.
    virtual ClientScene* GetClientScene() const { return nullptr; }
    virtual WorldCoordinate GetCameraCoordinate() const { return WorldCoordinate(); }
    virtual Zel::Quaternion GetCameraOrientation() const { return Zel::Quaternion(); }
    virtual WorldCoordinate GetFocusCoordinate() const { return WorldCoordinate(); }
    virtual WorldCoordinate::CellPair GetRenderOriginCell() const { return WorldCoordinate::CellPair{0, 0}; }
    // The floating origin and the world's command thread, for origin observers.
    virtual W2RenderOrigin* GetRenderOrigin() const { return nullptr; }
    virtual HolvarRenderCommandThread* GetWorldThread() const { return nullptr; }
    // Seconds of the global clock.
    virtual double GetGlobalClock() const;

    // A script message from the world's node to every listener.
    virtual void PostScriptMessage(const char* /*major*/, const char* /*minor*/) {}
    // The world has unsaved changes.
    virtual void SetModified() {}
    virtual FXCoronaManager* GetCoronaManager() const { return nullptr; }
    // The post-processing controller's answer: 1 plain coronas wanted, 0 not,
    // -1 there is no controller.
    virtual int32_t PlainCoronasWanted() const { return -1; }

    // Replication: the node joins or leaves the manager (persistent), and
    // asks for its records to be sent.
    virtual void AddReplicationNode() {}
    virtual void RemoveReplicationNode() {}
    virtual void MarkReplicationDirty() {}

    // Whether the built-in sound asset <kuid:570470:100003> is there.
    virtual bool HasSoundAsset() const { return false; }
    // A looping sound of that asset's file at the volume, fading in; null
    // when none could be made.
    virtual std::unique_ptr<EnvironmentSound> PlayAmbient(const char* /*file*/, float /*volume*/, int32_t /*fadeInMs*/)
    {
        return nullptr;
    }
};
