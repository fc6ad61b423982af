#include "downloads/IDownloadList.h"

#include "menu/MenuSoup.h"
#include "scroll/IScrollBar.h"

#include "element/UIServices.h"
#include "strings/InterfaceTextDB.h"
#include "threads/ZelClock.h"
#include "threads/ZelThread.h"

#include <algorithm>
#include <chrono>

namespace idownloadlist {

std::string Localised(const char* key) { return InterfaceTextDB::GetString(key, true).TextOrEmpty(); }

void ReplaceAll(std::string& text, const std::string& tag, const std::string& value)
{
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + value.size()))
        text.replace(at, tag.size(), value);
}

void SetColour(float colour[4], float r, float g, float b)
{
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = 1.0f;
}

void AddMenuItem(TagContainer& soup, const char* key, const char* id)
{
    TagContainer item = MenuSoup::AddItem(soup);
    MenuSoup::SetName(item, Localised(key).c_str());
    MenuSoup::SetID(item, id);
    MenuSoup::SetIcon(item, "none");
}

void AddSeparator(TagContainer& soup)
{
    TagContainer item = MenuSoup::AddItem(soup);
    MenuSoup::SetName(item, "-");
}

double Seconds() { return double(Zel::GetMilliseconds()) / 1000.0; }

} // namespace idownloadlist

using idownloadlist::Localised;

// ---- the entry -------------------------------------------------------------------

DownloadListEntry::DownloadListEntry(IDownloadList& list, const Zel::PString& title, bool downloadable,
                                     const KUID& kuid, const CXURL& url)
    : ProgressListEntry(title), m_list(list), m_kuid(kuid), m_url(url), m_downloadable(downloadable),
      m_task(list.GetSource().MakeTask(kuid, url))
{
    if (!m_kuid.IsNull())
        m_url.Clear();
}

DownloadListEntry::~DownloadListEntry()
{
    std::lock_guard<std::recursive_mutex> lock(m_list.m_lock);
    if (m_task)
        m_list.Retire(m_task.release());
}

int32_t DownloadListEntry::GetTaskState() const
{
    std::lock_guard<std::recursive_mutex> lock(m_list.m_lock);
    return m_task ? m_task->GetState() : DownloadListTask::kIdle;
}

Zel::PString DownloadListEntry::GetTitle() const
{
    std::lock_guard<std::recursive_mutex> lock(m_list.m_lock);
    const double bytes = m_task ? m_task->GetDownloadedBytes() : 0.0;
    if (bytes <= 0.0)
        return m_title;
    std::string text = Localised("$asset_download_name");
    idownloadlist::ReplaceAll(text, "$(NAME)", m_title.TextOrEmpty());
    idownloadlist::ReplaceAll(text, "$(AMOUNT)", m_list.GetSource().FormatAmount(bytes));
    return Zel::PString(text.c_str());
}

float DownloadListEntry::GetProgress() const
{
    std::lock_guard<std::recursive_mutex> lock(m_list.m_lock);
    return m_task && m_task->IsRunning() ? m_task->GetProgress() : -1.0f;
}

Zel::PString DownloadListEntry::GetStatusText() const
{
    std::lock_guard<std::recursive_mutex> lock(m_list.m_lock);
    std::string text = m_task ? m_task->GetStatusText(true) : std::string();
    if (text.empty() && m_list.IsQueuedOrActiveLocked(m_kuid, m_url))
        text = Localised("$asset_details_queued");
    return Zel::PString(text.c_str());
}

Zel::PString DownloadListEntry::GetToolTip() const
{
    std::lock_guard<std::recursive_mutex> lock(m_list.m_lock);
    return Zel::PString(m_task ? m_task->GetStatusText(false).c_str() : "");
}

void DownloadListEntry::GetStatusColour(float colour[4]) const
{
    const int32_t state = GetTaskState();
    if (state == DownloadListTask::kComplete)
        idownloadlist::SetColour(colour, 0.35f, 0.35f, 0.35f);
    else if (state >= DownloadListTask::kFailedFirst && state <= DownloadListTask::kFailedLast)
        idownloadlist::SetColour(colour, 0.8f, 0.3f, 0.3f);
    else
        idownloadlist::SetColour(colour, 0.7f, 0.7f, 0.7f);
}

