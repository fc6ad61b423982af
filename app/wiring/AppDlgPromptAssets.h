#pragma once

#include "dialogs/DialogHost.h"
#include "dialogwindows/LayoutDialogWindow.h"
#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The prompt a main-menu entry shows before a saved game whose assets are
// unknown, not installed or changed since it was saved ("DlgPromptAssets"
// over "Interface/DlgAssetPrompt.txt": 'CAPT' the message, 'LIST' one row
// per asset, 'L_WV' continue, 'R_WV' cancel). Continue runs the callback
// once, then closes; cancel, or any other close, runs nothing. Nothing keeps
// a pointer to it: the window system deletes it after it closes.
class DlgPromptAssets
{
public:
    using Callback = std::function<void(DlgPromptAssets&)>;
    // An asset's name; empty when the content database has none.
    using NameLookup = std::function<std::string(const KUID&)>;
    static constexpr int32_t kLeftOverlay = 5, kRightOverlay = 7;

    DlgPromptAssets(DialogHost& host, const std::string& message, const KUIDSet& assets, const KUID& savedGame,
                    Callback onContinue, const NameLookup& names);

    // code 1 is a button press.
    void OnChildEvent(const std::string& id, int32_t code);
    void Close();

    const std::string& GetCaption() const { return m_caption; }
    const std::string& GetTitle() const { return m_title; }
    // "<KUID text>, <name>" in the set's order.
    const std::vector<std::string>& GetRows() const { return m_rows; }
    const KUID& GetSavedGame() const { return m_savedGame; }
    bool IsClosed() const { return m_closed; }

private:
    DialogHost& m_host;
    KUID m_savedGame;
    Callback m_onContinue;
    std::string m_caption;
    std::string m_title;
    std::vector<std::string> m_rows;
    bool m_closed = false;
};

// The prompt's window: the layer "DlgPromptAssets" read from
// "Interface/DlgAssetPrompt.txt", the message wrapped in 'CAPT', the rows in
// 'LIST' in the set's order, the frame's accept and close overlay buttons as
// continue and cancel, and the prompt's title in the frame's title tab. The overlays report themselves as "VW_L" and "VW_R"
// (the layout's 'L_WV' and 'R_WV' read in byte order). onClosed runs once
// when the window goes, however it closed (after onContinue when continued).
class DlgPromptAssetsWindow final : public LayoutDialogWindow
{
public:
    DlgPromptAssetsWindow(UIWindowSystem* system, const std::string& message, const KUIDSet& assets,
                          const KUID& savedGame, DlgPromptAssets::Callback onContinue,
                          const DlgPromptAssets::NameLookup& names, std::function<void()> onClosed = nullptr);
    ~DlgPromptAssetsWindow() override;

    DlgPromptAssets& GetPrompt() { return *m_prompt; }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    void OnOutsideClose() override;

private:
    std::unique_ptr<DlgPromptAssets> m_prompt;
    std::function<void()> m_onClosed;
};
