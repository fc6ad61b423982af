/*
 * Runs the bar at the top of the screen: a menu button and a help button, icon buttons on the left
 * and right, and buttons standing in for hidden windows. Clicks arrive in OnChildEvent, which
 * opens a menu, tells an entry's owner or recipient, or pages and restores windows. A menu's
 * choice returns through m_menuPipe to HandleMessage, which passes it to m_actions and onward.
 * UpdateFrame does the deferred work: focus for a new menu, buttons of vanished windows, and
 * visibility. Icon buttons push the arrows, and the arrows bound the window buttons, so changes to
 * the buttons end in LayoutWindowButtons.
 */
#include "menubar/DlgMenuBar.h"

#include "dialogwindows/DialogWindows.h"
#include "dialogwindows/DlgHelpSearchWindow.h"
#include "menubar/HelpAddress.h"

#include "clock/AppClock.h"
#include "controls/IRadio.h"
#include "dialog/IGroup.h"
#include "draw/DisplayInterface.h"
#include "draw/JUITexture.h"
#include "element/WindowPlacement.h"
#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"
#include "text/TTFontPath.h"

#include "bus/NuMessageData.h"
#include "strings/InterfaceTextDB.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>

namespace {

std::string Text(const char* key)
{
    return InterfaceTextDB::GetString(key, true).TextOrEmpty();
}

// The right and bottom edges are excluded, so a point on the border of two adjoining elements
// belongs to one of them. The point must be in the same space as the element's edges. A null
// element contains nothing.
bool Inside(const IElement* element, UIPoint point)
{
    return element && point.x >= element->left && point.x < element->right && point.y >= element->top &&
           point.y < element->bottom;
}

void SetRect(IElement* element, float left, float top, float right, float bottom)
{
    element->left = left;
    element->top = top;
    element->right = right;
    element->bottom = bottom;
}

} // namespace

bool MenuBarButton::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    // A pointer that went down elsewhere passes over without effect.
    if (flags & UIMouse::kOutsideMoved)
        return true;
    // The Down bits give the present state and the WasDown bits the one before. Down without
    // WasDown is the moment of pressing, which sends 102; when both are set the button is being
    // held and nothing is sent. Left and right count alike.
    const bool press = (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) != 0;
    const bool release = (flags & (UIMouse::kLeftWasDown | UIMouse::kRightWasDown)) != 0;
    if (press && !release) {
        m_pressed = true;
        OnChildEvent(this, 102);
    } else if (m_pressed && !press) {
        // Cleared before the events go out, so a handler already finds the button released.
        // Without a press seen here first, this branch is not reached and a release sends no
        // click.
        m_pressed = false;
        OnChildEvent(this, 103);
        OnChildEvent(this, 1);
    }
    if (UIWindowSystem* system = GetWindowSystem())
        system->ShowToolTip(GetToolTip(), ToScreen(point), this);
    return true;
}

void MenuBarButton::ReleasePointer(uint64_t pointer)
{
    // Losing the pointer ends the press without sending 103 or 1, so an interrupted press does not
    // count as a click.
    m_pressed = false;
    IElement::ReleasePointer(pointer);
}

void MenuBarButton::Draw(DisplayInterface& display)
{
    if (m_textures && m_textures->IsTextureLoaded(2)) {
        JUITexture back;
        back.group = m_textures;
        back.textureIndex = 2;
        // The pressed picture lies 21 pixels to the right of the idle one, directly beside it in
        // the same texture.
        back.sourceX = m_pressed ? 21 : 0;
        back.sourceY = 75;
        back.sourceWidth = back.sourceHeight = 21;
        back.insetLeft = back.insetTop = 4;
        back.insetRight = back.insetBottom = 5;
        // The context is set just for this draw and cleared afterwards, so no pointer to the
        // display stays behind.
        JUITexture::SetDrawContext(&display);
        JUITexture::Draw(back, UIClipRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)}, 1.0f);
        JUITexture::SetDrawContext(nullptr);
    }
    TTFont* font = GetFont();
    if (!m_label.empty() && font) {
        TTFontPath path(&display, font);
        if (m_pressed)
            path.SetColour(0.9f, 0.9f, 0.7f, 1.0f);
        // Labels are drawn at a third of the font's text units.
        const float w = float(path.MeasureString(m_label.c_str(), -1));
        display.PushState();
        // Centres the label by its drawn width: a text of 180 units takes 60, so on a button 118
        // wide it starts 29 from the left edge. The translation comes before the scale, so it is
        // in full-size units.
        display.Translate(left + (Width() - w / 3.0f) / 2.0f, top + Height() / 2.0f);
        display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
        path.DrawString(0.0f, 0.0f, m_label.c_str(), false);
        display.PopState();
    }
    IElement::Draw(display);
}

