// The history block inside the asset database file (little-endian):
//
//   offset  size  meaning
//   0       2     version, u16: 1 (0 has no child counts)
//   2       4     serial, i32: the change serial when written
//   6       4     count, i32: entries that follow, in history order
//   10      ...   entries
//
// Entry:
//   size  meaning
//   1     level, low byte
//   1     hasKuid: 1 when the KUID is not the null KUID
//   4     content id, i32 (only with hasKuid)
//   4     packed word, u32: user id in bits 0-24, version in bits 25-31 (only with hasKuid)
//   4     text length + 1, u32; then the text and one 0 byte (a kernel stream string)
//   1     depth, u8
//   4     serial, i32
//   4     child count, i32 (version 1 only)

#include "oplog/KOBLog.h"

#include "results/ResultsLog.h"
#include "results/VoskLogContext.h"
#include "streams/CXStream.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"
#include "time/CXClock.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kBlockVersion = 1;

std::atomic<KOBLog::ChangePoster> g_poster{nullptr};

template <typename T>
void WriteValue(CXStream& stream, T value)
{
    stream.Write(&value, sizeof value);
}

template <typename T>
T ReadValue(CXStream& stream)
{
    T value{};
    if (stream.ReadBytes(&value, sizeof value) != sizeof value) {
        stream.SetError(CXResultEndOfData);
        return T{};
    }
    return value;
}

} // namespace

KOBLog& KOBLog::Get()
{
    // Kept past the end of main: static destructors may still log. Only the
    // trimming thread is stopped at exit.
    static KOBLog* log = [] {
        KOBLog* made = new KOBLog();
        VoskLogContext::InstallKernelSink();
        std::atexit([] { KOBLog::Get().StopTrimThread(); });
        return made;
    }();
    return *log;
}

KOBLog::KOBLog() = default;

KOBLog::~KOBLog()
{
    StopTrimThread();
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_active.clear();
    m_activeIndex.clear();
    m_history.clear();
    m_serial = 0;
    m_links.clear();
}

KOBLog::ChangePoster KOBLog::SetChangePoster(ChangePoster poster)
{
    return g_poster.exchange(poster);
}

void KOBLog::Post()
{
    if (ChangePoster poster = g_poster.load())
        poster(kChangeFlag);
}

std::unique_ptr<KOBLogEntry> KOBLog::MakeEntry(int32_t level, const char* text, const KUID& kuid)
{
    auto entry = std::make_unique<KOBLogEntry>();
    entry->level = level;
    entry->kuid = kuid;
    if (text) {
        const size_t n = std::strlen(text);
        entry->text.assign(text, std::min(n, KOBLogEntry::kMaxText));
    }
    return entry;
}

KOBLogEntry* KOBLog::OpenGroup(KOBLogEntry* parent, int32_t level, const char* text, const KUID& kuid)
{
    KOBLogEntry* made;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (m_closed)
            return nullptr;
        made = OpenGroupLocked(parent, level, text, kuid);
    }
    ScheduleTrim(false);
    return made;
}

KOBLogEntry* KOBLog::OpenGroupLocked(KOBLogEntry* parent, int32_t level, const char* text, const KUID& kuid)
{
    if (!parent) {
        std::unique_ptr<KOBLogEntry> entry = MakeEntry(level, text, kuid);
        entry->serial = ++m_serial;
        KOBLogEntry* raw = entry.get();
        m_active.push_back(std::move(entry));
        m_activeIndex[raw] = std::prev(m_active.end());
        Post();
        return raw;
    }
    const auto found = m_activeIndex.find(parent);
    if (found == m_activeIndex.end())
        return nullptr;
    ++parent->childCount;
    if (parent->childCount > kMaxChildren) {
        Post();
        return nullptr;
    }
    const bool marker = parent->childCount == kMaxChildren;
    std::unique_ptr<KOBLogEntry> entry;
    if (marker) {
        CXTextBuilder undisplayed = CXTextBuilder::InitFromTextTag("$kob_log_undisplayed");
        entry = MakeEntry(0, undisplayed.Text(), KUID::Null());
    } else {
        entry = MakeEntry(level, text, kuid);
    }
    entry->depth = uint8_t(parent->depth + 1);
    entry->serial = ++m_serial;
    KOBLogEntry* raw = entry.get();
    auto at = std::next(found->second);
    while (at != m_active.end() && (*at)->depth >= raw->depth)
        ++at;
    m_activeIndex[raw] = m_active.insert(at, std::move(entry));
    if (marker)
        CloseLocked(raw);
    Post();
    return marker ? nullptr : raw;
}

