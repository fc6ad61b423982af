/*
 * Keeps a list of raw sound pointers that two threads walk in turn. CreateSound adds an entry, the
 * sound thread steps a copy of the list and marks sounds finished, and the world pass in Update
 * deletes the marked ones and sorts the rest by rank key. Samples live outside the managers in a
 * process-wide map guarded by its own mutex, which sample creation, lookup and destruction all
 * take. Start makes the back end before the thread, and Shutdown joins the thread before it
 * touches sources or destroys the back end.
 */
#include "SoundManager.h"

#include "SoundManagerOpenAL.h"
#include "SoundManagerSampleOpenAL.h"
#include "spec/HolvarBaseSpec.h"
#include "files/HolvarAssetAccessor.h"
#include "system/VoskLog.h"
#include "text/CXString.h"
#include "workers/KOBPumpMainThread.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace soundmanager {

// Orders keys by their bytes, so lookups are case-sensitive; a key without text and an empty key
// count as the same key.
struct KeyLess
{
    bool operator()(const Zel::PString& a, const Zel::PString& b) const
    {
        return std::strcmp(a.TextOrEmpty(), b.TextOrEmpty()) < 0;
    }
};

// The process-wide sample cache: keys to samples, not counted.
std::recursive_mutex& CacheMutex()
{
    // Built on first use, so a sample made during static initialisation of another file still
    // finds it. It is recursive because GetSample holds it while FindSample and the Sample
    // constructor lock it again.
    static std::recursive_mutex mutex;
    return mutex;
}

std::map<Zel::PString, SoundManager::Sample*, KeyLess>& Cache()
{
    static std::map<Zel::PString, SoundManager::Sample*, KeyLess> cache;
    return cache;
}

// Every world pass counts one frame; instance counting compares with it.
std::atomic<uint32_t> g_worldFrame{0};

} // namespace soundmanager

// ---------------------------------------------------------------- Sample

SoundManager::Sample::Sample(const Zel::PString& key) : m_key(key)
{
    std::lock_guard<std::recursive_mutex> lock(soundmanager::CacheMutex());
    // The map holds a plain pointer and adds no reference, so the cache alone keeps no sample
    // alive.
    soundmanager::Cache()[m_key] = this;
}

SoundManager::Sample::~Sample()
{
    std::lock_guard<std::recursive_mutex> lock(soundmanager::CacheMutex());
    auto& cache = soundmanager::Cache();
    auto at = cache.find(m_key);
    // Another sample may have taken over this key since. Erasing without the comparison would drop
    // that newer entry while its sample is still in use.
    if (at != cache.end() && at->second == this)
        cache.erase(at);
}

void SoundManager::Sample::Destroy()
{
    std::unique_lock<std::recursive_mutex> lock(soundmanager::CacheMutex());
    // FindSample adds its reference under this same mutex, so a count still at zero here cannot be
    // raised by a lookup before the delete. The mutex is a static and not a member, so the lock
    // can still be released after the object is gone.
    if (GetRefCount() == 0) {
        // The destructor takes the (recursive) mutex again to leave the cache.
        delete this;
    }
}

// ---------------------------------------------------------------- Sound

SoundManager::Sound::Sound(SoundManager* manager, const Zel::PString& tag) : m_manager(manager), m_tag(tag) {}

SoundManager::Sound::~Sound() = default;

void SoundManager::Sound::Destroy()
{
    // A detached sound is in no list, so nobody else would delete it.
    if (!m_manager) {
        delete this;
        return;
    }
    // Still listed: the world pass deletes it once it has finished.
    m_observers.clear();
}

void SoundManager::Sound::Stop()
{
    m_observers.clear();
}

// Ends the manager's ownership. With handles left, the object lives on and the last release
// deletes it through Destroy, which then sees no manager. With none left, no release will come, so
// it is deleted here; callers must not touch the pointer afterwards.
void SoundManager::Sound::Detach()
{
    if (!m_manager)
        return;
    Stop();
    m_manager = nullptr;
    if (GetRefCount() == 0)
        delete this;
}

