/*
 * Edits a date as three text fields and through a drop-down calendar. Typing changes only the text
 * until a kCommitted event reaches OnChildEvent, where Commit parses the text into the date and
 * writes it back in standard form; calendar picks and month steps go the other way, from the date
 * to the text. The caret decides which field is current, and m_pendingDigit tells whether the next
 * digit continues that field or replaces it. The calendar sits in a window of its own until
 * KeepPanelOpen moves it under the picker's parent.
 */
#include "controls/IDatePicker.h"

#include "draw/JUITexture.h"
#include "element/ElementProperties.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "text/TTFontPath.h"
#include "window/VWindow.h"

#include "strings/InterfaceTextDB.h"
#include "text/CXString.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace IDatePickerDetail {

constexpr float kCellWidth = IDatePicker::kCellWidth;
constexpr float kCellHeight = IDatePicker::kCellHeight;

// The leading decimal number of a field (0 when there is none).
int32_t ValueOf(const std::string& text)
{
    return int32_t(std::strtol(text.c_str(), nullptr, 10));
}

uint32_t CurrentYear()
{
    TTimeDate now;
    now.SetNow();
    return now.Year();
}

// The separator as the fields count it: one character, whatever the locale gives.
std::string Separator()
{
    const char* sep = TTimeDate::DateSeparator();
    return sep && sep[0] ? std::string(sep) : std::string("/");
}

void Quad(DisplayInterface& display, float x0, float y0, float x1, float y1, const float* c)
{
    display.AddVertex(x0, y0, 0, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y0, 1, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y1, 1, 1, c[0], c[1], c[2], c[3]);
    display.AddVertex(x0, y1, 0, 1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
}

} // namespace IDatePickerDetail

using namespace IDatePickerDetail;

// The calendar: month buttons at the top corners, the month's name, the day
// names and six rows of seven days, the picker's day marked.
class IDatePicker::DropPanel : public IElement
{
public:
    // Holds a plain reference to the picker, which therefore has to outlive it; the picker's
    // destructor sees to that.
    explicit DropPanel(IDatePicker& picker)
        : m_picker(picker), m_nextImage(std::make_unique<TextureGroup>(CXString("IDropPanel::m_btnNext"), nullptr)),
          m_prevImage(std::make_unique<TextureGroup>(CXString("IDropPanel::m_btnPrev"), nullptr))
    {
        SetCanTakeFocus(true);
        left = 0;
        top = 0;
        right = kPanelWidth;
        bottom = kPanelHeight;
    }

    void SetVisible(bool visible) override
    {
        IElement::SetVisible(visible);
        if (VWindow* window = m_picker.GetDropWindow())
            window->SetVisible(visible);
        // The old setting is put back rather than true, because the Enter key's handler also
        // switches it off for a time.
        if (visible) {
            // The picker's loss of focus to its own calendar is no commit.
            const bool report = m_picker.reportFocusLoss;
            m_picker.reportFocusLoss = false;
            TakeFocus();
            m_picker.reportFocusLoss = report;
        }
    }
    void ReleasePointer(uint64_t pointer) override
    {
        // Clearing the pressed flags means that a pointer leaving during a press steps no month.
        m_nextHover = m_nextPressed = m_prevHover = m_prevPressed = false;
        IElement::ReleasePointer(pointer);
    }
    void OnFocusGained() override { m_focused = true; }
    void OnFocusLost() override
    {
        m_focused = false;
        IElement::OnFocusLost();
    }
    bool IsPanelFocused() const { return m_focused; }

    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override
    {
        if (!IsEnabled())
            return false;
        const bool leftDown = (flags & UIMouse::kLeftDown) != 0;
        m_nextHover = point.x > right - 24 && point.y < top + 26;
        m_prevHover = point.x < left + 24 && point.y < top + 26;
        // The flags still describe the previous event here, so the month steps on the first event
        // after the button is let go. They may only be updated after this test.
        if (m_nextPressed && !leftDown)
            m_picker.StepMonth(1);
        else if (m_prevPressed && !leftDown)
            m_picker.StepMonth(-1);
        m_nextPressed = m_nextHover && leftDown;
        m_prevPressed = m_prevHover && leftDown;
        // Runs for every event with the button down, so dragging over the days keeps picking;
        // PickCell rejects the title and the day names.
        if (leftDown)
            m_picker.PickCell(point.x - left, point.y - top);
        IElement::OnMouseButton(pointer, point, flags);
        return true;
    }