void DlgMenuBar::Draw(DisplayInterface& display)
{
    // The painting goes from back to front: the strip's band, the lit places of blinking buttons,
    // then the base's drawing of the elements. Calling the base earlier would put the band over
    // the buttons.
    const bool strip = m_strip && m_strip->IsVisible() && m_strip->Height() > 0.0f;
    if (strip && m_textures->IsTextureLoaded(2)) {
        display.PushState();
        display.Translate(left, top);
        JUITexture band;
        band.group = m_textures.get();
        band.textureIndex = 2;
        band.sourceY = 32;
        band.sourceWidth = 128;
        band.sourceHeight = 43;
        band.insetLeft = band.insetTop = band.insetRight = band.insetBottom = 4;
        JUITexture::SetDrawContext(&display);
        JUITexture::Draw(band,
                         UIClipRect{int32_t(m_strip->left), int32_t(m_strip->top), int32_t(m_strip->right),
                                    int32_t(m_strip->bottom)},
                         1.0f);
        JUITexture::SetDrawContext(nullptr);
        display.PopState();
    } else if (strip) {
        // Without the textures a flat band marks where the strip lies, so its
        // buttons and labels stand on it rather than on the picture.
        const float* c = kBandColour;
        display.PushState();
        display.Translate(left, top);
        // Plain colour needs texturing off, and it is switched on again before the state is popped
        // so that later drawing finds it as expected.
        display.SetTextureMode(false);
        display.AddVertex(m_strip->left, m_strip->top, 0, 0, c[0], c[1], c[2], c[3]);
        display.AddVertex(m_strip->right, m_strip->top, 1, 0, c[0], c[1], c[2], c[3]);
        display.AddVertex(m_strip->right, m_strip->bottom, 1, 1, c[0], c[1], c[2], c[3]);
        display.AddVertex(m_strip->left, m_strip->bottom, 0, 1, c[0], c[1], c[2], c[3]);
        display.FlushPolygon(true);
        display.SetTextureMode(true);
        display.PopState();
    }
    if (strip) {
        // A blinking button's place is lit behind its icon.
        const double now = AppClock::Get();
        for (std::vector<Entry>* side : {&m_left, &m_right})
            for (Entry& entry : *side) {
                // Lit also clears a blink end that has passed, which is why the entries are taken
                // by non-const reference.
                if (!Lit(entry, now) || !entry.button->IsVisible())
                    continue;
                const IElement& b = *entry.button;
                // The corner is converted to screen coordinates, so this polygon needs no
                // translation, unlike the band above.
                const UIPoint at = b.ToScreen(UIPoint{b.left, b.top});
                const float x1 = at.x + b.Width(), y1 = at.y + b.Height();
                const float* c = kBlinkColour;
                display.PushState();
                display.SetTextureMode(false);
                display.AddVertex(at.x, at.y, 0, 0, c[0], c[1], c[2], c[3]);
                display.AddVertex(x1, at.y, 1, 0, c[0], c[1], c[2], c[3]);
                display.AddVertex(x1, y1, 1, 1, c[0], c[1], c[2], c[3]);
                display.AddVertex(at.x, y1, 0, 1, c[0], c[1], c[2], c[3]);
                display.FlushPolygon(true);
                display.SetTextureMode(true);
                display.PopState();
            }
    }
    LayoutDialogWindow::Draw(display);
}

bool MenuBarHelpButton::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    const bool moved = (flags & UIMouse::kOutsideMoved) != 0;
    // For a pointer that went down elsewhere, the button bits sit above kOutsideShift. They are
    // moved down and four are kept, so that the radio can treat the event like an ordinary one.
    const uint32_t outside = (flags >> UIMouse::kOutsideShift) & 0xF;
    if (!IRadio::OnMouseButton(pointer, point, moved ? outside : flags))
        return false;
    // During such a move, a button that has just gone down reports a click at once, without
    // waiting for the release: 1 for the left button, otherwise 2 for the right. Ordinary presses
    // are left to the radio.
    if (moved && (outside & UIMouse::kLeftDown) && !(outside & UIMouse::kLeftWasDown))
        OnChildEvent(this, 1);
    else if (moved && (outside & UIMouse::kRightDown) && !(outside & UIMouse::kRightWasDown))
        OnChildEvent(this, 2);
    return true;
}

