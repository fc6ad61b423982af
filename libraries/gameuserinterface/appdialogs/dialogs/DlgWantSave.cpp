/*
 * Records the user's choice on leaving and passes it on through Close. A choice sets the result
 * before closing; a close without one leaves the initial 1, which means cancel. The world's pause
 * lasts from construction to destruction, not just until the answer.
 */
#include "dialogs/DlgWantSave.h"

#include "state/WorldClock.h"

#include <algorithm>

DlgWantSave::DlgWantSave(DialogHost& host, WorldClock* world, const std::string& message, Callback callback,
                         bool offerSave)
    : m_host(host), m_world(world), m_callback(std::move(callback)), m_message(message),
      m_layout(offerSave ? "DlgWantSave.txt" : "DlgNoSave.txt"), m_offerSave(offerSave)
{
    // Only the "planner" context's bindings of the control set are taken.
    for (const std::string& command : host.GetBoundCommands(kControlSet, 2))
        if (command == "exit_prompt_save" || command == "exit_prompt_dont_save")
            m_actions.push_back(command);
    // The world keeps this object's address as its pauser, so the destructor must take it back; a
    // null world is simply not paused.
    if (m_world)
        m_world->AddPauser(this);
}

DlgWantSave::~DlgWantSave()
{
    if (m_world)
        m_world->RemovePauser(this);
}

void DlgWantSave::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || (code != 1 && code != 2))
        return;
    if (id == "SAVE" && m_offerSave)
        m_result = 0;
    else if (id == "DONT" && m_dontVisible)
        m_result = 2;
    else if (id == "CNCL")
        m_result = 1;
    else
        return;
    Close();
}

void DlgWantSave::OnKeyAction(const std::string& action)
{
    if (std::find(m_actions.begin(), m_actions.end(), action) == m_actions.end())
        return;
    // Goes through the button path, so a save key does nothing when saving is not offered.
    OnChildEvent(action == "exit_prompt_save" ? "SAVE" : "DONT", 1);
}

void DlgWantSave::Close()
{
    if (m_closed)
        return;
    // Marked closed before the callback, so a callback that calls Close again returns at once.
    m_closed = true;
    if (m_callback)
        m_callback(*this);
    m_host.CloseWindow();
}