    void Draw(DisplayInterface& display) override
    {
        static const float white[4] = {1, 1, 1, 1};
        static const float black[4] = {0, 0, 0, 1};
        static const float mark[4] = {0.5f, 0.6f, 0.7f, 0.8f};
        static const float grey[4] = {0.6f, 0.6f, 0.6f, 1};
        display.PushState();
        JUITexture background;
        background.group = m_picker.m_calendarTexture.get();
        background.textureIndex = 7;
        background.sourceWidth = 16;
        background.sourceHeight = 16;
        background.insetLeft = background.insetTop = background.insetRight = background.insetBottom = 8;
        // JUITexture draws through a shared context pointer, set for this one call and cleared so
        // that it does not outlast the display.
        JUITexture::SetDrawContext(&display);
        JUITexture::Draw(background, UIClipRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)}, 1.0f);
        JUITexture::SetDrawContext(nullptr);

        const bool enabled = IsEnabled();
        display.DrawSkinQuad(*m_nextImage, m_nextPressed && enabled ? 1 : 0, right - 24, top + 4, right - 2, top + 26,
                             white);
        if (m_nextHover && !m_nextPressed && enabled)
            display.DrawSkinQuad(*m_nextImage, 2, right - 24, top + 4, right - 2, top + 26, white);
        display.DrawSkinQuad(*m_prevImage, m_prevPressed && enabled ? 1 : 0, left + 2, top + 4, left + 24, top + 26,
                             white);
        if (m_prevHover && !m_prevPressed && enabled)
            display.DrawSkinQuad(*m_prevImage, 2, left + 2, top + 4, left + 24, top + 26, white);

        display.Translate(left, top);
        const uint32_t year = m_picker.Year(), month = m_picker.Month(), day = m_picker.Day();
        uint32_t lead = TTimeDate::WeekdayOf(year, month, 1);
        // A 1st that falls in column 0 moves down a full row, so at least one day of the previous
        // month comes first. FillDayGrid does the same, and the two must agree.
        lead = lead == 0 ? 7 : lead;
        TTFont* font = FontManager::Get().GetFont(Zel::PString("swiss12"));
        const float lineHeight = font ? float(font->GetLineHeight()) : 0.0f;
        // The same cell number as in FillDayGrid. With the 1st in column 3, day 15 is cell 17,
        // which is row 2 and column 3.
        const uint32_t row = (day + lead - 1) / 7;
        // Columns start half a cell in and rows below two header rows, as PickCell assumes.
        const float x0 = (float(m_picker.Weekday()) + 0.5f) * kCellWidth;
        const float y0 = (float(row) + 2.0f) * kCellHeight + lineHeight / 2.0f - kCellHeight / 6.0f;
        display.SetTextureMode(false);
        Quad(display, x0, y0, x0 + kCellWidth, y0 + kCellHeight, black);
        Quad(display, x0 + 1, y0 + 1, x0 + kCellWidth - 1, y0 + kCellHeight - 1, mark);
        display.SetTextureMode(true);

        display.PushState();
        // Text is drawn at a third of its size, so positions are tripled: (k + 1) * 3 cell widths
        // is the middle of column k in panel units.
        display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
        TTFontPath text(&display, font);
        auto centred = [&](float x, float y, const char* s) {
            const float width = float(text.MeasureString(s, -1));
            text.DrawString(x - width / 2.0f, y, s, true);
        };
        const Zel::PString monthName = InterfaceTextDB::GetString(
            CXString::Format("$datepicker_month_%u", (month >= 1 && month <= 12 ? month : 1) - 1).Text(), true);
        centred(285.0f, 48.0f, monthName.TextOrEmpty());
        for (uint32_t k = 0; k < 7; ++k) {
            const Zel::PString name =
                InterfaceTextDB::GetString(CXString::Format("$datepicker_day_%u", k).Text(), true);
            centred(float(k + 1) * 3.0f * kCellWidth, 97.0f, name.TextOrEmpty());
        }
        uint8_t grid[42];
        IDatePicker::FillDayGrid(year, month, grid);
        // Grey until the shown month's 1st, white through its last day, grey after.
        const float* colour = grey;
        // Numbers drop twice, as in 29, 30, 0 and later 30, 0, and each drop switches the colour.
        // The start value of -1 keeps the first cell from counting as a drop.
        int32_t previous = -1;
        for (uint32_t r = 0; r < 6; ++r) {
            for (uint32_t k = 0; k < 7; ++k) {
                // The grid is stored by column, six rows each, and holds days counted from 0;
                // hence the + 1 in the label.
                const int32_t number = grid[6 * k + r];
                if (previous >= 0 && number < previous)
                    colour = colour == grey ? white : grey;
                previous = number;
                text.SetColour(colour[0], colour[1], colour[2], colour[3]);
                char label[4];
                std::snprintf(label, sizeof label, "%d", number + 1);
                centred(float(k + 1) * 3.0f * kCellWidth, 150.0f + 3.0f * kCellHeight * float(r), label);
            }
        }
        display.PopState();
        display.PopState();
    }

