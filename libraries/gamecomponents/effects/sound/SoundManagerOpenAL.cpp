/*
 * Plays the game's sounds through OpenAL, or lets them run silently in time where there is no
 * context. A sound moves through two steps: UpdatePriority works out its distance and ranking key
 * and notes whether it is culled, then Update runs the delay and fades, refills the buffer queue,
 * applies gain, pitch and position, and starts or releases the source. Setters change only fields
 * under the sound's state lock, and a later step carries them to OpenAL. Finished source and
 * buffer names are handed to the back end, whose Step deletes them while its context is current.
 * Locks are taken in the order context lock, sound's state lock, back end's own lock.
 */
#include "SoundManagerOpenAL.h"

#include "SoundManagerSampleOpenAL.h"
#include "renderables/W2AttachmentPoint.h"
#include "renderables/W2AttachmentPointSnapshot.h"
#include "system/VoskLog.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace soundal {

// OpenAL Soft writes its errors to standard error by itself (a machine
// without a device gets one per failed driver); the user's own level
// stands. Set before main, while no other thread reads the environment.
const bool g_quietLibrary = (setenv("ALSOFT_LOGLEVEL", "0", 0), true);

// While OpenAL Soft probes its ALSA driver, the ALSA library prints each
// failed look-up of a machine without a card. Its error handler is made
// silent for the probe and put back after; the library is the one OpenAL
// Soft loads (none: nothing to quiet).
class QuietAlsa
{
public:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    QuietAlsa()
    {
        // The loader hands back the same library instance that OpenAL Soft gets, so a handler set
        // here also governs the messages of its probe.
        m_library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (m_library)
            m_setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(m_library, "snd_lib_error_set_handler"));
        if (m_setHandler)
            m_setHandler(&Drop);
    }
    ~QuietAlsa()
    {
        // A null handler gives ALSA its default one back. This comes before dlclose, while the
        // function pointer is still certain to be valid.
        if (m_setHandler)
            m_setHandler(nullptr);
        if (m_library)
            dlclose(m_library);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    static void Drop(const char*, int, const char*, int, const char*, ...) {}
    void* m_library = nullptr;
    int (*m_setHandler)(Handler) = nullptr;
};

// The process's one device: opened by the first back end, never closed.
ALCdevice* g_device = nullptr;
// Set before the first attempt to open the device, so a failed attempt is not repeated by later
// back ends.
bool g_deviceTried = false;
// Guarded by the context lock. Null while no back end's context is current.
SoundManagerOpenAL* g_current = nullptr;
// Each sound adds at most one, tracked by its m_counted, and must take that one off again exactly
// once.
std::atomic<int32_t> g_playing{0};
// Used only by the sound thread under the sound lock.
uint8_t g_streamBuffer[SoundManagerSoundOpenAL::kStreamBufferBytes];

ALCcontext* Context(void* context)
{
    return static_cast<ALCcontext*>(context);
}

} // namespace soundal

// ---------------------------------------------------------------- back end

std::recursive_mutex& SoundManagerOpenAL::GetContextLock()
{
    // Recursive because the context methods nest: PushContext holds it while calling
    // MakeContextCurrent, which takes it again and may call SuspendContext, which does the same.
    static std::recursive_mutex lock;
    return lock;
}

SoundManagerOpenAL* SoundManagerOpenAL::GetCurrent()
{
    std::lock_guard<std::recursive_mutex> lock(GetContextLock());
    return soundal::g_current;
}

int32_t SoundManagerOpenAL::GetPlayingCount()
{
    return soundal::g_playing.load();
}

// Creating a back end does not change which one is current if there was one before: that one is
// suspended for the set-up and made current again at the end. Only when there was none does the
// new back end stay current. If no device or context can be had, m_context stays null and the
// sounds take the silent path.
SoundManagerOpenAL::SoundManagerOpenAL(SoundManager* owner, bool openDevice) : m_owner(owner)
{
    m_lastListenerTime = owner ? owner->Now() : 0.0;
    if (!openDevice)
        return;
    std::lock_guard<std::recursive_mutex> lock(GetContextLock());
    SoundManagerOpenAL* previous = soundal::g_current;
    if (previous)
        previous->SuspendContext();
    if (!soundal::g_device && !soundal::g_deviceTried) {
        soundal::g_deviceTried = true;
        {
            // Lives only for this block, so ALSA's default handler is back as soon as the probe
            // ends.
            soundal::QuietAlsa quiet;
            soundal::g_device = alcOpenDevice(nullptr);
        }
        // Only the back end that made the attempt records this. One created later finds
        // g_deviceTried set and keeps false, which lets the missing device be told once.
        m_foundNoDevice = !soundal::g_device;
    }
    if (soundal::g_device) {
        m_context = alcCreateContext(soundal::g_device, nullptr);
        if (m_context) {
            alcMakeContextCurrent(soundal::Context(m_context));
            soundal::g_current = this;
            alListener3f(AL_POSITION, 0, 0, 0);
            alListener3f(AL_VELOCITY, 0, 0, 0);
        }
    }
    if (previous)
        previous->MakeContextCurrent();
}

