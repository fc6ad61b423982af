/*
 * Steps a volume level toward its target and sends level times factor to the channels when that
 * product changes. A child reads its parent's last output, so update the parent first in a frame
 * or the child lags one step behind.
 */
#include "fader/VolumeFader.h"

#include "SoundManager.h"
#include "containers/TagContainer.h"
#include "index/AssetIndex.h"

#include <atomic>

namespace {
std::atomic<VolumeFader::MasterVolumeSource> g_masterSource{nullptr};
}

void VolumeFader::SetMasterVolumeSource(MasterVolumeSource source)
{
    g_masterSource.store(source);
}

void SoundManagerFaderOutput::SetChannelVolume(int32_t channel, float volume)
{
    m_manager.SetCategoryVolume(channel, volume);
}

void VolumeFader::AddChannel(VolumeFaderOutput* output, int32_t channel)
{
    if (!output)
        return;
    m_channels.push_back({output, channel});
    output->SetChannelVolume(channel, m_output);
}

void VolumeFader::SetTarget(float target, float rate)
{
    m_target = target;
    m_rate = rate;
}

void VolumeFader::SetImmediate(float value)
{
    // Channels hear of the new value at the next Update, not here.
    m_level = value;
    m_target = value;
    m_rate = 0.0f;
}

float VolumeFader::MasterVolume()
{
    if (m_master < 0.0f) {
        if (MasterVolumeSource source = g_masterSource.load())
            return m_master = source();
        // A setting of 80 becomes 0.8; zero or a negative percentage becomes 0.
        const float percent = KOBGetSettingsSection("sound").GetFloat(Zel::PString("master_volume"), 100.0f);
        m_master = percent > 0.0f ? percent / 100.0f : 0.0f;
    }
    return m_master;
}

float VolumeFader::Update(float dt)
{
    if (m_target > m_level) {
        m_level += dt * m_rate;
        // Stops an overshoot: level 0.9, target 1, rate 2 and dt 0.1 would give 1.1 and is held at
        // 1.
        if (m_level > m_target)
            m_level = m_target;
    } else if (m_target < m_level) {
        m_level -= dt * m_rate;
        if (m_level < m_target)
            m_level = m_target;
    }
    const float factor = m_parent ? m_parent->GetOutput() : MasterVolume();
    const float output = m_level * factor;
    if (output != m_output) {
        m_output = output;
        for (const Channel& c : m_channels)
            c.output->SetChannelVolume(c.channel, output);
    }
    return m_output;
}
