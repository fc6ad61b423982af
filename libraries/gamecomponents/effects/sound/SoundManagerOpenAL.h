#pragma once

#include "SoundManager.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class W2AttachmentPointSnapshot;

// The OpenAL side of one sound manager: a context on the process's one
// device (opened by the first back end, never closed), the listener, and
// the source and buffer names waiting to be deleted. One back end is
// current at a time; the context lock (process-wide, recursive) guards
// which. A machine without an audio device gets a back end without a
// context, as does one made without the device: its sounds play nothing
// but run their course in time. The device is opened quietly: OpenAL Soft
// logs nothing unless the user's ALSOFT_LOGLEVEL asks, and the ALSA
// library's complaints while the drivers are probed are dropped; the
// manager says once that there is no device.
//
// Lock order: the context lock, then the back end's own lock (the deletion
// lists and the listener values).
class SoundManagerOpenAL
{
public:
    // Without openDevice the process's device is not opened for it.
    explicit SoundManagerOpenAL(SoundManager* owner, bool openDevice = true);
    virtual ~SoundManagerOpenAL();
    SoundManagerOpenAL(const SoundManagerOpenAL&) = delete;
    SoundManagerOpenAL& operator=(const SoundManagerOpenAL&) = delete;

    // True with the context lock left held (Step releases it); else false.
    bool IsContextCurrent();
    void MakeContextCurrent();
    void SuspendContext();
    // Takes the context lock and keeps it; this back end becomes current.
    // Returns the back end that was.
    SoundManagerOpenAL* PushContext();
    void PopContext(SoundManagerOpenAL* previous);

    void SetListener(WorldCoordinate::CellPair originCell, const WorldCoordinate& position,
                     const WorldCoordinate& velocityReference, const Zel::Quaternion& orientation);
    // Sound thread, context lock held on entry and released on return:
    // the listener, then the deferred deletions.
    void Step();

    void DeleteBufferLater(uint32_t name);
    void DeleteSourceLater(uint32_t name);

    bool HasContext() const { return m_context != nullptr; }
    // This back end tried the process's device and there was none.
    bool FoundNoDevice() const { return m_foundNoDevice; }
    bool Is3DEnabled() const { return m_3d.load(); }
    void Set3DEnabled(bool enabled) { m_3d.store(enabled); }
    float GetCategoryGain(int32_t category) const;
    void SetCategoryGain(int32_t index, float gain);
    WorldCoordinate::CellPair GetOriginCell() const;
    WorldCoordinate GetListenerPosition() const;
    Zel::Vector3 GetListenerVelocity() const;
    SoundManager* GetOwner() const { return m_owner; }
    size_t GetPendingDeletions() const;

    // Metres relative to the origin cell, as OpenAL takes them.
    static Zel::Vector3 ToListenerSpace(const WorldCoordinate& position, WorldCoordinate::CellPair origin);
    // 0.7 of the old velocity plus 0.3 of the step's, each step at most limit m/s.
    static void EstimateVelocity(Zel::Vector3& velocity, const WorldCoordinate& position,
                                 const WorldCoordinate& previous, float dt, float scale, float limit);
    // Sources counted as playing, process-wide.
    static int32_t GetPlayingCount();
    static std::recursive_mutex& GetContextLock();
    static SoundManagerOpenAL* GetCurrent();

private:
    friend class SoundManagerSoundOpenAL;

    SoundManager* m_owner;
    void* m_context = nullptr;
    bool m_foundNoDevice = false;
    double m_lastListenerTime = 0.0;
    mutable std::mutex m_lock;
    WorldCoordinate::CellPair m_originCell{0, 0};
    WorldCoordinate m_listenerPosition;
    WorldCoordinate m_velocityReference;
    Zel::Vector3 m_listenerVelocity{0, 0, 0};
    Zel::Quaternion m_orientation;
    float m_categoryGains[3] = {1.0f, 1.0f, 1.0f};
    std::atomic<bool> m_3d{true};
    std::vector<uint32_t> m_buffersToDelete;
    std::vector<uint32_t> m_sourcesToDelete;
};

// Lock order: the back end's context lock, then the sound's state lock
// (Update and ReleaseSource take both; the world thread's setters only the
// state lock).
//
// One sound on OpenAL: streams its queue of samples through at most two
// 44100-byte buffers, applies start delay, fades, gain, pitch and 3-D
// parameters, and holds a source only while it is ranked audible and has
// something to play. At most 28 sources play at once in the process.
// On a back end without a context it plays silently: the start delay and
// fades run, and its place in the queue moves on by the time each step
// gives, at its pitch, through each sample's length from its header, as
// it would have played; ranking and culling do not hold it back.
class SoundManagerSoundOpenAL : public SoundManager::Sound
{
public:
    static constexpr uint32_t kStreamBufferBytes = 44100;
    static constexpr int32_t kBaseFrequency = 22050;
    static constexpr float kMaxDistance = 10000.0f;