void DownloadListEntry::GetTitleColour(float colour[4]) const
{
    if (m_list.GetPressedEntry() == this) {
        idownloadlist::SetColour(colour, 1.0f, 1.0f, 0.4f);
        return;
    }
    if (m_list.GetCurrentEntry() != this) {
        GetStatusColour(colour);
        return;
    }
    const int32_t state = GetTaskState();
    if (state == DownloadListTask::kComplete)
        idownloadlist::SetColour(colour, 0.5f, 0.5f, 0.5f);
    else if (state >= DownloadListTask::kFailedFirst && state <= DownloadListTask::kFailedLast)
        idownloadlist::SetColour(colour, 1.0f, 0.2f, 0.2f);
    else
        idownloadlist::SetColour(colour, 1.0f, 1.0f, 1.0f);
}

bool DownloadListEntry::IsInstalled() const
{
    if (m_kuid.IsNull())
        return GetTaskState() == DownloadListTask::kComplete;
    return m_list.GetSource().IsInstalled(m_kuid);
}

// ---- the list ------------------------------------------------------------------------

IDownloadList::IDownloadList(IElement* ownerDialog, IElement* parent, DownloadTaskSource* source)
    : IProgressList(parent), m_owner(ownerDialog), m_source(source ? *source : DownloadTaskSource::Get())
{
    m_worker = std::make_unique<Zel::Thread>(Zel::PString("AssetListUpd"), &IDownloadList::WorkerMain, this, true);
}

IDownloadList::~IDownloadList()
{
    if (!HasWorkerEnded()) {
        StopAll();
        m_workerExit.store(true);
    }
    {
        std::lock_guard<std::mutex> pace(m_paceLock);
        m_wake = true;
    }
    m_pace.notify_all();
    // The worker ends once nothing is left; rows still present are dropped
    // first so that it does not wait on them.
    std::vector<ProgressListEntry*> entries;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        entries.swap(rows);
        selection.clear();
        m_current = nullptr;
        m_pressed = nullptr;
    }
    for (ProgressListEntry* entry : entries)
        delete entry;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        for (Running& started : m_started)
            Retire(started.task);
        m_started.clear();
        m_active.clear();
        m_pending.clear();
    }
    m_worker.reset(); // waits for the thread
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    PurgeRetiredTasks(true);
}

int32_t IDownloadList::ReadConcurrencyLimit()
{
    std::string value = UISettingsStore::Get().GetString("general", "conc-downloads");
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool off = value == "0" || value == "false" || value == "no" || value == "off";
    return off ? 1 : 2;
}

bool IDownloadList::HasWorkerEnded() const { return !m_worker || !m_worker->IsRunning(); }

DownloadListEntry* IDownloadList::FindEntry(const KUID& kuid, const CXURL& url) const
{
    for (int32_t row = 0; row < RowCount(); ++row)
        if (EntryAt(row)->Denotes(kuid, url))
            return EntryAt(row);
    return nullptr;
}

bool IDownloadList::IsQueuedOrActiveLocked(const KUID& kuid, const CXURL& url) const
{
    for (const Running& running : m_active)
        if (running.request.Denotes(kuid, url))
            return true;
    for (const Request& request : m_pending)
        if (request.Denotes(kuid, url))
            return true;
    return false;
}

bool IDownloadList::IsQueuedOrActive(const DownloadListEntry* entry) const
{
    if (!entry)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return IsQueuedOrActiveLocked(entry->m_kuid, entry->m_url);
}

bool IDownloadList::HasActiveOrQueued() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return !m_active.empty() || !m_pending.empty();
}

bool IDownloadList::IsAllRequested() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (int32_t row = 0; row < RowCount(); ++row) {
        const DownloadListEntry* entry = EntryAt(row);
        if (!entry->m_downloadable)
            continue;
        if (entry->m_task && entry->m_task->GetState() == DownloadListTask::kComplete)
            continue;
        if (!IsQueuedOrActiveLocked(entry->m_kuid, entry->m_url))
            return false;
    }
    return true;
}

