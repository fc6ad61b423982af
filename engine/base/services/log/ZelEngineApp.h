#pragma once

#include <cstdint>

#include "system/ZelParamList.h"
#include "text/ZelString.h"
#include "sync/ZelWEvent.h"

namespace Zel {

// The engine instance: owns the engine settings. The application makes one at
// start-up; the most recently made one is the current instance.
class EngineApp
{
public:
    EngineApp(const char* name, const char* settingsText, void* instance = nullptr, intptr_t extra = 0);
    ~EngineApp();

    EngineApp(const EngineApp&) = delete;
    EngineApp& operator=(const EngineApp&) = delete;

    // Loads the settings through the guarded start-up step; false without
    // loading when that step declines to run.
    bool Start();
    // The built-in settings, then the application's text, then "AffinityMask".
    bool LoadSettings();

    ParamList& GetSettings() { return m_settings; }
    const String& GetName() const { return m_name; }
    // The application's instance handle and extra value, as it passed them.
    void* GetInstance() const { return m_instance; }
    intptr_t GetExtra() const { return m_extra; }
    int32_t GetState() const { return m_state; }

    static EngineApp* GetCurrent();

private:
    void* m_instance;
    const char* m_settingsText;
    ParamList m_settings;
    intptr_t m_extra;
    String m_name;
    int32_t m_state = 0;
    WEvent m_event{true, true};
};

} // namespace Zel
