/*
 * Keeps the process-wide library maker in an atomic pointer, null until one is installed, and
 * drops a library's menu button and helper together.
 */
#include "objects/HolvarScriptLibrary.h"

#include <atomic>

namespace {

std::atomic<HolvarScriptLibrary::Maker> g_maker{nullptr};

} // namespace

HolvarScriptLibrary::Maker HolvarScriptLibrary::SetMaker(Maker maker)
{
    return g_maker.exchange(maker);
}

HolvarScriptLibrary::Maker HolvarScriptLibrary::GetMaker()
{
    return g_maker.load();
}

void HolvarScriptLibrary::ForgetSystemMenuButton()
{
    menuButton = nullptr;
    menuHelper.reset();
}