// m_actions begins with empty services and is replaced in the body, once the callbacks that refer
// to this bar have been added. The width function divides the measured label by 3, the same scale
// at which MenuBarButton draws it, so the layout reserves the width that is really used.
DlgMenuBar::DlgMenuBar(UIWindowSystem* system, Services services)
    : LayoutDialogWindow(system, "lyrMenuBar"), m_services(std::move(services)), m_actions(lyrMenuBar::Services{}),
      m_windowLayout(0.0f, 0.0f, [this](const std::string& label) {
          TTFontPath path(nullptr, GetFont());
          return float(path.MeasureString(label.c_str(), -1)) / 3.0f;
      }),
      m_textures(std::make_unique<TextureGroup>(CXString("DlgMenuBar::m_elementsTextureGroup"), nullptr))
{
    lyrMenuBar::Services actions = m_services.actions;
    // Help mode belongs to the bar, so this replaces whatever the caller supplied, unlike warn,
    // which is filled in only when empty.
    actions.setHelpMode = [this](bool on) { SetHelpMode(on); };
    // Without a warning of the module's own, a notice on this window system (it always shows).
    if (!actions.warn)
        actions.warn = [this](const std::string& key) {
            if (UIWindowSystem* windows = GetWindowSystem())
                new DlgWarningWindow(windows, Localise(key), nullptr, true, "", false);
        };
    m_actions = lyrMenuBar(std::move(actions));

    ReadLayout("Interface/MenuBar.txt");
    Show(0, 0);
    SetClickThrough(true);
    SetZLevel(kZLevel);
    // Taken before the edges are rewritten below, so the window keeps the size its layout gave it.
    const float width = Width(), height = Height();
    // The window alone goes to the top left corner: its layer keeps its place
    // inside it (moving the layer too would take it, and every hit test on the
    // strip, off the screen).
    left = 0.0f;
    top = 0.0f;
    right = width;
    bottom = height;

    m_strip = Find("TGRP");
    if (m_strip)
        m_strip->bottom = m_strip->top + height;
    const float stripTop = m_strip ? m_strip->top : 0.0f;
    const float stripBottom = m_strip ? m_strip->bottom : height;
    // Without the strip element the buttons hang on the layer itself, and their vertical positions
    // count from 0.
    IElement* holder = m_strip ? m_strip : &GetLayer();

    IElement::LoadAssetImage(IElement::kStandardDialogTextures, *m_textures);
    m_menuButton = new MenuBarButton();
    m_menuButton->SetTextures(m_textures.get());
    m_menuButton->SetLabel(Text("$grps_menu_title"));
    m_menuButton->SetToolTip(InterfaceTextDB::GetString("$grps_menu_title_tt", true));
    m_menuButton->SetIdFromText("MENU");
    m_menuButton->SetHelpText(Zel::PString("Main_Menu"));
    SetRect(m_menuButton, 10.0f, stripTop + 6.0f, 128.0f, stripBottom - 5.0f);
    IElement::AttachChild(holder, m_menuButton);

    m_helpButton = new MenuBarHelpButton();
    m_helpButton->SetAssetImage(KUID(-1, 6261, 0));
    m_helpButton->SetToolTip(InterfaceTextDB::GetString("$grps_menu_helpmode_tt", true));
    m_helpButton->SetHelpText(Zel::PString("Help_Mode"));
    m_helpButton->SetIdFromText("HLPM");
    SetRect(m_helpButton, 985.0f, stripTop + 5.0f, 1011.0f, stripTop + 5.0f + kButton);
    // With both of these flags set the button moves along with the right side and keeps its width;
    // the bar and the strip set only the second one and so stretch.
    m_helpButton->SetAnchors(true, true, false, false);
    IElement::AttachChild(holder, m_helpButton);

    m_web = Find("IWEB");
    m_next = Find("NXTM");
    m_previous = Find("PRVM");
    for (IElement* arrow : {m_next, m_previous})
        if (arrow)
            arrow->SetVisible(false);
    for (IElement* moved : {m_web, m_next})
        if (moved) {
            moved->MoveBy(kStep, 0.0f);
            moved->SetAnchors(true, true, false, false);
        }
    // Hidden but still in use: RightAnchor takes its left edge as the point from which the
    // right-hand buttons are counted.
    if (m_web)
        m_web->SetVisible(false);

    // The bar follows the screen's width; what sits on the right follows it.
    SetFocusable(false, true);
    // Attaching the layer gave the bar the window system's focus: it gives it up, so keys pass on.
    if (system && system->GetFocusChild() == this)
        DropFocus(this);
    SetAnchors(false, true, false, false);
    GetLayer().SetAnchors(false, true, false, false);
    if (m_strip)
        m_strip->SetAnchors(false, true, false, false);
    // Laid out once at the width the layout file gave and again after the right edge has moved to
    // the screen's width, so the anchored elements follow the difference.
    UpdateLayout();
    right = system ? system->Width() : right;
    UpdateLayout();

    // A help host that is already set stays. For the same reason Close and the destructor clear
    // the host only when it is this bar.
    if (system && !system->GetHelpHost())
        system->SetHelpHost(this);

    UpdateVisibility();
    // The built-in entries have no owner. HandleMessage therefore gives their ids to m_actions and
    // then to the forward target.
    AddMenuItem(Text("$grps_menu_options"), "SETS", nullptr);
    AddMenuItem(Text("$lnch_launch_launcher"), "LNCH", nullptr);
    AddMenuItem(Text("$grps_menu_login_details"), "LOGN", nullptr);
    AddMenuItem(Text("$grps_menu_achievements"), "ACHV", nullptr);
    AddMenuSeparator(nullptr);
    LayoutWindowButtons();
}

DlgMenuBar::~DlgMenuBar()
{
    m_menuPipe.Disconnect();
    UIWindowSystem* system = GetWindowSystem();
    if (system && system->GetHelpHost() == this)
        system->SetHelpHost(nullptr);
    // The search window's endHelpMode callback captures this bar, so the window is closed before
    // the bar goes.
    if (m_helpSearch) {
        m_helpSearch->Close();
        m_helpSearch = nullptr;
    }
}

void DlgMenuBar::Close()
{
    if (IsWindowClosed())
        return;
    // The menu and help mode end before the base closes, because both still work with the bar's
    // elements and its window system. A repeated call has already returned above.
    ShowMainMenu(false);
    SetHelpMode(false);
    UIWindowSystem* system = GetWindowSystem();
    if (system && system->GetHelpHost() == this)
        system->SetHelpHost(nullptr);
    LayoutDialogWindow::Close();
}

void DlgMenuBar::AddMenuItem(const std::string& name, const std::string& id, IElement* owner)
{
    m_mainMenu.push_back(MenuBarEntry{name, id, "none", owner, false});
}

