#pragma once

#include "dialogs/DialogHost.h"
#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"

#include <cstdint>
#include <functional>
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
