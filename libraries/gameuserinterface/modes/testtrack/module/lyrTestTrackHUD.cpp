#include "module/lyrTestTrackHUD.h"

#include "state/WorldClock.h"
#include "bus/NuMessageData.h"
#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"
#include "element/UIWindowSystem.h"
#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"
#include "display/IGraphDisplay.h"
#include "orders/IDriverOrderBar.h"
#include "orders/IDriverOrderMenu.h"
#include "world/DriverHUDWorld.h"
#include "world/HUDDraw.h"
#include "draw/DisplayInterface.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "text/TTFontPath.h"

#include "log/ZelLogChannel.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The held seek buttons' places in the pause registry.
const char kSeekPausers[2] = {0, 0};
const void* const kRewindPauser = &kSeekPausers[0];
const void* const kForwardPauser = &kSeekPausers[1];

// A pick of the order menu's test orders: the message's major; its minor is the command's KUID.
constexpr const char* kOrderMessage = "testtrack-order";

// The order bar's world: one single-player world's drivers, whose order
// menu offers one order of each of the test's driver commands (their
// scripts add no entries of their own here) and no repeat, which the
// test's orders do not carry; a pick queues it for the focus train's driver.
class TestTrackOrderWorld final : public DriverHUDWorld
{
public:
    explicit TestTrackOrderWorld(TestTrack& module) : m_module(module) {}
    void AddDriverCommandItems(DriverScript*, TagContainer& items) override
    {
        for (const TestTrackOrderChoice& choice : m_module.GetOrderChoices()) {
            TagContainer item = MenuSoup::AddItem(items);
            MenuSoup::SetName(item, choice.caption.c_str());
            MenuSoup::SetID(item, "native-command");
            item.SetString(Zel::PString("major"), Zel::PString(kOrderMessage));
            item.SetString(Zel::PString("minor"), choice.command.ToString());
        }
    }
    bool OffersMenuItem(const std::string& id) const override { return id != "toggle-repeat"; }
    // The test's commands have no icon of their own here: each order is a
    // tile of the order colour with its command's caption across it.
    bool DrawCommandIcon(DisplayInterface& display, DriverScheduleCommand& command, const IRect2& rect,
                         float alpha) override
    {
        const float fill[4] = {kOrderColour[0], kOrderColour[1], kOrderColour[2], alpha};
        HUDDraw::SolidQuad(display, rect.left + 2.0f, rect.top + 2.0f, rect.right - 2.0f, rect.bottom - 2.0f, fill);
        const KUID kuid = command.GetCommandKUID();
        std::string caption = kuid.ToString().TextOrEmpty();
        for (const TestTrackOrderChoice& choice : m_module.GetOrderChoices())
            if (choice.command == kuid)
                caption = choice.caption;
        TTFont* font = FontManager::Get().GetFont(Zel::PString("font8"));
        if (!font || caption.empty())
            return true;
        TTFontPath path(&display, font, 1.0f, 1.0f, 1.0f, alpha);
        // Text units are a third of a font pixel. The caption's words are
        // wrapped to the tile, and shrunk only when they still do not fit.
        const float room = rect.Width() - 6.0f;
        auto widthOf = [&path](const std::string& text) { return float(path.MeasureString(text.c_str(), -1)) / 3.0f; };
        std::vector<std::string> lines;
        std::istringstream words(caption);
        for (std::string word; words >> word;) {
            if (!lines.empty() && widthOf(lines.back() + " " + word) <= room)
                lines.back() += " " + word;
            else
                lines.push_back(word);
        }
        const float lineHeight = float(font->GetHeight());
        float widest = 0.0f;
        for (const std::string& line : lines)
            widest = std::max(widest, widthOf(line));
        const float tall = lineHeight * float(lines.size());
        const float scale = std::min({1.0f, widest > 0.0f ? room / widest : 1.0f, tall > 0.0f ? room / tall : 1.0f});
        float y = (rect.top + rect.bottom - tall * scale) * 0.5f;
        display.SetTextureMode(true);
        for (const std::string& line : lines) {
            display.PushState();
            display.Translate((rect.left + rect.right - widthOf(line) * scale) * 0.5f, y);
            display.Scale(scale / 3.0f, scale / 3.0f);
            path.DrawString(0.0f, 0.0f, line.c_str(), false);
            display.PopState();
            y += lineHeight * scale;
        }
        return true;
    }
    static constexpr float kOrderColour[3] = {0.18f, 0.42f, 0.55f};
    void PostScriptMessage(DriverScript*, DriverCommands*, uint32_t, const std::string& major,
                           const std::string& minor) override
    {
        if (major != kOrderMessage)
            return;
        const KUID command = KUID::Parse(minor.c_str(), true);
        if (command.IsNull() || !m_module.AddOrder(command))
            Zel::LogWarning("lyrTestTrackHUD::PostScriptMessage> no order of %s was queued", minor.c_str());
    }

private:
    TestTrack& m_module;
};

} // namespace