void DlgMenuBar::AddMenuSeparator(IElement* owner)
{
    // A separator has an empty id, so OpenMenu sets none for it and HandleMessage would ignore a
    // choice of it.
    m_mainMenu.push_back(MenuBarEntry{"-", "", "none", owner, false});
}

void DlgMenuBar::RemoveOwnerItems(IElement* owner)
{
    m_mainMenu = MenuBarMainMenu::RemoveOwner(m_mainMenu, owner);
    float removed = 0.0f;
    std::vector<Entry> kept;
    for (Entry& entry : m_left) {
        if (entry.owner == owner) {
            // Adds up what PlaceButton once shifted the previous arrow by, so the arrow can go
            // back the same distance: two buttons with extra gaps of 0 and 4 return 2 * kStep + 4.
            removed += kStep + float(entry.extraGap);
            entry.button->Close();
        } else
            kept.push_back(entry);
    }
    m_left = std::move(kept);
    if (m_previous)
        m_previous->MoveBy(-removed, 0.0f);
    LayoutWindowButtons();
}

// Compares addresses and does not dereference owner, so it can be asked about a pointer whose
// element may already be gone. Only owners of main menu entries are known; owning a left button is
// not enough.
bool DlgMenuBar::IsKnownOwner(IElement* owner) const
{
    return std::any_of(m_mainMenu.begin(), m_mainMenu.end(),
                       [owner](const MenuBarEntry& e) { return e.owner == owner; });
}

ContextualMenu* DlgMenuBar::GetOpenMenu() const
{
    // The linked pipe is the bar's only record of an open menu, whether the main menu or the help
    // menu.
    return m_menuPipe.IsLinked() ? dynamic_cast<ContextualMenu*>(m_menuPipe.GetTarget()) : nullptr;
}

void DlgMenuBar::OpenMenu(float x, float y, const std::vector<MenuBarEntry>& entries)
{
    if (entries.empty())
        return;
    TagContainer soup = TagContainer::MakeNew();
    for (const MenuBarEntry& entry : entries) {
        TagContainer item = MenuSoup::AddItem(soup);
        MenuSoup::SetName(item, entry.name.c_str());
        if (!entry.id.empty())
            MenuSoup::SetID(item, entry.id.c_str());
        MenuSoup::SetIcon(item, entry.icon.empty() ? "none" : entry.icon.c_str());
        // The owner travels through the menu as a plain number. It may be gone when the choice
        // comes back, so HandleMessage checks it before use.
        if (entry.owner)
            MenuSoup::SetPointer(item, uint64_t(reinterpret_cast<uintptr_t>(entry.owner)));
    }
    ContextualMenu* menu = ContextualMenu::Create(GetWindowSystem(), x, y, soup, nullptr, false, false);
    if (!menu)
        return;
    // The bar becomes the near end of the pipe, so the menu's messages reach HandleMessage, and
    // the link itself marks a menu as open.
    m_menuPipe.localEnd = this;
    m_menuPipe.ConnectTo(menu);
    // The open menu takes the focus at the next frame, once the press that
    // opened it is through: a later press anywhere else takes it, and the menu closes.
    m_focusOpenMenu = true;
}

// The main menu and the help menu share one pipe. Closing therefore ends whichever is open, and
// opening does nothing while either is up.
void DlgMenuBar::ShowMainMenu(bool open)
{
    if (!open) {
        if (m_menuPipe.IsLinked()) {
            // Fetched before the pipe is disconnected, since GetOpenMenu returns null afterwards.
            ContextualMenu* menu = GetOpenMenu();
            NuMessageData close(Zel::PString("close"), this);
            m_menuPipe.Send(close);
            m_menuPipe.Disconnect();
            // The bar handles the same message itself, which clears the entries' highlights and
            // releases the Menu button.
            HandleMessage(close);
            // The menu ends as when it loses the focus.
            if (menu && !menu->IsClosed())
                menu->Close();
        }
        return;
    }
    if (m_menuPipe.IsLinked())
        return;
    const std::vector<MenuBarEntry> entries =
        MenuBarMainMenu::Build(m_mainMenu, quitAllowed, Text("$grps_menu_exit_game"));
    // The strip must be out before a menu hangs below it. No deadline is set, because
    // UpdateVisibility keeps the strip shown while the pipe is linked.
    SetShown(true, -1.0);
    OpenMenu(0.0f, float(GetLayer().dialogHeight), entries);
}

void DlgMenuBar::OpenHelpMenu()
{
    if (!m_helpButton || m_menuPipe.IsLinked())
        return;
    std::vector<MenuBarEntry> entries = {{Text("$grps_menu_help_show"), "HELP", "none", nullptr, false},
                                         {Text("$grps_menu_help_mode"), "HPMD", "none", nullptr, false}};
    const auto& active = m_services.actions.activeModule;
    // The session entry needs the Driver module to be active; without an activeModule service it
    // is left out.
    if (active && active() == lyrMenuBar::Module::Driver)
        entries.push_back({Text("$grps_menu_help_session"), "HPSS", "none", nullptr, false});
    // The menu lines up with the help button's left edge in screen coordinates and opens where the
    // strip ends.
    OpenMenu(m_helpButton->ToScreen(UIPoint{m_helpButton->left, m_helpButton->top}).x, GetReservedHeight(), entries);
}

