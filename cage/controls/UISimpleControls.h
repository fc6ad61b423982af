#pragma once

#include <memory>
#include <vector>

#include "native/UIControl.h"

class CXMenu;

// The toolkit's wrappers of single system controls. Each makes its window in
// CreateControlWindow and turns the notifications reflected to it into named
// messages raised on itself, so that they climb to its parents.

// "button" with BS_AUTOCHECKBOX; BN_CLICKED raises "click".
class UICheckbox : public UIControl
{
public:
    void SetText(const CXString& text) override;
    void CreateControlWindow() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    bool IsChecked() const;
    void SetChecked(bool checked);
};

// "button"; kind 1 makes it the default button (BS_DEFPUSHBUTTON) when its
// window is made. BN_CLICKED raises "click".
class UIPushButton : public UIControl
{
public:
    void SetText(const CXString& text) override;
    void SetFont(const CXFontSpec& font) override;
    void CreateControlWindow() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void SetDefault(int32_t kind) { m_default = kind; }
    int32_t GetDefault() const { return m_default; }

private:
    void ApplyTextAlignment();
    int32_t m_default = 0;
};

// A drop-down list ("COMBOBOX", CBS_DROPDOWNLIST) filled from its menu's item
// texts, separators drawn as lines that cannot be chosen; selections are the
// menu's item indexes; a change of selection raises "click". The wheel never
// changes a closed list. Long lists show fewer rows at a time (100 items show 31).
class UIPopupMenuButton : public UIControl
{
public:
    UIPopupMenuButton();
    ~UIPopupMenuButton() override;

    virtual void SetPopupFlag(bool value) { m_flag = value; }
    virtual bool GetPopupFlag() const { return m_flag; }

    void CreateControlWindow() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    CXMenu& GetMenu() { return *m_menu; }
    // Refills the list from the menu and selects the index (-1 none).
    void SetSelection(int32_t index);
    int32_t GetSelection();
    // The rows shown at a time for a list of count items.
    static int32_t VisibleCountFor(int32_t count);

private:
    void FillList();
    // The list's row of a menu item; -1 for a separator or no item.
    int32_t ListIndexOf(int32_t item) const;
    std::unique_ptr<CXMenu> m_menu;
    // The menu item of each row of the list (-1: a separator, which has none).
    std::vector<int32_t> m_listItems;
    bool m_flag = true;
    int32_t m_selection = -1;
};

// "STATIC" showing its label with "\r\n" line breaks, aligned by the font.
class UIStaticTextControl : public UIControl
{
public:
    void CreateControlWindow() override;
    void ApplyFont() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void SetLabel(const CXString& label);
    const CXString& GetLabel() const { return m_label; }

private:
    CXString m_label;
};

// "msctls_progress32": a marquee until made determinate; then the value is
// shown clamped into the range, and a maximum at or below the minimum gives
// the range (minimum, minimum + 1).
class UIProgressBar : public UIControl
{
public:
    void CreateControlWindow() override;

    void SetMinimum(int32_t value);
    void SetMaximum(int32_t value);
    void SetValue(int32_t value);
    void SetDeterminate(bool determinate);
    bool IsDeterminate() const { return m_determinate; }

private:
    void Update();
    int32_t m_minimum = 0;
    int32_t m_maximum = 100;
    int32_t m_value = 0;
    bool m_determinate = false;
    bool m_inDeterminateDisplay = true;
    int32_t m_lastLow = 0;
    int32_t m_lastHigh = 100;
};

// "SysAnimate32" playing the installation's spinner clip ("images/spinner.avi"
// of the resources folder) at once. Its window is not bound to the element:
// nothing reaches it.
class UIProgressSpinner : public UIControl
{
public:
    void CreateControlWindow() override;
};

// The colours of a static text or check box on its parent (WM_CTLCOLORSTATIC):
// the text in the font's colour; the brush is the control's, made once.
LRESULT CageStaticColours(UIControl* control, HDC dc, HBRUSH* brush, bool staticText);
