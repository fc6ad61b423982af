#pragma once

#include "window/VWindow.h"

#include "bus/NuMessageRecipient.h"
#include "containers/TagContainer.h"

#include <cstdint>

class IMenuList;
class UIWindowSystem;

// The pop-up menu window: opened at a screen point with a menu soup, it lists
// the items, tells its listeners (pipes connected to it) the chosen item as
// "menu-item-selected" or a changed mark as "menu-item-toggled", and closes
// when it loses the focus, on Esc or once an item is chosen. Sub-menus hold
// a reference on the menu they came from; choosing an item closes the chain.
//
// The menu is reference counted and holds one reference on itself while it
// has the focus; the last release closes it (the window system deletes it at
// its next update). A click in the first half second after it opened, until
// a button event with no button down reaches it, chooses nothing: the press
// that opened it may still be held.
class ContextualMenu : public VWindow, public NuMessageRecipient
{
public:
    static constexpr double kSelectGuardSeconds = 0.5;

    static ContextualMenu* Create(UIWindowSystem* system, float x, float y, const TagContainer& soup,
                                  ContextualMenu* parent, bool capture, bool rightAlign);
    ContextualMenu(UIWindowSystem* system, float x, float y, bool rightAlign, const TagContainer& soup,
                   ContextualMenu* parent);
    ~ContextualMenu() override;

    void AddReference() { ++m_references; }
    void Release();
    int32_t GetReferenceCount() const { return m_references; }

    void SetToggleMode(bool on) { m_toggleMode = on; }
    void SetThreeStateMode(bool on) { m_threeStateMode = on; }
    IMenuList* GetList() const { return m_list; }
    ContextualMenu* GetParentMenu() const { return m_parentMenu; }
    bool IsClosed() const { return m_closed; }
    static int32_t GetOpenCount();

    void OnFocusGained() override;
    void OnFocusLost() override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnKey(const UIKeyEvent& key) override;
    void Close() override;
    int HandleMessage(NuMessageData& message) override;

private:
    void Chosen();
    void CloseChain();

    int32_t m_references = 1;
    ContextualMenu* m_parentMenu = nullptr;
    TagContainer m_soup;
    bool m_holdsSelf = true;
    IMenuList* m_list = nullptr;
    bool m_listClosed = false;
    bool m_threeStateMode = false;
    bool m_toggleMode = false;
    double m_selectGuardTime = 0.0;
    bool m_closed = false;
};

// A click outside an open menu closes it: the window system's focused menu loses the focus.
void CloseOpenContextMenu(UIWindowSystem* system);
