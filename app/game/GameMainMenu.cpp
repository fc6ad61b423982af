#include "GameMainMenu.h"

#include "GameSessionWorld.h"
#include "Win32.h"
#include "log/ZelLogChannel.h"

namespace game {

namespace {

constexpr uint32_t kTitleColour = 0xE8E8E8, kEntryColour = 0x8FDBFF, kSelectedColour = 0xFBC927,
                   kFailureColour = 0xFF7060;

const char* EntryKey(GameMainMenu::Entry entry)
{
    return entry == GameMainMenu::Entry::Drive ? "$gamewindow_menu_drive" : "$gamewindow_menu_quit";
}

} // namespace

GameMainMenu::GameMainMenu(GameSessionWorld& world, std::string failure)
    : GameModule(world), m_failure(std::move(failure))
{
}

void GameMainMenu::OnResize(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    m_dirty = true;
}

void GameMainMenu::OnKey(int32_t key, bool down, uint32_t)
{
    if (!down || m_chosen)
        return;
    if (key == VK_UP && m_selected > 0)
        --m_selected;
    else if (key == VK_DOWN && m_selected + 1 < m_entries.size())
        ++m_selected;
    else if (key == VK_RETURN || key == VK_SPACE)
        Choose(m_entries[m_selected]);
    else if (key == VK_ESCAPE)
        Choose(Entry::Quit);
    else
        return;
    m_dirty = true;
}

void GameMainMenu::Choose(Entry entry)
{
    if (m_chosen)
        return;
    m_chosen = true;
    Zel::LogProgress("GameMainMenu::Choose> %s", entry == Entry::Drive ? "drive" : "quit");
    // The world changes module in a job of its own, after this call.
    World().Post([entry](GameWorld& w) {
        auto& world = static_cast<GameSessionWorld&>(w);
        if (entry == Entry::Drive)
            world.StartDrive();
        else
            world.CloseWindow();
    });
}

bool GameMainMenu::Draw(GameFrame& frame)
{
    if (!m_dirty)
        return false;
    m_dirty = false;
    const GameLocaliser& localise = World().Localise();
    const int32_t left = m_width / 2 - 160;
    int32_t y = m_height / 3;
    frame.lines.push_back({localise("$gamewindow_menu_title"), left, y, 40, kTitleColour});
    y += 80;
    for (size_t i = 0; i < m_entries.size(); ++i, y += 44) {
        const bool selected = i == m_selected;
        frame.lines.push_back({(selected ? "> " : "  ") + localise(EntryKey(m_entries[i])), left, y, 28,
                               selected ? kSelectedColour : kEntryColour});
    }
    if (!m_failure.empty())
        frame.lines.push_back({localise("$gamewindow_menu_drive_failed") + " " + m_failure, left, y + 20, 16,
                               kFailureColour});
    frame.lines.push_back({localise("$gamewindow_menu_keys"), left, m_height - 60, 14, kEntryColour});
    return true;
}

} // namespace game