// Answers 0 for a close, for an unrelated message and for a choice without an id. A valid choice
// goes to m_actions first, then to the entry's owner if it is still known and can receive
// messages, and otherwise to the forward target, whose answer is returned; with no target the
// answer is 1.
int DlgMenuBar::HandleMessage(NuMessageData& message)
{
    const std::string name = message.name.TextOrEmpty();
    if (name == "close") {
        for (MenuBarEntry& entry : m_mainMenu)
            entry.hilited = false;
        if (m_menuButton)
            m_menuButton->SetPressed(false);
        return 0;
    }
    if (name != "menu-item-selected")
        return 0;
    auto* selection = dynamic_cast<MenuSelectMessageData*>(&message);
    if (!selection)
        return 0;
    TagContainer item = selection->item;
    MenuSoup::SetIcon(item, "none");
    const std::string id = MenuSoup::GetID(item);
    if (id.empty())
        return 0;
    m_actions.OnMenuItem(id);
    // The entry's owner hears of it, when it is still one of the bar's.
    auto* owner = reinterpret_cast<IElement*>(uintptr_t(MenuSoup::GetPointer(item)));
    // The check has to come before the cast, because dynamic_cast reads the object and the pointer
    // may be stale. An owner whose entries were removed while the menu was open is passed over
    // here.
    if (owner && IsKnownOwner(owner))
        if (auto* recipient = dynamic_cast<NuMessageRecipient*>(owner))
            return recipient->HandleMessage(message);
    NuMessageRecipient* forward = GetForwardTarget();
    return forward ? forward->HandleMessage(message) : 1;
}

// Does the work common to both sides: creates the button, attaches it, appends its entry and makes
// room by moving the arrow on that side. The caller then completes the new last entry with its
// owner, or with its recipient and message.
IRadio* DlgMenuBar::PlaceButton(const KUID& image, const std::string& tooltip, const std::string& helpTopic, float x,
                                uint8_t extraGap, bool rightSide)
{
    auto* button = new IRadio();
    button->SetAssetImage(image);
    button->SetToolTip(Zel::PString(tooltip.c_str()));
    button->SetHelpText(Zel::PString(helpTopic.c_str()));
    const float top = (m_strip ? m_strip->top : 0.0f) + 5.0f;
    SetRect(button, x, top, x + kButton, top + kButton);
    if (rightSide)
        button->SetAnchors(true, true, false, false);
    IElement::AttachChild(m_strip ? m_strip : &GetLayer(), button);
    button->SetFocusable(false, true);
    Entry entry;
    entry.extraGap = extraGap;
    entry.button = button;
    entry.isRight = rightSide;
    (rightSide ? m_right : m_left).push_back(entry);
    // Right-hand buttons push the next arrow left and left-hand ones push the previous arrow
    // right, so the space between the arrows, where the window buttons stand, shrinks from either
    // side.
    const float shift = kStep + float(extraGap);
    if (rightSide && m_next)
        m_next->MoveBy(-shift, 0.0f);
    if (!rightSide && m_previous)
        m_previous->MoveBy(shift, 0.0f);
    LayoutWindowButtons();
    return button;
}

IRadio* DlgMenuBar::AddLeftButton(IElement* owner, const KUID& image, const std::string& tooltip, const char* elementId,
                                  const std::string& helpTopic, uint8_t extraGap)
{
    // The first button stands kGap after the Menu button, or kGap from the edge when that one is
    // missing or hidden. A later one also leaves the extra gap of its predecessor: after a right
    // edge of 200 with an extra gap of 6 it starts at 206 + kGap.
    float x = 0.0f;
    if (m_left.empty())
        x = (m_menuButton && m_menuButton->IsVisible() ? m_menuButton->right : 0.0f) + kGap;
    else
        x = m_left.back().button->right + float(m_left.back().extraGap) + kGap;
    IRadio* button = PlaceButton(image, tooltip, helpTopic, x, extraGap, false);
    button->SetIdFromText(elementId);
    // PlaceButton has just appended this button's entry, so it is the last one.
    m_left.back().owner = owner;
    return button;
}

float DlgMenuBar::RightAnchor() const
{
    return m_web ? m_web->left : Width();
}

IRadio* DlgMenuBar::AddRightButton(const KUID& image, const std::string& tooltip, const std::string& message,
                                   const std::string& helpTopic, NuMessageRecipient* recipient)
{
    // The right side fills leftwards from the anchor: the first button starts one kStep before it,
    // the third one three.
    const float x = RightAnchor() - kStep * float(m_right.size() + 1);
    IRadio* button = PlaceButton(image, tooltip, helpTopic, x, 0, true);
    m_right.back().recipient = recipient;
    m_right.back().message = message;
    return button;
}

void DlgMenuBar::UpdateRightButton(IElement* button, const KUID& image, const std::string& tooltip,
                                   const std::string& helpTopic)
{
    for (Entry& entry : m_right)
        if (entry.button == button) {
            button->SetAssetImage(image);
            button->SetToolTip(Zel::PString(tooltip.c_str()));
            button->SetHelpText(Zel::PString(helpTopic.c_str()));
            return;
        }
}

