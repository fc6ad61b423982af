/*
 * Wraps the native date picker as a control whose value is milliseconds since 1970 in UTC, and
 * draws a two-state disclosure button from a pair of bitmaps. The picker works in local time, so a
 * read goes from local to UTC to milliseconds and a write takes the same path backwards. No copy
 * of the date is kept beside the native window, so both directions need that window to exist. Both
 * controls report a change by raising a message.
 */
#include "controls/UIDateTimeControl.h"

#include "Win32Controls.h"
#include "Win32Gdi.h"
#include "draw/CageGraf.h"
#include "draw/CageRegion.h"
#include "draw/UIBitmap.h"
#include "log/ZelLogChannel.h"
#include "shell/CageShellServices.h"
#include "streams/CXStreamFile.h"

namespace {

constexpr int64_t kMillisPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from 1 March, which puts the leap day last and makes January and February
    // belong to the year before. 2000-03-01 gives era 5 with zero days into it, so 5 * 146097 -
    // 719468 = 11017.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days passed so far in the 400-year era, so that dividing by 365 gives the
    // right year even on the last day of a leap year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// Rounds towards minus infinity, where plain division rounds towards zero. For times before 1970
// this keeps the rest of the day positive: -1 ms becomes day -1 with 86399999 ms left, which is
// 23:59:59.999 on 1969-12-31.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

// Returns false, leaving the output untouched, for years outside the 1601 to 30827 that SYSTEMTIME
// covers. In the weekday, days % 7 can be as low as -6, so 11 is added to stay positive while
// still giving 4, Thursday, for day 0.
bool UIDateTimeControl::MillisToSystemTime(int64_t millis, SYSTEMTIME& out)
{
    const int64_t days = FloorDiv(millis, kMillisPerDay);
    const int64_t rest = millis - days * kMillisPerDay;
    int64_t y = 0;
    int64_t m = 0;
    int64_t d = 0;
    CivilFromDays(days, y, m, d);
    if (y < 1601 || y > 30827)
        return false;
    out.wYear = static_cast<WORD>(y);
    out.wMonth = static_cast<WORD>(m);
    out.wDay = static_cast<WORD>(d);
    // 1970-01-01 was a Thursday.
    out.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);
    out.wHour = static_cast<WORD>(rest / 3600000);
    out.wMinute = static_cast<WORD>(rest / 60000 % 60);
    out.wSecond = static_cast<WORD>(rest / 1000 % 60);
    out.wMilliseconds = static_cast<WORD>(rest % 1000);
    return true;
}

// The weekday field is ignored and no field is range-checked.
int64_t UIDateTimeControl::SystemTimeToMillis(const SYSTEMTIME& t)
{
    return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * kMillisPerDay + int64_t{t.wHour} * 3600000 +
           int64_t{t.wMinute} * 60000 + int64_t{t.wSecond} * 1000 + t.wMilliseconds;
}

void UIDateTimeControl::CreateControlWindow()
{
    static bool initialised = false;
    if (!initialised) {
        INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES};
        InitCommonControlsEx(&init);
        initialised = true;
    }
    CreateSystemWindow(DATETIMEPICK_CLASSW, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, u"DateTime");
    if (m_hwnd)
        SendMessageW(m_hwnd, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"dddMMMdd', 'yyy"));
}

LRESULT UIDateTimeControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The picker sends its notifications to its parent, so they are matched by window handle here.
    // The message still goes on to the base class afterwards.
    if (msg == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->hwndFrom == m_hwnd && header->code == DTN_DATETIMECHANGE && !AreNotificationsSuppressed())
            RaiseMessage("UIDateTimeControl::value-changed");
    }
    return UIControl::WndProc(msg, wParam, lParam);
}

// Zero is returned without a window, without a valid date or when the time zone conversion fails,
// and it is also the value of 1970-01-01 00:00 UTC.
int64_t UIDateTimeControl::GetValue()
{
    if (!m_hwnd)
        return 0;
    SYSTEMTIME local{};
    if (SendMessageW(m_hwnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&local)) != GDT_VALID)
        return 0;
    SYSTEMTIME utc{};
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc))
        return 0;
    return SystemTimeToMillis(utc);
}

void UIDateTimeControl::SetValue(int64_t millis)
{
    if (!m_hwnd)
        return;
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    // A time that cannot be converted is logged and dropped, so the picker keeps the date it had.
    if (!MillisToSystemTime(millis, utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        Zel::LogWarning("UIDateTimeControl::SetValue> %lld ms is outside the dates a picker shows",
                        static_cast<long long>(millis));
        return;
    }
    SendMessageW(m_hwnd, DTM_SETSYSTEMTIME, static_cast<WPARAM>(GDT_VALID), reinterpret_cast<LPARAM>(&local));
}

// --- UIDisclosureButton

namespace {

// Returns a new bitmap that the caller must delete, or null after logging a warning when the file
// cannot be read or is not a valid bitmap.
UIBitmap* LoadImage(const char* name)
{
    const CXString path = GetToolkitResourcePath(CXString(name));
    CXStreamFile file;
    if (!file.Open(path, CXStreamFile::kRead)) {
        Zel::LogWarning("UIDisclosureButton::LoadImage> cannot read the toolkit image '%s'", path.Text());
        return nullptr;
    }
    CXBitmap loaded;
    const bool ok = loaded.ReadBMP(file) == CXResultOK && loaded.IsValid();
    file.Close();
    if (!ok) {
        Zel::LogWarning("UIDisclosureButton::LoadImage> the toolkit image '%s' is not a bitmap", path.Text());
        return nullptr;
    }
    auto* image = new UIBitmap();
    image->Assign(loaded);
    return image;
}

} // namespace

UIDisclosureButton::UIDisclosureButton()
    : m_closedImage(LoadImage("disclosure-closed.bmp")), m_openImage(LoadImage("disclosure-open.bmp"))
{
    SetDrawingMode(kDrawnByParent);
}

UIDisclosureButton::~UIDisclosureButton()
{
    delete m_closedImage;
    delete m_openImage;
}

CageRegion UIDisclosureButton::GetRegion(int32_t kind)
{
    if (kind == 0)
        return CageRegion(CageRect::Make(0, 0, GetWidth(), GetHeight()));
    return UICustomControl::GetRegion(kind);
}

void UIDisclosureButton::Paint(CageGraf& graf)
{
    UICustomControl::Paint(graf);
    // An image that failed to load is null, and then only the base class's painting appears.
    if (UIBitmap* image = m_open ? m_openImage : m_closedImage) {
        CXColor white;
        white.SetRGBA(1, 1, 1, 1);
        graf.DrawBitmap(*image, CageRect::Make(0, 0, GetWidth(), GetHeight()), white);
    }
}

void UIDisclosureButton::MouseEvent(CagePoint point, int32_t, int32_t kind)
{
    // Only a release inside the button toggles it; the right and bottom edges are exclusive, so at
    // width 16 x runs from 0 to 15.
    if (kind == kRelease && point.x >= 0 && point.x < GetWidth() && point.y >= 0 && point.y < GetHeight())
        SetOpen(!m_open);
}

void UIDisclosureButton::SetOpen(bool open)
{
    if (open == m_open)
        return;
    // The state is stored before the message is raised, so a listener already sees the new one.
    // Setting the current state again raises nothing.
    m_open = open;
    Invalidate();
    RaiseMessage("UIDisclosureButton::changed");
}
