#include "menu/HolvarMenuInterface.h"

#include "system/VoskLog.h"
#include "text/CXString.h"

#include <algorithm>

namespace menuinterface {
// Gameplay menus are told apart by user and content id; versions of one
// menu are the same menu.
bool SameMenu(const KUID& a, const KUID& b)
{
    return a.userId == b.userId && a.contentId == b.contentId;
}

void LogFailure(const char* what, const KUID& kuid)
{
    const std::string line =
        std::string("HolvarMenuInterface::InitButton> ") + what + " " + kuid.ToStringWithPrefix("").Text();
    VoskLog::LogToCurrent(2, line.c_str());
}
} // namespace menuinterface

using namespace menuinterface;

HolvarMenuInterface::HolvarMenuInterface(MenuServices& services)
    : HolvarInterfaceModule(nullptr), m_services(services),
      m_close([&services](const std::string& m, const std::string& a) { services.PostToMainThread(m, a); })
{
    m_created = services.NowMillis();
    ShowPage(0);
    LayoutTiles();
    m_targetVolume = services.GetSetting("sound", "menu_music_enabled", true) ? 1.0f : 0.0f;
    m_rate = 1.0f;
    // One whole second: the volume starts at its target.
    StepMusic(1.0f);
    m_services.TriggerThemeSound("theme-music");
    LayoutFixedParts();
}

HolvarMenuInterface::~HolvarMenuInterface()
{
    m_services.RemoveMenuBarItems();
    for (Record& record : m_records)
        if (record.instance)
            record.instance->SetMode(0);
    m_records.clear();
    m_services.TriggerThemeSound("/theme-music");
}

float HolvarMenuInterface::TileWidth() const
{
    return 225.0f + (m_services.GetLayerWidth() <= 960.0f ? 20.0f : 0.0f);
}

int32_t HolvarMenuInterface::LastPage() const
{
    return m_records.empty() ? 0 : (int32_t(m_records.size()) - 1) / kPerPage;
}

MenuRect HolvarMenuInterface::TileRect(int32_t index) const
{
    const int32_t page = index / kPerPage;
    const int32_t column = (index % kPerPage) % kColumns;
    const int32_t row = (index % kPerPage) / kColumns;
    const float top = std::max(64.0f, m_services.GetMenuBarReservedHeight());
    const float width = TileWidth();
    MenuRect r;
    r.x0 = (kGap + width) * float(column) + kLeftMargin;
    r.y0 = (kGap + kTileHeight) * float(row) + top;
    r.x1 = r.x0 + width;
    r.y1 = r.y0 + kTileHeight;
    // Other pages lie a whole layer width away, out of view.
    const float shift = float(page - std::max(m_currentPage, 0)) * m_services.GetLayerWidth();
    r.x0 += shift;
    r.x1 += shift;
    return r;
}

HolvarMenuInterface::Record* HolvarMenuInterface::FindRecord(const KUID& kuid)
{
    for (Record& record : m_records)
        if (SameMenu(record.kuid, kuid))
            return &record;
    return nullptr;
}

bool HolvarMenuInterface::AddGameplayMenu(const KUID& kuid)
{
    if (FindRecord(kuid) || !m_services.HasGameplayMenuSpec(kuid))
        return false;
    m_records.push_back(Record{kuid, nullptr});
    return true;
}

void HolvarMenuInterface::InitButton(Record& record)
{
    if (record.instance)
        return;
    if (!m_services.HasGameplayMenuSpec(record.kuid)) {
        LogFailure("unable to load asset spec for", record.kuid);
        return;
    }
    std::unique_ptr<GameplayMenu> instance = m_services.CreateGameplayMenu(record.kuid);
    if (!instance) {
        LogFailure("unable to create asset instance for", record.kuid);
        return;
    }
    if (!instance->HasScript()) {
        LogFailure("unable to load instance script for", record.kuid);
        return;
    }
    instance->SetMode(1);
    record.instance = std::move(instance);
}

void HolvarMenuInterface::ShowPage(int32_t page)
{
    for (int32_t i = page * kPerPage; i < (page + 1) * kPerPage && i < int32_t(m_records.size()); ++i)
        InitButton(m_records[size_t(i)]);
    if (m_currentPage < 0)
        m_currentPage = page;
    m_currentPage = page;
    LayoutTiles();
    m_previous.disabled = page < 1;
    m_next.disabled = LastPage() <= page;
}