private:
    IDatePicker& m_picker;
    std::unique_ptr<TextureGroup> m_nextImage;
    std::unique_ptr<TextureGroup> m_prevImage;
    bool m_focused = false;
    bool m_nextHover = false, m_nextPressed = false, m_prevHover = false, m_prevPressed = false;
};

IDatePicker::IDatePicker(UIWindowSystem* system, IElement* parent)
    : IEditBox(parent), m_hostParent(parent),
      m_calendarTexture(std::make_unique<TextureGroup>(CXString("IDatePicker::m_standardDialogTetxureGroup"), nullptr))
{
    multiLine = false;
    LoadAssetImage(kStandardDialogTextures, *m_calendarTexture);
    SetNow();
    AssignText(DateText());
    SetAssetImage(KUID(-1, 6360, 0));

    auto* window = new VWindow(system);
    window->SetZLevel(2000);
    window->left = 0;
    window->top = 0;
    window->right = kPanelWidth;
    window->bottom = kPanelHeight;
    m_dropWindow = window;
    m_dropPanel = std::make_unique<DropPanel>(*this);
    // The picker owns its calendar, also once it is shown inside a dialog.
    m_dropPanel->SetEmbedded(true);
    IElement::AttachChild(window, m_dropPanel.get());
    // Without a window system the window still exists but is not activated.
    if (system)
        window->Activate(false);
    window->IElement::SetVisible(false);
    m_dropPanel->IElement::SetVisible(false);
    reportFocusLoss = true;
}

IDatePicker::~IDatePicker()
{
    // The calendar points back at the picker: it goes first, from wherever it is shown.
    m_dropPanel.reset();
    if (VWindow* window = m_dropWindow.Get()) {
        // Cleared first, so GetDropWindow gives null while the window closes. A window that
        // belongs to a system is queued for closing there; otherwise it is deleted here.
        m_dropWindow = nullptr;
        if (UIWindowSystem* system = window->GetWindowSystem())
            system->QueueClose(window);
        else
            delete window;
    }
}

VWindow* IDatePicker::GetDropWindow() const
{
    return m_dropWindow.Get();
}

IElement* IDatePicker::GetDropPanel() const
{
    return m_dropPanel.get();
}

bool IDatePicker::IsPanelShown() const
{
    return m_dropPanel && m_dropPanel->IsVisible();
}

void IDatePicker::FormatIntoText()
{
    AssignText(DateText());
}

void IDatePicker::SetToday()
{
    SetNow();
    FormatIntoText();
}

void IDatePicker::SetDateFromTime(int64_t seconds)
{
    SetDateFromTime64(seconds);
    FormatIntoText();
}

// Finds the two separators; a missing one counts as lying at the end of the text. "3/12/2024"
// gives a = 1 and b = 4, while "3/1" gives b = 3 and an empty third field.
IDatePicker::Fields IDatePicker::Split() const
{
    const std::string sep = Separator();
    const std::string& text = GetText();
    Fields f;
    f.a = text.find(sep);
    if (f.a == std::string::npos)
        f.a = text.size();
    f.b = f.a < text.size() ? text.find(sep, f.a + 1) : std::string::npos;
    if (f.b == std::string::npos)
        f.b = text.size();
    f.first = text.substr(0, f.a);
    // The length test keeps the unsigned subtraction from wrapping when the middle field is empty.
    if (f.a < text.size())
        f.second = text.substr(f.a + sep.size(), f.b > f.a + sep.size() ? f.b - f.a - sep.size() : 0);
    if (f.b < text.size())
        f.third = text.substr(f.b + sep.size());
    return f;
}