void KOBLog::Add(KOBLogEntry* group, int32_t level, const char* text, const KUID& kuid)
{
    bool trim = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (m_closed)
            return;
        if (group) {
            if (KOBLogEntry* entry = OpenGroupLocked(group, level, text, kuid))
                entry->open = 0;
            trim = true;
        } else {
            std::unique_ptr<KOBLogEntry> entry = MakeEntry(level, text, kuid);
            entry->open = 0;
            entry->serial = ++m_serial;
            m_history.push_back(std::move(entry));
            trim = true;
        }
        Post();
    }
    if (trim)
        ScheduleTrim(false);
}

void KOBLog::Close(KOBLogEntry*& entry)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_closed)
        return;
    CloseLocked(entry);
    entry = nullptr;
    Post();
}

void KOBLog::CloseLocked(KOBLogEntry* entry)
{
    const auto found = m_activeIndex.find(entry);
    if (found == m_activeIndex.end())
        return;
    entry->open = 0;
    entry->serial = ++m_serial;
    if (entry->depth != 0)
        return;
    const Sequence::iterator begin = found->second;
    auto end = std::next(begin);
    for (auto at = end; at != m_active.end() && (*at)->depth > 0; ++at) {
        if ((*at)->open)
            return;
        end = std::next(at);
    }
    for (auto at = begin; at != end; ++at) {
        (*at)->serial = ++m_serial;
        m_activeIndex.erase(at->get());
    }
    m_history.splice(m_history.end(), m_active, begin, end);
}

void KOBLog::Update(KOBLogEntry* entry, int32_t level, const char* text, const KUID& kuid)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_closed)
        return;
    if (m_activeIndex.count(entry)) {
        if (level != 3)
            entry->level = level;
        if (text)
            entry->text = text;
        if (!kuid.IsNull())
            entry->kuid = kuid;
        entry->serial = ++m_serial;
    }
    Post();
}

KOBLogEntry* KOBLog::LinkResultsLog(const char* title, ResultsLog& results)
{
    KOBLogEntry* group = OpenGroup(nullptr, 0, title, KUID::Null());
    results.AttachListener(this);
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Link& link = m_links[&results];
    link.group = group;
    link.mirrored = 0;
    MirrorLocked(&results, link);
    return group;
}

void KOBLog::MirrorLocked(ResultsLog* source, Link& link)
{
    // Copied under the list's lock, added after it: nothing here waits for
    // the list while holding entries of this log half-made.
    std::vector<ResultsLogEntry> fresh;
    source->Lock();
    const uint32_t count = source->GetEntryCount();
    if (count < link.mirrored)
        link.mirrored = 0;
    source->MarkRead();
    for (uint32_t i = link.mirrored; i < count; ++i)
        fresh.push_back(source->GetEntry(i));
    link.mirrored = count;
    source->Unlock();
    for (ResultsLogEntry& entry : fresh) {
        // Warnings and errors keep their levels, so the log's readers show
        // them as what they are; every other level is a trace here.
        const int32_t level = entry.level == 2 || entry.level == 3 ? entry.level : 0;
        const KUID kuid = entry.subject ? entry.subject->GetKUID() : KUID::Null();
        Add(link.group, level, entry.text.Text(), kuid);
    }
}

int32_t KOBLog::HandleResultsLogMessage(Message message, ResultsLog* source)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const auto found = m_links.find(source);
    if (found == m_links.end())
        return 0;
    if (message == Message::ListUpdated) {
        MirrorLocked(source, found->second);
        return 0;
    }
    KOBLogEntry* group = found->second.group;
    if (group && !m_closed && m_activeIndex.count(group)) {
        if (source->GetErrorCount() > 0)
            group->level = 3;
        else if (source->GetWarningCount() > 0)
            group->level = 2;
        group->serial = ++m_serial;
        Close(group);
    }
    source->DetachListener(this);
    m_links.erase(found);
    return 0;
}

