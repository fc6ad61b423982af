#pragma once

#include "memory/CXSafePointer.h"
#include "fonts/CXFontSpec.h"
#include "toplevel/UIWindow.h"

class UIEditTextControl;
class UIPushButton;
class UIStaticTextControl;

// A top-level window that belongs to an element: owned by that element's
// top-level window, which it keeps disabled while its own window exists (modal
// for that window only), without a menu bar, centred over the owner when
// shown; the messages it does not handle go to the owner element. An owner
// without a native window gives a sheet that is neither owned nor modal.
class UIWindowSheet : public UIWindow
{
public:
    explicit UIWindowSheet(UIElement* owner);
    ~UIWindowSheet() override;

    CXMessageTarget* FindHandler(CXResult& result, const CXMessage& message) override;
    void SetVisible(bool visible) override;
    void CreateNative() override;
    void DestroyNative() override;
    HWND GetOwnerWindow() const override { return m_ownerWindow; }

    UIElement* GetOwnerElement() const { return m_owner.Get(); }

private:
    CXSafePointer<UIElement> m_owner;
    HWND m_ownerWindow = nullptr;
};

// The ready-made sheet: a prompt, up to two text fields (the second one
// masked) and up to three buttons. OK, the third button and Enter in a field
// send the OK reply, Cancel the Cancel reply when it has a name; a reply is a
// message named so, from the sheet, with the texts of the visible fields as
// parameters. The sheet then closes and deletes itself. A vanished listener
// gets nothing.
class TextPromptSheet : public UIWindowSheet
{
public:
    explicit TextPromptSheet(CXMessageTarget* listener);
    ~TextPromptSheet() override;

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Open() override;
    void Close() override;
    void SetVisible(bool visible) override;

    void SetPromptText(const CXString& text);
    void SetOKMessage(const CXString& name) { m_okReply = name; }
    void SetCancelMessage(const CXString& name) { m_cancelReply = name; }
    void SetOKCaption(const CXString& text);
    // The button shows exactly when its caption is not empty.
    void SetCancelCaption(const CXString& text);
    void SetThirdCaption(const CXString& text);
    void ShowTextField(const CXString& text);
    void ShowPasswordField(const CXString& text);
    CXString GetFieldText();
    CXString GetPasswordText();
    // Lays out the prompt for its wrapped height; run by ShowTextField and each showing.
    void LayOutPrompt();

    UIPushButton* GetOKButton() const { return m_okButton; }
    UIPushButton* GetCancelButton() const { return m_cancelButton; }
    UIPushButton* GetThirdButton() const { return m_thirdButton; }
    UIEditTextControl* GetField() const { return m_field; }
    UIEditTextControl* GetPasswordField() const { return m_passwordField; }
    UIStaticTextControl* GetPrompt() const { return m_prompt; }

    // The height of the text wrapped to width in the font, as a label shows it.
    static int32_t MeasureWrappedHeight(const CXString& text, const CXFontSpec& font, int32_t width);
    // The width of one line of text in the font.
    static int32_t MeasureWidth(const CXString& text, const CXFontSpec& font);

private:
    void Answer(const CXString& reply, bool onSheet);

    CXSafePointer<CXMessageTarget> m_listener;
    CXString m_okReply;
    CXString m_cancelReply;
    UIStaticTextControl* m_prompt = nullptr;
    UIEditTextControl* m_field = nullptr;
    UIEditTextControl* m_passwordField = nullptr;
    UIPushButton* m_okButton = nullptr;
    UIPushButton* m_cancelButton = nullptr;
    UIPushButton* m_thirdButton = nullptr;
};

// Each opens and shows a prompt for the listener and returns it; the sheet
// deletes itself when answered.
TextPromptSheet* ShowMessageSheet(CXMessageTarget* listener, const CXString& prompt);
TextPromptSheet* ShowConfirmSheet(CXMessageTarget* listener, const CXString& prompt, const CXString& okReply);
TextPromptSheet* ShowChoiceSheet(CXMessageTarget* listener, const CXString& prompt, const CXString& okReply,
                                 const CXString& okCaption, const CXString& cancelCaption);
TextPromptSheet* ShowTextPromptSheet(CXMessageTarget* listener, const CXString& prompt, const CXString& okReply,
                                     const CXString& initialText, const CXString& okCaption,
                                     const CXString& cancelCaption);
