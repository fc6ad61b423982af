#include "sheets/UIWindowSheet.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Win32Gdi.h"
#include "controls/UIEditTextControl.h"
#include "controls/UISimpleControls.h"
#include "shell/CageText.h"

namespace {

HWND OwnerWindowOf(UIElement* owner)
{
    for (UIElement* e = owner; e; e = e->GetParent()) {
        if (NativeOf(e))
            return GetRootWindow(e);
    }
    return nullptr;
}

std::u16string NativeLines(const CXString& text)
{
    std::string out;
    for (const char* p = text.Text(); p && *p; ++p) {
        if (*p == '\n')
            out += '\r';
        out += *p;
    }
    return CageWide(CXString(out.c_str()));
}

int32_t Measure(const CXString& text, const CXFontSpec& font, int32_t width, UINT format, bool wantHeight)
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return 0;
    CXFontSpec copy = font;
    HGDIOBJ old = SelectObject(dc, copy.GetGDIFont());
    RECT r{0, 0, width, 0};
    const std::u16string units = NativeLines(text);
    DrawTextW(dc, units.c_str(), -1, &r, format | DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
    return wantHeight ? r.bottom - r.top : r.right - r.left;
}

} // namespace

// --- UIWindowSheet

UIWindowSheet::UIWindowSheet(UIElement* owner) : m_owner(owner), m_ownerWindow(OwnerWindowOf(owner))
{
    SetHasMenuBar(false);
}

UIWindowSheet::~UIWindowSheet() = default;

CXMessageTarget* UIWindowSheet::FindHandler(CXResult&, const CXMessage&)
{
    return m_owner.Get();
}

void UIWindowSheet::SetVisible(bool visible)
{
    if (visible) {
        if (auto* window = dynamic_cast<UIWindow*>(m_owner.Get()))
            CenterOver(window);
    }
    UIWindow::SetVisible(visible);
}

void UIWindowSheet::CreateNative()
{
    UIWindow::CreateNative();
    if (!m_hwnd || !m_ownerWindow)
        return;
    SuppressNotifications(1);
    SetMenu(m_hwnd, nullptr);
    SuppressNotifications(-1);
    EnableWindow(m_ownerWindow, FALSE);
}

void UIWindowSheet::DestroyNative()
{
    if (m_hwnd && m_ownerWindow && IsWindow(m_ownerWindow)) {
        EnableWindow(m_ownerWindow, TRUE);
        BringWindowToTop(m_ownerWindow);
    }
    UIWindow::DestroyNative();
}

// --- TextPromptSheet

TextPromptSheet::TextPromptSheet(CXMessageTarget* listener)
    : UIWindowSheet(dynamic_cast<UIElement*>(listener)), m_listener(listener)
{
    SetResizable(false);
}

TextPromptSheet::~TextPromptSheet() = default;

int32_t TextPromptSheet::MeasureWrappedHeight(const CXString& text, const CXFontSpec& font, int32_t width)
{
    return Measure(text, font, width, DT_WORDBREAK, true);
}

int32_t TextPromptSheet::MeasureWidth(const CXString& text, const CXFontSpec& font)
{
    return Measure(text, font, 10000, DT_SINGLELINE, false);
}

void TextPromptSheet::Open()
{
    UIWindowSheet::Open();
    m_prompt = new UIStaticTextControl();
    m_prompt->SetLabel(CXString("<TextPromptSheet>"));
    m_prompt->Open();
    AddChild(m_prompt);
    m_field = new UIEditTextControl();
    m_field->SetVisible(false);
    m_field->Open();
    AddChild(m_field);
    m_passwordField = new UIEditTextControl();
    m_passwordField->SetPassword(true);
    m_passwordField->SetVisible(false);
    m_passwordField->Open();
    AddChild(m_passwordField);
    m_okButton = new UIPushButton();
    m_okButton->SetDefault(1);
    m_okButton->SetText(CXString("OK"));
    m_okButton->Open();
    AddChild(m_okButton);
    m_cancelButton = new UIPushButton();
    m_cancelButton->SetDefault(2);
    m_cancelButton->SetText(CXString("Cancel"));
    m_cancelButton->Open();
    AddChild(m_cancelButton);
    m_thirdButton = new UIPushButton();
    m_thirdButton->SetVisible(false);
    m_thirdButton->Open();
    AddChild(m_thirdButton);
}

void TextPromptSheet::Close()
{
    UIElement* controls[] = {m_prompt, m_field, m_passwordField, m_okButton, m_cancelButton, m_thirdButton};
    m_prompt = nullptr;
    m_field = nullptr;
    m_passwordField = nullptr;
    m_okButton = nullptr;
    m_cancelButton = nullptr;
    m_thirdButton = nullptr;
    for (UIElement* control : controls)
        if (control)
            control->Close();
    UIWindowSheet::Close();
}

void TextPromptSheet::SetVisible(bool visible)
{
    if (visible)
        LayOutPrompt();
    UIWindowSheet::SetVisible(visible);
    if (visible && m_field)
        m_field->Focus();
}

void TextPromptSheet::SetPromptText(const CXString& text)
{
    if (m_prompt)
        m_prompt->SetLabel(text);
}

void TextPromptSheet::SetOKCaption(const CXString& text)
{
    if (m_okButton)
        m_okButton->SetText(text);
}

void TextPromptSheet::SetCancelCaption(const CXString& text)
{
    if (!m_cancelButton)
        return;
    m_cancelButton->SetText(text);
    m_cancelButton->SetVisible(text.Length() > 0);
}

void TextPromptSheet::SetThirdCaption(const CXString& text)
{
    if (!m_thirdButton)
        return;
    m_thirdButton->SetText(text);
    m_thirdButton->SetVisible(text.Length() > 0);
}

