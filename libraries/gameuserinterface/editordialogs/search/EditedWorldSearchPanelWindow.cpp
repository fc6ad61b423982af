/*
 * Carries the search panel's calls over to the edited world's thread, while the window's own work
 * stays where the window is. Each forwarder wraps a call in a lambda that captures locals by
 * reference, so the runner must be done with the body before it returns. Results start at a
 * neutral value, which the caller gets if the body is not run. Messages take another path: the
 * window sets a shower that opens boxes, and m_alive guards the answers that come late.
 */
#include "search/EditedWorldSearchPanelWindow.h"

#include "dialogwindows/DialogWindows.h"

#include "time/TTimeDate.h"

bool SearchPanelRunnerServices::GetAssetInfo(const KUID& kuid, std::string& name, std::string& categories)
{
    bool known = false;
    m_run([&] { known = m_services.GetAssetInfo(kuid, name, categories); });
    return known;
}

TagContainer SearchPanelRunnerServices::GetSettingsSection(const char* section)
{
    TagContainer container;
    m_run([&] { container = m_services.GetSettingsSection(section); });
    return container;
}

void SearchPanelRunnerServices::SetSettingsSection(const char* section, TagContainer container)
{
    m_run([&] { m_services.SetSettingsSection(section, container); });
}

double SearchPanelRunnerServices::Now()
{
    double now = 0.0;
    m_run([&] { now = m_services.Now(); });
    return now;
}

void SearchPanelRunnerServices::RefreshAssetLists()
{
    m_run([&] { m_services.RefreshAssetLists(); });
}

KUID SearchPanelRunnerServices::GetCurrentTabAsset()
{
    KUID kuid = KUID::Null();
    m_run([&] { kuid = m_services.GetCurrentTabAsset(); });
    return kuid;
}

void SearchPanelRunnerServices::ShowMessage(const std::string& text, int32_t style)
{
    // The shower runs directly on the calling thread; only without one does the message cross over
    // through the runner.
    if (m_showMessage)
        m_showMessage(text, style);
    else
        m_run([&] { m_services.ShowMessage(text, style); });
}

void SearchPanelRunnerServices::RunEditorCommand(const char* command)
{
    m_run([&] { m_services.RunEditorCommand(command); });
}

bool SearchPanelRunnerServices::IsBookmarkSet(int32_t bookmark)
{
    bool set = false;
    m_run([&] { set = m_services.IsBookmarkSet(bookmark); });
    return set;
}

void SearchPanelRunnerServices::Bookmark(int32_t bookmark, BookmarkOp op)
{
    m_run([&] { m_services.Bookmark(bookmark, op); });
}

void SearchPanelRunnerServices::FocusEditorLayer()
{
    m_run([&] { m_services.FocusEditorLayer(); });
}

void SearchPanelRunnerServices::SelectTool(int32_t tab, int32_t tool)
{
    m_run([&] { m_editor.SelectTool(tab, tool); });
}

void SearchPanelRunnerServices::SetTabAsset(int32_t tab, const KUID& kuid)
{
    m_run([&] { m_editor.SetTabAsset(tab, kuid); });
}

// RunnerServicesHolder is the first base, so runnerServices is complete before the panel window
// takes references to it.
EditedWorldSearchPanelWindow::EditedWorldSearchPanelWindow(UIWindowSystem* system,
                                                           SearchPanelRunnerServices::Runner run,
                                                           SearchPanelServices& services, SearchPanelEditor& editor,
                                                           AssetIndex& index, DialogRect** ownerSlot)
    : RunnerServicesHolder{SearchPanelRunnerServices(std::move(run), services, editor)},
      DlgSearchPanelWindow(system, runnerServices, runnerServices, index, &LocalDayStart, ownerSlot)
{
    runnerServices.SetMessageShower([this](const std::string& text, int32_t style) { ShowMessageBox(text, style); });
}

EditedWorldSearchPanelWindow::~EditedWorldSearchPanelWindow()
{
    // The shower captures this, so it is cleared before the base window goes; a message sent
    // during that teardown reaches the services instead.
    m_alive.reset();
    runnerServices.SetMessageShower(nullptr);
}

void EditedWorldSearchPanelWindow::ShowMessageBox(const std::string& text, int32_t style)
{
    // Yes and No (style 33) is only the question before a saved filter is replaced.
    const bool replaceQuestion = (style & 0xF) == 1;
    std::weak_ptr<bool> alive = m_alive;
    auto* box = new DlgMsgBoxWindow(
        GetWindowSystem(), text,
        [this, alive, replaceQuestion](DlgMsgBox& answered) {
            // The expiry test must come first, because this may no longer exist. Only result 0 on
            // the replace question goes on: style 33 & 0xF is 1.
            if (alive.expired() || answered.GetResult() != 0 || !replaceQuestion)
                return;
            GetPanel().OnReplaceConfirmed();
            if (!GetPanel().IsSavePromptOpen())
                if (DialogRect* prompt = GetSavePrompt())
                    prompt->Close();
            Sync();
        },
        uint32_t(style));
    box->TakeFocus();
}

bool EditedWorldSearchPanelWindow::OnChar(uint32_t codePoint)
{
    // Cleared before the comparison, so only the first character is ever tested. With 70 pending,
    // 'f' or 'F' is swallowed; a 'g' is typed and so is an 'f' after it.
    const int32_t drop = m_dropChar;
    m_dropChar = 0;
    const auto lower = [](uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    if (drop > 0 && lower(codePoint) == lower(uint32_t(drop)))
        return true;
    return DlgSearchPanelWindow::OnChar(codePoint);
}

bool EditedWorldSearchPanelWindow::LocalDayStart(const std::string& text, uint64_t& seconds)
{
    TTimeDate date;
    // Today is set first, so an empty text skips parsing and keeps it. On failure seconds is left
    // untouched.
    date.SetNow();
    if (!text.empty() && !date.ParseDate(text.c_str()))
        return false;
    const int64_t start = date.DateToTime64();
    if (start < 0)
        return false;
    seconds = uint64_t(start);
    return true;
}
