/*
 * Keeps a window system's top-level windows, hands the surviving ones over between systems through
 * TakeSurvivingWindows and AttachWindows, and holds the process-wide services object that creates
 * window systems for modules.
 */
#include "modules/W2WindowSystem.h"

#include <atomic>

namespace windowsystem {

std::atomic<W2WindowSystemServices*> g_services{nullptr};

} // namespace windowsystem

void W2WindowSystem::AddWindow(std::unique_ptr<W2Window> window)
{
    // Null windows are dropped here, for AttachWindows as well.
    if (window)
        m_windows.push_back(std::move(window));
}

std::vector<std::unique_ptr<W2Window>> W2WindowSystem::TakeSurvivingWindows()
{
    std::vector<std::unique_ptr<W2Window>> taken;
    std::vector<std::unique_ptr<W2Window>> kept;
    for (std::unique_ptr<W2Window>& window : m_windows)
        (window->SurvivesModuleChange() ? taken : kept).push_back(std::move(window));
    // The loop left only empty pointers in m_windows, so it is replaced by the kept ones, still in
    // order.
    m_windows = std::move(kept);
    return taken;
}

void W2WindowSystem::AttachWindows(std::vector<std::unique_ptr<W2Window>> windows)
{
    for (std::unique_ptr<W2Window>& window : windows)
        AddWindow(std::move(window));
}

std::unique_ptr<W2WindowSystem> W2WindowSystemServices::Create(HolvarInterfaceModule& module, W2WorldState* world)
{
    return std::make_unique<W2WindowSystem>(&module, world);
}

void W2WindowSystemServices::Install(W2WindowSystemServices* services)
{
    // Stores the pointer without taking ownership; existing window systems are unaffected.
    windowsystem::g_services.store(services);
}

W2WindowSystemServices& W2WindowSystemServices::Get()
{
    // Never destroyed: a world's thread may still step while the program's
    // statics go at exit.
    static W2WindowSystemServices* const defaults = new W2WindowSystemServices();
    W2WindowSystemServices* services = windowsystem::g_services.load();
    return services ? *services : *defaults;
}