void TextPromptSheet::ShowTextField(const CXString& text)
{
    if (!m_field)
        return;
    m_field->SetText(text);
    m_field->SetVisible(true);
    LayOutPrompt();
}

void TextPromptSheet::ShowPasswordField(const CXString& text)
{
    if (!m_passwordField)
        return;
    m_passwordField->SetText(text);
    m_passwordField->SetVisible(true);
    LayOutPrompt();
}

CXString TextPromptSheet::GetFieldText()
{
    return m_field ? m_field->GetText() : CXString();
}

CXString TextPromptSheet::GetPasswordText()
{
    return m_passwordField ? m_passwordField->GetText() : CXString();
}

void TextPromptSheet::LayOutPrompt()
{
    if (!m_prompt)
        return;
    const int32_t measured = MeasureWrappedHeight(m_prompt->GetLabel(), m_prompt->GetFont(), 402);
    const int32_t h = static_cast<int32_t>(std::lround(static_cast<double>(measured) + 0.5));
    const int32_t e = h + 21;
    const int32_t fields = (m_field && m_field->IsVisible() ? 1 : 0) + (m_passwordField && m_passwordField->IsVisible() ? 1 : 0);
    const int32_t bottom = e + 103 + 30 * fields;
    SetAnchors(50, 50, 500, bottom, 0, 0);
    m_prompt->SetAnchors(24, 15, 426, e, 0, 0);
    if (m_field)
        m_field->SetAnchors(24, e + 13, 426, e + 30, 0, 0);
    if (m_passwordField)
        m_passwordField->SetAnchors(24, e + 43, 426, e + 60, 0, 0);
    const CXFontSpec buttonFont(14, 1, CXString("Times New Roman"));
    const int32_t t = bottom - 50;
    int32_t x = 426;
    auto place = [&](UIPushButton* button) {
        const int32_t w = std::max(MeasureWidth(button->GetText(), buttonFont) + 30, 69);
        button->SetAnchors(x - w, t - 40, x, t - 20, 0, 0);
        x = x - w - 12;
    };
    if (m_cancelButton && m_cancelButton->IsVisible())
        place(m_cancelButton);
    if (m_thirdButton && m_thirdButton->IsVisible())
        place(m_thirdButton);
    if (m_okButton)
        place(m_okButton);
}

void TextPromptSheet::Answer(const CXString& reply, bool onSheet)
{
    std::vector<CXString> texts;
    if (m_field && m_field->IsVisible())
        texts.push_back(m_field->GetText());
    if (m_passwordField && m_passwordField->IsVisible())
        texts.push_back(m_passwordField->GetText());
    SetVisible(false);
    // The listener may close the sheet itself while it handles the reply.
    CXSafePointer<UIElement> self(this);
    if (reply.Length() > 0) {
        if (CXMessageTarget* listener = m_listener.Get()) {
            CXMessage message(reply, this, texts);
            if (onSheet) {
                RaiseMessage(message);
            } else {
                CXResult ignored = CXResultNotHandled;
                listener->HandleMessage(ignored, message);
            }
        }
    }
    if (self.Get())
        RequestClose();
}

void TextPromptSheet::HandleMessage(CXResult& result, const CXMessage& message)
{
    CXMessageTarget* source = message.Subject();
    if (message.Is("click") && source && (source == m_okButton || source == m_thirdButton)) {
        result = CXResultOK;
        Answer(m_okReply, false);
        return;
    }
    if (message.Is("click") && source && source == m_cancelButton) {
        result = CXResultOK;
        Answer(m_cancelReply, false);
        return;
    }
    if (message.Is("UIEditTextControl::enter")) {
        result = CXResultOK;
        Answer(m_okReply, true);
        return;
    }
    UIWindowSheet::HandleMessage(result, message);
}

// --- ready-made prompts

namespace {

TextPromptSheet* MakeSheet(CXMessageTarget* listener, const CXString& prompt)
{
    auto* sheet = new TextPromptSheet(listener);
    sheet->Open();
    sheet->SetPromptText(prompt);
    return sheet;
}

} // namespace

TextPromptSheet* ShowMessageSheet(CXMessageTarget* listener, const CXString& prompt)
{
    TextPromptSheet* sheet = MakeSheet(listener, prompt);
    sheet->SetCancelCaption(CXString());
    sheet->SetVisible(true);
    return sheet;
}

TextPromptSheet* ShowConfirmSheet(CXMessageTarget* listener, const CXString& prompt, const CXString& okReply)
{
    TextPromptSheet* sheet = MakeSheet(listener, prompt);
    sheet->SetOKMessage(okReply);
    sheet->SetVisible(true);
    return sheet;
}

TextPromptSheet* ShowChoiceSheet(CXMessageTarget* listener, const CXString& prompt, const CXString& okReply,
                                 const CXString& okCaption, const CXString& cancelCaption)
{
    TextPromptSheet* sheet = MakeSheet(listener, prompt);
    sheet->SetOKMessage(okReply);
    sheet->SetOKCaption(okCaption);
    sheet->SetCancelCaption(cancelCaption);
    sheet->SetThirdCaption(CXString());
    sheet->SetVisible(true);
    return sheet;
}

TextPromptSheet* ShowTextPromptSheet(CXMessageTarget* listener, const CXString& prompt, const CXString& okReply,
                                     const CXString& initialText, const CXString& okCaption,
                                     const CXString& cancelCaption)
{
    TextPromptSheet* sheet = MakeSheet(listener, prompt);
    sheet->SetOKMessage(okReply);
    sheet->ShowTextField(initialText);
    sheet->SetOKCaption(okCaption);
    sheet->SetCancelCaption(cancelCaption);
    sheet->SetVisible(true);
    return sheet;
}
