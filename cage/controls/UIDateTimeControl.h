#pragma once

#include <cstdint>

#include "Win32System.h"
#include "native/UIControl.h"
#include "owner/UICustomControl.h"

class UIBitmap;

// A native date picker ("SysDateTimePick32") whose value is signed
// milliseconds since 1970-01-01 00:00 UTC, shown in local time. The value
// lives in the window: without one, SetValue does nothing and GetValue is 0.
// A user's change raises "UIDateTimeControl::value-changed" unless
// notifications are suppressed.
class UIDateTimeControl : public UIControl
{
public:
    void CreateControlWindow() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    int64_t GetValue();
    void SetValue(int64_t millis);

    // UTC calendar time and milliseconds; days before 1601 and after 30827
    // are outside what a SYSTEMTIME holds and give false.
    static bool MillisToSystemTime(int64_t millis, SYSTEMTIME& out);
    static int64_t SystemTimeToMillis(const SYSTEMTIME& time);
};

// An owner-drawn toggle drawn by its parent from "disclosure-closed.bmp" and
// "disclosure-open.bmp" of the toolkit's images; a release inside it toggles
// and raises "UIDisclosureButton::changed". Without images it still toggles.
class UIDisclosureButton : public UICustomControl
{
public:
    UIDisclosureButton();
    ~UIDisclosureButton() override;

    CageRegion GetRegion(int32_t kind) override;
    void Paint(CageGraf& graf) override;
    void MouseEvent(CagePoint point, int32_t modifiers, int32_t kind) override;

    void SetOpen(bool open);
    bool IsOpen() const { return m_open; }
    bool HasImages() const { return m_closedImage && m_openImage; }

private:
    bool m_open = false;
    UIBitmap* m_closedImage = nullptr;
    UIBitmap* m_openImage = nullptr;
};
