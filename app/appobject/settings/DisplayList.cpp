/*
 * Keeps one process-wide snapshot of the desktop's displays and of the selected display's modes,
 * and answers index queries from it. The public queries go through Built, which fills the shared
 * State on first use, while Refresh refills it unconditionally. Build gathers the displays,
 * settles the selected index and then calls BuildModes, which needs both; SelectDisplay reruns
 * only BuildModes. The data is read through a Source, so an installed one replaces the Win32
 * calls. Nothing here locks the shared State.
 */
#include "settings/DisplayList.h"

#include <algorithm>
#include <vector>

#include "shell/CageText.h"

namespace {

// These caps end the enumeration loops even when a Source never returns false.
constexpr uint32_t kMaxDevices = 64;
constexpr uint32_t kMaxModes = 4096;

struct State
{
    DisplayList::Source* source = nullptr;
    bool built = false;
    std::vector<DisplayList::Display> displays;
    std::vector<DisplayList::Mode> modes;
    // Index into displays, not a device identity. It outlives a rebuild and is range-checked
    // there.
    int32_t selected = 0;
};

State& Current()
{
    static State state;
    return state;
}

DisplayList::Source& SourceOf(State& state)
{
    static DisplayList::Source system;
    return state.source ? *state.source : system;
}

// Stops at limit even without a terminator, so a completely filled fixed-size array is not
// overrun.
size_t WideLength(const char16_t* text, size_t limit)
{
    size_t n = 0;
    while (n < limit && text[n])
        ++n;
    return n;
}

// Needs displays and selected to be up to date. With no valid selection the mode list is left
// empty.
void BuildModes(State& state)
{
    state.modes.clear();
    if (state.selected < 0 || state.selected >= static_cast<int32_t>(state.displays.size()))
        return;
    const char16_t* device = state.displays[static_cast<size_t>(state.selected)].deviceName;
    DisplayList::Source& source = SourceOf(state);
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    // The current mode skips the size and colour filter below, so a desktop running at 800 by 600
    // still gets its entry.
    if (source.EnumMode(device, ENUM_CURRENT_SETTINGS, mode))
        state.modes.push_back({static_cast<int32_t>(mode.dmPelsWidth), static_cast<int32_t>(mode.dmPelsHeight),
                               static_cast<int32_t>(mode.dmDisplayFrequency), 0});
    for (uint32_t i = 0; i < kMaxModes; ++i) {
        // Cleared on each pass so that no field of the previous mode survives, which also means
        // dmSize has to be set again before the call.
        mode = DEVMODEW{};
        mode.dmSize = sizeof(mode);
        if (!source.EnumMode(device, i, mode))
            break;
        if (mode.dmBitsPerPel < 16 || mode.dmPelsWidth < 1024 || mode.dmPelsHeight < 768)
            continue;
        const DisplayList::Mode entry{static_cast<int32_t>(mode.dmPelsWidth), static_cast<int32_t>(mode.dmPelsHeight),
                                      static_cast<int32_t>(mode.dmDisplayFrequency), 0};
        // Mode holds no colour depth, so 1920 by 1080 at 60 Hz reported in both 16 and 32 bits
        // becomes one entry.
        if (std::find(state.modes.begin(), state.modes.end(), entry) == state.modes.end())
            state.modes.push_back(entry);
    }
}

void Build(State& state)
{
    state.displays.clear();
    DisplayList::Source& source = SourceOf(state);
    std::vector<DisplayList::Display> others;
    for (uint32_t i = 0; i < kMaxDevices; ++i) {
        DISPLAY_DEVICEW device{};
        device.cb = sizeof(device);
        if (!source.EnumDevice(i, device))
            break;
        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP))
            continue;
        DisplayList::Display entry;
        // A limit of 31 leaves the last of the 32 characters in deviceName at its initial zero, so
        // the copy stays terminated.
        const size_t nameLength = WideLength(device.DeviceName, 31);
        std::copy(device.DeviceName, device.DeviceName + nameLength, entry.deviceName);
        CXString description = CageFromWide(device.DeviceString, WideLength(device.DeviceString, 128));
        description.AppendText(" ");
        description.AppendText(CageFromWide(device.DeviceName, nameLength).Text());
        entry.description = description;
        if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE)
            state.displays.push_back(entry);
        else
            others.push_back(entry);
    }
    state.displays.insert(state.displays.end(), others.begin(), others.end());
    // With selected at 2 and only two displays left, the selection falls back to 0. This has to
    // precede BuildModes, which reads it.
    if (state.selected < 0 || state.selected >= static_cast<int32_t>(state.displays.size()))
        state.selected = 0;
    BuildModes(state);
    state.built = true;
}

State& Built()
{
    State& state = Current();
    if (!state.built)
        Build(state);
    return state;
}

} // namespace

bool DisplayList::Source::EnumDevice(uint32_t index, DISPLAY_DEVICEW& device)
{
    return EnumDisplayDevicesW(nullptr, index, &device, 0) != FALSE;
}

bool DisplayList::Source::EnumMode(const char16_t* deviceName, uint32_t index, DEVMODEW& mode)
{
    return EnumDisplaySettingsW(deviceName, index, &mode) != FALSE;
}

// Keeps only the pointer, so the source must outlive its use here. Clearing built delays the first
// read to the next query.
void DisplayList::InstallSource(Source* source)
{
    State& state = Current();
    state.source = source;
    state.built = false;
    state.selected = 0;
}

int32_t DisplayList::GetDisplayCount() { return static_cast<int32_t>(Built().displays.size()); }

bool DisplayList::GetDisplay(int32_t index, Display& display)
{
    State& state = Built();
    if (index < 0 || index >= static_cast<int32_t>(state.displays.size()))
        return false;
    display = state.displays[static_cast<size_t>(index)];
    return true;
}

int32_t DisplayList::GetModeCount() { return static_cast<int32_t>(Built().modes.size()); }

bool DisplayList::GetMode(int32_t index, Mode& mode)
{
    State& state = Built();
    if (index < 0 || index >= static_cast<int32_t>(state.modes.size()))
        return false;
    mode = state.modes[static_cast<size_t>(index)];
    return true;
}

void DisplayList::Refresh() { Build(Current()); }

bool DisplayList::SelectDisplay(int32_t index)
{
    State& state = Built();
    // A refused index leaves the earlier selection and its mode list in place.
    if (index < 0 || index >= static_cast<int32_t>(state.displays.size()))
        return false;
    state.selected = index;
    BuildModes(state);
    return true;
}

int32_t DisplayList::GetSelectedDisplay() { return Built().selected; }
