#pragma once

#include "SoundHandle.h"
#include "coordinates/WorldCoordinate.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"
#include "sync/ZelReferenceCount.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class HolvarAssetAccessor;
class SoundManagerOpenAL;
class W2AttachmentPoint;
class W2RenderWorld;

// The sounds of one world. The manager makes every sound of its world and
// keeps each in one list until it has finished; it hands out the samples
// (sound files of assets) through a process-wide cache; its "SoundMgr"
// thread streams every live sound about ten times a second. Once per frame
// the world thread's pass deletes finished sounds and ranks the others by
// audibility: only the first 27 of the ranking may take a source.
//
// Without a sound device (none on the machine, or none asked for) the
// manager still runs: each sound plays its course in time, silently, a
// one-shot sound ending after the length its files' headers give, so let-go
// sounds leave the list as they would have with a device.
//
// Lock order: the process-wide sound lock (a whole thread step), the list
// lock (copying or ranking the list, never across a sound's step), the
// back end's context lock (all sound steps of one thread step), then a
// sound's own state lock. The sample cache's mutex is taken alone.
//
// Threads: the world thread (the pass, making sounds and samples, the
// listener, Suspend/Resume), the main thread (interface sounds) and the
// "SoundMgr" thread. Setters of a sound are stores under its state lock
// that the sound thread reads at its next step.
class SoundManager
{
public:
    class Sound;
    class Sample;

    static constexpr int32_t kAudibleInPass = 27;
    static constexpr int32_t kAudibleOnPlay = 28;
    static constexpr int32_t kMaxPlayingSources = 28;

