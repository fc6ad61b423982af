#pragma once

#include "dialog/DialogRect.h"

class GameBrowser;
class IBrowser;

// The window a script browser shows its pages in: a dialog window whose
// browser element (element id "HELP") fills the client area. It tells its
// script browser when it closes, exactly once whatever the path (the link is
// cleared before the browser hears of it), and turns presses on its overlay
// buttons into "Browser-Button" messages. Its title is the text its frame
// shows; with the close option off the user cannot close it (Esc goes to
// the page and no further), while the script and the system still can.
class HTMLWindowBase : public DialogRect
{
public:
    HTMLWindowBase(UIWindowSystem* system, CloseCallback onClose);
    ~HTMLWindowBase() override;

    void OnChildEvent(IElement* source, int32_t code) override;
    void Close() override;
    bool OnKey(const UIKeyEvent& key) override;
    void SetText(const Zel::PString& title) override { m_title = title; }
    const Zel::PString& GetTitle() const { return m_title; }
    void SetCloseEnabled(bool enabled) { m_closeEnabled = enabled; }
    bool IsCloseEnabled() const { return m_closeEnabled; }

    IBrowser* GetBrowserElement() const { return m_browser; }
    GameBrowser* GetBrowserOwner() const { return m_owner; }
    void SetBrowserOwner(GameBrowser* owner) { m_owner = owner; }

protected:
    void TellOwnerClosed();

    IBrowser* m_browser = nullptr;
    GameBrowser* m_owner = nullptr;
    Zel::PString m_title;
    bool m_closeEnabled = true;
};

// The script browser window: its layout is "HTMLWindow1024.txt" on screens
// wider than 1024 and at least 768 high, else "HTMLWindow.txt". A layout
// without a browser element of id "HELP" gets one made for it, as the layout
// reader has no browser kind of its own.
class HTMLWindow : public HTMLWindowBase
{
public:
    explicit HTMLWindow(UIWindowSystem* system);
    ~HTMLWindow() override;
    // Which layout file a screen of that size reads.
    static const char* LayoutFor(float screenWidth, float screenHeight);
    // Keeps the browser element over the whole client area.
    void LayoutFrame();
    void OnResized() override;

private:
    bool m_ownsBrowser = false;
};