bool IDownloadList::HasFailedEntry() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (int32_t row = 0; row < RowCount(); ++row)
        if (EntryAt(row)->m_task && EntryAt(row)->m_task->IsFailed())
            return true;
    return false;
}

bool IDownloadList::AreAllComplete() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (int32_t row = 0; row < RowCount(); ++row)
        if (!EntryAt(row)->m_task || EntryAt(row)->m_task->GetState() != DownloadListTask::kComplete)
            return false;
    return true;
}

bool IDownloadList::AddDownload(const Zel::PString& title, bool downloadable, const KUID& kuid, const CXURL& url)
{
    if (m_closing.load())
        return false;
    CXURL shown = url;
    if (!kuid.IsNull())
        shown.Clear();
    if (FindEntry(kuid, shown))
        return false;
    AddEntry(new DownloadListEntry(*this, title, downloadable, kuid, shown));
    if (m_downloadAll.load()) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_pending.push_back(Request{kuid, shown});
    }
    if (!m_current)
        SelectByKUID(kuid);
    return true;
}

void IDownloadList::DownloadAll()
{
    if (!m_downloadsEnabled.load())
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        for (int32_t row = 0; row < RowCount(); ++row) {
            DownloadListEntry* entry = EntryAt(row);
            if (IsQueuedOrActiveLocked(entry->m_kuid, entry->m_url) || entry->IsInstalled())
                continue;
            m_pending.push_back(Request{entry->m_kuid, entry->m_url});
            if (entry->m_task && entry->m_task->GetState() == DownloadListTask::kStopped)
                entry->m_task->SetState(DownloadListTask::kIdle);
        }
        for (int32_t row = 0; row < RowCount(); ++row)
            if (EntryAt(row)->m_task && EntryAt(row)->m_task->IsFailed())
                EntryAt(row)->m_task->Retry();
    }
    m_downloadAll.store(true);
}

void IDownloadList::DownloadCurrent()
{
    DownloadListEntry* entry = GetCurrentDownload();
    if (!entry || !m_downloadsEnabled.load() || IsQueuedOrActive(entry))
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pending.push_back(Request{entry->m_kuid, entry->m_url});
    if (entry->m_task && entry->m_task->GetState() == DownloadListTask::kStopped)
        entry->m_task->SetState(DownloadListTask::kIdle);
}

void IDownloadList::StopEntry(DownloadListEntry* entry)
{
    if (!entry)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        if (it->Denotes(entry->m_kuid, entry->m_url)) {
            m_pending.erase(it);
            return;
        }
    for (auto it = m_active.begin(); it != m_active.end(); ++it)
        if (it->request.Denotes(entry->m_kuid, entry->m_url)) {
            it->task->SetState(DownloadListTask::kStopped);
            m_active.erase(it);
            return;
        }
}

void IDownloadList::StopAll()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        AdoptStartedTasks();
        m_pending.clear();
        for (Running& running : m_active)
            running.task->SetState(DownloadListTask::kStopped);
        m_active.clear();
    }
    m_downloadAll.store(false);
}

void IDownloadList::RemoveCompleted()
{
    for (int32_t row = 0; row < RowCount();) {
        if (EntryAt(row)->IsInstalled())
            RemoveAt(row);
        else
            ++row;
    }
}

void IDownloadList::RemoveFinished()
{
    for (int32_t row = 0; row < RowCount();) {
        bool running;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            running = EntryAt(row)->m_task && EntryAt(row)->m_task->IsRunning();
        }
        if (!running)
            RemoveAt(row);
        else
            ++row;
    }
}

void IDownloadList::RemoveAt(int32_t row)
{
    if (row < 0 || row >= RowCount())
        return;
    DownloadListEntry* entry = EntryAt(row);
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            if (it->Denotes(entry->m_kuid, entry->m_url)) {
                m_pending.erase(it);
                break;
            }
        for (auto it = m_active.begin(); it != m_active.end(); ++it)
            if (it->request.Denotes(entry->m_kuid, entry->m_url)) {
                m_active.erase(it);
                break;
            }
        // A task started for the row and not yet handed to it is stopped
        // and retired with it, so its transfers end.
        for (auto it = m_started.begin(); it != m_started.end(); ++it)
            if (it->request.Denotes(entry->m_kuid, entry->m_url)) {
                DownloadListTask* task = it->task;
                m_started.erase(it);
                task->SetState(DownloadListTask::kStopped);
                Retire(task);
                break;
            }
    }
    IProgressList::RemoveAt(row);
}