void SoundManager::Sound::AddObserver(Observer* observer)
{
    m_observers.insert(observer);
}

void SoundManager::Sound::RemoveObserver(Observer* observer)
{
    m_observers.erase(observer);
}

void SoundManager::Sound::NotifyStopped(int32_t flag)
{
    // Over a copy, telling only those still observing: an observer may
    // remove itself or others, or drop the sound, while it is told.
    const std::set<Observer*> observers = m_observers;
    // If an observer drops the last handle, Destroy empties m_observers, so the remaining ones in
    // the copy are skipped. The object itself stays valid during the loop while it is still
    // listed, because only the world pass deletes it.
    for (Observer* observer : observers)
        if (m_observers.count(observer) != 0)
            observer->OnSoundStopped(this, flag);
}

float SoundManager::Sound::GetVolume() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_volume;
}

float SoundManager::Sound::GetReferenceDistance() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_referenceDistance;
}

// ---------------------------------------------------------------- Manager

SoundManager::SoundManager(Clock clock) : m_clock(clock ? std::move(clock) : Clock(&KOBApplicationClock))
{
    // Makes the first pass measure its dt from construction and not from the clock's zero.
    m_lastPassTime = m_clock();
}

SoundManager::~SoundManager()
{
    Shutdown();
    // Sounds made before Start (or left after a failed start) have no back
    // end to release: they leave the manager, and handles keep them alive.
    std::vector<Sound*> left;
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        left.swap(m_sounds);
    }
    for (Sound* sound : left)
        sound->Detach();
}

double SoundManager::GetPerformanceSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::recursive_mutex& SoundManager::GetSoundLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void SoundManager::Start(Output output)
{
    std::lock_guard<std::mutex> control(m_control);
    // A second call does nothing, also while suspended, when the back end exists but no thread
    // runs.
    if (m_running.load() || m_backEnd)
        return;
    m_backEnd = std::make_unique<SoundManagerOpenAL>(this, output == Output::Device);
    if (m_backEnd->FoundNoDevice())
        VoskLog::LogToCurrent(2, "SoundManager::Start> no sound device: the sounds run silently");
    // Set before the thread starts, so that its first step counts only the time since this call.
    m_lastStepTime = GetPerformanceSeconds();
    // When suspended beforehand, only the back end is made; the Resume that brings the count to 0
    // starts the thread.
    if (m_suspendCount == 0)
        StartThread();
}

void SoundManager::Set3DEnabled(bool enabled)
{
    if (m_backEnd)
        m_backEnd->Set3DEnabled(enabled);
}

void SoundManager::StartThread()
{
    m_running.store(true);
    m_thread = std::thread(&SoundManager::ThreadMain, this);
}

// Waits for the step in progress and the sleep after it, since the flag is read only between
// rounds. The caller must not hold the process-wide sound lock: the thread may need it to complete
// its round, and the join would never return.
void SoundManager::StopThread()
{
    m_running.store(false);
    if (m_thread.joinable())
        m_thread.join();
}

SoundHandle<SoundManager::Sound> SoundManager::CreateSound(bool positioned, const char* sourceFile, int32_t line)
{
    const CXString tag = CXString::Format("%s:%d", sourceFile ? sourceFile : "", line);
    auto* sound = new SoundManagerSoundOpenAL(this, m_backEnd.get(), positioned, Zel::PString(tag.Text()));
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        m_sounds.push_back(sound);
    }
    // Takes over the count of 1 from creation. The list keeps a plain pointer and no reference of
    // its own.
    return SoundHandle<Sound>::Adopt(sound);
}

