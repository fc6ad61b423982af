#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "commands/DriverCommands.h"
#include "kuid/KUID.h"

// A texture handle of the asset texture cache; shared by whoever shows it.
using DriverIconHandle = std::shared_ptr<const void>;
// The asset texture cache: the icon of an asset at a size in pixels (null: none).
using DriverIconCache = std::function<DriverIconHandle(const KUID& asset, int32_t size)>;

// The icon the order bar shows for one order: asked of the order's script
// once, then kept. An order whose script names a map object or a driver
// command shows that asset's icon; any other answer shows the built-in one.
//
// The handle is read and replaced under one process-wide lock, as the bar may
// copy it while the world thread fills it.
class DriverScheduleIconEntry
{
public:
    static constexpr KUID kBuiltInIcon{-3, 10213, 127};
    static constexpr int32_t kIconSize = 32;

    explicit DriverScheduleIconEntry(DriverScheduleCommandRef command) : m_command(std::move(command)) {}

    DriverIconHandle GetIcon(const DriverIconCache& cache);
    bool IsFetched() const { return m_fetched; }

private:
    DriverScheduleCommandRef m_command;
    DriverIconHandle m_icon;
    bool m_fetched = false;
};

// The tooltip the order bar shows for one order. The script is asked at the
// first request and again once the text is more than five seconds old; in
// between the kept text is returned, so a bar redrawn every frame does not
// call the script every frame.
class DriverScheduleTooltipEntry
{
public:
    static constexpr double kRefreshSeconds = 5.0;

    explicit DriverScheduleTooltipEntry(DriverScheduleCommandRef command) : m_command(std::move(command)) {}

    // now: the world clock in seconds.
    std::string GetTooltip(double now);

private:
    DriverScheduleCommandRef m_command;
    std::string m_text;
    double m_askedAt = 0.0;
    bool m_asked = false;
};