// The dialogs through the caller's windows; the pause registry through the world clock.
class lyrTestTrackHUD::Windows : public TestTrackHUDWindows
{
public:
    Windows(lyrTestTrackHUD& hud, TestTrackHUDWindows& dialogs) : m_hud(hud), m_dialogs(dialogs) {}
    std::string Localise(const char* key) override { return m_dialogs.Localise(key); }
    NewTestServices& GetNewTestServices() override { return m_dialogs.GetNewTestServices(); }
    bool OpenNewTestWindow(DlgNewTestTrackTest::Callback onChosen,
                           const std::function<void(DlgNewTestTrackTest&)>& fill) override
    {
        return m_dialogs.OpenNewTestWindow(std::move(onChosen), fill);
    }
    void OpenSaveAsset(const KUID& course, std::function<void(const TestTrackCourseSaver::Request&)> onSave) override
    {
        m_dialogs.OpenSaveAsset(course, std::move(onSave));
    }
    void OpenSaveResults() override { m_dialogs.OpenSaveResults(); }
    void Confirm(const std::string& text, std::function<void()> onOK) override
    {
        m_dialogs.Confirm(text, std::move(onOK));
    }
    void EditEngine(const KUID& vehicle) override { m_dialogs.EditEngine(vehicle); }
    void PauseRegister(const std::string& element, bool add) override
    {
        if (element == "hud") {
            m_hud.SetPaused(add);
            return;
        }
        const void* pauser = Pauser(element);
        WorldClock& clock = m_hud.m_module.GetWorld().GetClock();
        if (add)
            clock.AddPauser(pauser);
        else
            clock.RemovePauser(pauser);
    }
    bool IsPauseRegistered(const std::string& element) override
    {
        return m_hud.m_module.GetWorld().GetClock().HasPauser(element == "hud" ? &m_hud : Pauser(element));
    }
    void SetGridHidden(bool hidden) override { m_dialogs.SetGridHidden(hidden); }
    void ClearGraphAnchors() override { m_dialogs.ClearGraphAnchors(); }

private:
    static const void* Pauser(const std::string& element)
    {
        return element == "FFWD" ? kForwardPauser : kRewindPauser;
    }
    lyrTestTrackHUD& m_hud;
    TestTrackHUDWindows& m_dialogs;
};

// The two context menus' pipes: a choice goes to the HUD as a menu item,
// a menu's close disconnects its pipe.
class lyrTestTrackHUD::Menus final : public NuMessageRecipient
{
public:
    explicit Menus(lyrTestTrackHUD& hud) : m_hud(hud)
    {
        add.localEnd = this;
        options.localEnd = this;
    }
    int HandleMessage(NuMessageData& message) override
    {
        if (message.name == NuMessageNames::MenuItemSelected()) {
            if (auto* selected = dynamic_cast<MenuSelectMessageData*>(&message)) {
                const std::string id = MenuSoup::GetID(selected->item);
                if (!id.empty())
                    m_hud.HandleTestMessage("menu-item-selected", id);
                return 0;
            }
        }
        if (message.name == NuMessageNames::PipeClosed() || message.name == NuMessageNames::Close()) {
            for (NuMessagePipe* pipe : {&add, &options})
                if (pipe->GetTarget() && message.source == pipe->GetTarget())
                    pipe->Disconnect();
            return 0;
        }
        return NuMessageRecipient::HandleMessage(message);
    }
    // The pipe's menu while it is open (null once it closed itself, after a
    // choice, Esc or a press elsewhere, or was closed).
    static ContextualMenu* Open(const NuMessagePipe& pipe)
    {
        auto* menu = dynamic_cast<ContextualMenu*>(pipe.GetTarget());
        return menu && !menu->IsClosed() ? menu : nullptr;
    }
    // A click of the menu's button: a menu still connected was open when the
    // click's press came (the press may have closed it, taking its focus), so
    // the click only closes it; false when none was connected.
    bool CloseOpen(NuMessagePipe& pipe)
    {
        if (!pipe.GetTarget())
            return false;
        if (Open(pipe)) {
            NuMessageData close(NuMessageNames::Close(), this);
            pipe.Send(close);
        }
        pipe.Disconnect();
        return true;
    }