int32_t KOBLog::GetSerial()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_serial;
}

void KOBLog::FreeHistoryLocked()
{
    m_history.clear();
}

void KOBLog::ClearHistory()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    FreeHistoryLocked();
    ++m_serial;
    Post();
}

void KOBLog::ResetHistory()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    FreeHistoryLocked();
    m_serial = 0;
}

void KOBLog::Shutdown()
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_closed = true;
        for (auto& entry : m_active)
            entry->open = 0;
        m_history.splice(m_history.end(), m_active);
        m_activeIndex.clear();
    }
    ScheduleTrim(true);
}

bool KOBLog::IsShutDown()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_closed;
}

size_t KOBLog::GetHistoryCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_history.size();
}

size_t KOBLog::GetActiveCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_active.size();
}

bool KOBLog::IsTrimThreadRunning()
{
    return m_trimRunning.load();
}

void KOBLog::ScheduleTrim(bool immediate)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_trimPending = true;
    ++m_changesSinceTrim;
    m_trimDelay = (m_changesSinceTrim > kTrimBurst || immediate) ? 0 : kTrimDelayMs;
    {
        std::lock_guard<std::mutex> event(m_eventLock);
        m_eventSet = true;
    }
    m_eventChanged.notify_all();
    if (m_stop || m_trimRunning.load())
        return;
    if (m_trimThread.joinable())
        m_trimThread.join();
    m_trimRunning.store(true);
    m_trimThread = std::thread([this] { TrimThreadBody(); });
}

void KOBLog::TrimThreadBody()
{
    pthread_setname_np(pthread_self(), "KOBLog");
    for (;;) {
        int32_t wait;
        {
            std::lock_guard<std::recursive_mutex> hold(m_lock);
            if (m_stop || !m_trimPending) {
                m_trimRunning.store(false);
                return;
            }
            if (m_trimDelay == 0) {
                TrimLocked();
                m_trimPending = false;
            }
            wait = m_trimDelay != 0 ? m_trimDelay : kIdleWaitMs;
            m_trimDelay = 0;
            std::lock_guard<std::mutex> event(m_eventLock);
            m_eventSet = false;
        }
        // The wait reads the kernel clock, a little at a time, so a test
        // clock that moves ends it as a real one would.
        const int64_t deadline = CXClock::MonotonicMillis() + wait;
        std::unique_lock<std::mutex> event(m_eventLock);
        while (!m_eventSet && CXClock::MonotonicMillis() < deadline)
            m_eventChanged.wait_for(event, std::chrono::milliseconds(20));
    }
}

void KOBLog::StopTrimThread()
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_stop = true;
        m_trimDelay = 0;
        std::lock_guard<std::mutex> event(m_eventLock);
        m_eventSet = true;
    }
    m_eventChanged.notify_all();
    if (m_trimThread.joinable() && m_trimThread.get_id() != std::this_thread::get_id())
        m_trimThread.join();
}

void KOBLog::Trim()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    TrimLocked();
}

void KOBLog::TrimLocked()
{
    m_trimDelay = 0;
    m_changesSinceTrim = 0;
    size_t total = m_history.size() + m_active.size();
    if (total <= size_t(kMaxEntries))
        return;
    bool blocked = false;
    while (total > size_t(kMaxEntries) && !blocked) {
        const size_t historyRounds = m_history.size();
        for (size_t i = 0; i < historyRounds && total > size_t(kMaxEntries); ++i) {
            auto at = m_history.begin();
            while (std::next(at) != m_history.end() && (*std::next(at))->depth > (*at)->depth)
                ++at;
            m_history.erase(at);
            --total;
        }
        const size_t activeRounds = m_active.size();
        for (size_t i = 0; i < activeRounds && total > size_t(kMaxEntries); ++i) {
            auto at = m_active.begin();
            while (std::next(at) != m_active.end() && ((*at)->open || (*std::next(at))->depth > (*at)->depth))
                ++at;
            if ((*at)->open) {
                blocked = true;
                break;
            }
            m_activeIndex.erase(at->get());
            m_active.erase(at);
            --total;
        }
        if (historyRounds == 0 && activeRounds == 0)
            break;
    }
    Post();
}