// The result points into m_left or m_right and holds only until that list changes. A null button
// finds nothing.
DlgMenuBar::Entry* DlgMenuBar::FindEntry(IElement* button)
{
    for (std::vector<Entry>* side : {&m_left, &m_right})
        for (Entry& entry : *side)
            if (button && entry.button == button)
                return &entry;
    return nullptr;
}

void DlgMenuBar::SetRightButtonText(IElement* button, const std::string& text)
{
    Entry* entry = FindEntry(button);
    if (!entry || !entry->isRight)
        return;
    button->SetJustify('c');
    button->SetText(Zel::PString(text.c_str()));
}

std::string DlgMenuBar::GetRightButtonText(IElement* button) const
{
    // A null button, one that is not on the right, or one that is no IRadio leads to the empty
    // string below.
    for (const Entry& entry : m_right)
        if (auto* radio = button && entry.button == button ? dynamic_cast<IRadio*>(button) : nullptr)
            return radio->GetText().TextOrEmpty();
    return std::string();
}

void DlgMenuBar::SetButtonBlinkEnd(IElement* button, double end)
{
    if (Entry* entry = FindEntry(button))
        entry->blinkEnd = end;
}

double DlgMenuBar::GetButtonBlinkEnd(IElement* button)
{
    Entry* entry = FindEntry(button);
    if (!entry)
        return 0.0;
    // Called for its side effect: an end that has passed becomes 0 before it is returned.
    Lit(*entry, AppClock::Get());
    return entry->blinkEnd;
}

bool DlgMenuBar::IsButtonLit(IElement* button)
{
    Entry* entry = FindEntry(button);
    return entry && Lit(*entry, AppClock::Get());
}

// An end of 0 means no blinking, and a positive end is reset to 0 once reached. A negative end
// passes both tests and so blinks without a limit. At 10.3 seconds the doubled time rounds down to
// 20, which is dark; at 10.6 it gives 21, which is lit.
bool DlgMenuBar::Lit(Entry& entry, double now)
{
    if (entry.blinkEnd > 0.0 && now >= entry.blinkEnd)
        entry.blinkEnd = 0.0;
    if (entry.blinkEnd == 0.0)
        return false;
    // Lit on the odd half seconds, dark on the even ones.
    return (int64_t(std::floor(now * 2.0)) & 1) != 0;
}

bool DlgMenuBar::RemoveRightButton(IElement* button)
{
    auto found = std::find_if(m_right.begin(), m_right.end(), [button](const Entry& e) { return e.button == button; });
    if (!button || found == m_right.end())
        return false;
    // Buttons added later stand further left, so those from the removed one onward move one place
    // to the right and close the gap, while earlier ones stay where they are.
    for (auto it = found; it != m_right.end(); ++it)
        it->button->MoveBy(kButton + kGap, 0.0f);
    if (m_next)
        m_next->MoveBy(kStep, 0.0f);
    // Closed only after the loop above, which still moves this button, and before the erase, which
    // ends the iterator.
    found->button->Close();
    m_right.erase(found);
    LayoutWindowButtons();
    return true;
}

void DlgMenuBar::AddWindowButton(const std::string& label, const std::string& tooltip, IElement* window)
{
    if (!window)
        return;
    // The layout and m_windows are extended together and shortened together, because
    // LayoutWindowButtons pairs them by index.
    m_windowLayout.Add(label, window);
    auto* button = new MenuBarButton();
    button->SetTextures(m_textures.get());
    button->SetLabel(m_windowLayout.GetButtons().back().label);
    button->SetToolTip(Zel::PString(tooltip.c_str()));
    button->SetIdFromText("REST");
    IElement::AttachChild(m_strip ? m_strip : &GetLayer(), button);
    button->SetFocusable(false, true);
    m_windows.push_back(WindowButton{button, window});
    // The button now stands in for the window, which stays hidden until RemoveWindowButton shows
    // it again.
    window->SetVisible(false);
    LayoutWindowButtons();
}

MenuBarButton* DlgMenuBar::FindWindowButton(IElement* window) const
{
    for (const WindowButton& w : m_windows)
        if (w.window == window)
            return w.button;
    return nullptr;
}

// Accepts either the button or its window: a click on the button passes the first, DropGoneWindows
// the second. Besides removing the button it brings the window back, so this is also how a window
// is restored.
void DlgMenuBar::RemoveWindowButton(IElement* p)
{
    if (!p)
        return;
    auto found = std::find_if(m_windows.begin(), m_windows.end(),
                              [p](const WindowButton& w) { return w.button == p || w.window == p; });
    if (found == m_windows.end())
        return;
    // Both pointers are copied out because the erase below invalidates found.
    IElement* window = found->window;
    MenuBarButton* button = found->button;
    m_windows.erase(found);
    m_windowLayout.Remove(window);
    // A window that went meanwhile is not touched.
    if (IsOpenWindow(window)) {
        window->SetVisible(true);
        if (auto* shown = dynamic_cast<VWindow*>(window))
            shown->Activate(false);
    }
    button->Close();
    LayoutWindowButtons();
}

// Looks for the address among the window system's direct children and does not read through it, so
// a window that was already deleted can be asked about.
bool DlgMenuBar::IsOpenWindow(const IElement* window) const
{
    const UIWindowSystem* system = GetWindowSystem();
    if (!system || !window)
        return false;
    for (const IElement* c = system->FirstChild(); c; c = c->NextSibling())
        if (c == window)
            return true;
    return false;
}