// Fills in empty or zero fields and selects the one at the caret. Without force the current field
// stays as typed: "0/5/" with the caret after the 5 becomes "1/5/" and the current year.
void IDatePicker::SelectField(bool force)
{
    Fields f = Split();
    const size_t caret = size_t(std::max(GetCaret(), 0));
    // A caret right before a separator still belongs to the field on its left.
    m_currentField = caret <= f.a ? 1 : caret > f.b ? 3 : 2;
    if (force || m_currentField != 1)
        if (f.first.empty() || ValueOf(f.first) == 0)
            f.first = "1";
    if (force || m_currentField != 2)
        if (f.second.empty() || ValueOf(f.second) == 0)
            f.second = "1";
    if (force || m_currentField != 3) {
        if (f.third.empty())
            f.third = std::to_string(CurrentYear());
        else if (ValueOf(f.third) == 0)
            f.third = "2000";
    }
    const std::string sep = Separator();
    AssignText(f.first + sep + f.second + sep + f.third);
    const int32_t l1 = int32_t(f.first.size()), l2 = int32_t(f.second.size());
    const int32_t length = int32_t(GetText().size());
    // The caret goes to the field's end and the anchor to its start; -1 means no selection. The +
    // 1 and + 2 skip one and two separators of one character each.
    switch (m_currentField) {
    case 1:
        SetCaretAndAnchor(l1, f.first.empty() ? -1 : 0);
        break;
    case 2:
        SetCaretAndAnchor(l1 + l2 + 1, l1 + 1);
        break;
    default:
        SetCaretAndAnchor(length, l1 + l2 + 2);
        break;
    }
}

void IDatePicker::NextField()
{
    const Fields f = Split();
    if (size_t(std::max(GetCaret(), 0)) > f.b)
        return;
    // From the end of a field this passes the separator. In "3/12/2024" the caret goes from 1 to
    // 3, inside the month, and the commit below selects that whole field.
    SetCaretAndAnchor(GetCaret() + 2, GetAnchor());
    m_pendingDigit = 0;
    OnChildEvent(this, kCommitted);
}

void IDatePicker::PrevField()
{
    const Fields f = Split();
    if (size_t(std::max(GetCaret(), 0)) <= f.a)
        return;
    // The anchor is the start of the selected field, so one less is the end of the field before.
    // With the year of "3/12/2024" selected, 5 becomes 4, which counts as field 2.
    SetCaretAndAnchor(GetAnchor() > 0 ? GetAnchor() - 1 : GetCaret() - 1, GetAnchor());
    m_pendingDigit = 0;
    OnChildEvent(this, kCommitted);
}

// Adds a digit to the field at the caret, or starts it anew when no digit is pending. A result out
// of range falls back to the last two digits typed, and for day and month then to the new digit
// alone.
void IDatePicker::TypeDigit(uint32_t digit)
{
    const Fields f = Split();
    const size_t caret = size_t(std::max(GetCaret(), 0));
    const size_t sepLength = Separator().size();
    const char d = char(digit);
    const std::string pending = m_pendingDigit ? std::string(1, char(m_pendingDigit)) : std::string();
    std::string text = GetText();
    size_t start = 0, end = f.a;
    std::string next;
    if (caret > f.b) {
        start = f.b + sepLength;
        end = text.size();
        std::string old = m_pendingDigit ? f.third : std::string();
        // A full year drops its first digit to make room for the new one.
        if (old.size() == 4)
            old.erase(0, 1);
        next = old + d;
        const int32_t value = ValueOf(next);
        // Values of 251 to 999 cannot grow into a year up to 2200. After 2 and 5, a 6 would make
        // 256, so the field becomes "56".
        if (value > 2200 || (value >= 251 && value <= 999))
            next = pending + d;
    } else {
        const bool second = caret > f.a;
        const int32_t limit = second ? 12 : 31;
        if (second) {
            start = f.a + sepLength;
            end = f.b;
        }
        const std::string old = m_pendingDigit ? (second ? f.second : f.first) : std::string();
        next = old + d;
        // Day "12" followed by 1 gives 121, then "21", which fits. Day "3" followed by 5 gives 35
        // both times, so only "5" stays.
        if (ValueOf(next) > limit) {
            next = pending + d;
            if (ValueOf(next) > limit)
                next = std::string(1, d);
        }
        // Three characters within the limit mean a leading zero: "01" and 2 give "012", shortened
        // to "12".
        if (next.size() == 3)
            next.erase(0, 1);
    }
    // With separators absent the computed positions can lie past the end, where replace would
    // throw.
    start = std::min(start, text.size());
    end = std::clamp(end, start, text.size());
    text.replace(start, end - start, next);
    AssignText(text);
    // The start of the field lies inside it whatever its new length, so SelectField finds the same
    // field again.
    SetCaretAndAnchor(int32_t(start), -1);
    SelectField(false);
    // Holds the character code, not the number, so a typed '0' also counts as pending.
    m_pendingDigit = digit;
    OnChildEvent(this, kTextChanged);
}

