#pragma once

#include <cstdint>

#include "native/UIControl.h"
#include "text/CXString.h"

// Text access shared by the edit box and the search field: UTF-8 with "\n"
// as the only line break.
class CageTextEditInterface
{
public:
    virtual ~CageTextEditInterface() = default;
    virtual void SetText(const CXString& text) = 0;
    virtual CXString GetText() = 0;
    virtual void SetSelection(int32_t start, int32_t end) = 0;
    virtual void GetSelection(int32_t& start, int32_t& end) = 0;

protected:
    bool m_multiLine = false;
    bool m_password = false;
    CXString m_editText;
};

// The system "EDIT" control, single- or multi-line, optionally masked, with a
// length limit in characters. It keeps its own copy of the text; a
// programmatic SetText raises no change message, a user's edit raises
// "UIEditTextControl::text-changed" (an edit past the limit is undone), focus
// raises "UIEditTextControl::text-opened" / "-closed", and Enter
// "UIEditTextControl::enter". It answers the menus' editing commands.
class UIEditTextControl : public UIControl, public CageTextEditInterface
{
public:
    void SetText(const CXString& text) override;
    CXString GetText() override;
    void SetSelection(int32_t start, int32_t end) override;
    void GetSelection(int32_t& start, int32_t& end) override;

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void FocusGained() override;
    void FocusLost() override;
    void CreateControlWindow() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Take effect when the window is made.
    void SetMultiLine(bool multiLine) { m_multiLine = multiLine; }
    void SetPassword(bool password) { m_password = password; }
    void SetEditable(bool editable);
    void SetTextLimit(int32_t count);
    int32_t GetTextLimit() const { return m_textLimit; }
    // The number of UTF-8 characters is at most the limit.
    bool Accepts(const CXString& text) const;

private:
    int32_t m_textLimit = 32767;
};