// Makes this context current so that the waiting deletions can still run in it, then destroys it
// and gives the earlier back end its place again. PushContext leaves one hold on the context lock,
// which the last line releases.
SoundManagerOpenAL::~SoundManagerOpenAL()
{
    SoundManagerOpenAL* previous = PushContext();
    // Without a context PushContext cannot make this back end current, and there is nothing for
    // Step to delete.
    if (soundal::g_current == this) {
        GetContextLock().lock(); // Step releases one hold
        Step();
    }
    SuspendContext();
    if (m_context) {
        // The context must not be current in the thread when it is destroyed.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(soundal::Context(m_context));
        m_context = nullptr;
    }
    if (previous && previous != this)
        previous->MakeContextCurrent();
    GetContextLock().unlock();
}

// The lock is kept on true so that no other back end can become current between this answer and
// the work that relies on it. A caller that gets true must release the lock, normally by calling
// Step; one that gets false must not.
bool SoundManagerOpenAL::IsContextCurrent()
{
    GetContextLock().lock();
    if (soundal::g_current == this && m_context)
        return true;
    GetContextLock().unlock();
    return false;
}

void SoundManagerOpenAL::MakeContextCurrent()
{
    std::lock_guard<std::recursive_mutex> lock(GetContextLock());
    // A back end without a context changes nothing here, so whichever one was current stays so.
    if (soundal::g_current == this || !m_context)
        return;
    if (soundal::g_current)
        soundal::g_current->SuspendContext();
    soundal::g_current = this;
    alcMakeContextCurrent(soundal::Context(m_context));
    // Clears an error left from earlier calls, so that the next check does not blame the wrong
    // call.
    alGetError();
    // Undoes the alcSuspendContext done when this back end was last put aside.
    alcProcessContext(soundal::Context(m_context));
}

void SoundManagerOpenAL::SuspendContext()
{
    std::lock_guard<std::recursive_mutex> lock(GetContextLock());
    if (soundal::g_current != this)
        return;
    // Cleared first, so that from here on BackEndCurrent is false for this back end's sounds and
    // they issue no calls for their sources.
    soundal::g_current = nullptr;
    alcMakeContextCurrent(nullptr);
    if (m_context)
        alcSuspendContext(soundal::Context(m_context));
}

// Pair each call with one PopContext, passing it the returned pointer, or the context lock stays
// held. If this back end has no context, the lock is taken all the same but the current back end
// does not change.
SoundManagerOpenAL* SoundManagerOpenAL::PushContext()
{
    GetContextLock().lock();
    SoundManagerOpenAL* previous = soundal::g_current;
    if (previous != this)
        MakeContextCurrent();
    return previous;
}

void SoundManagerOpenAL::PopContext(SoundManagerOpenAL* previous)
{
    // With no earlier back end, or when this one was already current, there is nothing to give
    // back and this one stays current.
    if (previous && previous != this) {
        SuspendContext();
        previous->MakeContextCurrent();
    }
    GetContextLock().unlock();
}

// Cells divide only x and y, so z passes through unchanged. Listener and sources must be converted
// with the same origin cell, or they end up whole cells apart.
Zel::Vector3 SoundManagerOpenAL::ToListenerSpace(const WorldCoordinate& p, WorldCoordinate::CellPair origin)
{
    return Zel::Vector3{CellDifferenceMetres(p.cellX, origin.x) + p.x, CellDifferenceMetres(p.cellY, origin.y) + p.y,
                        p.z};
}

void SoundManagerOpenAL::EstimateVelocity(Zel::Vector3& velocity, const WorldCoordinate& position,
                                          const WorldCoordinate& previous, float dt, float scale, float limit)
{
    // For example, from rest a jump of 10 m in 0.1 s gives 100 m/s. With a limit of 27.77 it is
    // scaled by 0.2777 to 27.77, and 0.3 of that, about 8.3 m/s, enters the result. One teleport
    // thus cannot cause a wild Doppler shift. The caller must pass a dt above zero.
    const WorldCoordinate::Vector d = position.Difference(previous);
    Zel::Vector3 v{d.x / dt * scale, d.y / dt * scale, d.z / dt * scale};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > limit && length > 0.0f) {
        const float k = limit / length;
        v = Zel::Vector3{v.x * k, v.y * k, v.z * k};
    }
    // A broken position leaves the old velocity as it was. Otherwise a single NaN would stay in
    // the running average for good.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        return;
    velocity = Zel::Vector3{0.7f * velocity.x + 0.3f * v.x, 0.7f * velocity.y + 0.3f * v.y,
                            0.7f * velocity.z + 0.3f * v.z};
}

