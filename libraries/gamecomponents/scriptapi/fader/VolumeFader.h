#pragma once

#include <cstdint>
#include <vector>

class SoundManager;

// Where a fader's volume goes: one channel (0 world objects, 1 interface,
// 2 cab interiors) of a sound manager. An interface so that owners and tests
// can give their own outputs.
class VolumeFaderOutput
{
public:
    virtual ~VolumeFaderOutput() = default;
    virtual void SetChannelVolume(int32_t channel, float volume) = 0;
};

// A sound manager's category volumes as a fader output.
class SoundManagerFaderOutput : public VolumeFaderOutput
{
public:
    explicit SoundManagerFaderOutput(SoundManager& manager) : m_manager(manager) {}
    void SetChannelVolume(int32_t channel, float volume) override;

private:
    SoundManager& m_manager;
};

// Moves a volume level toward a target at a fixed rate per second and keeps
// its channels at the resulting volume: its level times its parent's last
// output, or, for a fader without parent, times the user's master volume
// ("master_volume" of the settings group "sound", in percent, read at the
// first update and kept). Channels are told only when the volume changes.
//
// Parent and outputs are not owned and must outlive the fader. One thread
// (the owner's frame).
class VolumeFader
{
public:
    VolumeFader() = default;

    // Adds the output and sets its channel to the current volume at once.
    void AddChannel(VolumeFaderOutput* output, int32_t channel);
    void SetParent(VolumeFader* parent) { m_parent = parent; }
    void SetTarget(float target, float rate);
    void SetImmediate(float value);
    // One step of dt seconds; the new volume.
    float Update(float dt);

    // Where root faders read the master volume (0 to 1); null restores the
    // user setting. For tools and tests that run without the settings store.
    using MasterVolumeSource = float (*)();
    static void SetMasterVolumeSource(MasterVolumeSource source);

    float GetLevel() const { return m_level; }
    float GetOutput() const { return m_output; }

private:
    struct Channel
    {
        VolumeFaderOutput* output;
        int32_t channel;
    };

    float MasterVolume();

    float m_level = 1.0f;
    VolumeFader* m_parent = nullptr;
    std::vector<Channel> m_channels;
    float m_target = 0.0f;
    float m_rate = 0.0f;
    float m_output = 0.0f;
    float m_master = -1.0f; // not read yet
};
