#pragma once

#include "GameModule.h"

#include <string>
#include <vector>

namespace game {

// The main menu of the game window: its entries, one of them selected, are
// drawn as text over the background; Up and Down move the selection, Enter
// (or Space) chooses it. Drive starts the drive of the sample route; Quit
// closes the window, which ends the program. A drive that could not be
// opened shows its reason under the entries.
class GameMainMenu final : public GameModule
{
public:
    enum class Entry
    {
        Drive,
        Quit,
    };

    GameMainMenu(GameSessionWorld& world, std::string failure);

    void OnKey(int32_t key, bool down, uint32_t modifiers) override;
    bool Draw(GameFrame& frame) override;
    void OnResize(int32_t width, int32_t height) override;

    Entry GetSelected() const { return m_entries[m_selected]; }
    void Choose(Entry entry);

private:
    std::vector<Entry> m_entries{Entry::Drive, Entry::Quit};
    size_t m_selected = 0;
    std::string m_failure;
    bool m_chosen = false;
    bool m_dirty = true;
    int32_t m_width = 1024;
    int32_t m_height = 768;
};

} // namespace game