// Only stores values under the back end's lock; Step hands them to OpenAL later. The velocity
// comes from velocityReference, not from position, so the two may move differently.
void SoundManagerOpenAL::SetListener(WorldCoordinate::CellPair originCell, const WorldCoordinate& position,
                                     const WorldCoordinate& velocityReference, const Zel::Quaternion& orientation)
{
    const double now = m_owner ? m_owner->Now() : 0.0;
    std::lock_guard<std::mutex> lock(m_lock);
    const double dt = now - m_lastListenerTime;
    m_lastListenerTime = now;
    // Two calls at the same time give no usable interval. The velocity is kept and only the stored
    // values change.
    if (dt > 0)
        EstimateVelocity(m_listenerVelocity, velocityReference, m_velocityReference, float(dt), 1.0f, 27.77f);
    m_originCell = originCell;
    m_listenerPosition = position;
    m_orientation = orientation;
    m_velocityReference = velocityReference;
}

void SoundManagerOpenAL::Step()
{
    Zel::Vector3 at, up, position, velocity;
    {
        // Copies the listener's values as one consistent set and lets the lock go before the
        // OpenAL calls, so SetListener need not wait for them.
        std::lock_guard<std::mutex> lock(m_lock);
        position = ToListenerSpace(m_listenerPosition, m_originCell);
        velocity = m_listenerVelocity;
        const Zel::Quaternion& q = m_orientation;
        // The second and third columns of the quaternion's rotation matrix, that is, the turned +Y
        // axis as forward and the turned +Z axis as up. The identity (0, 0, 0, 1) gives at = (0,
        // 1, 0) and up = (0, 0, 1); a quarter turn about z gives at = (-1, 0, 0).
        at = Zel::Vector3{2 * q.x * q.y - 2 * q.z * q.w, 1 - 2 * q.x * q.x - 2 * q.z * q.z,
                          2 * q.y * q.z + 2 * q.x * q.w};
        up = Zel::Vector3{2 * q.x * q.z + 2 * q.y * q.w, 2 * q.y * q.z - 2 * q.x * q.w,
                          1 - 2 * q.x * q.x - 2 * q.y * q.y};
    }
    if (m_context) {
        alListener3f(AL_POSITION, position.x, position.y, position.z);
        alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
        const float orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
        alListenerfv(AL_ORIENTATION, orientation);
        // Clears listener errors so that the first deletion below is judged on its own result.
        alGetError();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Sources first: a buffer still queued on a source cannot go.
        std::vector<uint32_t> kept;
        for (uint32_t name : m_sourcesToDelete) {
            ALuint source = name;
            alDeleteSources(1, &source);
            // A name that failed to go but still exists is tried again in the next Step. A name
            // OpenAL no longer knows is dropped, or it would stay in the list for ever.
            if (alGetError() != AL_NO_ERROR && alIsSource(source))
                kept.push_back(name);
        }
        m_sourcesToDelete.swap(kept);
        kept.clear();
        for (uint32_t name : m_buffersToDelete) {
            ALuint buffer = name;
            alDeleteBuffers(1, &buffer);
            if (alGetError() != AL_NO_ERROR && alIsBuffer(buffer))
                kept.push_back(name);
        }
        m_buffersToDelete.swap(kept);
    }
    // Releases the hold taken by IsContextCurrent, or the extra one taken by the destructor.
    // Calling Step without such a hold would unlock a mutex the thread does not own.
    GetContextLock().unlock();
}

// Takes only the back end's own lock and makes no OpenAL call, so it works whichever context is
// current. The name stays valid until a Step deletes it.
void SoundManagerOpenAL::DeleteBufferLater(uint32_t name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_buffersToDelete.push_back(name);
}

void SoundManagerOpenAL::DeleteSourceLater(uint32_t name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_sourcesToDelete.push_back(name);
}

size_t SoundManagerOpenAL::GetPendingDeletions() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_buffersToDelete.size() + m_sourcesToDelete.size();
}

// An unknown category plays at full gain, and SetCategoryGain ignores one, so neither reaches
// outside the array of three.
float SoundManagerOpenAL::GetCategoryGain(int32_t category) const
{
    if (category < 0 || category > 2)
        return 1.0f;
    std::lock_guard<std::mutex> lock(m_lock);
    return m_categoryGains[category];
}

void SoundManagerOpenAL::SetCategoryGain(int32_t index, float gain)
{
    if (index < 0 || index > 2)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_categoryGains[index] = gain;
}

WorldCoordinate::CellPair SoundManagerOpenAL::GetOriginCell() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_originCell;
}

WorldCoordinate SoundManagerOpenAL::GetListenerPosition() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_listenerPosition;
}

Zel::Vector3 SoundManagerOpenAL::GetListenerVelocity() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_listenerVelocity;
}

// ---------------------------------------------------------------- sound

SoundManagerSoundOpenAL::SoundManagerSoundOpenAL(SoundManager* manager, SoundManagerOpenAL* backEnd, bool positioned,
                                                 const Zel::PString& tag)
    : SoundManager::Sound(manager, tag), m_backEnd(backEnd), m_positioned(positioned)
{
}

