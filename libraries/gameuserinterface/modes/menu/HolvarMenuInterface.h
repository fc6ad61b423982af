#pragma once

#include "hud/HUDCanvas.h"
#include "menu/MenuServices.h"
#include "module/ModuleClosePoster.h"
#include "modules/HolvarInterfaceModule.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The interface module of the main menu: it shows the gameplay menus' tiles
// in pages of nine with previous and next buttons, opens one gameplay menu at a
// time over the whole layer, and plays the theme music at the volume of the
// user's setting. Tiles of other pages lie a whole layer width to the side of
// the page shown, so they never overlap it. Runs on the UI thread.
class HolvarMenuInterface : public HolvarInterfaceModule
{
public:
    static constexpr int32_t kColumns = 3, kRows = 3, kPerPage = 9;
    static constexpr float kTileHeight = 160.0f, kGap = 20.0f, kLeftMargin = 150.0f, kButtonSize = 64.0f;
    static constexpr float kFrameStep = 0.03f;
    static constexpr const char* kCreditsAddress = "https://www.q8mgames.com/vosk/credits.html";

    struct Record
    {
        KUID kuid;
        std::unique_ptr<GameplayMenu> instance;
    };
    struct PageButton
    {
        bool shown = false;
        bool disabled = false;
        MenuRect rect;
    };

    explicit HolvarMenuInterface(MenuServices& services);
    ~HolvarMenuInterface() override;

    bool AddGameplayMenu(const KUID& kuid);
    void ShowGameplayMenu(const KUID& menu, const KUID& view, bool open);
    void ShowPage(int32_t page);
    void SetActiveGameplayMenu(GameplayMenu* instance, bool open);
    void InitButton(Record& record);

    void Draw(HUDCanvas& canvas);
    // Keys go to the scripts' key maps first, then to the window system.
    void OnKey(int32_t key, bool down, uint32_t modifiers) override;
    void OnChildEvent(const std::string& id, int32_t code);
    bool HandleMessage(const std::string& major, const std::string& minor);
    void OnCloseRequest();
    void OnCloseWindow() override { OnCloseRequest(); }
    void OnScreenResize();
    void OnChangeNotification(uint32_t flags);
    void OnSettingsChanged(uint32_t flags) override { OnChangeNotification(flags); }

    // The rectangle of tile i with the current page.
    MenuRect TileRect(int32_t index) const;
    const std::vector<Record>& GetRecords() const { return m_records; }
    int32_t GetCurrentPage() const { return m_currentPage; }
    GameplayMenu* GetActive() const { return m_active; }
    const PageButton& GetPreviousButton() const { return m_previous; }
    const PageButton& GetNextButton() const { return m_next; }
    bool IsTilePaneVisible() const { return m_tilePaneVisible; }
    float GetMusicVolume() const { return m_volume; }

private:
    void LayoutTiles();
    void LayoutFixedParts();
    void StepMusic(float seconds);
    float TileWidth() const;
    int32_t LastPage() const;
    Record* FindRecord(const KUID& kuid);

    MenuServices& m_services;
    ModuleClosePoster m_close;
    std::vector<Record> m_records;
    int32_t m_currentPage = -1;
    PageButton m_previous, m_next;
    GameplayMenu* m_active = nullptr;
    int64_t m_created = 0;
    float m_volume = 0.0f, m_targetVolume = 0.0f, m_rate = 1.0f, m_effective = -1.0f;
    bool m_tilePaneVisible = true;
};
