#pragma once

#include "dialogs/DialogHost.h"

#include <functional>
#include <string>
#include <vector>

class WorldClock;

// Asks, before a module is left, whether to save: save (0), cancel (1) or
// don't save (2). Without the save choice when saving is not possible. While
// open it holds its world paused, and the window system's question whether
// every window may close is answered no unless the answer was "don't save".
class DlgWantSave
{
public:
    using Callback = std::function<void(DlgWantSave&)>;
    static constexpr const char* kControlSet = "<kuid:401543:1102>";

    DlgWantSave(DialogHost& host, WorldClock* world, const std::string& message, Callback callback, bool offerSave);
    ~DlgWantSave();
    DlgWantSave(const DlgWantSave&) = delete;
    DlgWantSave& operator=(const DlgWantSave&) = delete;

    void OnChildEvent(const std::string& id, int32_t code);
    // A key action of the prompt's bindings.
    void OnKeyAction(const std::string& action);
    void Close();
    bool QueryClose() const { return m_result == 2; }
    void SetDontSaveVisible(bool visible) { m_dontVisible = visible; }

    int32_t GetResult() const { return m_result; }
    const std::string& GetLayout() const { return m_layout; }
    const std::string& GetMessage() const { return m_message; }
    bool IsSaveOffered() const { return m_offerSave; }
    bool IsClosed() const { return m_closed; }
    // The key actions the prompt answers ("exit_prompt_save", "exit_prompt_dont_save").
    const std::vector<std::string>& GetBoundActions() const { return m_actions; }

private:
    DialogHost& m_host;
    WorldClock* m_world;
    Callback m_callback;
    std::string m_message;
    std::string m_layout;
    bool m_offerSave;
    bool m_dontVisible = true;
    int32_t m_result = 1;
    bool m_closed = false;
    std::vector<std::string> m_actions;
};