// The state lock is let go before ReleaseSource, which takes the context lock first. Holding it
// across the call would reverse the lock order and could deadlock with Update.
SoundManagerSoundOpenAL::~SoundManagerSoundOpenAL()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_state);
        if (m_watch) {
            m_watch->Destroy();
            m_watch = nullptr;
        }
    }
    ReleaseSource(true);
    std::lock_guard<std::recursive_mutex> lock(m_state);
    // ReleaseSource returns early when the back end is not current and then leaves the sound
    // counted. The count is given back here so that the process-wide cap does not shrink.
    if (m_counted) {
        m_counted = false;
        soundal::g_playing.fetch_sub(1);
    }
    m_queue.clear();
}

// Called with the state lock held, so the caller must already hold the context lock; taking it
// here for the first time would reverse the lock order. The answer also holds only as long as the
// caller keeps that lock.
bool SoundManagerSoundOpenAL::BackEndCurrent() const
{
    if (!m_backEnd)
        return false;
    std::lock_guard<std::recursive_mutex> lock(SoundManagerOpenAL::GetContextLock());
    return soundal::g_current == m_backEnd;
}

// Null and failed samples are dropped without notice. m_firstSample keeps the first one accepted,
// even after the queue has moved past it.
void SoundManagerSoundOpenAL::QueueSample(SoundHandle<SoundManager::Sample> sample)
{
    if (!sample || sample->HasFailed())
        return;
    sample->tag = m_tag;
    std::lock_guard<std::recursive_mutex> lock(m_state);
    if (!m_firstSample)
        m_firstSample = sample;
    m_queue.push_back(std::move(sample));
}

// Works in two halves around Rerank, which runs without the state lock held here. m_starting lets
// UpdatePriority rank the sound as if it were playing already; otherwise it would get the lowest
// key and could begin culled. On a sound that is already playing, Play changes nothing.
void SoundManagerSoundOpenAL::Play()
{
    bool rerank = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_state);
        if (!m_playing) {
            if (m_fadeInRemaining > 0)
                m_fade = 0.0f;
            m_starting = true;
            rerank = true;
        }
    }
    if (rerank && m_manager)
        m_manager->Rerank(this);
    std::lock_guard<std::recursive_mutex> lock(m_state);
    // Arms the single stop report that UpdatePriority gives once the sound has ended.
    if (rerank)
        m_stopNotified = false;
    m_playing = true;
    m_starting = false;
}

// Unlike Stop, this keeps the queue and the read position. The source is let go by the next
// Update.
void SoundManagerSoundOpenAL::Halt()
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    m_playing = false;
}

// Makes no OpenAL call: the source and its buffers are released by the next Update, which finds
// the sound not playing.
void SoundManagerSoundOpenAL::Stop()
{
    SoundManager::Sound::Stop();
    std::lock_guard<std::recursive_mutex> lock(m_state);
    m_playing = false;
    m_queue.clear();
    m_readPosition = 0;
    m_silentPosition = 0.0;
    m_fadeInRemaining = 0;
    m_fadeOutRemaining = 0;
    m_startDelay = 0;
}

void SoundManagerSoundOpenAL::SetVolume(float volume)
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    // std::clamp would let NaN through, since its comparisons with NaN are false, and the gain
    // would become NaN too.
    m_volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

// Follows an attachment point through a snapshot that this sound owns and must Destroy before
// replacing it. Given a name, the child found by that suffix is followed, or the point itself if
// there is none. A name without a point, or a point without a world, leaves the sound detached,
// and Update then gives it no source. With neither point nor name the sound plays at its stored
// position.
void SoundManagerSoundOpenAL::SetPosition(W2RenderWorld* world, W2AttachmentPoint* point, const char* name,
                                          const Zel::Vector3& offset)
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    if (m_watch) {
        m_watch->Destroy();
        m_watch = nullptr;
    }
    m_detached = false;
    const bool named = name && *name;
    if (!point) {
        m_detached = named;
    } else if (world) {
        if (named)
            if (W2AttachmentPoint* child = point->FindChildBySuffix(name))
                point = child;
        m_watch = point->CreateSnapshot(world);
    } else {
        m_detached = true;
    }
    m_offset = offset;
}

void SoundManagerSoundOpenAL::SetWorldPosition(const WorldCoordinate& position)
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    if (m_watch) {
        m_watch->Destroy();
        m_watch = nullptr;
    }
    m_detached = false;
    m_offset = Zel::Vector3{0, 0, 0};
    // The stored position is where an unwatched sound plays.
    m_position = position;
}

// The maximum is ignored; sources get kMaxDistance. The floor of 1 keeps the reference usable as a
// divisor in UpdatePriority.
void SoundManagerSoundOpenAL::SetDistance(float reference, float /*maximum*/)
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    m_referenceDistance = std::max(reference, 1.0f);
}

// Has no effect here: the ranking key comes from distance and volume.
void SoundManagerSoundOpenAL::SetPriority(int32_t /*priority*/) {}

void SoundManagerSoundOpenAL::SetLooping(bool looping)
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    m_looping = looping;
}

