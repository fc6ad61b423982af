/*
 * Fetches an order's icon and tooltip from its script and keeps the answers. GetIcon takes the
 * lock only around the kept handle, so the script and the texture cache are called without it.
 */
#include "commands/DriverScheduleDisplay.h"

#include <mutex>

namespace DriverScheduleDisplayLocal {

std::mutex& HandleLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace DriverScheduleDisplayLocal

DriverIconHandle DriverScheduleIconEntry::GetIcon(const DriverIconCache& cache)
{
    {
        std::lock_guard<std::mutex> hold(DriverScheduleDisplayLocal::HandleLock());
        if (m_fetched)
            return m_icon;
    }
    // Leaves m_fetched unset, so a later call asks the script once it has an instance.
    if (!m_command || !m_command->HasScriptInstance())
        return cache ? cache(kBuiltInIcon, kIconSize) : nullptr;
    KUID asset = KUID::Null();
    const DriverScheduleCommand::IconAnswer answer = m_command->GetIcon(asset);
    if (answer == DriverScheduleCommand::IconAnswer::Other || asset.IsNull())
        asset = kBuiltInIcon;
    DriverIconHandle icon = cache ? cache(asset, kIconSize) : nullptr;
    std::lock_guard<std::mutex> hold(DriverScheduleDisplayLocal::HandleLock());
    m_fetched = true;
    m_icon = icon;
    return m_icon;
}

std::string DriverScheduleTooltipEntry::GetTooltip(double now)
{
    if (!m_command || !m_command->HasScriptInstance())
        return std::string();
    // Asked at 10.0, the text is kept through 15.0. A failed call keeps an empty text just as
    // long.
    if (m_asked && now - m_askedAt <= kRefreshSeconds)
        return m_text;
    m_asked = true;
    m_askedAt = now;
    std::string text;
    m_text = m_command->GetTooltip(text) ? text : std::string();
    return m_text;
}
