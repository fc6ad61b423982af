#include "GameMainMenu.h"

#include "GameDriving.h"
#include "GameSessionWorld.h"
#include "GameTestTrack.h"
#include "Win32.h"
#include "log/ZelLogChannel.h"
#include "menu/HolvarMenuInterface.h"

#include <algorithm>


namespace game {

namespace {

constexpr uint32_t kMenuTitleColour = 0xE8E8E8, kEntryColour = 0x8FDBFF, kSelectedColour = 0xFBC927,
                   kFailureColour = 0xFF7060;

} // namespace

GameMainMenu::GameMainMenu(GameSessionWorld& world, std::string failure)
    : GameModule(world), m_services(world), m_failure(std::move(failure))
{
    m_menu = std::make_unique<HolvarMenuInterface>(m_services);
    m_menu->AddGameplayMenu(kDriveTile);
    for (const KUID& menu : m_services.GetScriptMenus())
        m_menu->AddGameplayMenu(menu);
    m_menu->ShowPage(0);
    // Only the tiles the module could make are entries.
    for (const HolvarMenuInterface::Record& record : m_menu->GetRecords())
        if (record.instance)
            m_entries.push_back({record.kuid == kDriveTile ? Entry::Drive : Entry::Menu, record.kuid});
    m_entries.push_back({Entry::Quit, KUID()});
    // A click on a script menu's tile chooses it as Enter does, once the
    // click is over; by then the world may run another module.
    GameWorld& w = world;
    m_services.SetTileChooser([&w](const KUID& menu) {
        if (auto* self = dynamic_cast<GameMainMenu*>(static_cast<GameSessionWorld&>(w).GetModule()))
            self->ChooseMenu(menu);
    });
}

GameMainMenu::~GameMainMenu() = default;

void GameMainMenu::OnResize(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    m_menu->OnResize(width, height);
    m_menu->OnScreenResize();
    m_dirty = true;
}

void GameMainMenu::OnKey(int32_t key, bool down, uint32_t modifiers)
{
    m_menu->OnKey(key, down, modifiers);
    if (!down || m_chosen)
        return;
    // The tiles are a row: Left and Right move along it, Down goes to Quit
    // below it and Up back to the tile last selected.
    const size_t quit = m_entries.size() - 1;
    if (key == VK_UP && m_selected == quit && quit > 0)
        m_selected = std::min(m_lastTile, quit - 1);
    else if (key == VK_DOWN && m_selected < quit) {
        m_lastTile = m_selected;
        m_selected = quit;
    } else if (key == VK_LEFT && m_selected > 0 && m_selected < quit)
        --m_selected;
    else if (key == VK_RIGHT && m_selected + 1 < quit)
        ++m_selected;
    else if (key == VK_RETURN || key == VK_SPACE)
        ChooseMenu(m_entries[m_selected].menu);
    else if (key == VK_ESCAPE && m_menu->GetActive()) {
        // An open menu is left for the tiles again.
        m_menu->SetActiveGameplayMenu(nullptr, false);
        m_menu->ShowPage(m_menu->GetCurrentPage());
    } else if (key == VK_ESCAPE)
        Choose(Entry::Quit);
    else if (key == 'E') {
        // The route editor replaces the menu in a job of its own: a module never ends inside its own call.
        m_chosen = true;
        Zel::LogProgress("GameMainMenu::OnKey> edit");
        World().Post([](GameWorld& w) { w.LoadPlannerUserInterface(false); });
    } else if (key == 'N') {
        m_chosen = true;
        Zel::LogProgress("GameMainMenu::OnKey> new route");
        World().Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).LoadNewRouteUserInterface(); });
    } else if (key == 'T') {
        m_chosen = true;
        Zel::LogProgress("GameMainMenu::OnKey> test track");
        World().Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).LoadTestTrackUserInterface({}); });
    } else
        return;
    m_dirty = true;
}

void GameMainMenu::Choose(Entry entry)
{
    if (entry == Entry::Menu) {
        ChooseMenu(GetSelectedMenu());
        return;
    }
    ChooseMenu(entry == Entry::Drive ? kDriveTile : KUID());
}

void GameMainMenu::ChooseMenu(const KUID& menu)
{
    if (m_chosen)
        return;
    m_dirty = true;
    if (menu.IsNull()) {
        m_chosen = true;
        Zel::LogProgress("GameMainMenu::Choose> quit");
        m_menu->OnCloseRequest();
        return;
    }
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].menu == menu)
            m_selected = i;
    if (menu == kDriveTile) {
        m_chosen = true;
        Zel::LogProgress("GameMainMenu::Choose> drive");
    } else {
        // The menu's script decides what starts; the tiles stay until it does.
        const GameScriptMenuTile* tile = m_services.FindScriptTile(menu);
        Zel::LogProgress("GameMainMenu::Choose> open the gameplay menu \"%s\"", tile ? tile->GetName().c_str() : "");
    }
    m_menu->ShowGameplayMenu(menu, KUID::Null(), true);
}

bool GameMainMenu::OpenMenu(const KUID& menu)
{
    for (const Item& item : m_entries)
        if (item.entry == Entry::Menu && item.menu == menu) {
            ChooseMenu(menu);
            return true;
        }
    return false;
}

