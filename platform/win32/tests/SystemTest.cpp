/*
 * Checks process-wide services of the Win32 layer: broadcast messages, the display list, time
 * zones, shell launching, UTF-8 conversion and COM start-up. The broadcast test runs on the window
 * fixture and reads back what the message recorder saw, while the others call the API directly and
 * compare results. Several tests change state that outlives a call, namely TZ, the shell launcher
 * and the COM start count, and undo it at their end, so later tests start from the same ground.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "Win32TestSupport.h"

using win32test::Pump;
using win32test::Recorder;
using win32test::Win32Test;

TEST_F(Win32Test, BroadcastReachesEveryTopLevelWindow)
{
    // This window lacks WS_VISIBLE, so the counts below also show that a broadcast reaches hidden
    // top-level windows.
    HWND a = TopLevel(0, 0, 50, 50, WS_POPUP);
    HWND b = TopLevel(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
    HWND child = Child(b, 1, 0, 0, 10, 10);
    Pump();
    Recorder::Get().Clear();
    constexpr UINT kHello = WM_APP + 7;
    EXPECT_TRUE(PostMessageW(HWND_BROADCAST, kHello, 1, 2));
    // A posted broadcast waits in the queue, so it must be pumped before counting; the sent one
    // further down is counted with no pump because SendMessageW returns after delivery.
    Pump();
    EXPECT_EQ(Recorder::Get().Of({kHello}, a).size(), 1u);
    EXPECT_EQ(Recorder::Get().Of({kHello}, b).size(), 1u);
    EXPECT_TRUE(Recorder::Get().Of({kHello}, child).empty());
    Recorder::Get().Clear();
    SendMessageW(HWND_BROADCAST, kHello, 3, 4);
    EXPECT_EQ(Recorder::Get().Of({kHello}, a).size(), 1u);
    EXPECT_EQ(Recorder::Get().Of({kHello}, b).size(), 1u);
}

TEST(Displays, OneDisplayWithTheDriversScreen)
{
    DISPLAY_DEVICEW dd{};
    dd.cb = sizeof(dd);
    ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &dd, 0));
    EXPECT_TRUE(dd.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE);
    // Index 1 must fail, which bounds the list at one display. The same dd is passed again and its
    // DeviceName is used below, so the name from index 0 has to survive the failed call.
    EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 1, &dd, 0));
    DEVMODEW dm{};
    dm.dmSize = sizeof(dm);
    ASSERT_TRUE(EnumDisplaySettingsW(dd.DeviceName, ENUM_CURRENT_SETTINGS, &dm));
    EXPECT_EQ(int(dm.dmPelsWidth), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(dm.dmBitsPerPel, 32u);
    struct Found
    {
        int count = 0;
        HMONITOR monitor = nullptr;
    } found;
    // The callback has no captures, so that it converts to a plain function pointer, and reaches
    // its result through the LPARAM. Returning TRUE keeps the enumeration going, so a second
    // monitor would raise the count.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR m, HDC__*, RECT*, LPARAM data) {
            auto* f = reinterpret_cast<Found*>(data);
            ++f->count;
            f->monitor = m;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    ASSERT_EQ(found.count, 1);
    MONITORINFOEXW mi{};
    mi.cbSize = sizeof(mi);
    ASSERT_TRUE(GetMonitorInfoW(found.monitor, &mi));
    EXPECT_EQ(std::u16string(mi.szDevice), std::u16string(dd.DeviceName));
    EXPECT_EQ(mi.rcMonitor.right, GetSystemMetrics(SM_CXSCREEN));
    // The point lies left of and above the screen; with MONITOR_DEFAULTTONULL there is no
    // nearest-monitor fallback.
    EXPECT_EQ(MonitorFromPoint(POINT{-100, -100}, MONITOR_DEFAULTTONULL), nullptr);
    // The mode the display has is accepted; another is refused.
    dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    EXPECT_EQ(ChangeDisplaySettingsExW(dd.DeviceName, &dm, nullptr, CDS_FULLSCREEN, nullptr), DISP_CHANGE_SUCCESSFUL);
    dm.dmPelsWidth = 123;
    EXPECT_EQ(ChangeDisplaySettingsExW(dd.DeviceName, &dm, nullptr, CDS_FULLSCREEN, nullptr), DISP_CHANGE_BADMODE);
    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
}

TEST(TimeZones, ConversionsFollowTheZoneData)
{
    vosktest::EnvironmentGuard env({"TZ"});
    struct Case
    {
        const char* zone;
        SYSTEMTIME utc;
        SYSTEMTIME local;
    };
    // Fields run year, month, day of week, day, hour, minute, second, milliseconds. The inputs
    // give 0 as day of week, so the expected value must be computed from the date: 03:00 UTC on 1
    // March 2024 is 22:00 on 29 February in New York, a Thursday (4).
    const Case cases[] = {
        {"UTC", {2024, 1, 0, 15, 12, 30, 0, 5}, {2024, 1, 1, 15, 12, 30, 0, 5}},
        {"Europe/Berlin", {2024, 1, 0, 15, 12, 0, 0, 0}, {2024, 1, 1, 15, 13, 0, 0, 0}},  // winter, +1
        {"Europe/Berlin", {2024, 7, 0, 15, 12, 0, 0, 0}, {2024, 7, 1, 15, 14, 0, 0, 0}},  // summer, +2
        {"America/New_York", {2024, 3, 0, 1, 3, 0, 0, 0}, {2024, 2, 4, 29, 22, 0, 0, 0}}, // across a day
    };
    for (const Case& c : cases) {
        env.Set("TZ", c.zone);
        // The C library takes up a changed TZ when tzset runs, so it follows the change here and
        // the restore after the loop.
        tzset();
        SYSTEMTIME local{};
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &local)) << c.zone;
        EXPECT_EQ(local.wYear, c.local.wYear) << c.zone;
        EXPECT_EQ(local.wMonth, c.local.wMonth) << c.zone;
        EXPECT_EQ(local.wDay, c.local.wDay) << c.zone;
        EXPECT_EQ(local.wHour, c.local.wHour) << c.zone;
        EXPECT_EQ(local.wDayOfWeek, c.local.wDayOfWeek) << c.zone;
        EXPECT_EQ(local.wMilliseconds, c.local.wMilliseconds) << c.zone;
        SYSTEMTIME back{};
        ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &back)) << c.zone;
        EXPECT_EQ(back.wHour, c.utc.wHour) << c.zone;
        EXPECT_EQ(back.wDay, c.utc.wDay) << c.zone;
    }
    env.Restore();
    tzset();
    // A given zone is its fixed bias (minutes west of UTC).
    TIME_ZONE_INFORMATION tz{};
    // Local time is UTC minus the bias: 00:00 - (-330 min) = 05:30.
    tz.Bias = -330; // UTC+5:30
    const SYSTEMTIME utc{2024, 6, 0, 1, 0, 0, 0, 0};
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&tz, &utc, &local));
    EXPECT_EQ(local.wHour, 5);
    EXPECT_EQ(local.wMinute, 30);
    // Month 13 is out of range, so the conversion must fail rather than roll into the next year.
    const SYSTEMTIME bad{2024, 13, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &bad, &local));
}

TEST(Shell, ShellExecuteGoesThroughTheInstalledLauncher)
{
    // With no launcher installed the call reports SE_ERR_NOASSOC, so this has to come before the
    // installation below.
    EXPECT_EQ(
        reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, u"open", u"/tmp/x.pdf", nullptr, nullptr, SW_SHOWNORMAL)),
        SE_ERR_NOASSOC);
    std::string seen;
    win32::InstallShellLauncher(
        [&](const std::string& verb, const std::string& file, const std::string& params, const std::string& folder) {
            seen = verb + "|" + file + "|" + params + "|" + folder;
            return 42;
        });
    EXPECT_EQ(reinterpret_cast<intptr_t>(
                  ShellExecuteW(nullptr, u"open", u"/tmp/\u00e9.pdf", u"-a b", u"/tmp", SW_SHOWNORMAL)),
              42);
    // The launcher gets UTF-8: U+00E9 arrives as the bytes C3 A9. Its return value, 42, comes back
    // as the handle.
    EXPECT_EQ(seen, "open|/tmp/\xc3\xa9.pdf|-a b|/tmp");
    // An empty file name is refused with SE_ERR_FNF even while a launcher is installed.
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, nullptr, "", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_FNF);
    // The launcher holds a reference to the local string seen, so it must be removed before this
    // test returns.
    win32::InstallShellLauncher(nullptr);
}

TEST(TextConversion, Utf8AndUtf16BothWaysWithSizesAndShortBuffers)
{
    const char* text = "K\xC3\xBC" "ste \xF0\x9F\x9A\x82"; // "Küste" and a rail symbol beyond the BMP
    // Six BMP characters, a surrogate pair and the NUL make 6 + 2 + 1 = 9 units. In UTF-8 the same
    // text takes 1 + 2 + 3 + 1 + 4 + 1 = 12 bytes.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 9) << "the NUL is counted with -1";
    char16_t wide[16] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 16), 9);
    EXPECT_EQ(wide[1], u'\u00FC');
    // High surrogate of U+1F682: 0xD800 + (0xF682 >> 10) = 0xD83D.
    EXPECT_EQ(wide[6], 0xD83D);
    char back[32] = {};
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, 32, nullptr, nullptr), 12);
    EXPECT_STREQ(back, text);
    // Cleared so that an error left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, text, -1, wide, 16), 0) << "only UTF-8 is known";
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, nullptr, -1, back, 32, nullptr, nullptr), 0);
}

TEST(Com, OnlyRegisteredClassesAreMadeAndOnlyWithComStarted)
{
    const CLSID unknown = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    // A non-null start value shows that the failing call itself clears the output pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    // The second CoInitializeEx returned S_FALSE but still counts, so two calls are needed to
    // balance it.
    CoUninitialize();
    CoUninitialize();
}