    NuMessagePipe add;
    NuMessagePipe options;

private:
    lyrTestTrackHUD& m_hud;
};

lyrTestTrackHUD::lyrTestTrackHUD(TestTrack& module, TestTrackHUDWindows& dialogs, TestTrackCourseSaver& saver,
                                 GraphSampleBuffer::Attachment& display, float screenHeight)
    : HolvarDriverInterfaceHUD(module, module.GetWorld()), m_module(module),
      m_windows(std::make_unique<Windows>(*this, dialogs)), m_link(module, display), m_display(display),
      m_screenHeight(screenHeight)
{
    // The order bar starts hidden; the logic pauses the test track.
    SetDriverBarsVisible(false);
    m_logic = std::make_unique<TestTrackHUD>(m_link, *m_windows, saver);
    m_menus = std::make_unique<Menus>(*this);
    // A test's drivers are one world's, with no multiplayer and no driving module's picks.
    m_orderWorld = std::make_unique<TestTrackOrderWorld>(module);
}

lyrTestTrackHUD::~lyrTestTrackHUD()
{
    m_menus->CloseOpen(m_menus->add);
    m_menus->CloseOpen(m_menus->options);
    m_menus.reset();
    if (m_orderBar)
        m_orderBar->SetCommands(nullptr);
    m_orderBar.reset();
    m_panels.reset();
    m_logic.reset();
    WorldClock& clock = m_module.GetWorld().GetClock();
    clock.RemovePauser(kRewindPauser);
    clock.RemovePauser(kForwardPauser);
}

void lyrTestTrackHUD::BuildPanels(IElement& root, float screenWidth)
{
    // The display the HUD's graphs are attached to is the one the panel shows, when it is one.
    m_panels.reset();
    m_panels = std::make_unique<TestTrackHUDPanels>(root, screenWidth, m_screenHeight,
                                                    dynamic_cast<IGraphDisplay*>(&m_display));
    m_root = &root;
    m_panels->SetEventHandler([this](const std::string& id, int32_t code, IElement* source) {
        constexpr int32_t kClick = 1;
        if (id == "GADD" && code == kClick)
            ToggleAddMenu();
        else if (id == "GOPT" && code == kClick)
            ToggleOptionsMenu();
        else
            m_panels->Route(*m_logic, id, code, source);
    });
    m_panels->SetVisible(m_panelsVisible);
    // The driving HUD's order bar, (73, H - 80)-(W - 220, H), moved to x = 10.
    if (!m_orderBar) {
        m_orderBar = std::make_unique<IDriverOrderBar>(*m_orderWorld);
        IElement::AttachChild(&root, m_orderBar.get());
    }
    m_orderBar->left = 73.0f;
    m_orderBar->top = m_screenHeight - 80.0f;
    m_orderBar->right = screenWidth - 220.0f;
    m_orderBar->bottom = m_screenHeight;
    m_orderBar->MoveTo(10.0f, m_orderBar->top);
    UpdateOrderBar();
}

void lyrTestTrackHUD::UpdateOrderBar()
{
    if (!m_orderBar)
        return;
    m_orderBar->SetCommands(m_module.GetOrderBarCommands());
    m_orderBar->SetVisible(m_panelsVisible && GetDriverBarsVisible());
}

TagContainer lyrTestTrackHUD::WriteOrderBarCommands() const
{
    TagContainer commands = m_orderBar ? m_orderBar->GetCommandsSoup() : TagContainer();
    return commands.IsAssigned() ? commands : TagContainer::MakeNew();
}