void GameMainMenu::ApplySettingsChange(uint32_t flags)
{
    m_menu->OnSettingsChanged(flags);
}

void GameMainMenu::OnPointer(float x, float y, uint32_t buttons)
{
    const bool pressed = (buttons & GameInterfaceLayer::kLeftButton) != 0;
    const bool released = m_pressed && !pressed;
    m_pressed = pressed;
    if (!released || m_chosen)
        return;
    for (const Item& item : m_entries) {
        MenuRect r;
        if (item.entry == Entry::Drive && m_services.GetDriveTile())
            r = m_services.GetDriveTile()->GetRect();
        else if (const GameScriptMenuTile* tile = item.entry == Entry::Menu ? m_services.FindScriptTile(item.menu) : nullptr)
            r = tile->GetRect();
        else
            continue;
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
            ChooseMenu(item.menu);
            return;
        }
    }
}

void GameMainMenu::RequestClose()
{
    m_menu->OnCloseRequest();
}

void GameMainMenu::Step(float seconds)
{
    m_menu->UpdateInFence(seconds);
    m_services.Step(seconds);
    // The tiles' pages are drawn by the window system: drawn again while
    // they glide or a script changes a page.
    if (m_services.TakeTilesChanged())
        m_dirty = true;
}

std::vector<GameBox> GameMainMenu::TileBoxes(const MenuRect& rect, bool selected, bool ownPage)
{
    const int32_t x0 = int32_t(rect.x0), y0 = int32_t(rect.y0), x1 = int32_t(rect.x1), y1 = int32_t(rect.y1);
    if (!ownPage)
        return {GameBox{x0, y0, x1, y1, selected ? kSelectedTileColour : kTileColour}};
    if (!selected)
        return {};
    // Four bands round the tile, clear of it, so nothing of the menu lies under the page.
    const int32_t o = kRingGap + kRingWidth, g = kRingGap;
    return {GameBox{x0 - o, y0 - o, x1 + o, y0 - g, kRingColour}, GameBox{x0 - o, y1 + g, x1 + o, y1 + o, kRingColour},
            GameBox{x0 - o, y0 - g, x0 - g, y1 + g, kRingColour}, GameBox{x1 + g, y0 - g, x1 + o, y1 + g, kRingColour}};
}

bool GameMainMenu::Draw(GameFrame& frame)
{
    if (!m_dirty)
        return false;
    m_dirty = false;
    GameHUDCanvas canvas(frame, float(m_width), float(m_height));
    m_menu->Draw(canvas);
    const GameLocaliser& localise = World().Localise();
    // An open script menu fills the screen with its page: the menu's own lines give way.
    bool open = false;
    for (const Item& item : m_entries)
        if (const GameScriptMenuTile* tile = item.entry == Entry::Menu ? m_services.FindScriptTile(item.menu) : nullptr)
            open = open || (tile->GetMode() == 2 && tile->IsShownInLayer());
    if (open)
        return true;
    const int32_t left = int32_t(HolvarMenuInterface::kLeftMargin);
    // The title stands below the menu bar's strip.
    const int32_t top = int32_t(m_services.GetMenuBarReservedHeight());
    if (top > 0)
        frame.lines.push_back({localise("$gamewindow_menu_title"), left, top + 2, 22, kMenuTitleColour});
    else
        frame.lines.push_back({localise("$gamewindow_menu_title"), left, 14, 36, kMenuTitleColour});
    int32_t y = 80;
    auto drawTile = [&](const MenuRect& r, const std::string& caption, bool selected, bool ownPage = false) {
        const std::vector<GameBox> boxes = TileBoxes(r, selected, ownPage);
        frame.boxes.insert(frame.boxes.end(), boxes.begin(), boxes.end());
        if (!caption.empty())
            frame.lines.push_back({caption, int32_t(r.x0) + 12, int32_t(r.y0) + 70, 16,
                                   selected ? kSelectedColour : kEntryColour});
        y = std::max(y, int32_t(r.y1) + 24);
    };
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Item& item = m_entries[i];
        if (item.entry == Entry::Drive && m_services.GetDriveTile())
            drawTile(m_services.GetDriveTile()->GetRect(), localise("$gamewindow_menu_drive"), i == m_selected);
        else if (const GameScriptMenuTile* tile = item.entry == Entry::Menu ? m_services.FindScriptTile(item.menu) : nullptr) {
            // An open menu fills the layer; the others are not shown meanwhile.
            if (tile->GetMode() != 1)
                continue;
            if (!tile->IsShownInLayer()) {
                drawTile(tile->GetRect(), tile->GetName(), i == m_selected);
                continue;
            }
            // The tile shows its script's page itself: the page names the menu.
            drawTile(tile->GetRect(), std::string(), i == m_selected, true);
        }
    }
    const bool quit = GetSelected() == Entry::Quit;
    frame.lines.push_back({(quit ? "> " : "  ") + localise("$gamewindow_menu_quit"), left, y, 24,
                           quit ? kSelectedColour : kEntryColour});
    if (!m_failure.empty())
        frame.lines.push_back({m_failure, left, y + 44, 16,
                               kFailureColour});
    frame.lines.push_back({localise("$gamewindow_menu_keys"), left, m_height - 60, 14, kEntryColour});
    return true;
}

} // namespace game