void SoundManagerSoundOpenAL::SetStartDelay(int32_t milliseconds)
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    m_startDelay = std::max(milliseconds, 0);
}

void SoundManagerSoundOpenAL::SetFrequency(int32_t hertz)
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    m_frequency = hertz;
}

// Takes effect on the volume at the next Play, which starts from zero when a fade-in is pending.
void SoundManagerSoundOpenAL::SetFadeIn(int32_t milliseconds)
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    m_fadeInRemaining = std::max(milliseconds, 0);
}

// Cancels a pending fade-in. Zero or less also sets the remaining time to 0, which StepEnvelope
// reads as no fade-out, so the sound plays on.
void SoundManagerSoundOpenAL::FadeOut(int32_t milliseconds)
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    m_fadeOutRemaining = std::max(milliseconds, 0);
    m_fadeInRemaining = 0;
}

// Besides answering, this updates m_detached: it is set while the snapshot has no frame yet or no
// point, and cleared once there is one again. Meanwhile the last stored position is returned.
WorldCoordinate SoundManagerSoundOpenAL::GetPosition()
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    if (!m_watch)
        return m_position;
    const W2AttachmentPointSnapshot::State state = m_watch->ReadLatest();
    if (state.frame == 0 || state.noPoint) {
        m_detached = true;
        return m_position;
    }
    m_detached = false;
    Zel::Vector3 moved;
    // The offset is turned with the point, so it stays fixed relative to the object when that
    // rotates.
    state.worldOrientation.Rotate(moved, m_offset);
    return WorldCoordinate(state.originCell.x, state.originCell.y, state.worldPosition.x + moved.x,
                           state.worldPosition.y + moved.y, state.worldPosition.z + moved.z, false);
}

bool SoundManagerSoundOpenAL::UpdatePriority(float dt, bool audible)
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    // Keeps the divisions below from dividing by zero for a muted sound, which simply ranks very
    // low.
    const float volume = std::max(m_volume, 0.001f);
    if (m_playing || m_starting) {
        if (m_positioned) {
            const WorldCoordinate p = GetPosition();
            // Must run before m_position is overwritten, as it needs the old position for the
            // difference.
            if (dt > 0)
                SoundManagerOpenAL::EstimateVelocity(m_velocity, p, m_position, dt, 1.0f, 27.77f);
            m_position = p;
            const WorldCoordinate listener = m_backEnd ? m_backEnd->GetListenerPosition() : WorldCoordinate();
            const WorldCoordinate::Vector d = p.Difference(listener);
            m_distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            m_baseKey = -(m_distance / std::max(m_referenceDistance, 1.0f) / volume);
        } else {
            m_baseKey = -10.0f / volume;
        }
    } else {
        m_baseKey = std::numeric_limits<float>::lowest();
    }
    m_culled = !audible;
    if (!m_playing && !m_stopNotified) {
        m_stopNotified = true;
        return true;
    }
    return false;
}

SoundHandle<SoundManager::Sample> SoundManagerSoundOpenAL::FrontSample()
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_queue.empty() ? SoundHandle<SoundManager::Sample>() : m_queue.front();
}

// Takes the sample it expects to remove, so if the queue has changed in the meantime another
// sample is not dropped by mistake.
void SoundManagerSoundOpenAL::PopSample(SoundManager::Sample* sample)
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    if (!m_queue.empty() && m_queue.front().Get() == sample)
        m_queue.pop_front();
}

void SoundManagerSoundOpenAL::FadeInHead(uint8_t* data, uint32_t total, uint32_t frameSize, uint32_t sampleSize)
{
    // Covers eight frames, or all the data if there is less. In 16-bit mono, with frames of 2
    // bytes, k is 16: the sample at byte 0 becomes 0, and one of 8000 at byte 14 becomes 8000 * 14
    // / 16 = 7000. Starting from zero avoids a click.
    const uint32_t k = std::min(8 * frameSize, total);
    if (k == 0)
        return;
    if (sampleSize == 2) {
        // The test on i + 1 keeps an odd byte at the end from being read as half of a sample.
        for (uint32_t i = 0; i + 1 < k; i += 2) {
            int16_t v;
            std::memcpy(&v, data + i, 2);
            v = int16_t(int64_t(v) * int64_t(i) / int64_t(k));
            std::memcpy(data + i, &v, 2);
        }
    } else if (sampleSize == 1) {
        for (uint32_t i = 0; i < k; ++i) {
            const int8_t v = int8_t(data[i]);
            data[i] = uint8_t(int8_t(int64_t(v) * int64_t(i) / int64_t(k)));
        }
    }
}

float SoundManagerSoundOpenAL::PitchFor(int32_t frequency)
{
    // 44100 Hz gives 2.0 and 22050 Hz gives 1.0. Zero or negative frequencies end at 0.1, so the
    // pitch stays positive as OpenAL requires.
    return std::clamp(float(frequency) / float(kBaseFrequency), 0.1f, 10.0f);
}