    SoundManagerSoundOpenAL(SoundManager* manager, SoundManagerOpenAL* backEnd, bool positioned,
                            const Zel::PString& tag);
    ~SoundManagerSoundOpenAL() override;

    void QueueSample(SoundHandle<SoundManager::Sample> sample) override;
    void Play() override;
    void Halt() override;
    void Stop() override;
    void SetVolume(float volume) override;
    void SetPosition(W2RenderWorld* world, W2AttachmentPoint* point, const char* name,
                     const Zel::Vector3& offset) override;
    void SetWorldPosition(const WorldCoordinate& position) override;
    void SetDistance(float reference, float maximum) override;
    void SetPriority(int32_t priority) override;
    void SetLooping(bool looping) override;
    void SetStartDelay(int32_t milliseconds) override;
    void SetFrequency(int32_t hertz) override;
    void SetFadeIn(int32_t milliseconds) override;
    void FadeOut(int32_t milliseconds) override;
    WorldCoordinate GetPosition() override;
    bool UpdatePriority(float dt, bool audible) override;
    bool Update(int32_t milliseconds) override;
    bool ReleaseSource(bool force) override;

    // State, for the manager's tools and tests.
    bool IsPlaying() const;
    bool IsPositioned() const { return m_positioned; }
    bool IsCulled() const;
    bool IsDetached() const;
    bool IsCounted() const;
    bool HasSource() const;
    bool IsLooping() const;
    float GetFade() const;
    int32_t GetFrequency() const;
    int32_t GetStartDelay() const;
    int32_t GetFadeInRemaining() const;
    int32_t GetFadeOutRemaining() const;
    int32_t GetQueuedBufferCount() const;
    uint32_t GetReadPosition() const;
    double GetSilentPosition() const;
    size_t GetQueuedSampleCount() const;
    // The last gain and pitch handed to OpenAL (-1 before the first).
    float GetAppliedGain() const;
    float GetAppliedPitch() const;
    uint32_t GetSourceName() const { return m_source; }

    // The stream buffer's fade-in of the first bytes after a start.
    static void FadeInHead(uint8_t* data, uint32_t total, uint32_t frameSize, uint32_t sampleSize);
    static float PitchFor(int32_t frequency);

private:
    // The start delay and the fades, in either way of playing.
    void StepEnvelope(int32_t milliseconds);
    // A step without a device that played that long: false once finished.
    bool UpdateSilently(int32_t played);
    void AdvanceSilently(double milliseconds);
    bool QueueNextBuffer(SoundManager::Sample* sample);
    void UnqueueProcessed(int32_t n);
    void ReturnQueuedBuffers();
    SoundHandle<SoundManager::Sample> FrontSample();
    void PopSample(SoundManager::Sample* sample);
    void ApplySourceParameters(bool force);
    bool BackEndCurrent() const;

    SoundManagerOpenAL* m_backEnd;
    const bool m_positioned;
    bool m_looping = false;
    uint32_t m_readPosition = 0;
    // Without a device: the milliseconds played of the front sample.
    double m_silentPosition = 0.0;
    std::deque<SoundHandle<SoundManager::Sample>> m_queue;
    bool m_playing = false;
    bool m_starting = false;
    int32_t m_frequency = kBaseFrequency;
    W2AttachmentPointSnapshot* m_watch = nullptr;
    Zel::Vector3 m_offset{0, 0, 0};
    WorldCoordinate m_position;
    Zel::Vector3 m_velocity{0, 0, 0};
    float m_distance = 0.0f;
    bool m_detached = false;
    float m_fade = 1.0f;
    int32_t m_fadeInRemaining = 0;
    int32_t m_fadeOutRemaining = 0;
    int32_t m_startDelay = 0;
    bool m_culled = false;
    bool m_stopNotified = true;
    bool m_counted = false;
    bool m_releasePending = false;
    uint32_t m_source = 0;
    bool m_hasSource = false;
    std::vector<uint32_t> m_queuedBuffers;
    int32_t m_appliedFrequency = -1;
    float m_appliedGain = -1.0f;
    float m_appliedPitch = -1.0f;
};
