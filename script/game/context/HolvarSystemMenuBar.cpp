/*
 * Keeps one bar pointer per thread: a thread that installed none gets null, and a late Uninstall
 * leaves a newer bar in place.
 */
#include "context/HolvarSystemMenuBar.h"

namespace {

thread_local HolvarSystemMenuBar* t_bar = nullptr;

} // namespace

void HolvarSystemMenuBar::Install(HolvarSystemMenuBar* bar)
{
    t_bar = bar;
}

void HolvarSystemMenuBar::Uninstall(HolvarSystemMenuBar* bar)
{
    if (t_bar == bar)
        t_bar = nullptr;
}

HolvarSystemMenuBar* HolvarSystemMenuBar::Get()
{
    return t_bar;
}