void KOBLog::Write(CXStream& stream)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    WriteValue<uint16_t>(stream, kBlockVersion);
    WriteValue<int32_t>(stream, m_serial);
    WriteValue<int32_t>(stream, int32_t(m_history.size()));
    for (const auto& entry : m_history) {
        WriteValue<uint8_t>(stream, uint8_t(entry->level));
        const bool hasKuid = !entry->kuid.IsNull();
        WriteValue<uint8_t>(stream, hasKuid ? 1 : 0);
        if (hasKuid) {
            uint32_t packed = 0;
            int32_t content = 0;
            entry->kuid.GetPacked(packed, content);
            WriteValue<int32_t>(stream, content);
            WriteValue<uint32_t>(stream, packed);
        }
        stream.WriteString(entry->text.data(), std::min(entry->text.size(), KOBLogEntry::kMaxText));
        WriteValue<uint8_t>(stream, entry->depth);
        WriteValue<int32_t>(stream, entry->serial);
        WriteValue<int32_t>(stream, entry->childCount);
    }
}

bool KOBLog::Read(CXStream& stream)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const uint16_t version = ReadValue<uint16_t>(stream);
    m_serial = ReadValue<int32_t>(stream);
    if (version > kBlockVersion)
        return false;
    const int32_t count = ReadValue<int32_t>(stream);
    bool good = !stream.HasFailed();
    // A damaged block ends at its first failed read, whatever its count says.
    for (int32_t i = 0; good && i < count; ++i) {
        const uint8_t level = ReadValue<uint8_t>(stream);
        const uint8_t hasKuid = ReadValue<uint8_t>(stream);
        KUID kuid;
        if (hasKuid == 1) {
            const int32_t content = ReadValue<int32_t>(stream);
            const uint32_t packed = ReadValue<uint32_t>(stream);
            kuid = KUID::Unpack(packed, content);
        }
        CXString text;
        stream.ReadString(text);
        const uint8_t depth = ReadValue<uint8_t>(stream);
        const int32_t serial = ReadValue<int32_t>(stream);
        const int32_t children = version != 0 ? ReadValue<int32_t>(stream) : 0;
        if (stream.HasFailed()) {
            good = false;
            break;
        }
        std::unique_ptr<KOBLogEntry> entry = MakeEntry(level, nullptr, kuid);
        entry->text.assign(text.Text(), std::min<size_t>(text.Length(), KOBLogEntry::kMaxText));
        entry->open = 0;
        entry->serial = serial;
        entry->depth = depth;
        entry->childCount = children;
        m_history.push_back(std::move(entry));
    }
    Post();
    return good;
}

KOBLogIterator::~KOBLogIterator()
{
    End();
}

void KOBLogIterator::Begin()
{
    End();
    m_log.m_lock.lock();
    m_locked = true;
    m_inHistory = !m_log.m_history.empty();
    m_at = m_inHistory ? m_log.m_history.begin() : m_log.m_active.begin();
    const KOBLog::Sequence& sequence = m_inHistory ? m_log.m_history : m_log.m_active;
    m_entry = m_at != sequence.end() ? m_at->get() : nullptr;
}

void KOBLogIterator::Next()
{
    if (!m_entry)
        return;
    ++m_at;
    if (m_inHistory && m_at == m_log.m_history.end()) {
        m_inHistory = false;
        m_at = m_log.m_active.begin();
    }
    const KOBLog::Sequence& sequence = m_inHistory ? m_log.m_history : m_log.m_active;
    m_entry = m_at != sequence.end() ? m_at->get() : nullptr;
}

void KOBLogIterator::End()
{
    m_entry = nullptr;
    if (m_locked) {
        m_locked = false;
        m_log.m_lock.unlock();
    }
}