SoundHandle<SoundManager::Sample> SoundManager::FindSample(const Zel::PString& key)
{
    std::lock_guard<std::recursive_mutex> lock(soundmanager::CacheMutex());
    auto& cache = soundmanager::Cache();
    auto at = cache.find(key);
    if (at == cache.end())
        return {};
    // The reference is added while the cache mutex is held; after unlocking, another thread could
    // already have deleted the sample.
    return SoundHandle<Sample>::Share(at->second);
}

size_t SoundManager::GetCachedSampleCount()
{
    std::lock_guard<std::recursive_mutex> lock(soundmanager::CacheMutex());
    return soundmanager::Cache().size();
}

SoundHandle<SoundManager::Sample> SoundManager::GetSample(HolvarAssetAccessor* accessor, const char* fileName)
{
    CXString location;
    if (accessor)
        accessor->GetLocationString(location);
    const std::string name = fileName ? fileName : "";
    // The asset's location is part of the key, so equal file names in two assets give two samples.
    const Zel::PString key(CXString::Format("%s:%s", location.Text(), name.c_str()).Text());
    // Lookup and creation form one critical section, so two threads asking
    // for the same new file share one sample.
    std::lock_guard<std::recursive_mutex> lock(soundmanager::CacheMutex());
    if (SoundHandle<Sample> cached = FindSample(key))
        return cached;
    // File names come from asset configuration: one that is absolute or
    // climbs out of the asset names no file of it.
    const bool safe = !name.empty() && !HolvarBaseSpec::MakeFilePath(name.c_str()).IsEmpty() && name[0] != '/' &&
                      name[0] != '\\';
    // A refused name still yields a sample, created without the accessor and marked failed, so the
    // caller gets a handle that is not null. It is cached like the others: while it lives, asking
    // again returns it without a second log line.
    auto* sample = new SoundManagerSampleOpenAL(key, safe ? accessor : nullptr, name.c_str());
    if (!safe) {
        VoskLog::LogToCurrent(
            2, CXString::Format("SoundManager::GetSample> refused the file name \"%s\"", name.c_str()).Text());
        sample->SetFailed(true);
    }
    return SoundHandle<Sample>::Adopt(sample);
}

// Weights a sound's base key by how often its sample is in use. Three sounds sharing a sample get
// counts 1, 2 and 3 in one pass; in the next pass the previous count is 3, so their keys are 3, 6
// and 9 times their base keys. A sound without a sample keeps its base key, both factors being 1.
void SoundManager::CountInstances(Sound* sound)
{
    const uint32_t frame = soundmanager::g_worldFrame.load();
    int32_t count = 1, previous = 1;
    if (Sample* sample = sound->GetFirstSample()) {
        // The first sound to meet the sample in a new frame closes the old count and begins a new
        // one, so no separate reset over the samples is needed.
        if (sample->frame != int32_t(frame)) {
            sample->frame = int32_t(frame);
            sample->previousCount = sample->count;
            sample->count = 1;
        } else {
            ++sample->count;
        }
        count = sample->count;
        previous = sample->previousCount;
    }
    sound->m_rankKey = float(count) * sound->m_baseKey * float(previous);
}

void SoundManager::Update()
{
    const double now = m_clock();
    const float dt = float(now - m_lastPassTime);
    m_lastPassTime = now;
    soundmanager::g_worldFrame.fetch_add(1);
    std::vector<Sound*> stopped;
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        // n counts the sounds kept so far and never exceeds i, so compacting and sorting in place
        // overwrites no entry that is still to be read.
        size_t n = 0;
        for (size_t i = 0; i < m_sounds.size(); ++i) {
            Sound* sound = m_sounds[i];
            if (sound->IsFinished()) {
                // Finished is the sound thread's last write to a sound, and later steps leave such
                // sounds out of their copy, so the thread no longer uses this pointer.
                delete sound;
                continue;
            }
            CountInstances(sound);
            size_t at = n;
            m_sounds[at] = sound;
            // Insertion sort by descending key: keys 5, 3, 9 become 9, 5, 3. The order of the last
            // pass is mostly still right, so few entries move, and equal keys keep their order.
            while (at > 0 && sound->m_rankKey > m_sounds[at - 1]->m_rankKey) {
                m_sounds[at] = m_sounds[at - 1];
                --at;
            }
            m_sounds[at] = sound;
            // The audible flag follows the number of sounds kept before this one: 26 gives 27 < 28
            // and passes, 27 does not.
            if (sound->UpdatePriority(dt, n + 1 < size_t(kAudibleOnPlay)))
                stopped.push_back(sound);
            ++n;
        }
        m_sounds.resize(n);
    }
    // Observers are told outside the list lock: they may make or drop
    // sounds. A sound is deleted only by this pass, so each is still here.
    for (Sound* sound : stopped)
        sound->NotifyStopped(0);
}