void IDatePicker::Commit()
{
    // Fills every field first, so a partly typed date can be parsed.
    SelectField(true);
    const Fields f = Split();
    if (!f.first.empty() && !f.second.empty() && !f.third.empty() && ValueOf(f.first) != 0 && ValueOf(f.second) != 0 &&
        ValueOf(f.third) != 0) {
        ParseDate(GetText().c_str());
        std::string text = DateText();
        // An empty text means the date cannot be written out. A year outside 1401 to 2499 is
        // replaced by the current one, and if that does not help, today is used.
        if (text.empty()) {
            if (Year() < 1401 || Year() > 2499)
                SetDate(CurrentYear(), Month(), Day());
            text = DateText();
        }
        if (text.empty())
            SetToday();
        else
            AssignText(text);
    }
    // The rewritten text may have other field lengths, so the current field is selected anew.
    SelectField(false);
}

void IDatePicker::StepMonth(int32_t delta)
{
    uint32_t year = Year(), month = Month();
    if (delta > 0) {
        month = month >= 12 ? 1 : month + 1;
        // Tests the stored month, since the local one has already wrapped: December gives month 1
        // and the next year.
        year += Month() >= 12 ? 1 : 0;
    } else {
        month = month <= 1 ? 12 : month - 1;
        year -= Month() <= 1 ? 1 : 0;
    }
    // The day is cut to the new month's length, so 31 January steps to the last day of February.
    const uint32_t day = std::min(Day(), TTimeDate::DaysInMonth(year, month));
    SetDate(year, month, day);
    SetText(DateText(), false);
    ParseDate(GetText().c_str());
    OnChildEvent(this, kCommitted);
}

// Lays out 42 cells from the previous month's last days to the next month's first, counted from 0.
// With the 1st in column 3 after a month of 31 days, cells 0 to 2 hold 28, 29 and 30, shown as 29,
// 30 and 31, and cell 3 holds 0.
void IDatePicker::FillDayGrid(uint32_t year, uint32_t month, uint8_t grid[42])
{
    if (month < 1 || month > 12)
        month = 1;
    uint32_t lead = TTimeDate::WeekdayOf(year, month, 1);
    lead = lead == 0 ? 7 : lead;
    const uint32_t before = TTimeDate::DaysInMonth(month == 1 ? year - 1 : year, month == 1 ? 12 : month - 1);
    const uint32_t length = TTimeDate::DaysInMonth(year, month);
    for (uint32_t cell = 0; cell < 42; ++cell) {
        uint32_t number;
        if (cell < lead)
            number = before - lead + cell;
        else if (cell < lead + length)
            number = cell - lead;
        else
            number = cell - lead - length;
        // Cells run along the weeks, but storage is by column: cell 8 is column 1, row 1, at index
        // 7.
        grid[6 * (cell % 7) + cell / 7] = uint8_t(number);
    }
}