void IDownloadList::BeginClose()
{
    m_closing.store(true);
    StopAll();
    RemoveFinished();
    if (RowCount() == 0)
        m_workerExit.store(true);
}

void IDownloadList::Retire(DownloadListTask* task)
{
    if (!task)
        return;
    m_active.erase(std::remove_if(m_active.begin(), m_active.end(),
                                  [task](const Running& running) { return running.task == task; }),
                   m_active.end());
    m_retired.push_back(task);
}

void IDownloadList::AdoptStartedTasks()
{
    std::vector<Running> started;
    started.swap(m_started);
    for (Running& running : started) {
        DownloadListEntry* entry = FindEntry(running.request.kuid, running.request.url);
        if (!entry) {
            Retire(running.task);
            continue;
        }
        DownloadListTask* previous = entry->m_task.release();
        entry->m_task.reset(running.task);
        if (previous)
            m_retired.push_back(previous);
    }
}

void IDownloadList::PurgeRetiredTasks(bool abort)
{
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if ((*it)->Release(abort) || abort) {
            delete *it;
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
}

template <typename Match>
bool IDownloadList::SelectFirst(Match match)
{
    float sum = 0.0f;
    for (int32_t row = 0; row < RowCount(); ++row) {
        const float height = GetRowHeight(row);
        if (match(*EntryAt(row))) {
            m_current = EntryAt(row);
            if (m_scrollBar)
                m_scrollBar->SetValue(sum, true);
            OnChildEvent(this, UIEvent::kValueChanged);
            return true;
        }
        sum += height;
    }
    return false;
}

bool IDownloadList::SelectByKUID(const KUID& kuid)
{
    return SelectFirst([&kuid](const DownloadListEntry& entry) { return entry.m_kuid == kuid; });
}

bool IDownloadList::SelectByURL(const CXURL& url)
{
    return SelectFirst([&url](const DownloadListEntry& entry) { return entry.m_url.Equals(url); });
}

// ---- the worker ------------------------------------------------------------------------

int32_t IDownloadList::WorkerMain(void* argument)
{
    static_cast<IDownloadList*>(argument)->WorkerLoop();
    return 0;
}

void IDownloadList::WorkerLoop()
{
    int32_t limit = ReadConcurrencyLimit();
    double nextLimitCheck = idownloadlist::Seconds() + 30.0;
    double last = idownloadlist::Seconds();
    bool done = false;
    while (!done) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            const double now = idownloadlist::Seconds();
            if (now > nextLimitCheck) {
                limit = ReadConcurrencyLimit();
                nextLimitCheck = now + 30.0;
            }
            while (m_active.size() < size_t(limit) && !m_pending.empty()) {
                const Request request = m_pending.front();
                m_pending.erase(m_pending.begin());
                std::unique_ptr<DownloadListTask> task = m_source.MakeTask(request.kuid, request.url);
                if (!task)
                    continue;
                if (request.kuid.IsNull())
                    task->SetState(DownloadListTask::kDownloading);
                else
                    task->SetState(m_source.IsInstalled(request.kuid) ? DownloadListTask::kComplete
                                                                       : DownloadListTask::kResolving);
                DownloadListTask* raw = task.release();
                m_started.push_back(Running{request, raw});
                m_active.push_back(Running{request, raw});
                m_changed.store(true);
            }
            PurgeRetiredTasks(false);
            std::vector<DownloadListTask*> stepped;
            for (auto it = m_active.begin(); it != m_active.end();) {
                if (it->task->IsRunning()) {
                    stepped.push_back(it->task);
                    ++it;
                    continue;
                }
                if (it->task->IsFailed())
                    m_reveal = it->request;
                it = m_active.erase(it);
                m_changed.store(true);
            }
            if (m_workerExit.load() && m_started.empty() && m_active.empty() && m_retired.empty())
                done = true;
            // The list's destruction asks the thread to stop: what is still
            // retired is then deleted there, with abort.
            if (Zel::Thread* self = Zel::Thread::GetCurrent(); self && self->IsStopRequested())
                done = true;
            m_mostStepped = std::max(m_mostStepped, stepped.size());
            const float elapsed = float(now - last);
            for (DownloadListTask* task : stepped)
                task->Update(elapsed);
        }
        last = idownloadlist::Seconds();
        std::unique_lock<std::mutex> pace(m_paceLock);
        ++m_passes;
        m_pace.notify_all();
        if (done) {
            m_workerDone = true;
            break;
        }
        m_pace.wait_for(pace, std::chrono::milliseconds(100), [this] { return m_wake; });
        m_wake = false;
    }
}

