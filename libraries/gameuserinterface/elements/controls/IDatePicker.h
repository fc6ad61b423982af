#pragma once

#include "controls/IEditBox.h"

#include "memory/CXSafePointer.h"
#include "time/TTimeDate.h"

#include <cstdint>
#include <memory>
#include <string>

class UIWindowSystem;
class VWindow;

// A date typed into a single-line edit box in the locale's short-date format,
// as three fields split by the locale's date separator, with a calendar that
// drops down from a button at the box's right edge. Digits are typed field by
// field (the first two fields take at most 31 and 12, the year at most 2200),
// '-', '.', '/' and the arrow keys move between fields, and every finished
// entry is read back through the locale's pattern and written out again.
// The date is the TTimeDate base.
//
// Child events to itself, passed up by the element base: 108 when a typed
// digit changed the text, 109 when an entry was committed (Enter, focus loss,
// a move to another field, a calendar pick or month step).
//
// Every month length, the calendar's and the month step's, is the Gregorian
// one (TTimeDate::DaysInMonth): stepping from 31 January 2024 gives 29 February.
class IDatePicker : public IEditBox, public TTimeDate
{
public:
    static constexpr float kPanelWidth = 190.0f;
    static constexpr float kPanelHeight = 160.0f;
    static constexpr float kCellWidth = 23.75f;
    static constexpr float kCellHeight = 18.333334f;
    static constexpr float kButtonWidth = 20.0f;
    static constexpr int32_t kCommitted = 109;

    class DropPanel;

    IDatePicker(UIWindowSystem* system, IElement* parent);
    ~IDatePicker() override;

    void SetToday();
    // From a local time value in seconds since 1970.
    void SetDateFromTime(int64_t seconds);
    // Completes the fields that are not current (every field when forced) and
    // selects the field that holds the caret.
    void SelectField(bool force);
    void NextField();
    void PrevField();
    // Shows the calendar for good inside the parent, under the picker, with no drop button.
    void KeepPanelOpen();
    // Moves the shown month by one (up or down), the day kept within the new month.
    void StepMonth(int32_t delta);
    // Picks the day of a calendar cell (panel coordinates); false for none of the shown month.
    bool PickCell(float x, float y);

    int32_t GetCurrentField() const { return m_currentField; }
    IElement* GetDropPanel() const;
    VWindow* GetDropWindow() const;
    bool IsPanelShown() const;
    bool IsPanelKeptOpen() const { return m_keepPanelOpen; }

    // The day numbers (0 for the 1st) of the 6 x 7 cells for a month, column by
    // column: row r, column k is byte 6k + r. The grid starts on a Sunday and its
    // first row always holds at least one day of the month before.
    static void FillDayGrid(uint32_t year, uint32_t month, uint8_t grid[42]);

    void SetVisible(bool visible) override;
    void ReleasePointer(uint64_t pointer) override;
    void OnFocusLost() override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnChar(uint32_t codePoint) override;
    bool OnKey(const UIKeyEvent& key) override;
    void OnChildEvent(IElement* source, int32_t code) override;
    void OnResized() override;
    // The element's base list (not the edit box's), then "day", "month" and
    // "year": reading one also writes the date into the text; writing one
    // takes the text's leading number cut to the field's width, rolls the date
    // over (31 April is 1 May) and writes it into the text. A year the date
    // arithmetic cannot carry (91 to 1899) is kept as written.
    void ListProperties(HolvarPropertyList& list) override;

private:
    struct Fields
    {
        std::string first, second, third;
        size_t a = 0; // where the first separator stands
        size_t b = 0; // where the second stands
    };
    Fields Split() const;
    void Commit();
    void FormatIntoText();
    void TypeDigit(uint32_t digit);

    bool m_buttonHover = false;
    bool m_buttonPressed = false;
    uint32_t m_pendingDigit = 0;
    int32_t m_currentField = 0;
    CXSafePointer<VWindow> m_dropWindow;
    std::unique_ptr<DropPanel> m_dropPanel;
    IElement* m_hostParent = nullptr;
    bool m_keepPanelOpen = false;
    std::unique_ptr<TextureGroup> m_calendarTexture;
};
