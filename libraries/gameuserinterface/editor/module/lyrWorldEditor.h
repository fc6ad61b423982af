#pragma once

#include <array>
#include <cstdint>
#include <string>

class WorldEditor;

// The GUI layer the route editor and the driving HUD share: the editor mode
// tabs ("M_LY" ... "M_WO"), each a toggle whose selected state changes before
// its click is reported, and the refreshes the module asks of it. The element
// tree it draws into comes with the in-game interface framework; until then
// the layer keeps the state the modules read and counts the refreshes.
class lyrWorldEditor
{
public:
    static constexpr std::array<const char*, 8> kModeTabIds = {"M_LY", "M_OB", "M_PT", "M_TK",
                                                                "M_TL", "M_TN", "M_TP", "M_WO"};

    explicit lyrWorldEditor(WorldEditor& editor) : m_editor(editor) {}
    virtual ~lyrWorldEditor() = default;
    lyrWorldEditor(const lyrWorldEditor&) = delete;
    lyrWorldEditor& operator=(const lyrWorldEditor&) = delete;

    // The base handling of a child event: a mode tab's click toggles it.
    virtual void OnChildEvent(const std::string& sourceId, int32_t code);

    static bool IsModeTab(const std::string& id);
    bool IsTabSelected(const std::string& id) const;
    void SetTabSelected(const std::string& id, bool selected);

    void RefreshModeButtons() { ++m_modeButtonRefreshes; }
    void RefreshLayout() { ++m_layoutRefreshes; }
    void RefreshLayerLists() { ++m_layerListRefreshes; }
    int32_t GetModeButtonRefreshes() const { return m_modeButtonRefreshes; }
    int32_t GetLayoutRefreshes() const { return m_layoutRefreshes; }
    int32_t GetLayerListRefreshes() const { return m_layerListRefreshes; }

    WorldEditor& GetEditor() const { return m_editor; }

private:
    static int32_t TabIndex(const std::string& id);

    WorldEditor& m_editor;
    std::array<bool, 8> m_selected{};
    int32_t m_modeButtonRefreshes = 0;
    int32_t m_layoutRefreshes = 0;
    int32_t m_layerListRefreshes = 0;
};