void IDownloadList::WaitForWorkerPasses(uint32_t passes)
{
    std::unique_lock<std::mutex> pace(m_paceLock);
    const uint64_t until = m_passes + passes;
    while (m_passes < until && !m_workerDone) {
        m_wake = true;
        m_pace.notify_all();
        m_pace.wait(pace);
    }
}

size_t IDownloadList::GetMostStepped() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_mostStepped;
}

// ---- drawing and the menu ---------------------------------------------------------------

void IDownloadList::Draw(DisplayInterface& display)
{
    if (m_closing.load()) {
        RemoveFinished();
        if (RowCount() == 0) {
            m_workerExit.store(true);
            {
                std::lock_guard<std::mutex> pace(m_paceLock);
                m_wake = true;
            }
            m_pace.notify_all();
        }
        // A worker whose loop has ended is only returning: wait for it, so
        // the owner is closed at this draw rather than at a later one.
        bool loopEnded;
        {
            std::lock_guard<std::mutex> pace(m_paceLock);
            loopEnded = m_workerDone;
        }
        if (loopEnded && m_worker)
            m_worker->WaitForExit(-1);
        if (HasWorkerEnded()) {
            if (m_owner && !m_ownerClosed) {
                m_ownerClosed = true;
                m_owner->Close();
            }
            return;
        }
    }
    // The entries take the tasks started since the last draw before the
    // owner hears of the change: a task that started and ended in between
    // is then the entry's when the owner reads the list.
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        AdoptStartedTasks();
    }
    if (m_changed.exchange(false)) {
        if (m_downloadAll.load() && !HasActiveOrQueued())
            StopAll();
        OnChildEvent(this, UIEvent::kValueChanged);
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    AdoptStartedTasks();
    const Request reveal = m_reveal;
    m_reveal = Request{};
    if (!reveal.kuid.IsNull())
        SelectByKUID(reveal.kuid);
    else if (reveal.url.IsValid())
        SelectByURL(reveal.url);
    IProgressList::Draw(display);
}

void IDownloadList::OpenContextMenu(UIPoint point)
{
    if (m_closing.load())
        return;
    IProgressList::OpenContextMenu(point);
}

void IDownloadList::BuildContextMenu(TagContainer& soup)
{
    DownloadListEntry* entry = GetCurrentDownload();
    if (entry && IsQueuedOrActive(entry)) {
        idownloadlist::AddMenuItem(soup, "$asset_details_stop", "stop-selected");
        idownloadlist::AddSeparator(soup);
    } else if (entry && m_downloadsEnabled.load() && !entry->IsInstalled()) {
        idownloadlist::AddMenuItem(soup, "$asset_details_download", "download-selected");
        idownloadlist::AddSeparator(soup);
    }
    IProgressList::BuildContextMenu(soup);
    idownloadlist::AddMenuItem(soup, "$asset_details_removeall", "remove-completed");
}

int IDownloadList::HandleMessage(NuMessageData& message)
{
    if (message.name == NuMessageNames::MenuItemSelected())
        if (auto* selected = dynamic_cast<MenuSelectMessageData*>(&message)) {
            const std::string id = MenuSoup::GetID(selected->item);
            if (id == "stop-selected") {
                StopEntry(GetCurrentDownload());
                return 0;
            }
            if (id == "download-selected") {
                DownloadCurrent();
                return 0;
            }
            if (id == "remove-completed") {
                RemoveCompleted();
                return 0;
            }
        }
    return IProgressList::HandleMessage(message);
}