void lyrTestTrackHUD::Refresh(float dt)
{
    HolvarDriverInterfaceHUD::Refresh(dt);
    // A menu opened since the last frame takes the focus, once the click
    // that opened it is through: a press anywhere else then closes it, and
    // so does Esc.
    if (m_focusMenu) {
        m_focusMenu = false;
        for (ContextualMenu* menu : {GetAddMenu(), GetOptionsMenu()})
            if (menu)
                menu->TakeFocus();
    }
    // So does the order bar's order menu, once, so that Esc closes it rather than asking to leave.
    ContextualMenu* orders = m_orderBar && m_orderBar->GetOrderMenu() ? m_orderBar->GetOrderMenu()->GetContextMenu()
                                                                       : nullptr;
    if (orders && orders != m_focusedOrderMenu && !orders->IsClosed())
        orders->TakeFocus();
    m_focusedOrderMenu = orders;
    UpdateOrderBar();
    float orderBarTop = m_screenHeight;
    if (m_orderBar)
        orderBarTop = m_orderBar->top;
    else if (auto* stub = dynamic_cast<DrivingHUDStubPanels*>(&GetPanels()))
        orderBarTop = stub->GetOrderBarRect().y0;
    m_logic->Refresh(dt, m_screenHeight, GetDriverBarsVisible(), orderBarTop);
    if (m_panels)
        m_panels->Update(*m_logic);
}

void lyrTestTrackHUD::SetInterfaceVisible(bool on)
{
    HolvarDriverInterfaceHUD::SetInterfaceVisible(on);
    m_panelsVisible = on;
    if (m_panels)
        m_panels->SetVisible(on);
    // The order bar stays hidden whatever the argument.
    SetDriverBarsVisible(false);
    UpdateOrderBar();
}

bool lyrTestTrackHUD::HandleTestMessage(const std::string& major, const std::string& minor)
{
    if (major == "menu-item-selected" && m_logic->HandleMenuItem(minor))
        return true;
    return HandleMessage(major, minor);
}

void lyrTestTrackHUD::ToggleAddMenu()
{
    if (m_menus->CloseOpen(m_menus->add))
        return;
    UIWindowSystem* system = m_root ? m_root->GetWindowSystem() : nullptr;
    IElement* button = m_panels ? m_panels->GetAddButton() : nullptr;
    if (!system || !button)
        return;
    TagContainer menu = TagContainer::MakeNew();
    m_module.BuildGraphMenu(menu, int32_t(m_screenHeight));
    // Below the button, over its last few units.
    ContextualMenu* shown = ContextualMenu::Create(system, button->left, button->bottom - 5.0f, menu, nullptr, false,
                                                   false);
    m_menus->add.ConnectTo(shown);
    m_focusMenu = true;
}

void lyrTestTrackHUD::ToggleOptionsMenu()
{
    if (m_menus->CloseOpen(m_menus->options))
        return;
    UIWindowSystem* system = m_root ? m_root->GetWindowSystem() : nullptr;
    IElement* button = m_panels ? m_panels->GetOptionsButton() : nullptr;
    if (!system || !button)
        return;
    TagContainer menu = TagContainer::MakeNew();
    for (const auto& [caption, id] : m_logic->GraphOptions()) {
        TagContainer item = MenuSoup::AddItem(menu);
        MenuSoup::SetName(item, caption.c_str());
        MenuSoup::SetID(item, id.c_str());
        MenuSoup::SetIcon(item, "none");
    }
    // Right-aligned at the button's right, just below it.
    ContextualMenu* shown =
        ContextualMenu::Create(system, button->right, button->bottom + 2.0f, menu, nullptr, false, true);
    m_menus->options.ConnectTo(shown);
    m_focusMenu = true;
}

bool lyrTestTrackHUD::IsAddMenuOpen() const
{
    return GetAddMenu() != nullptr;
}

bool lyrTestTrackHUD::IsOptionsMenuOpen() const
{
    return GetOptionsMenu() != nullptr;
}

ContextualMenu* lyrTestTrackHUD::GetAddMenu() const
{
    return m_menus->Open(m_menus->add);
}

ContextualMenu* lyrTestTrackHUD::GetOptionsMenu() const
{
    return m_menus->Open(m_menus->options);
}