void HolvarMenuInterface::LayoutTiles()
{
    for (size_t i = 0; i < m_records.size(); ++i) {
        GameplayMenu* instance = m_records[i].instance.get();
        if (!instance)
            continue;
        if (instance == m_active) {
            if (instance->GetMode() != 2)
                instance->SetMode(2);
            instance->FillLayer();
        } else if (m_active) {
            if (instance->GetMode() != 0)
                instance->SetMode(0);
        } else {
            if (instance->GetMode() != 1)
                instance->SetMode(1);
            instance->MoveTile(TileRect(int32_t(i)));
        }
    }
    if (m_active)
        m_active->BringToFront();
    const bool paging = !m_active && int32_t(m_records.size()) > kPerPage;
    m_previous.shown = paging;
    m_next.shown = paging;
}

void HolvarMenuInterface::LayoutFixedParts()
{
    const float top = std::max(64.0f, m_services.GetMenuBarReservedHeight());
    const float centreY = float(kRows) * kTileHeight / 2.0f + top;
    const float width = m_services.GetLayerWidth();
    const float half = kButtonSize / 2.0f;
    m_previous.rect = MenuRect{kLeftMargin / 2.0f - half, centreY - half, kLeftMargin / 2.0f + half, centreY + half};
    // The next button mirrors the previous one on the right-hand side.
    m_next.rect =
        MenuRect{width - kLeftMargin / 2.0f - half, centreY - half, width - kLeftMargin / 2.0f + half, centreY + half};
    LayoutTiles();
}

void HolvarMenuInterface::OnChildEvent(const std::string& id, int32_t code)
{
    if (code != 1)
        return;
    if (id == "next" && !m_next.disabled && m_currentPage < LastPage())
        ShowPage(m_currentPage + 1);
    else if (id == "prev" && !m_previous.disabled && m_currentPage > 0)
        ShowPage(m_currentPage - 1);
}

void HolvarMenuInterface::SetActiveGameplayMenu(GameplayMenu* instance, bool open)
{
    if (instance == m_active)
        return;
    if (m_active)
        m_active->DropOverlay();
    m_active = instance;
    if (open && instance) {
        instance->SetMode(2);
        instance->FillLayer();
    }
}

void HolvarMenuInterface::ShowGameplayMenu(const KUID& menu, const KUID& view, bool open)
{
    if (AddGameplayMenu(menu))
        ShowPage(0);
    Record* record = FindRecord(menu);
    if (!record || !record->instance)
        return;
    SetActiveGameplayMenu(record->instance.get(), open);
    if (!view.IsNull())
        record->instance->PostViewAsset(view.ToStringWithPrefix("").Text());
}

void HolvarMenuInterface::StepMusic(float seconds)
{
    const float step = m_rate * seconds;
    if (m_volume < m_targetVolume)
        m_volume = std::min(m_targetVolume, m_volume + step);
    else if (m_volume > m_targetVolume)
        m_volume = std::max(m_targetVolume, m_volume - step);
    const float effective = m_volume * m_services.GetGlobalVolume();
    if (effective != m_effective) {
        m_effective = effective;
        m_services.SetMusicVolume(effective);
    }
}

void HolvarMenuInterface::Draw(HUDCanvas& canvas)
{
    LayoutTiles();
    m_tilePaneVisible = m_active == nullptr;
    canvas.FillScreenTextured("HolvarMenuInterface::m_backTexture");
    m_targetVolume = m_services.GetSetting("sound", "menu_music_enabled", true) ? 1.0f : 0.0f;
    m_rate = 1.0f;
    StepMusic(kFrameStep);
}

void HolvarMenuInterface::OnKey(int32_t key, bool down, uint32_t modifiers)
{
    m_services.HandleScriptKeys(key, down, modifiers);
    HolvarInterfaceModule::OnKey(key, down, modifiers);
}

bool HolvarMenuInterface::HandleMessage(const std::string& major, const std::string& minor)
{
    if (major != "menu-item-selected")
        return false;
    if (minor == "cred")
        m_services.ShellOpen(kCreditsAddress);
    return true;
}

void HolvarMenuInterface::OnCloseRequest()
{
    if (m_services.CloseTopWindows()) {
        m_close.Post("close-window");
        return;
    }
    if (!m_services.IsMenuBarClosing())
        m_services.StartMenuBarClose();
}

void HolvarMenuInterface::OnScreenResize()
{
    LayoutFixedParts();
}

void HolvarMenuInterface::OnChangeNotification(uint32_t flags)
{
    if ((flags & 0x403) == 0)
        return;
    if (m_created != 0 && m_services.NowMillis() - m_created <= 15)
        return;
    m_created = 0;
    if (m_active)
        m_active->RequestRefresh();
}
