/*
 * Loads the settings of the engine instance and applies the processor mask they hold. Start sends
 * LoadSettings through RunGuarded, so nothing is loaded once a report has chosen to abort.
 */
#include "log/ZelEngineApp.h"

#include <sched.h>

#include <atomic>

#include "log/ZelAssertEx.h"

namespace Zel {

namespace {

std::atomic<EngineApp*> g_current{nullptr};

int64_t LoadSettingsGuarded(void* app)
{
    return static_cast<EngineApp*>(app)->LoadSettings() ? 1 : 0;
}

// Sets the process's affinity to the processors of the mask's low 32 bits.
bool SetProcessAffinityMask(uint32_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 32; ++cpu) {
        // Bit n stands for processor n: mask 5 selects 0 and 2.
        if (mask & (1u << cpu))
            CPU_SET(cpu, &set);
    }
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

} // namespace

// settingsText is kept as a pointer and read in LoadSettings, so it must still be valid then.
EngineApp::EngineApp(const char* name, const char* settingsText, void* instance, intptr_t extra)
    : m_instance(instance), m_settingsText(settingsText), m_extra(extra), m_name(name)
{
    g_current.store(this);
}

EngineApp::~EngineApp()
{
    EngineApp* self = this;
    // Cleared only while this instance is the current one; destroying an older one leaves a newer
    // one in place.
    g_current.compare_exchange_strong(self, nullptr);
    m_state = 2;
    m_event.Set();
}

EngineApp* EngineApp::GetCurrent()
{
    return g_current.load();
}

bool EngineApp::Start()
{
    return RunGuarded(&LoadSettingsGuarded, this) != 0;
}

bool EngineApp::LoadSettings()
{
    m_settings.Parse(ParamList::DefaultSettingsText());
    m_settings.ParseText(m_settingsText);
    int32_t mask = 0;
    if (m_settings.GetInt("AffinityMask", mask, 0) && mask != 0)
        SetProcessAffinityMask(static_cast<uint32_t>(mask));
    return true;
}

} // namespace Zel