// Takes a point in panel units and sets the day under it; returns false for the headers, the
// margins and days of other months.
bool IDatePicker::PickCell(float x, float y)
{
    if (!(2 * kCellHeight < y && y < 8 * kCellHeight && x > kCellWidth / 2))
        return false;
    const int32_t row = int32_t(y / kCellHeight) - 2;
    const int32_t column = int32_t((x - kCellWidth / 2) / kCellWidth);
    if (row < 0 || row > 5 || column > 6)
        return false;
    uint8_t grid[42];
    FillDayGrid(Year(), Month(), grid);
    const uint32_t number = grid[6 * column + row];
    // The month's own days stay at 12 or below in the first two rows and at 21 or above from row 4
    // on, so these limits single out the neighbouring months.
    if ((row <= 1 && number >= 14) || (row >= 4 && number <= 13))
        return false;
    SetDate(Year(), Month(), number + 1);
    FormatIntoText();
    ParseDate(GetText().c_str());
    OnChildEvent(this, kCommitted);
    return true;
}

// Moves the calendar out of its window into the parent given at construction. It cannot be undone,
// and further calls do nothing.
void IDatePicker::KeepPanelOpen()
{
    if (m_keepPanelOpen || !m_dropPanel)
        return;
    if (m_hostParent) {
        m_dropPanel->DetachFromParent();
        IElement::AttachChild(m_hostParent, m_dropPanel.get());
    }
    if (VWindow* window = m_dropWindow.Get()) {
        window->SetZLevel(1200);
        window->IElement::SetVisible(true);
    }
    // Set before OnResized, which places the panel instead of the window when it is on.
    m_keepPanelOpen = true;
    OnResized();
}

void IDatePicker::SetVisible(bool visible)
{
    IEditBox::SetVisible(visible);
    // Hiding the picker takes the drop window along; showing it again does not reopen the window.
    if (!visible)
        if (VWindow* window = m_dropWindow.Get())
            window->SetVisible(false);
}

void IDatePicker::ReleasePointer(uint64_t pointer)
{
    m_buttonHover = false;
    m_buttonPressed = false;
    IElement::ReleasePointer(pointer);
}

void IDatePicker::OnFocusLost()
{
    IEditBox::OnFocusLost();
    // The next digit typed after a return replaces the field instead of extending it.
    m_pendingDigit = 0;
}

bool IDatePicker::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (!IsEnabled())
        return false;
    if (!m_keepPanelOpen) {
        const bool leftDown = (flags & UIMouse::kLeftDown) != 0;
        m_buttonHover = point.x > right - kButtonWidth;
        // Toggles on the first event after the release, so this test has to come before
        // m_buttonPressed is updated.
        if (m_buttonPressed && !leftDown && m_dropPanel)
            m_dropPanel->SetVisible(!m_dropPanel->IsVisible());
        m_buttonPressed = m_buttonHover && leftDown;
        // Events over the button stop here and do not move the caret.
        if (m_buttonHover)
            return true;
    }
    return IEditBox::OnMouseButton(pointer, point, flags);
}

bool IDatePicker::OnChar(uint32_t codePoint)
{
    // Each of these characters moves on a field, whatever separator the text uses. Other
    // characters are swallowed and never reach the edit box.
    if (codePoint == '-' || codePoint == '.' || codePoint == '/')
        NextField();
    else if (codePoint >= '0' && codePoint <= '9')
        TypeDigit(codePoint);
    return true;
}

bool IDatePicker::OnKey(const UIKeyEvent& key)
{
    if (!key.down)
        return false;
    switch (key.keyCode) {
    case 8:
    case 46: {
        const int32_t anchor = GetAnchor();
        // A negative anchor means that nothing is selected, so no text is removed. After an erase
        // the current field may stay empty while SelectField fills the others.
        if (anchor >= 0) {
            const int32_t from = std::min(anchor, GetCaret()), to = std::max(anchor, GetCaret());
            std::string text = GetText();
            text.erase(size_t(from), size_t(to - from));
            AssignText(text);
            SetCaretAndAnchor(from, -1);
        }
        m_pendingDigit = 0;
        SelectField(false);
        break;
    }
    case 13:
        // Focus reports are off while the event runs, so that a receiver taking the focus away
        // does not cause a second commit.
        reportFocusLoss = false;
        OnChildEvent(this, kCommitted);
        m_pendingDigit = 0;
        reportFocusLoss = true;
        break;
    case 37:
        PrevField();
        break;
    case 39:
        NextField();
        break;
    default:
        break;
    }
    return true;
}