    // Told when a sound stops (flag 0 for a stop seen by the ranking).
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void OnSoundStopped(Sound* sound, int32_t flag) = 0;
    };

    // One sound file of an asset, shared by every sound that plays it.
    class Sample : public Zel::ReferenceCount
    {
    public:
        // Enters itself in the cache under the key (replacing an entry).
        explicit Sample(const Zel::PString& key);
        ~Sample() override;
        // Deletes only when still unreferenced: a lookup may have taken a
        // new reference in between.
        void Destroy() override;
        // Closes the file; the next read opens it again.
        virtual void Unload() {}

        const Zel::PString& GetKey() const { return m_key; }
        bool HasFailed() const { return m_failed.load(std::memory_order_acquire); }
        void SetFailed(bool failed) { m_failed.store(failed, std::memory_order_release); }

        // Instance counting of the world pass (world thread only).
        int32_t frame = -1;
        int32_t count = 0;
        int32_t previousCount = 0;
        // The tag of the last sound that queued it.
        Zel::PString tag;

    private:
        Zel::PString m_key;
        std::atomic<bool> m_failed{false};
    };

    // A sound: a queue of samples played once or looped, positioned on an
    // attachment point or on the listener. The count of 1 at creation is
    // the creator's handle. The list owns the object: releasing the last
    // handle only lets the sound finish; the world pass deletes it.
    class Sound : public Zel::ReferenceCount
    {
    public:
        Sound(SoundManager* manager, const Zel::PString& tag);
        ~Sound() override;
        // Count at zero: delete when detached, else only forget the observers.
        void Destroy() override;

        // The consumed reference becomes the queue's.
        virtual void QueueSample(SoundHandle<Sample> sample) = 0;
        virtual void Play() = 0;
        // Pauses: queue, read position and observers stay.
        virtual void Halt() = 0;
        // The base part forgets the observers.
        virtual void Stop();
        virtual void SetVolume(float volume) = 0;
        // Empty name and no point: the listener's own position.
        virtual void SetPosition(W2RenderWorld* world, W2AttachmentPoint* point, const char* name,
                                 const Zel::Vector3& offset) = 0;
        // A fixed place in the world (a one-shot sound of something that
        // may be gone before it ends): no point is followed.
        virtual void SetWorldPosition(const WorldCoordinate& position) = 0;
        virtual void SetDistance(float reference, float maximum) = 0;
        virtual void SetPriority(int32_t priority) = 0;
        virtual void SetLooping(bool looping) = 0;
        virtual void SetStartDelay(int32_t milliseconds) = 0;
        virtual void SetFrequency(int32_t hertz) = 0;
        virtual void SetFadeIn(int32_t milliseconds) = 0;
        virtual void FadeOut(int32_t milliseconds) = 0;
        virtual WorldCoordinate GetPosition() = 0;
        // World thread: the ranking's base key for the next pass; true when
        // a stop is to be reported to the observers.
        virtual bool UpdatePriority(float dt, bool audible) = 0;
        // Sound thread: false once finished.
        virtual bool Update(int32_t milliseconds) = 0;
        // Stops, leaves the manager, and deletes itself when unreferenced.
        virtual void Detach();
        virtual bool ReleaseSource(bool force) = 0;

        void AddObserver(Observer* observer);
        void RemoveObserver(Observer* observer);
        // Each observer may remove itself while told.
        void NotifyStopped(int32_t flag);

        SoundManager* GetManager() const { return m_manager; }
        const Zel::PString& GetTag() const { return m_tag; }
        void SetCategory(int32_t category) { m_category.store(category); }
        int32_t GetCategory() const { return m_category.load(); }
        float GetVolume() const;
        float GetReferenceDistance() const;
        bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }
        float GetKey() const { return m_rankKey; }
        Sample* GetFirstSample() const { return m_firstSample.Get(); }

    protected:
        friend class SoundManager;

        SoundManager* m_manager;
        std::set<Observer*> m_observers;
        Zel::PString m_tag;
        std::atomic<int32_t> m_category{0};
        // Guards the fields that the world and the sound thread share.
        mutable std::recursive_mutex m_state;
        float m_volume = 1.0f;
        float m_referenceDistance = 10.0f;
        // Ranking (world thread).
        float m_baseKey = 0.0f;
        float m_rankKey = 0.0f;
        SoundHandle<Sample> m_firstSample;
        std::atomic<bool> m_finished{false};
    };

    using Clock = std::function<double()>;

    // The clock is the global clock (seconds) unless one is given.
    explicit SoundManager(Clock clock = nullptr);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Device: the process's sound device (a machine without one runs
    // silent); None: no device at all, the sounds run silently.
    enum class Output
    {
        Device,
        None
    };

    // Makes the back end and, unless suspended, starts "SoundMgr".
    void Start(Output output = Output::Device);
    void Set3DEnabled(bool enabled);
    // Tagged "file:line" of the caller.
    SoundHandle<Sound> CreateSound(bool positioned, const char* sourceFile, int32_t line);
    // The cached sample of accessor and file, or a new one. A name that
    // is absolute or climbs out of the asset gives a failed sample.
    SoundHandle<Sample> GetSample(HolvarAssetAccessor* accessor, const char* fileName);
    // The world pass, once per frame.
    void Update();
    void SetListener(WorldCoordinate::CellPair originCell, const WorldCoordinate& position,
                     const WorldCoordinate& velocityReference, const Zel::Quaternion& orientation);
    // 0 world objects, 1 interface, 2 cab interiors; others are ignored.
    void SetCategoryVolume(int32_t index, float gain);
    void MakeCurrent();
    // Nested: the thread runs only at count 0 after Start. Suspending stops
    // it and closes every cached sample's file.
    void Suspend();
    void Resume();
    // Releases every source and detaches every sound; the back end goes.
    void Shutdown();

    // One step of the sound thread: the whole milliseconds it advanced.
    int32_t ThreadStep();
    // A stopped sound starts: rank it among the others at once.
    void Rerank(Sound* sound);

    SoundManagerOpenAL* GetBackEnd() const { return m_backEnd.get(); }
    double Now() const { return m_clock(); }
    bool IsRunning() const { return m_running.load(); }
    int32_t GetSuspendCount() const;
    size_t GetSoundCount() const;
    // The listed sounds in ranking order (for tests and tools).
    std::vector<Sound*> GetSounds() const;

    // The seconds of the performance clock.
    static double GetPerformanceSeconds();
    // The cached sample of the key, with a new reference, or null.
    static SoundHandle<Sample> FindSample(const Zel::PString& key);
    static size_t GetCachedSampleCount();
    // The process-wide lock of thread steps.
    static std::recursive_mutex& GetSoundLock();

private:
    static void ThreadMain(SoundManager* self);
    void StartThread();
    void StopThread();
    // Instance counting and the key of one sound, under the list lock.
    void CountInstances(Sound* sound);

    Clock m_clock;
    mutable std::recursive_mutex m_listLock;
    std::vector<Sound*> m_sounds;
    std::vector<Sound*> m_working;
    double m_lastStepTime = 0.0;
    double m_lastPassTime = 0.0;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    // Start, Suspend, Resume and Shutdown (world thread).
    mutable std::mutex m_control;
    int32_t m_suspendCount = 0;
    std::unique_ptr<SoundManagerOpenAL> m_backEnd;
};

// A sound's creation site, for CreateSound.
#define VOSK_SOUND_HERE __FILE__, __LINE__