// Creates the source on first need, reads up to one stream buffer from the sample and queues it.
// False means nothing was queued; for a one-shot sound that is also how Update learns that the
// front sample has been read to its end. Needs this back end's context current and the locks held,
// since the stream buffer is shared by the sounds.
bool SoundManagerSoundOpenAL::QueueNextBuffer(SoundManager::Sample* base)
{
    auto* sample = static_cast<SoundManagerSampleOpenAL*>(base);
    if (!m_hasSource) {
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR || source == 0)
            return false;
        m_source = source;
        m_hasSource = true;
        m_appliedFrequency = -1;
        m_appliedGain = -1.0f;
        // A new source has OpenAL's default settings, so everything is sent to it, whatever was
        // applied to an earlier one.
        ApplySourceParameters(true);
    }
    uint8_t* buffer = soundal::g_streamBuffer;
    const uint32_t n = sample->Read(m_readPosition, kStreamBufferBytes, buffer);
    m_readPosition += n;
    uint32_t total = n;
    // A loop is filled up from its start, so there is no gap at the seam. With 60000 bytes and the
    // position at 40000, the first read gives 20000, the second 24100 from the start, and the
    // position becomes 24100. If the position is still 0, the sample gave nothing and a second
    // read would not help.
    if (n < kStreamBufferBytes && m_looping && m_readPosition != 0) {
        const uint32_t m = sample->Read(0, kStreamBufferBytes - n, buffer + n);
        total = n + m;
        m_readPosition = m;
    }
    if (total == 0)
        return false;
    // Only the first buffer after a start or a drained queue is faded in; doing it to later ones
    // would cut notches into the sound.
    if (m_queuedBuffers.empty())
        FadeInHead(buffer, total, sample->GetFrameSize(), sample->GetSampleSize());
    alGetError();
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (alGetError() != AL_NO_ERROR)
        return false;
    // OpenAL copies the data during this call, so the shared stream buffer can be reused at once.
    alBufferData(name, ALenum(sample->GetFormat()), buffer, ALsizei(total), ALsizei(sample->GetFrequency()));
    if (alGetError() != AL_NO_ERROR) {
        m_backEnd->DeleteBufferLater(name);
        return false;
    }
    ALuint source = m_source;
    alSourceQueueBuffers(source, 1, &name);
    m_queuedBuffers.push_back(name);
    return true;
}

void SoundManagerSoundOpenAL::UnqueueProcessed(int32_t n)
{
    for (int32_t i = 0; i < n && !m_queuedBuffers.empty(); ++i) {
        alGetError();
        ALuint name = 0;
        alSourceUnqueueBuffers(m_source, 1, &name);
        if (alGetError() != AL_NO_ERROR)
            break;
        // OpenAL gives buffers back in the order they were queued, so the front of the list is the
        // one just unqueued.
        const uint32_t oldest = m_queuedBuffers.front();
        m_queuedBuffers.erase(m_queuedBuffers.begin());
        m_backEnd->DeleteBufferLater(oldest);
    }
}

void SoundManagerSoundOpenAL::ReturnQueuedBuffers()
{
    if (m_backEnd)
        for (uint32_t name : m_queuedBuffers)
            m_backEnd->DeleteBufferLater(name);
    m_queuedBuffers.clear();
}

// Returns true once the sound holds no source, false if it has to be tried again. In that case
// m_releasePending makes Update call again before it does anything else. With force, a source that
// still reports playing is released too.
bool SoundManagerSoundOpenAL::ReleaseSource(bool force)
{
    // The context lock before the sound's own, as in every thread step.
    std::lock_guard<std::recursive_mutex> context(SoundManagerOpenAL::GetContextLock());
    std::lock_guard<std::recursive_mutex> lock(m_state);
    if (m_hasSource) {
        m_releasePending = true;
        if (!m_manager || !BackEndCurrent())
            return false;
        alSourceStop(m_source);
        ALint state = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        if (!force && state == AL_PLAYING)
            return false;
        // Stopping a source marks its queued buffers as processed, so they can all be unqueued
        // now.
        ALint processed = 0;
        alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
        UnqueueProcessed(processed);
        // Detaches whatever is still attached, so that the buffers can be deleted.
        alSourcei(m_source, AL_BUFFER, 0);
        m_backEnd->DeleteSourceLater(m_source);
        m_hasSource = false;
        m_source = 0;
        m_releasePending = false;
    }
    // Uncounted only once the source has stopped, so the cap of playing
    // sources holds.
    if (m_counted) {
        m_counted = false;
        soundal::g_playing.fetch_sub(1);
    }
    ReturnQueuedBuffers();
    return true;
}

