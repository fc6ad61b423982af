/*
 * Stands in for the game world the environment runs in, so that a test sets plain fields and reads
 * back plain records. The getters hand out those fields as they are, with no checks, and most
 * calls back into the world append to a vector, move a counter or set a flag. PlayAmbient gives
 * the caller a RecordingSound that writes to the world's own log, so starts, fades and stops stand
 * there in the order they were asked for.
 */
#pragma once

// A world for the environment's tests: a scene when asked for (over the
// recording server the test makes first), a camera and focus it is told,
// and a record of the script messages and sounds it is asked for.

#include "environment/EnvironmentWorld.h"
#include "nodes/ClientScene.h"

#include <memory>
#include <string>
#include <vector>

namespace envtest {

class RecordingSound : public EnvironmentSound
{
public:
    explicit RecordingSound(std::vector<std::string>& log, std::string file) : m_log(log), m_file(std::move(file)) {}
    void SetVolume(float v) override { volume = v; }
    void Stop() override { m_log.push_back("stop " + m_file); }
    void FadeOut(int32_t ms) override { m_log.push_back("fade " + m_file + " " + std::to_string(ms)); }
    float volume = 0.0f;

private:
    // This refers to the log of the TestWorld that made the sound, so the world must outlive it:
    // tests declare the world before the environment.
    std::vector<std::string>& m_log;
    std::string m_file;
};

class TestWorld : public EnvironmentWorld
{
public:
    explicit TestWorld(bool rendered = false)
    {
        if (rendered)
            scene = std::make_unique<ClientScene>();
    }
    bool IsPaused() const override { return paused; }
    float GetLatitude() const override { return latitude; }
    ClientScene* GetClientScene() const override { return scene.get(); }
    WorldCoordinate GetCameraCoordinate() const override { return camera; }
    Zel::Quaternion GetCameraOrientation() const override { return cameraOrientation; }
    WorldCoordinate GetFocusCoordinate() const override { return focus; }
    double GetGlobalClock() const override { return clock; }
    void PostScriptMessage(const char* major, const char* minor) override
    {
        messages.push_back(std::string(major) + "/" + minor);
    }
    void SetModified() override { modified = true; }
    FXCoronaManager* GetCoronaManager() const override { return coronas; }
    void AddReplicationNode() override { ++replication; }
    void RemoveReplicationNode() override { --replication; }
    void MarkReplicationDirty() override { ++dirty; }
    bool HasSoundAsset() const override { return sounds; }
    std::unique_ptr<EnvironmentSound> PlayAmbient(const char* file, float volume, int32_t fadeIn) override
    {
        log.push_back(std::string("play ") + file + " " + std::to_string(fadeIn));
        auto sound = std::make_unique<RecordingSound>(log, file);
        // The volume is kept on the sound and is not part of the log entry, which holds just the
        // file and the fade-in.
        sound->SetVolume(volume);
        return sound;
    }

    std::unique_ptr<ClientScene> scene;
    bool paused = false;
    float latitude = 0.0f;
    WorldCoordinate camera;
    Zel::Quaternion cameraOrientation;
    WorldCoordinate focus;
    double clock = 0.0;
    std::vector<std::string> messages;
    bool modified = false;
    FXCoronaManager* coronas = nullptr;
    // Adds less removes, so 1 means one node is still in place.
    int replication = 0;
    int dirty = 0;
    bool sounds = false;
    std::vector<std::string> log;
};

} // namespace envtest
