#pragma once

#include "search/DlgSearchPanelWindow.h"

#include <functional>
#include <memory>

// The search panel's services and editor where they live on another thread
// than the panel (the edited world's): every call goes through the runner,
// which runs it there and returns once it has run. When the runner cannot
// run a call (the editor is gone), a question is answered "no" or empty.
class SearchPanelRunnerServices final : public SearchPanelServices, public SearchPanelEditor
{
public:
    using Runner = std::function<void(const std::function<void()>& body)>;

    SearchPanelRunnerServices(Runner run, SearchPanelServices& services, SearchPanelEditor& editor)
        : m_run(std::move(run)), m_services(services), m_editor(editor)
    {
    }

    // Messages are shown where the window is (its thread) when a shower is
    // set; otherwise they go to the services.
    void SetMessageShower(std::function<void(const std::string& text, int32_t style)> show)
    {
        m_showMessage = std::move(show);
    }

    bool GetAssetInfo(const KUID& kuid, std::string& name, std::string& categories) override;
    TagContainer GetSettingsSection(const char* section) override;
    void SetSettingsSection(const char* section, TagContainer container) override;
    double Now() override;
    void RefreshAssetLists() override;
    KUID GetCurrentTabAsset() override;
    void ShowMessage(const std::string& text, int32_t style) override;
    void RunEditorCommand(const char* command) override;
    bool IsBookmarkSet(int32_t bookmark) override;
    void Bookmark(int32_t bookmark, BookmarkOp op) override;
    void FocusEditorLayer() override;
    void SelectTool(int32_t tab, int32_t tool) override;
    void SetTabAsset(int32_t tab, const KUID& kuid) override;

private:
    Runner m_run;
    SearchPanelServices& m_services;
    SearchPanelEditor& m_editor;
    std::function<void(const std::string&, int32_t)> m_showMessage;
};

namespace searchpanel {
// Made before the window's panel and gone after it (the panel writes its
// pick list back through the services when it goes).
struct RunnerServicesHolder
{
    SearchPanelRunnerServices runnerServices;
};
} // namespace searchpanel

// The search panel's window over services on the edited world's thread
// (EditorSearchPanelServices there): the window and its panel are the UI
// thread's, each call on the services goes through the runner. A date
// field's text is read in the locale's short-date form. The panel's messages
// open message boxes (DlgMsgBoxWindow) beside it: the Yes of the question
// before a saved filter is replaced replaces it.
class EditedWorldSearchPanelWindow : private searchpanel::RunnerServicesHolder, public DlgSearchPanelWindow
{
public:
    EditedWorldSearchPanelWindow(UIWindowSystem* system, SearchPanelRunnerServices::Runner run,
                                 SearchPanelServices& services, SearchPanelEditor& editor, AssetIndex& index,
                                 DialogRect** ownerSlot = nullptr);

    // A date field's text as the seconds of its local midnight (empty: today).
    static bool LocalDayStart(const std::string& text, uint64_t& seconds);

    // The key that opened the window types its letter next: that one
    // character (either case) is dropped, whatever else comes is typed.
    void DropNextCharOf(int32_t keyCode) { m_dropChar = keyCode; }
    bool OnChar(uint32_t codePoint) override;
    ~EditedWorldSearchPanelWindow() override;

private:
    void ShowMessageBox(const std::string& text, int32_t style);

    int32_t m_dropChar = 0;
    // A box answered after the window went finds it expired.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