void SoundManager::Rerank(Sound* sound)
{
    // Refreshes the base key first, because CountInstances below multiplies it into the rank key.
    sound->UpdatePriority(0.0f, true);
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    CountInstances(sound);
    auto found = std::find(m_sounds.begin(), m_sounds.end(), sound);
    if (found == m_sounds.end())
        return;
    size_t at = size_t(found - m_sounds.begin());
    // Moves the sound towards the front past smaller keys; the loop after it moves it back past
    // larger ones. With the rest of the list sorted, at most one of them moves it, and equal keys
    // stop both.
    while (at > 0 && (m_sounds[at - 1] == nullptr || m_sounds[at - 1]->m_rankKey < sound->m_rankKey)) {
        m_sounds[at] = m_sounds[at - 1];
        --at;
    }
    m_sounds[at] = sound;
    while (at + 1 < m_sounds.size() &&
           (m_sounds[at + 1] == nullptr || m_sounds[at + 1]->m_rankKey > sound->m_rankKey)) {
        m_sounds[at] = m_sounds[at + 1];
        ++at;
    }
    m_sounds[at] = sound;
    // Here places 0 to 27 count as audible, one more than in the pass. The returned stop flag is
    // dropped, so no observer is told from here.
    sound->UpdatePriority(0.0f, at < size_t(kAudibleOnPlay));
}

void SoundManager::SetListener(WorldCoordinate::CellPair originCell, const WorldCoordinate& position,
                               const WorldCoordinate& velocityReference, const Zel::Quaternion& orientation)
{
    if (m_backEnd)
        m_backEnd->SetListener(originCell, position, velocityReference, orientation);
}

void SoundManager::SetCategoryVolume(int32_t index, float gain)
{
    if (m_backEnd && index >= 0 && index <= 2)
        m_backEnd->SetCategoryGain(index, gain);
}

void SoundManager::MakeCurrent()
{
    // A thread step holds this lock throughout, so the context is not switched in the middle of
    // one.
    std::lock_guard<std::recursive_mutex> lock(GetSoundLock());
    if (m_backEnd)
        m_backEnd->MakeContextCurrent();
}

void SoundManager::Suspend()
{
    std::lock_guard<std::mutex> control(m_control);
    // Counted even when no thread runs, so that a later Start stays suspended. Two calls to
    // Suspend need two to Resume: the count goes 1, 2, 1, 0 and only the last one starts the
    // thread.
    ++m_suspendCount;
    if (!m_running.load())
        return;
    StopThread();
    // Files are closed only after the thread has been joined, so this manager's sounds are not
    // reading from them. The cache is shared, so samples used by other managers are closed too.
    std::lock_guard<std::recursive_mutex> lock(soundmanager::CacheMutex());
    for (auto& [key, sample] : soundmanager::Cache())
        sample->Unload();
}

void SoundManager::Resume()
{
    std::lock_guard<std::mutex> control(m_control);
    // Never below 0, and no thread without a back end (never started, or
    // shut down) or while one runs.
    if (m_suspendCount > 0)
        --m_suspendCount;
    if (m_suspendCount == 0 && m_backEnd && !m_running.load())
        StartThread();
}

