#pragma once

#include <cstdint>

#include "Win32System.h"
#include "text/CXString.h"

// The displays attached to the desktop and the full-screen modes of the
// selected one, as the settings window lists them and the game's full-screen
// switch looks them up. The primary display comes first, the others in the
// order the system gives them. A display's mode list starts with its current
// mode, then every mode it reports of at least 16 bits a pixel and 1024 by 768
// that is not already listed (same size and rate); no mode is stretched.
// Built on first use; Refresh builds it again. Main thread only.
class DisplayList
{
public:
    struct Display
    {
        // The adapter's device string, a space and the device name.
        CXString description;
        char16_t deviceName[32] = {};
    };
    struct Mode
    {
        int32_t width = 0;
        int32_t height = 0;
        int32_t refreshRate = 0;
        int32_t stretched = 0;
        bool operator==(const Mode&) const = default;
    };

    // What the list reads; the system's own calls unless a test installs one.
    class Source
    {
    public:
        virtual ~Source() = default;
        virtual bool EnumDevice(uint32_t index, DISPLAY_DEVICEW& device);
        // ENUM_CURRENT_SETTINGS for the current mode.
        virtual bool EnumMode(const char16_t* deviceName, uint32_t index, DEVMODEW& mode);
    };
    // Not owned; null puts the system's back. The list is built again on next use.
    static void InstallSource(Source* source);

    static int32_t GetDisplayCount();
    // False when the index is negative or too large.
    static bool GetDisplay(int32_t index, Display& display);
    static int32_t GetModeCount();
    static bool GetMode(int32_t index, Mode& mode);
    // Both lists again; the selection stays when the display is still there.
    static void Refresh();
    // Rebuilds the mode list for the display; false when out of range.
    static bool SelectDisplay(int32_t index);
    static int32_t GetSelectedDisplay();
};
