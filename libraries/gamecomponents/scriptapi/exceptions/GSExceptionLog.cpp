/*
 * Collects script exceptions and load errors in a deque whose front is the entry seen last. Both
 * logging calls build a title and try Repeat first; only when it finds nothing do they Push a new
 * entry and Trim the list. Listeners are notified in either case, because a repeat changes the
 * count and the order too.
 */
#include "exceptions/GSExceptionLog.h"

#include "context/GSGameObject.h"
#include "library/GSClass.h"
#include "log/ZelLogChannel.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"

#include <algorithm>
#include <cstring>

GSExceptionLog::GSExceptionLog() : m_worldThread(std::this_thread::get_id()) {}

GSExceptionLog::~GSExceptionLog()
{
    // Walks from the back, so the entries are written oldest first.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        Zel::LogWarning("~GSExceptionLog> Uncleared exception, details follow: \n%s\n%s", (*it)->title.Text(),
                        (*it)->details.Text());
}

GSExceptionLog::Entry* GSExceptionLog::Repeat(const Zel::String& title)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // Only titles are compared, so a repeat keeps the details of its first occurrence.
        if (std::strcmp((*it)->title.Text(), title.Text()) != 0)
            continue;
        std::unique_ptr<Entry> entry = std::move(*it);
        m_entries.erase(it);
        // The count stops at the cap: 10000 becomes 10001, and 10001 stays there.
        entry->count = std::min(entry->count + 1, kMaxCount);
        m_entries.push_front(std::move(entry));
        return m_entries.front().get();
    }
    return nullptr;
}

void GSExceptionLog::Push(const Zel::String& title, const Zel::String& details)
{
    auto entry = std::make_unique<Entry>();
    // Passing the text through "%s" keeps percent signs in it from being read as format codes.
    entry->title.Format("%s", title.Text());
    entry->details.Format("%s", details.Text());
    m_entries.push_front(std::move(entry));
}

void GSExceptionLog::Trim()
{
    // Repeats move to the front, so the entry dropped is the one that has gone longest without
    // recurring, not necessarily the first one logged.
    while (m_entries.size() > kMaxEntries)
        m_entries.pop_back();
}

void GSExceptionLog::Notify()
{
    // A listener may remove itself while told.
    const std::vector<ScriptExceptionListener*> listeners = m_listeners;
    for (ScriptExceptionListener* listener : listeners)
        listener->OnExceptionLogged();
}

void GSExceptionLog::LogException(const char* text, GSRuntime::GSStack* stack, GSRuntime::GSGameObject* object, bool)
{
    if (std::this_thread::get_id() != m_worldThread || suppressed)
        return;
    if (m_router)
        m_router->DumpAllThreadStacks();
    const GSRuntime::GSClass* cls = object ? object->ScriptClass() : nullptr;
    Zel::String title;
    if (cls)
        title.Format("%s : %s", cls->name, text ? text : "");
    else
        title.Format("Unknown : %s", text ? text : "");
    // The backtrace and description are built only for a new title, which keeps a script failing
    // over and over cheap to record.
    if (!Repeat(title)) {
        Zel::String dump;
        if (stack)
            stack->WriteBacktrace(dump);
        Zel::String description;
        Zel::String details;
        // Without an object, a describer or a description, the details are the stack dump alone.
        if (object && m_describer && m_describer(object, description))
            details.Format("%s\r\n\r\nStack dump:\r\n\r\n%s", description.Text(), dump.Text());
        else
            details.Format("%s", dump.Text());
        Push(title, details);
        Zel::LogWarning("SCRIPT EXCEPTION\n%s\n%s\n", title.Text(), details.Text());
        Trim();
    }
    Notify();
}

void GSExceptionLog::LogError(const char* title, const char* details)
{
    if (suppressed)
        return;
    Zel::String name;
    // A null title becomes an empty one, so untitled errors are counted together in one entry.
    name.Format("%s", title ? title : "");
    if (!Repeat(name)) {
        Zel::String text;
        text.Format("%s", details ? details : "");
        Push(name, text);
        Trim();
    }
    Notify();
}

void GSExceptionLog::AddListener(ScriptExceptionListener* listener)
{
    // Removing first keeps a listener from being told twice; adding it again moves it to the end.
    RemoveListener(listener);
    if (listener)
        m_listeners.push_back(listener);
}

void GSExceptionLog::RemoveListener(ScriptExceptionListener* listener)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end())
        m_listeners.erase(it);
}