void SoundManagerSoundOpenAL::ApplySourceParameters(bool force)
{
    if (!m_hasSource || !m_manager || !BackEndCurrent())
        return;
    float attenuation = 1.0f;
    const bool threeD = m_backEnd->Is3DEnabled();
    // Without 3-D the source sits at the listener and OpenAL cannot weaken it by distance, so it
    // is done in the gain: reference 10 at distance 40 gives 0.25. An unpositioned sound keeps
    // distance 0 and is not weakened.
    if (!threeD && m_distance > 0.0f)
        attenuation = std::min(1.0f, m_referenceDistance / m_distance);
    const float gain = m_backEnd->GetCategoryGain(GetCategory()) * m_volume * m_fade * attenuation;
    if (gain != m_appliedGain || force) {
        alSourcef(m_source, AL_GAIN, gain);
        m_appliedGain = gain;
    }
    if (m_frequency != m_appliedFrequency || force) {
        m_appliedFrequency = m_frequency;
        m_appliedPitch = PitchFor(m_frequency);
        alSourcef(m_source, AL_PITCH, m_appliedPitch);
    }
    // Sent anew in each step, because the origin cell, the 3-D switch and the sound's place can
    // all change while it plays.
    if (m_positioned && !m_detached) {
        if (threeD) {
            const Zel::Vector3 p = SoundManagerOpenAL::ToListenerSpace(m_position, m_backEnd->GetOriginCell());
            alSourcei(m_source, AL_SOURCE_RELATIVE, AL_FALSE);
            alSourcef(m_source, AL_REFERENCE_DISTANCE, m_referenceDistance);
            alSourcef(m_source, AL_MAX_DISTANCE, kMaxDistance);
            alSource3f(m_source, AL_POSITION, p.x, p.y, p.z);
            alSource3f(m_source, AL_VELOCITY, m_velocity.x, m_velocity.y, m_velocity.z);
        } else {
            alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(m_source, AL_POSITION, 0, 0, 0);
            alSource3f(m_source, AL_VELOCITY, 0, 0, 0);
        }
    } else if (force && !m_positioned) {
        alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(m_source, AL_POSITION, 0, 0, 0);
    }
}

// Runs one stage per step: a fade-out goes before the start delay, and the delay before a fade-in,
// so time left over from one stage is not passed to the next.
void SoundManagerSoundOpenAL::StepEnvelope(int32_t ms)
{
    if (m_playing) {
        if (m_fadeOutRemaining > 0) {
            if (ms >= m_fadeOutRemaining) {
                m_fade = 0.0f;
                m_fadeInRemaining = 0;
                m_playing = false;
                m_fadeOutRemaining = 0;
            } else {
                // Dividing by the time left makes the fade linear from wherever it stands: 0.8
                // with 400 ms left and a step of 100 gives 0.6 with 300 left, then 0.4. The
                // fade-in below works the same way towards 1.
                m_fade = std::max(m_fade - float(ms) * m_fade / float(m_fadeOutRemaining), 0.0f);
                m_fadeOutRemaining -= ms;
            }
        } else if (m_startDelay > 0) {
            m_startDelay = std::max(m_startDelay - ms, 0);
        } else if (m_fadeInRemaining > 0) {
            if (ms >= m_fadeInRemaining) {
                m_fade = 1.0f;
                m_fadeInRemaining = 0;
            } else {
                m_fade = std::min(m_fade + (1.0f - m_fade) * float(ms) / float(m_fadeInRemaining), 1.0f);
                m_fadeInRemaining -= ms;
            }
        }
    }
}

// Takes time in the samples' own milliseconds. With samples of 1000 and 500 ms, at 900 ms in the
// first, a step of 300 uses up 100, removes the first sample and ends at 200 ms in the second. A
// step may pass several samples; the sound stops when the queue is empty.
void SoundManagerSoundOpenAL::AdvanceSilently(double ms)
{
    while (ms > 0.0 && m_playing) {
        const SoundHandle<SoundManager::Sample> front = FrontSample();
        if (!front)
            break;
        auto* sample = static_cast<SoundManagerSampleOpenAL*>(front.Get());
        const double length = sample->GetPlayingMilliseconds();
        if (length <= 0.0) {
            // Nothing to play: a loop stops, a one-shot sound skips it, as with a device.
            if (m_looping) {
                m_playing = false;
                return;
            }
            PopSample(sample);
            m_silentPosition = 0.0;
            continue;
        }
        if (m_looping) {
            // A loop plays its front sample over and over.
            m_silentPosition = std::fmod(m_silentPosition + ms, length);
            return;
        }
        const double left = length - m_silentPosition;
        if (ms < left) {
            m_silentPosition += ms;
            return;
        }
        ms -= left;
        m_silentPosition = 0.0;
        PopSample(sample);
    }
    if (!FrontSample())
        m_playing = false;
}

bool SoundManagerSoundOpenAL::UpdateSilently(int32_t played)
{
    // Pitch turns real time into sample time: 50 ms at 44100 Hz moves 100 ms through the sample.
    if (m_playing && played > 0)
        AdvanceSilently(double(played) * double(PitchFor(m_frequency)));
    if (GetRefCount() > 0)
        return true;
    // Let go: a one-shot sound plays to its end and a loop stops (unless
    // it is fading out), as with a device.
    return m_playing && (!m_looping || m_fadeOutRemaining > 0);
}