void DlgMenuBar::DropGoneWindows()
{
    // Collected first, because RemoveWindowButton erases from m_windows and would invalidate a
    // loop running over it.
    std::vector<IElement*> gone;
    for (const WindowButton& w : m_windows)
        if (!IsOpenWindow(w.window))
            gone.push_back(w.window);
    for (IElement* window : gone)
        RemoveWindowButton(window);
}

void DlgMenuBar::PageWindowButtonsNext()
{
    m_windowLayout.PageNext();
    LayoutWindowButtons();
}

void DlgMenuBar::PageWindowButtonsPrevious()
{
    m_windowLayout.PagePrevious();
    LayoutWindowButtons();
}

void DlgMenuBar::LayoutWindowButtons()
{
    // The two arrows bound the space for the window buttons, so without both of them nothing is
    // placed.
    if (!m_next || !m_previous)
        return;
    // Renewed on every pass, because the arrows move whenever icon buttons are added or removed.
    m_windowLayout.SetArrows(m_previous->right, m_next->left);
    const bool arrows = m_windowLayout.AreArrowsVisible();
    m_next->SetVisible(arrows);
    m_previous->SetVisible(arrows);
    m_next->SetDisabled(m_windowLayout.IsNextDisabled());
    m_previous->SetDisabled(m_windowLayout.IsPreviousDisabled());
    const auto& layout = m_windowLayout.GetButtons();
    const float top = (m_strip ? m_strip->top : 0.0f) + 6.0f;
    const float bottom = (m_strip ? m_strip->bottom : Height()) - 5.0f;
    // The same index in both lists means the same window. Buttons outside the visible page are
    // hidden and keep their old edges.
    for (size_t i = 0; i < m_windows.size() && i < layout.size(); ++i) {
        MenuBarButton* button = m_windows[i].button;
        button->SetVisible(layout[i].visible);
        if (layout[i].visible)
            SetRect(button, layout[i].left, top, layout[i].right, bottom);
    }
}

void DlgMenuBar::OnResized()
{
    LayoutDialogWindow::OnResized();
    // Places the right-hand buttons anew from the anchor, one kStep apart, which gives the
    // positions AddRightButton computes. The window buttons come last, as their bounds depend on
    // the arrows.
    float x = RightAnchor() - kStep;
    const float top = (m_strip ? m_strip->top : 0.0f) + 5.0f;
    for (Entry& entry : m_right) {
        SetRect(entry.button, x, top, x + kButton, top + kButton);
        x -= kStep;
    }
    LayoutWindowButtons();
}

float DlgMenuBar::GetReservedHeight() const
{
    if (!m_strip || !IsVisible())
        return 0.0f;
    // A strip whose bottom lies at or above the bar's top takes no space.
    return m_strip->bottom > 0.0f ? m_strip->bottom : 0.0f;
}

bool DlgMenuBar::IsStripShown() const
{
    return m_strip && m_strip->IsVisible() && m_strip->bottom > 0.0f;
}

void DlgMenuBar::SetShown(bool shown, double seconds)
{
    if (auto* group = dynamic_cast<IGroup*>(m_strip)) {
        group->keepOpen = shown;
        group->expanded = shown;
        // Only showing sets the visibility directly; for hiding, just the group's two flags change
        // here.
        if (shown)
            group->SetVisible(true);
    }
    GetLayer().UpdateDialog(nullptr);
    // A positive time sets the moment until which UpdateVisibility leaves this state alone; -1
    // means there is none.
    m_hideDeadline = seconds > 0.0 ? AppClock::Get() + seconds : -1.0;
}

void DlgMenuBar::ShowButtonMenu(bool show, double seconds)
{
    // Negative seconds hold the given state until the next call, as 1 for shown or 0 for hidden.
    // Zero or more lifts the hold, and a positive time sets a deadline instead.
    m_heldShown = seconds < 0.0 ? (show ? 1 : 0) : -1;
    SetShown(show, seconds);
}

// The first rule that applies decides: an open menu, help mode or keptShown forces the strip out,
// then comes a held state, then a running deadline, and last the lock setting if the bar is
// lockable. The two upper rules also drop a deadline, as they call SetShown with -1.
void DlgMenuBar::UpdateVisibility()
{
    if (m_menuPipe.IsLinked() || IsHelpMode() || keptShown) {
        SetShown(true, -1.0);
        return;
    }
    if (m_heldShown >= 0) {
        SetShown(m_heldShown == 1, -1.0);
        return;
    }
    if (m_hideDeadline >= 0.0 && AppClock::Get() <= m_hideDeadline)
        return;
    bool shown = true;
    if (lockable)
        shown = m_services.lockSetting ? m_services.lockSetting() : true;
    SetShown(shown, -1.0);
}

