#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "engine/DlgEditEngine.h"
#include "engine/EngineEditorPages.h"

#include <memory>

// The engine editor's window over "Interface/TestTrack/DlgEditEngine.txt":
// the property pages' rows made in "ADVP" from the engine's configuration,
// the curves' graphs and editors shown as the editor's view says (advanced
// or basic, page, viewing or editing a curve, the revert button while the
// page's curve is invalid, "MSSC" while a curve's text is empty). OK is
// "VW_L" of the editor, the window's close its "VW_R".
class DlgEditEngineWindow : public LayoutDialogWindow
{
public:
    DlgEditEngineWindow(UIWindowSystem* system, EngineEditorServices& services, const KUID& vehicle,
                        DlgEditEngine::Callback callback);
    ~DlgEditEngineWindow() override;

    DlgEditEngine& GetEditor() { return *m_editor; }
    EngineEditorPages& GetPages() { return m_pages; }
    // The world's interface unit mode (0 to 3) for both curve graphs.
    void SetGraphUnits(uint8_t system);
    // The view refreshed from the editor (after every event).
    void Sync();

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;

private:
    void SetShown(const char* id, bool shown);

    EngineEditorPages m_pages;
    std::unique_ptr<DlgEditEngine> m_editor;
    bool m_syncing = false;
};