// Returns true while the manager must keep the sound, false once it is let go and has no source.
// The order matters: the envelope may end the sound, the refill may create the source, and only
// then are parameters applied and the source started.
bool SoundManagerSoundOpenAL::Update(int32_t ms)
{
    std::lock_guard<std::recursive_mutex> context(SoundManagerOpenAL::GetContextLock());
    std::lock_guard<std::recursive_mutex> lock(m_state);
    if (m_releasePending && !ReleaseSource(false))
        return true;
    // Kept from before the envelope step so that only time after the delay counts: with 30 ms of
    // delay and a step of 50, the silent path plays 20.
    const int32_t delayed = m_startDelay;
    StepEnvelope(ms);
    // Without a device the step's time after the start delay is played.
    if (m_backEnd && !m_backEnd->HasContext())
        return UpdateSilently(m_startDelay > 0 ? 0 : ms - delayed);
    const bool current = BackEndCurrent();
    if (m_hasSource && current) {
        ALint processed = 0;
        alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
        UnqueueProcessed(std::min<int32_t>(processed, 1));
    }
    if (m_playing && current && !m_culled && m_startDelay == 0 && !m_detached && m_manager) {
        while (m_queuedBuffers.size() < 2) {
            SoundHandle<SoundManager::Sample> sample = FrontSample();
            if (!sample) {
                // The sound ends only after its last buffer has been taken back, so the tail is
                // heard in full.
                if (m_queuedBuffers.empty())
                    m_playing = false;
                break;
            }
            if (!QueueNextBuffer(sample.Get())) {
                if (m_looping) {
                    m_playing = false;
                    break;
                }
                // The front sample is used up; the next one is read from its start.
                PopSample(sample.Get());
                m_readPosition = 0;
            }
        }
    }
    // Taken after the refill, so it tells whether there is something to play in this step.
    const bool hadBuffers = !m_queuedBuffers.empty();
    ApplySourceParameters(false);
    if (m_hasSource && current) {
        ALint state = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        if (m_playing && !m_detached && !m_culled && hadBuffers) {
            if (state != AL_PLAYING) {
                // A counted sound whose source has stopped keeps its place and is just started
                // again.
                if (m_counted) {
                    alSourcePlay(m_source);
                } else if (soundal::g_playing.fetch_add(1) < SoundManager::kMaxPlayingSources) {
                    m_counted = true;
                    alSourcePlay(m_source);
                } else {
                    soundal::g_playing.fetch_sub(1);
                }
            }
        } else {
            ReleaseSource(false);
        }
    }
    if (GetRefCount() > 0)
        return true;
    // Nobody holds the sound any more. A one-shot that has its place among the playing sources
    // finishes, and a loop goes on only while it fades out; otherwise the source is released.
    if (m_playing && hadBuffers && m_counted && (!m_looping || m_fadeOutRemaining > 0))
        return true;
    return !ReleaseSource(false);
}

bool SoundManagerSoundOpenAL::IsPlaying() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_playing;
}

bool SoundManagerSoundOpenAL::IsCulled() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_culled;
}

// The result of the last SetPosition or GetPosition; asking does not read the snapshot again.
bool SoundManagerSoundOpenAL::IsDetached() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_detached;
}

bool SoundManagerSoundOpenAL::IsCounted() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_counted;
}

// Stays true while a release is pending.
bool SoundManagerSoundOpenAL::HasSource() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_hasSource;
}

bool SoundManagerSoundOpenAL::IsLooping() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_looping;
}

float SoundManagerSoundOpenAL::GetFade() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_fade;
}

int32_t SoundManagerSoundOpenAL::GetFrequency() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_frequency;
}

int32_t SoundManagerSoundOpenAL::GetStartDelay() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_startDelay;
}

int32_t SoundManagerSoundOpenAL::GetFadeInRemaining() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_fadeInRemaining;
}

int32_t SoundManagerSoundOpenAL::GetFadeOutRemaining() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_fadeOutRemaining;
}

int32_t SoundManagerSoundOpenAL::GetQueuedBufferCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return int32_t(m_queuedBuffers.size());
}

// Counts bytes already copied into queued buffers, so it runs ahead of what is heard.
uint32_t SoundManagerSoundOpenAL::GetReadPosition() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_readPosition;
}

double SoundManagerSoundOpenAL::GetSilentPosition() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_silentPosition;
}

// Includes the front sample while it is being read. A looping sound keeps its front sample in the
// queue.
size_t SoundManagerSoundOpenAL::GetQueuedSampleCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_queue.size();
}

// Without a context this stays at -1, as does the pitch below, because Update returns before it
// applies parameters.
float SoundManagerSoundOpenAL::GetAppliedGain() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_appliedGain;
}

float SoundManagerSoundOpenAL::GetAppliedPitch() const
{
    std::lock_guard<std::recursive_mutex> lock(m_state);
    return m_appliedPitch;
}