int32_t SoundManager::GetSuspendCount() const
{
    std::lock_guard<std::mutex> control(m_control);
    return m_suspendCount;
}

void SoundManager::Shutdown()
{
    std::unique_ptr<SoundManagerOpenAL> backEnd;
    {
        std::lock_guard<std::mutex> control(m_control);
        // A suspended manager is shut down too: its sounds must leave it
        // before it goes.
        if (!m_backEnd)
            return;
        StopThread();
        // Taking the back end out of the member makes a second Shutdown return early and keeps a
        // later Resume from starting a thread.
        backEnd = std::move(m_backEnd);
    }
    std::vector<Sound*> sounds;
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        sounds.swap(m_sounds);
    }
    // Sources are released with this back end's context pushed, and before any Detach, which may
    // delete the sound. The back end goes last because the sounds were created with a plain
    // pointer to it.
    SoundManagerOpenAL* previous = backEnd->PushContext();
    for (Sound* sound : sounds)
        sound->ReleaseSource(true);
    for (Sound* sound : sounds)
        sound->Detach();
    backEnd->PopContext(previous);
    backEnd.reset();
}

size_t SoundManager::GetSoundCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    return m_sounds.size();
}

std::vector<SoundManager::Sound*> SoundManager::GetSounds() const
{
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    return m_sounds;
}

int32_t SoundManager::ThreadStep()
{
    const double now = GetPerformanceSeconds();
    const double elapsed = now - m_lastStepTime;
    // Less than a whole millisecond is left to accumulate: m_lastStepTime stays as it is, so the
    // time is not lost.
    if (elapsed < 0.001)
        return 0;
    int32_t ms;
    if (elapsed > 1.0) {
        // A long stall counts as one millisecond.
        ms = 1;
        // The rest of the stall is dropped, so sounds do not jump ahead. A resume after more than
        // a second of suspension also ends up here, as StartThread does not reset the time.
        m_lastStepTime = now;
    } else {
        ms = int32_t(elapsed * 1000.0);
        // Advances by the whole milliseconds only: 0.1007 s elapsed gives 100 ms, and the
        // remaining 0.0007 s counts in the next step.
        m_lastStepTime += ms * 0.001;
    }
    size_t count = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        // The buffer only grows, to avoid allocating at each step; entries from count onwards are
        // leftovers of earlier steps and must not be read.
        if (m_working.size() < m_sounds.size())
            m_working.resize(m_sounds.size());
        // Copying lets the list lock go before the sounds are stepped, so the world thread can
        // create and rank sounds meanwhile.
        for (Sound* sound : m_sounds)
            if (!sound->IsFinished())
                m_working[count++] = sound;
    }
    SoundManagerOpenAL* backEnd = m_backEnd.get();
    if (backEnd && !backEnd->HasContext()) {
        // No device: each sound runs its course in time, silently.
        for (size_t i = 0; i < count; ++i)
            if (!m_working[i]->Update(ms))
                m_working[i]->m_finished.store(true, std::memory_order_release);
    } else if (backEnd && backEnd->IsContextCurrent()) {
        for (size_t i = 0; i < count; ++i)
            if (!m_working[i]->Update(ms))
                m_working[i]->m_finished.store(true, std::memory_order_release);
        backEnd->Step();
    }
    return ms;
}

void SoundManager::ThreadMain(SoundManager* self)
{
    pthread_setname_np(pthread_self(), "SoundMgr");
    while (self->m_running.load()) {
        int32_t ms;
        {
            // Held for the step only and released before the sleep, so that other managers'
            // threads and MakeCurrent get their turn.
            std::lock_guard<std::recursive_mutex> lock(GetSoundLock());
            ms = self->ThreadStep();
        }
        // A step that advanced 30 ms is followed by a sleep of 70 ms; one that advanced 100 ms or
        // more goes straight into the next round.
        if (ms < 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(100 - ms));
    }
}