void DlgMenuBar::SetHelpMode(bool on)
{
    if (!m_helpButton)
        return;
    m_helpButton->SetChecked(on);
    UIWindowSystem* system = GetWindowSystem();
    if (system)
        system->SetCursorKind(on ? 7 : 0);
    if (on) {
        // Switching on twice does not open a second search window; only the check mark and the
        // cursor are set again.
        if (m_helpSearch || !system)
            return;
        DlgHelpSearch::Services services;
        services.shellOpen = m_services.actions.shellOpen;
        services.endHelpMode = [this] { SetHelpMode(false); };
        // The window is given the address of m_helpSearch as its owner slot, the same member that
        // tells the bar whether a search is open.
        auto* search = new DlgHelpSearchWindow(system, std::move(services), &m_helpSearch);
        m_helpSearch = search;
        // Converted to screen coordinates, because the search window is placed on the screen:
        // flush with its right side and 5 below the help button.
        const float bottom = m_helpButton->ToScreen(UIPoint{0.0f, m_helpButton->bottom}).y;
        windowplacement::PlaceWindow(*search, system->Width() - search->Width(), bottom + 5.0f);
    } else if (m_helpSearch) {
        DialogRect* search = m_helpSearch;
        // Cleared before the close, so that a call back into SetHelpMode(false) meanwhile finds no
        // search window and does not close it twice.
        m_helpSearch = nullptr;
        search->Close();
    }
}

DlgHelpSearchWindow* DlgMenuBar::GetHelpSearch() const
{
    return static_cast<DlgHelpSearchWindow*>(m_helpSearch);
}

void DlgMenuBar::SetHelpText(const Zel::PString& text)
{
    // Text offered while no search window is open is dropped.
    if (DlgHelpSearchWindow* search = GetHelpSearch())
        search->SetSearchText(text.TextOrEmpty());
}

bool DlgMenuBar::RequestClose()
{
    m_actions.RequestClose();
    return true;
}

bool DlgMenuBar::HitTest(UIPoint point) const
{
    // Only the strip takes the pointer; the rest of the bar's rectangle lets it through.
    return m_strip ? m_strip->IsVisible() && Inside(m_strip, FromScreenToChild(point)) : IElement::HitTest(point);
}

bool DlgMenuBar::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    const bool press = (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) != 0;
    const UIPoint local = FromScreenToChild(point);
    // m_pointerDown still holds the state of the previous event, so this condition is the moment
    // of release while a menu is open.
    if (m_pointerDown && !press && m_menuPipe.IsLinked() && m_menuButton && m_helpButton) {
        // A release on the bar outside the two menu buttons closes their menu.
        if (!Inside(m_menuButton, local) && !Inside(m_helpButton, local))
            ShowMainMenu(false);
    } else if (!m_pointerDown && press && !m_menuPipe.IsLinked() && m_strip && Inside(m_strip, local)) {
        // A press on a visible child is left to that child; only a press on the bare strip closes
        // an open context menu.
        bool onChild = false;
        for (IElement* c = m_strip->FirstChild(); c && !onChild; c = c->NextSibling())
            onChild = c->IsVisible() && Inside(c, local);
        if (!onChild)
            CloseOpenContextMenu(GetWindowSystem());
    }
    // Updated after both tests above, which compare the new state with the old one.
    m_pointerDown = press;
    return LayoutDialogWindow::OnMouseButton(pointer, point, flags);
}

void DlgMenuBar::UpdateFrame()
{
    if (m_focusOpenMenu) {
        // Cleared first, so the focus is taken once per opening, and the request lapses if the
        // menu has already gone.
        m_focusOpenMenu = false;
        if (ContextualMenu* menu = GetOpenMenu())
            menu->TakeFocus();
    }
    // Vanished windows lose their buttons before the frame's other work, so the layout does not go
    // on holding places for them.
    DropGoneWindows();
    UpdateVisibility();
    LayoutDialogWindow::UpdateFrame();
    m_actions.RenderFrame();
}

void DlgMenuBar::OnChildEvent(IElement* source, int32_t code)
{
    DialogRect::OnChildEvent(source, code);
    // Checked after the base has handled the event, so nothing below runs on a bar that is closed
    // by then.
    if (!source || IsWindowClosed())
        return;
    const std::string id = IdText(source->GetId());
    if (code == 102 && id == "MENU") {
        // The Menu button toggles its menu on the press.
        ShowMainMenu(!m_menuPipe.IsLinked());
        return;
    }
    if (code != 1 && code != 2)
        return;
    // Entries are matched before ids, so a button with an owner goes to that owner whatever its id
    // is. The return follows the call directly, because the owner may add or remove buttons and so
    // invalidate the loop.
    for (const Entry& entry : m_left)
        if (entry.button == source && entry.owner) {
            // Either mouse button reports 1 to the owner.
            entry.owner->OnChildEvent(source, 1);
            return;
        }
    // A right-hand button sends its stored message name to its recipient. Without a recipient it
    // falls through to the ids below, as a left button without an owner does.
    for (const Entry& entry : m_right)
        if (entry.button == source && entry.recipient) {
            NuMessageData message(Zel::PString(entry.message.c_str()), this);
            entry.recipient->HandleMessage(message);
            return;
        }
    // The window buttons all share the id "REST", so the source itself is passed on to tell which
    // window is meant.
    if (id == "HLPM")
        OpenHelpMenu();
    else if (id == "NXTM")
        PageWindowButtonsNext();
    else if (id == "PRVM")
        PageWindowButtonsPrevious();
    else if (id == "REST")
        RemoveWindowButton(source);
}