void IDatePicker::OnChildEvent(IElement* source, int32_t code)
{
    // Commit runs before the event is passed on, so receivers find the date already parsed. The
    // methods above rely on this and send the event instead of calling Commit.
    if (source == this && code == kCommitted)
        Commit();
    IElement::OnChildEvent(source, code);
}

void IDatePicker::OnResized()
{
    VWindow* window = m_dropWindow.Get();
    if (!window || !m_dropPanel)
        return;
    float x = right - 186.0f;
    if (x < 0)
        x = left;
    const float y = bottom;
    // A panel kept open is placed in the parent's coordinates, and its emptied window is parked
    // far outside the view.
    if (m_keepPanelOpen) {
        m_dropPanel->MoveTo(x, y);
        window->MoveTo(-10000.0f, 10000.0f);
        return;
    }
    // The drop window lives in screen coordinates, so the position is converted through the
    // parent.
    const UIPoint screen = GetParent() ? GetParent()->ToScreenFromChild(UIPoint{x, y}) : UIPoint{x, y};
    window->MoveTo(screen.x, screen.y);
}

void IDatePicker::Draw(DisplayInterface& display)
{
    static const float white[4] = {1, 1, 1, 1};
    // Read before the base class draws but used after it, so SelectField works from the caret as
    // that drawing leaves it.
    const bool hitPending = IsHitPending();
    IEditBox::Draw(display);
    if (!m_keepPanelOpen) {
        display.PushState();
        display.ClipToRect(right - kButtonWidth, top, right + 2, bottom);
        const bool enabled = IsEnabled();
        display.DrawSkinQuad(GetSkin(), m_buttonPressed && enabled ? 1 : 0, right - kButtonWidth, top - 2, right + 2,
                             bottom + 2, white);
        if (m_buttonHover && !m_buttonPressed && enabled)
            display.DrawSkinQuad(GetSkin(), 2, right - kButtonWidth, top - 2, right + 2, bottom + 2, white);
        display.PopState();
    }
    // Repeated on every frame, so the calendar follows a picker that has moved.
    OnResized();
    if (m_dropPanel) {
        if (m_keepPanelOpen) {
            if (!m_dropPanel->IsVisible())
                m_dropPanel->IElement::SetVisible(true);
        } else if (m_dropPanel->IsVisible() && !IsFocused() && !m_dropPanel->IsPanelFocused()) {
            // Closes once neither the picker nor the calendar has the focus.
            m_dropPanel->SetVisible(false);
        }
    }
    if (hitPending)
        SelectField(false);
}

void IDatePicker::ListProperties(HolvarPropertyList& list)
{
    IElement::ListProperties(list);
    struct Field
    {
        const char* name;
        // Limits what can be entered and also tells the setter which part of the date it changes.
        uint32_t mask;
        uint32_t (TTimeDate::*read)() const;
    };
    static const Field fields[] = {
        {"day", 0x1F, &TTimeDate::Day},
        {"month", 0xF, &TTimeDate::Month},
        {"year", 0xFFF, &TTimeDate::Year},
    };
    for (const Field& field : fields) {
        AppendElementProperty(list, new ElementCallbackProperty(
                                        Zel::PString(field.name), HolvarProperty::kTypeAccessor,
                                        [this, field] {
                                            // Reading a property also rewrites the text from the
                                            // date, which discards a half-typed field.
                                            FormatIntoText();
                                            char text[16];
                                            std::snprintf(text, sizeof text, "%u", (this->*field.read)());
                                            return Zel::PString(text);
                                        },
                                        [this, field](const Zel::PString& text) {
                                            // The mask cuts off high bits rather than clamping, so
                                            // a day entered as 33 becomes 1.
                                            const uint32_t value = uint32_t(LeadingInteger(text)) & field.mask;
                                            uint32_t year = Year(), month = Month(), day = Day();
                                            if (field.mask == 0x1F)
                                                day = value;
                                            else if (field.mask == 0xF)
                                                month = value;
                                            else
                                                year = value;
                                            SetDate(year, month, day);
                                            // Going to seconds and back lets the date be rebuilt
                                            // from a time; a result of 0 skips this and leaves the
                                            // date as set.
                                            if (const int64_t seconds = DateToTime64())
                                                SetDateFromTime64(seconds);
                                            FormatIntoText();
                                        }));
    }
}
