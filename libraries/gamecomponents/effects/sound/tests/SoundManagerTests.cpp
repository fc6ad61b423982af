/*
 * Tests a sound manager at several depths: a wave reader fed from memory, samples read from a
 * temporary asset folder, the ranking of sounds, and streaming with and without an output device.
 * Much of it depends on controlled time. The helper structs suspend a manager before starting it,
 * so its thread stays still and the test passes milliseconds to a sound's Update itself. The usual
 * path is to write a wave, get it as a sample, queue it on a sound, call Play, let the manager's
 * Update make its pass, then step the sound and read its state. Finished sounds leave in two
 * stages: a thread step marks them, and the manager's next Update deletes them.
 */
#include "SoundManager.h"
#include "SoundManagerOpenAL.h"
#include "SoundManagerSampleOpenAL.h"
#include "SoundTestSupport.h"
#include "sound/SoundManagerOpenALCWaves.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using soundtest::AssetFolder;
using soundtest::MakeWave;
using soundtest::WaveSpec;

// A wave of n 16-bit mono samples of one value.
std::vector<uint8_t> Flat16(size_t n, int16_t value)
{
    return soundtest::Samples16(std::vector<int16_t>(n, value));
}

// What Parse found out about one wave. When Open refuses the file, result alone is set and the
// other fields keep these defaults, so they mean something only after kWaveOk.
struct Parsed
{
    int32_t result = 0;
    const char* name = nullptr;
    uint32_t frameSize = 0;
    uint32_t sampleSize = 0;
    int32_t formatResult = 0;
};

// Stands in for OpenAL's lookup of a format by name. It accepts whatever name it is given, so a
// failing QueryALFormat means that the reader had no name to ask for, not that a driver lacks the
// format. No context is needed.
int32_t AnyFormat(const char* name)
{
    return name ? 1 : 0;
}

// Runs one wave image through the reader twice: Open gives the result and an id for the queries,
// then the static ParseHeader fills a record from which the format name is taken. The stream is a
// local, so the id is closed before it goes.
Parsed Parse(const std::vector<uint8_t>& bytes)
{
    CXStreamDynamicBuffer stream;
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the stream at its end, so it goes back to the start before the reader looks
    // for the header.
    stream.Seek(0, 0);
    SoundManagerOpenALCWaves reader;
    Parsed out;
    int32_t id = -1;
    out.result = reader.Open(&stream, id);
    if (out.result != kWaveOk)
        return out;
    WaveStreamRecord record;
    // Open has moved the stream past the header. Without this second rewind ParseHeader would
    // begin somewhere inside the file.
    stream.Seek(0, 0);
    SoundManagerOpenALCWaves::ParseHeader(&stream, &record);
    out.name = SoundManagerOpenALCWaves::ALFormatName(record);
    int32_t format = 0;
    out.formatResult = reader.QueryALFormat(id, &AnyFormat, format);
    reader.QueryBlockSizes(id, out.frameSize, out.sampleSize);
    reader.Close(id);
    return out;
}

// A manager whose thread does not run: tests step its sounds themselves.
struct SteppedManager
{
    SoundManager manager;
    SteppedManager()
    {
        // The order matters: the suspension is already counted when Start runs, so Start sets up
        // the back end but no thread. Suspended afterwards, a thread could have stepped the sounds
        // in between and spoiled the exact times the tests expect.
        manager.Suspend();
        manager.Start();
    }
    // Returns a bare pointer for the tests' convenience. The handle stays in the list below, so
    // the sound counts as held for as long as this struct lives; a test about letting a sound go
    // has to create its own handle.
    SoundManagerSoundOpenAL* Make(bool positioned = false)
    {
        handles.push_back(manager.CreateSound(positioned, VOSK_SOUND_HERE));
        return static_cast<SoundManagerSoundOpenAL*>(handles.back().Get());
    }
    // Declared after the manager and therefore destroyed before it: the handles are released while
    // the manager still exists.
    std::vector<SoundHandle<SoundManager::Sound>> handles;
};

// Polls every 10 ms on the calling thread until the predicate holds or the time is up. The
// predicate may do work of its own, such as stepping a sound, and it is not called again once it
// has returned true.
template <typename Predicate>
bool WaitFor(Predicate predicate, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last try after the deadline, which catches a condition that came true during the final
    // sleep. It also means the predicate runs at least once, even with a time of zero.
    return predicate();
}

} // namespace

// Each case builds a whole wave in memory and compares what the reader makes of it. A file can
// open properly and still have no buffer format: the name is then null, yet the block sizes are
// still reported.
TEST(WaveReader, HeadersFormatsAndBlockSizes)
{
    struct Case
    {
        const char* what;
        WaveSpec spec;
        int32_t result;
        const char* name;
        uint32_t frameSize;
        uint32_t sampleSize;
    };
    WaveSpec lower;
    lower.lowerCaseTags = true;
    lower.data = Flat16(8, 5);
    WaveSpec stereo;
    stereo.channels = 2;
    stereo.data = Flat16(8, 5);
    WaveSpec mono8;
    mono8.bits = 8;
    mono8.data = std::vector<uint8_t>(8, 128);
    WaveSpec six;
    six.formatTag = 0xFFFE;
    six.channels = 6;
    six.channelMask = 0x3F;
    six.data = Flat16(12, 5);
    WaveSpec sixOther = six;
    // Same channel count and depth as the case before, with one speaker bit less in the mask. The
    // frame is still 6 * 2 = 12 bytes, but the 5.1 name no longer applies, so the mask decides and
    // not the count alone.
    sixOther.channelMask = 0x3E;
    WaveSpec deep;
    deep.bits = 24;
    // Nine bytes make three whole frames of 24-bit mono, at 3 bytes each.
    deep.data = std::vector<uint8_t>(9, 1);
    WaveSpec wideFmt;
    wideFmt.fmtSize = 50;
    wideFmt.data = Flat16(8, 5);
    WaveSpec noData;
    noData.withData = false;
    const Case cases[] = {
        {"lower-case tags", lower, kWaveOk, "AL_FORMAT_MONO16", 2, 2},
        {"stereo 16", stereo, kWaveOk, "AL_FORMAT_STEREO16", 4, 2},
        {"mono 8", mono8, kWaveOk, "AL_FORMAT_MONO8", 1, 1},
        {"5.1 extensible", six, kWaveOk, "AL_FORMAT_51CHN16", 12, 2},
        {"6 channels, other mask", sixOther, kWaveOk, nullptr, 12, 2},
        // 24 bits have no buffer format: never an 8-bit name.
        {"24-bit mono", deep, kWaveOk, nullptr, 3, 3},
        {"fmt of 50 bytes", wideFmt, kWaveNotWave, nullptr, 0, 0},
        {"no data chunk", noData, kWaveNotWave, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(MakeWave(c.spec));
        EXPECT_EQ(p.result, c.result) << c.what;
        // A refused file leaves the rest of Parsed at its defaults, so there is nothing more to
        // compare.
        if (c.result != kWaveOk)
            continue;
        // EXPECT_STREQ takes two null pointers as equal, which is how the cases without a format
        // name pass here.
        EXPECT_STREQ(p.name, c.name) << c.what;
        EXPECT_EQ(p.formatResult, c.name ? kWaveOk : kWaveNoALFormat) << c.what;
        EXPECT_EQ(p.frameSize, c.frameSize) << c.what;
        EXPECT_EQ(p.sampleSize, c.sampleSize) << c.what;
    }
    // Not RIFF at all, and a chunk that claims more than the file holds.
    EXPECT_EQ(Parse({'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}).result, kWaveNotWave);
    std::vector<uint8_t> bytes = MakeWave(stereo);
    // Still positive as a signed 32-bit number, but added to the chunk's start at byte 20 it
    // passes 0x7FFFFFFF. The reader has to refuse it without being misled by a sum that wraps.
    const uint32_t huge = 0x7FFFFFF0;
    // Byte 16 follows the 12 bytes of the RIFF header and the 4 bytes of the chunk's tag.
    std::memcpy(bytes.data() + 16, &huge, 4); // the "fmt " chunk's size
    EXPECT_EQ(Parse(bytes).result, kWaveNotWave);
}

// The reader works with ids and byte offsets counted from the start of the sample data, not of the
// file. Reads are cut at the end of the data chunk, and an id is good only between its Open and
// its Close.
TEST(WaveReader, ReadsStopAtTheEndOfTheDataAndIdsAreChecked)
{
    WaveSpec spec;
    spec.data = Flat16(10, 7);
    std::vector<uint8_t> bytes = MakeWave(spec);
    bytes.push_back('J'); // bytes after the data chunk are not data
    // With the letter before it this adds 8 bytes, so a read that ran on to the end of the file
    // would return 14 bytes below instead of 6.
    bytes.resize(bytes.size() + 7, 0);
    CXStreamDynamicBuffer stream;
    stream.Write(bytes.data(), bytes.size());
    stream.Seek(0, 0);
    SoundManagerOpenALCWaves reader;
    int32_t id = -1;
    ASSERT_EQ(reader.Open(&stream, id), kWaveOk);
    EXPECT_EQ(id, 0);
    uint32_t size = 0, got = 0;
    reader.QueryDataSize(id, size);
    EXPECT_EQ(size, 20u);
    uint8_t out[64];
    // Ten 16-bit samples are 20 bytes. From offset 14 only 6 are left, although 64 are asked for;
    // the short read still counts as kWaveOk, so a caller must look at the returned size.
    reader.SeekData(id, 14);
    EXPECT_EQ(reader.ReadData(id, out, sizeof out, got), kWaveOk);
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(reader.ReadData(5, out, 4, got), kWaveBadId);
    EXPECT_EQ(reader.ReadData(-1, out, 4, got), kWaveBadId);
    EXPECT_EQ(reader.Close(id), kWaveOk);
    // Closing gave the id up, so a second Close is an error and not a silent success.
    EXPECT_EQ(reader.Close(id), kWaveBadId);
    EXPECT_EQ(reader.Open(nullptr, id), kWaveNoArgument);
}

// Read may return less than it was asked for, even in the middle of a file, so callers must
// advance by the returned count and not by the size they requested.
TEST(SoundSample, PiecesKeepALastPieceOfAtLeast32BytesAndTrimTheSilentTail)
{
    SoundManager manager;
    manager.Start(); // a context for the format names
    AssetFolder folder;
    WaveSpec even;
    // 22060 samples, or 44120 bytes: 20 more than the 44100 asked for in the first read below.
    even.data = Flat16(44120 / 2, 300);
    folder.Write("even.wav", MakeWave(even));
    WaveSpec tail;
    tail.data = Flat16(100, 300);
    for (int i = 0; i < 3; ++i)
        tail.data.push_back(0), tail.data.push_back(0);
    folder.Write("tail.wav", MakeWave(tail));

    std::vector<uint8_t> buffer(44100);
    auto sample = manager.GetSample(folder.Accessor(), "even.wav");
    auto* s = static_cast<SoundManagerSampleOpenAL*>(sample.Get());
    // A full read would leave a piece of 20 bytes, below the minimum of 32. The read is shortened
    // to 44120 - 32 = 44088, and the next one gets exactly the 32 bytes left.
    EXPECT_EQ(s->Read(0, 44100, buffer.data()), 44088u);
    EXPECT_EQ(s->Read(44088, 44100, buffer.data()), 32u);
    EXPECT_EQ(s->GetFormat(), AL_FORMAT_MONO16);
    // The file was written in lower case. The name is lowered when the sample is made, so asset
    // names match in any case even on a file system that tells them apart.
    auto tailed = manager.GetSample(folder.Accessor(), "TAIL.WAV");
    auto* t = static_cast<SoundManagerSampleOpenAL*>(tailed.Get());
    EXPECT_EQ(t->GetFileName(), "tail.wav");
    EXPECT_EQ(t->Read(0, 44100, buffer.data()), 200u) << "the six zero bytes at the end are not played";
    // The last 16 bytes are blended with the first 16 (equal here).
    int16_t last;
    // Offset 198 holds the last of the 100 samples in the 200 bytes that were read. Blending 300
    // with 300 gives 300 again, so this shows that the blend does no harm, not how it is weighted.
    std::memcpy(&last, buffer.data() + 198, 2);
    EXPECT_EQ(last, 300);

    // Unloading closes the file; the next read opens it again.
    s->Unload();
    EXPECT_FALSE(s->IsOpened());
    EXPECT_EQ(s->Read(0, 100, buffer.data()), 100u);
    EXPECT_TRUE(s->IsOpened());
    s->Unload();
    // The sample was unloaded just before, so the next read has to open the file again and finds
    // it gone. The sample then reports no bytes and stays marked as failed.
    folder.Remove("even.wav");
    EXPECT_EQ(s->Read(0, 100, buffer.data()), 0u);
    EXPECT_TRUE(s->HasFailed());
    manager.Shutdown();
}

TEST(SoundManager, FortyLiveSoundsRankTwentySevenAudible)
{
    SoundManager manager; // not started: ranking needs no device
    AssetFolder folder;
    std::vector<SoundHandle<SoundManager::Sound>> sounds;
    // The volumes rise with creation, from 1/40 to 1, so the loudest sound is created last. A list
    // left in creation order would fail the front and back checks at the end.
    for (int i = 0; i < 40; ++i) {
        sounds.push_back(manager.CreateSound(false, VOSK_SOUND_HERE));
        sounds.back()->SetVolume(float(i + 1) / 40.0f);
        sounds.back()->Play();
    }
    manager.Update();
    const std::vector<SoundManager::Sound*> ranked = manager.GetSounds();
    ASSERT_EQ(ranked.size(), 40u);
    int audible = 0;
    for (size_t i = 0; i < ranked.size(); ++i) {
        const bool culled = static_cast<SoundManagerSoundOpenAL*>(ranked[i])->IsCulled();
        audible += culled ? 0 : 1;
        // Culling goes by place in the ranked list: places 0 to 26 are audible and the remaining
        // 13 are culled.
        EXPECT_EQ(culled, i >= 27) << i;
    }
    EXPECT_EQ(audible, 27);
    // The loudest sounds rank first from the next pass on.
    manager.Update();
    EXPECT_FLOAT_EQ(manager.GetSounds().front()->GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(manager.GetSounds().back()->GetVolume(), 1.0f / 40.0f);
}

TEST(SoundManager, InstancesOfOneSampleRankLowerAndTheCacheSharesSamples)
{
    SoundManager manager;
    AssetFolder folder;
    // No horn.wav is ever written. Samples are cached and queued by name, and a missing file
    // matters only when something tries to read it.
    auto first = manager.GetSample(folder.Accessor(), "horn.wav");
    auto again = manager.GetSample(folder.Accessor(), "horn.wav");
    EXPECT_EQ(first.Get(), again.Get());
    // Taken while the handle is held, because the lookup at the end happens after the handles have
    // been reset.
    const Zel::PString key = first->GetKey();
    EXPECT_TRUE(std::strstr(key.Text(), ":horn.wav") != nullptr) << key.Text();

    auto a = manager.CreateSound(false, VOSK_SOUND_HERE);
    auto b = manager.CreateSound(false, VOSK_SOUND_HERE);
    a->QueueSample(first);
    b->QueueSample(again);
    EXPECT_EQ(first->tag, b->GetTag()) << "the sample carries the tag of the last sound that queued it";
    a->Play();
    b->Play();
    manager.Update(); // base keys -10 each, counts from this frame on
    manager.Update();
    const auto ranked = manager.GetSounds();
    ASSERT_EQ(ranked.size(), 2u);
    // Keys are negative and the greater one ranks first. The first instance gets -20 and the
    // second -40, so further copies of one sample sink below the first and are culled sooner.
    EXPECT_FLOAT_EQ(ranked[0]->GetKey(), 1 * -10.0f * 2);
    EXPECT_FLOAT_EQ(ranked[1]->GetKey(), 2 * -10.0f * 2);

    first.Reset();
    again.Reset();
    a.Reset();
    b.Reset();
    EXPECT_TRUE(SoundManager::FindSample(key)) << "queued on listed sounds";
    // Sounds whose handles are gone and that have nothing to play finish at
    // their next step; here the manager goes and takes them along.
}

TEST(SoundManager, RefusedFileNamesAndCategoryIndices)
{
    SoundManager manager;
    AssetFolder folder;
    for (const char* name : {"../outside.wav", "/etc/passwd", "a/../../b.wav", ""}) {
        // A refused name still yields a handle to a sample, one already marked as failed, and
        // callers need not test for null. QueueSample then drops it, so the sound's queue stays
        // empty.
        auto sample = manager.GetSample(folder.Accessor(), name);
        ASSERT_TRUE(sample) << name;
        EXPECT_TRUE(sample->HasFailed()) << name;
        auto sound = manager.CreateSound(false, VOSK_SOUND_HERE);
        sound->QueueSample(sample);
        EXPECT_EQ(static_cast<SoundManagerSoundOpenAL*>(sound.Get())->GetQueuedSampleCount(), 0u)
            << "a failed sample is not queued";
    }
    manager.Start();
    // Categories run from 0 to 2. Volumes set for 3 and -1 are ignored without touching a
    // neighbour, and asking for the gain of 3 gives the neutral 1.0.
    manager.SetCategoryVolume(3, 0.25f);
    manager.SetCategoryVolume(-1, 0.25f);
    manager.SetCategoryVolume(2, 0.5f);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(manager.GetBackEnd()->GetCategoryGain(i), i == 2 ? 0.5f : 1.0f);
    EXPECT_FLOAT_EQ(manager.GetBackEnd()->GetCategoryGain(3), 1.0f);
}

TEST(SoundManager, SuspensionsNestAndResumeNeverStartsWithoutABackEnd)
{
    SoundManager idle;
    idle.Shutdown(); // never started: nothing
    idle.Resume();
    EXPECT_EQ(idle.GetSuspendCount(), 0) << "never below 0";
    EXPECT_FALSE(idle.IsRunning()) << "no back end: no thread";

    SoundManager manager;
    manager.Start();
    EXPECT_TRUE(manager.IsRunning());
    manager.Suspend();
    manager.Suspend();
    EXPECT_FALSE(manager.IsRunning());
    // Two suspensions need two resumes. This one lowers the count from 2 to 1 and the thread stays
    // stopped; the next reaches 0 and starts it.
    manager.Resume();
    EXPECT_FALSE(manager.IsRunning());
    manager.Resume();
    EXPECT_TRUE(manager.IsRunning());
    // One resume too many. The count stays at 0; were it to go negative, a later Suspend would
    // only bring it back to 0 and fail to stop the thread.
    manager.Resume();
    EXPECT_EQ(manager.GetSuspendCount(), 0);
    manager.Shutdown();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(manager.GetBackEnd(), nullptr);
    manager.Resume();
    EXPECT_FALSE(manager.IsRunning()) << "after shutdown there is nothing to run";
}

TEST(SoundManager, ThreadStepsCountWholeMillisecondsAndStallsCountOne)
{
    SteppedManager m;
    std::lock_guard<std::recursive_mutex> lock(SoundManager::GetSoundLock());
    // Sets the time from which the next step counts. The call right after it falls within the same
    // millisecond and returns 0, so callers must expect steps in which no time passes.
    m.manager.ThreadStep();
    EXPECT_EQ(m.manager.ThreadStep(), 0) << "less than 1 ms since the last step";
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const int32_t ms = m.manager.ThreadStep();
    EXPECT_GE(ms, 25);
    EXPECT_LT(ms, 1000);
}

TEST(SoundSettings, ValuesAreClampedAsStored)
{
    struct Pitch
    {
        int32_t frequency;
        float pitch;
    };
    // Pitch is the frequency over the base rate of 22050, held between 0.1 and 10. So 44100 gives
    // 2, while 500000 (about 22.7) and 1000 (about 0.045) end at the limits.
    for (const Pitch p : {Pitch{44100, 2.0f}, Pitch{500000, 10.0f}, Pitch{1000, 0.1f}, Pitch{22050, 1.0f}})
        EXPECT_FLOAT_EQ(SoundManagerSoundOpenAL::PitchFor(p.frequency), p.pitch) << p.frequency;
    SteppedManager m;
    SoundManagerSoundOpenAL* sound = m.Make(true);
    // A reference distance below 1 is raised to 1. The gain with 3-D off is this distance over the
    // actual one, so a tiny value would make the sound fade almost at once.
    sound->SetDistance(0.5f, 200.0f);
    EXPECT_FLOAT_EQ(sound->GetReferenceDistance(), 1.0f);
    sound->SetVolume(1.7f);
    EXPECT_FLOAT_EQ(sound->GetVolume(), 1.0f);
    sound->SetVolume(-2.0f);
    EXPECT_FLOAT_EQ(sound->GetVolume(), 0.0f);
    // Detached names: a name without a point, or a point without a world.
    sound->SetPosition(nullptr, nullptr, "a.horn", Zel::Vector3{0, 0, 0});
    EXPECT_TRUE(sound->IsDetached());
    sound->SetPosition(nullptr, nullptr, "", Zel::Vector3{0, 0, 0});
    EXPECT_FALSE(sound->IsDetached());
}

TEST(SoundStreaming, EnvelopeStartDelayAndFadeOut)
{
    SteppedManager m;
    AssetFolder folder;
    WaveSpec spec;
    spec.data = Flat16(30000, 1000);
    folder.Write("long.wav", MakeWave(spec));
    ASSERT_NE(SoundManagerOpenAL::GetCurrent(), nullptr) << "the wave writer gives a device";

    SoundManagerSoundOpenAL* delayed = m.Make();
    delayed->QueueSample(m.manager.GetSample(folder.Accessor(), "long.wav"));
    delayed->SetStartDelay(3000);
    delayed->Play();
    m.manager.Update();
    int firstBufferStep = 0;
    for (int step = 1; step <= 40 && firstBufferStep == 0; ++step) {
        delayed->Update(100);
        if (delayed->GetQueuedBufferCount() > 0)
            firstBufferStep = step;
    }
    // Thirty steps of 100 ms make up the 3000 ms delay. Nothing is buffered while it runs, and the
    // step that completes it already fills the stream.
    EXPECT_EQ(firstBufferStep, 30);
    EXPECT_EQ(delayed->GetQueuedBufferCount(), 2);
    EXPECT_TRUE(delayed->HasSource());

    SoundManagerSoundOpenAL* fading = m.Make();
    fading->QueueSample(m.manager.GetSample(folder.Accessor(), "long.wav"));
    fading->SetFadeIn(1000);
    fading->Play();
    EXPECT_FLOAT_EQ(fading->GetFade(), 0.0f) << "a fade-in starts from silence";
    fading->Update(250);
    EXPECT_FLOAT_EQ(fading->GetFade(), 0.25f);
    // The fade-out starts from the level reached so far, 0.25, and not from full volume, so there
    // is no jump when a fade-in is interrupted.
    fading->FadeOut(500);
    EXPECT_EQ(fading->GetFadeInRemaining(), 0) << "a fade-out cancels the fade-in";
    for (int i = 0; i < 4; ++i)
        fading->Update(100);
    EXPECT_TRUE(fading->IsPlaying());
    // After 400 of the 500 ms a fifth of the fade is left: 0.25 * 100 / 500 = 0.05. The next 100
    // ms bring it to exactly 0, and that stops the sound.
    EXPECT_NEAR(fading->GetFade(), 0.25f * 0.2f, 1e-6);
    fading->Update(100);
    EXPECT_FALSE(fading->IsPlaying());
    EXPECT_EQ(fading->GetFade(), 0.0f);
}

TEST(SoundStreaming, ShortLoopsWrapAndEmptyLoopsStop)
{
    SteppedManager m;
    AssetFolder folder;
    WaveSpec shortSpec;
    std::vector<int16_t> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(100 + i);
    shortSpec.data = soundtest::Samples16(ramp);
    folder.Write("short.wav", MakeWave(shortSpec));
    SoundManagerSoundOpenAL* loop = m.Make();
    loop->QueueSample(m.manager.GetSample(folder.Accessor(), "short.wav"));
    loop->SetLooping(true);
    loop->Play();
    m.manager.Update();
    loop->Update(1);
    EXPECT_EQ(loop->GetQueuedBufferCount(), 2);
    // Each buffer holds the end of the sample followed by its start: the
    // read position lands inside the sample again.
    EXPECT_EQ(loop->GetReadPosition(), 2000u);
    EXPECT_TRUE(loop->IsPlaying());

    SoundManagerSoundOpenAL* empty = m.Make();
    WaveSpec nothing;
    // A valid header with no sample bytes: the file opens, but each pass over it yields nothing. A
    // loop that kept rewinding would never fill a buffer, so the sound has to stop itself.
    nothing.data = {};
    folder.Write("nothing.wav", MakeWave(nothing));
    empty->QueueSample(m.manager.GetSample(folder.Accessor(), "nothing.wav"));
    empty->SetLooping(true);
    empty->Play();
    m.manager.Update();
    empty->Update(1);
    EXPECT_FALSE(empty->IsPlaying()) << "a loop with no data stops instead of spinning";

    SoundManagerSoundOpenAL* missing = m.Make();
    missing->QueueSample(m.manager.GetSample(folder.Accessor(), "missing.wav"));
    // Queued behind a file that does not exist. A single step must get past the missing one and
    // buffer this one, otherwise one absent file would hold up the rest of the queue.
    missing->QueueSample(m.manager.GetSample(folder.Accessor(), "short.wav"));
    missing->Play();
    m.manager.Update();
    missing->Update(1);
    EXPECT_TRUE(missing->IsPlaying()) << "a one-shot sound skips a sample that yields nothing";
    EXPECT_EQ(missing->GetQueuedSampleCount(), 0u) << "both samples used up";
    EXPECT_EQ(missing->GetQueuedBufferCount(), 1) << "the one that played";
}

TEST(SoundStreaming, ThreeDOffAttenuatesByDistanceAtTheListener)
{
    SteppedManager m;
    AssetFolder folder;
    WaveSpec spec;
    spec.data = Flat16(30000, 1000);
    folder.Write("long.wav", MakeWave(spec));
    m.manager.Set3DEnabled(false);
    SoundManagerSoundOpenAL* sound = m.Make(true);
    sound->QueueSample(m.manager.GetSample(folder.Accessor(), "long.wav"));
    sound->SetDistance(10.0f, 500.0f);
    // No point: the stored position, 40 m from the listener.
    m.manager.SetListener(WorldCoordinate::CellPair{0, 0}, WorldCoordinate(0, 0, 40, 0, 0),
                          WorldCoordinate(0, 0, 40, 0, 0), Zel::Quaternion());
    sound->Play();
    m.manager.Update();
    sound->Update(1);
    // Reference distance over distance: 10 / 40.
    EXPECT_FLOAT_EQ(sound->GetAppliedGain(), 0.25f);
}

// A sound given a place in the world plays there: its position is that
// place whatever cell the listener stands in, and with 3-D off its gain
// falls with its distance from the listener across cell borders.
TEST(SoundStreaming, ASoundAtAWorldPlacePlaysThereAcrossCellBorders)
{
    struct Case
    {
        const char* name;
        WorldCoordinate place;
        WorldCoordinate listener;
        float gain;
    };
    // The gains fit cells 720 wide. East: 720 + 10 - 690 = 40, so 10 / 40 = 0.25. North: 720 + 10
    // - 710 = 20, so 0.5. In the last case the place is 5 south and 2 up, about 5.4 away and
    // inside the reference distance of 10, where the gain stays at 1 and does not rise further.
    const Case cases[] = {
        {"same cell", WorldCoordinate(0, 0, 100, 0, 0), WorldCoordinate(0, 0, 60, 0, 0), 0.25f},
        {"next cell east", WorldCoordinate(1, 0, 10, 0, 0), WorldCoordinate(0, 0, 690, 0, 0), 0.25f},
        {"next cell north", WorldCoordinate(3, 1, 5, 10, 0), WorldCoordinate(3, 0, 5, 710, 0), 0.5f},
        {"within the reference", WorldCoordinate(0, -1, 5, 715, 2), WorldCoordinate(0, 0, 5, 0, 0), 1.0f},
    };
    AssetFolder folder;
    WaveSpec spec;
    spec.data = Flat16(30000, 1000);
    folder.Write("long.wav", MakeWave(spec));
    for (const Case& c : cases) {
        SteppedManager m;
        m.manager.Set3DEnabled(false);
        SoundManagerSoundOpenAL* sound = m.Make(true);
        sound->QueueSample(m.manager.GetSample(folder.Accessor(), "long.wav"));
        sound->SetDistance(10.0f, 80.0f);
        sound->SetWorldPosition(c.place);
        m.manager.SetListener(WorldCoordinate::CellPair{0, 0}, c.listener, c.listener, Zel::Quaternion());
        sound->Play();
        m.manager.Update();
        sound->Update(1);
        const WorldCoordinate at = sound->GetPosition();
        EXPECT_EQ(at.Difference(c.place).x, 0.0f) << c.name;
        EXPECT_EQ(at.Difference(c.place).y, 0.0f) << c.name;
        EXPECT_FALSE(sound->IsDetached()) << c.name;
        EXPECT_NEAR(sound->GetAppliedGain(), c.gain, 1e-5f) << c.name;
    }
}

TEST(SoundStreaming, ReleasingTheLastHandleLetsAOneShotSoundPlayToItsEnd)
{
    SteppedManager m;
    AssetFolder folder;
    WaveSpec spec;
    spec.data = Flat16(200, 1000);
    folder.Write("click.wav", MakeWave(spec));
    // Not made through Make, whose list would keep a second handle and prevent the release this
    // test is about.
    auto handle = m.manager.CreateSound(false, VOSK_SOUND_HERE);
    handle->QueueSample(m.manager.GetSample(folder.Accessor(), "click.wav"));
    handle->Play();
    m.manager.Update();
    // The bare pointer outlives the handle because the manager still lists the sound. It stays
    // usable here since the manager's Update, which deletes finished sounds, is not called again.
    auto* sound = static_cast<SoundManagerSoundOpenAL*>(handle.Get());
    sound->Update(1);
    EXPECT_TRUE(sound->IsCounted());
    handle.Reset();
    EXPECT_EQ(m.manager.GetSoundCount(), 1u) << "still listed while it plays";
    bool finished = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            // With its handle gone, Update returns false once the sound has nothing left to play.
            // The device plays in real time whatever milliseconds are passed, hence the waiting.
            if (!sound->Update(10))
                finished = true;
            return finished;
        },
        2.0));
    // The sound thread's step would mark it; here the test does.
    EXPECT_EQ(SoundManagerOpenAL::GetPlayingCount(), 0);
}

namespace {

// A manager without a device whose thread does not run: tests step it.
struct SilentManager
{
    SoundManager manager;
    SilentManager()
    {
        manager.Suspend();
        manager.Start(SoundManager::Output::None);
    }
    // One step of the sound thread (it marks finished sounds) and the
    // world's pass (it deletes them); the sounds then listed.
    size_t Pass()
    {
        {
            std::lock_guard<std::recursive_mutex> lock(SoundManager::GetSoundLock());
            // A step that comes less than 1 ms after the last one returns 0, so it is repeated
            // until time has really passed. The lock is recursive, so holding it here does not
            // block a step that takes it again on this thread.
            WaitFor([&] { return manager.ThreadStep() > 0; }, 1.0);
        }
        // Must follow the thread step, since it removes what that step has marked. A pointer to a
        // sound that was let go may be dangling afterwards.
        manager.Update();
        return manager.GetSoundCount();
    }
};

// A wave of whole frames of a quiet tone (never zero, which a loop's last
// piece would trim).
std::vector<uint8_t> Wave(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames)
{
    WaveSpec spec;
    spec.rate = rate;
    spec.channels = channels;
    spec.bits = bits;
    // In 8-bit waves silence is 128, so 140 is a faint offset. In 16-bit ones two bytes of 7 make
    // the sample 0x0707, or 1799. The size is frames times bytes per frame: 4000 stereo 16-bit
    // frames take 16000 bytes.
    spec.data.assign(size_t(frames) * channels * (bits / 8), bits == 8 ? 140 : 7);
    return MakeWave(spec);
}

} // namespace

// Without a device a one-shot sound, let go as soon as it starts, plays
// silently for as long as its files would have played, at its pitch and
// after its start delay (each file's length from its header: frames over
// rate, whatever its channels and depth); then the sound thread marks it
// finished and the world's pass removes it.
TEST(SoundWithoutDevice, AOneShotSoundEndsAfterItsLengthAndLeavesTheList)
{
    struct Case
    {
        const char* name;
        uint32_t rate;
        uint16_t channels, bits;
        uint32_t frames;
        int queued;
        int32_t frequency; // 0: the base rate
        int32_t startDelay;
        int32_t expectedMs;
    };
    // Expected times are frames over rate, so 13230 / 44100 gives 300 ms. Twice the base rate
    // halves 500 to 250, two files of 200 add up to 400, and a delay of 300 before 200 gives 500.
    const Case cases[] = {
        {"22050 Hz mono 16-bit", 22050, 1, 16, 11025, 1, 0, 0, 500},
        {"8000 Hz stereo 16-bit", 8000, 2, 16, 4000, 1, 0, 0, 500},
        {"44100 Hz mono 8-bit", 44100, 1, 8, 13230, 1, 0, 0, 300},
        {"11025 Hz stereo 8-bit", 11025, 2, 8, 11025, 1, 0, 0, 1000},
        {"at twice the base rate", 22050, 1, 16, 11025, 1, 44100, 0, 250},
        {"the same file queued twice", 22050, 1, 16, 4410, 2, 0, 0, 400},
        {"after a start delay", 22050, 1, 16, 4410, 1, 0, 300, 500},
    };
    AssetFolder folder;
    for (const Case& c : cases) {
        SilentManager m;
        ASSERT_NE(m.manager.GetBackEnd(), nullptr) << c.name;
        EXPECT_FALSE(m.manager.GetBackEnd()->HasContext()) << c.name;
        const std::string file = std::string(c.name) + ".wav";
        folder.Write(file, Wave(c.rate, c.channels, c.bits, c.frames));
        SoundHandle<SoundManager::Sound> handle = m.manager.CreateSound(true, VOSK_SOUND_HERE);
        for (int i = 0; i < c.queued; ++i)
            handle->QueueSample(m.manager.GetSample(folder.Accessor(), file.c_str()));
        if (c.frequency)
            handle->SetFrequency(c.frequency);
        handle->SetStartDelay(c.startDelay);
        handle->Play();
        auto* sound = static_cast<SoundManagerSoundOpenAL*>(handle.Get());
        // Let go before the first step. Because it is playing, the manager's Update below keeps it
        // in the list and the pointer remains valid until the final Pass.
        handle.Reset();
        m.manager.Update();
        // Steps of 10 ms until it ends; it ends within the step that passes its length.
        int32_t played = 0;
        // The step that ends the sound returns false and is not counted in the loop, so it is
        // added afterwards. For 500 ms, 49 steps return true and the 50th false: 490 + 10 = 500. A
        // sound that never ends stops at the cap and fails the upper bound.
        while (sound->Update(10) && played < 5000)
            played += 10;
        played += 10;
        EXPECT_GE(played, c.expectedMs) << c.name;
        EXPECT_LT(played, c.expectedMs + 10) << c.name;
        EXPECT_FALSE(sound->IsPlaying()) << c.name;
        EXPECT_EQ(sound->GetQueuedSampleCount(), 0u) << c.name;
        EXPECT_EQ(m.Pass(), 0u) << c.name << ": removed once finished";
    }
}

// A looped sound without a device plays on, listed, for as long as it is
// held; a fade-out ends it after the fade, and let go it leaves the list.
// A one-shot sound still held stays listed once it has played, as with a
// device, until it is let go.
TEST(SoundWithoutDevice, ALoopedSoundStaysUntilItFadesOutAndIsLetGo)
{
    AssetFolder folder;
    folder.Write("loop.wav", Wave(22050, 1, 16, 2205));
    SilentManager m;
    SoundHandle<SoundManager::Sound> loop = m.manager.CreateSound(true, VOSK_SOUND_HERE);
    loop->QueueSample(m.manager.GetSample(folder.Accessor(), "loop.wav"));
    loop->SetLooping(true);
    loop->Play();
    SoundHandle<SoundManager::Sound> held = m.manager.CreateSound(false, VOSK_SOUND_HERE);
    held->QueueSample(m.manager.GetSample(folder.Accessor(), "loop.wav"));
    held->Play();
    m.manager.Update();
    auto* looped = static_cast<SoundManagerSoundOpenAL*>(loop.Get());
    auto* oneShot = static_cast<SoundManagerSoundOpenAL*>(held.Get());
    for (int step = 0; step < 100; ++step) {
        EXPECT_TRUE(looped->Update(100));
        // Update's result tells whether the sound must stay, not whether it is audible. This one
        // is over after the first 100 ms but still returns true, because its handle is held.
        EXPECT_TRUE(oneShot->Update(100));
    }
    EXPECT_TRUE(looped->IsPlaying()) << "ten seconds of a 0.1 s loop";
    EXPECT_EQ(looped->GetQueuedSampleCount(), 1u);
    // The position is in milliseconds and wraps with the loop: 2205 frames at 22050 Hz last 100
    // ms, so after ten seconds it must still lie below 100.
    EXPECT_GE(looped->GetSilentPosition(), 0.0);
    EXPECT_LT(looped->GetSilentPosition(), 100.0) << "within the loop's length";
    EXPECT_FALSE(oneShot->IsPlaying());
    EXPECT_EQ(m.Pass(), 2u) << "both still held";

    loop->FadeOut(250);
    looped->Update(200);
    EXPECT_TRUE(looped->IsPlaying()) << "fading";
    // 200 ms of the 250 ms fade had passed; this step takes it to 300 and beyond its end.
    looped->Update(100);
    EXPECT_FALSE(looped->IsPlaying()) << "the fade has ended it";
    EXPECT_EQ(m.Pass(), 2u);
    loop.Reset();
    held.Reset();
    EXPECT_EQ(m.Pass(), 0u) << "let go, both leave";
}

// A manager without a device runs its own thread too: a honk-like sound,
// started and let go at once, is gone from the list soon after its length
// without anyone stepping it; a sound of a file that does not open ends at
// once. A manager with the device in the same process keeps its context.
TEST(SoundWithoutDevice, TheThreadEndsLetGoSoundsOnItsOwn)
{
    AssetFolder folder;
    folder.Write("honk.wav", Wave(22050, 1, 16, 4410));
    SoundManager withDevice;
    withDevice.Start();
    SoundManager manager;
    manager.Start(SoundManager::Output::None);
    ASSERT_TRUE(manager.IsRunning());
    for (const char* file : {"honk.wav", "missing.wav"}) {
        // The handle lives for one turn of the loop, so each sound is let go right after Play.
        SoundHandle<SoundManager::Sound> honk = manager.CreateSound(true, VOSK_SOUND_HERE);
        honk->QueueSample(manager.GetSample(folder.Accessor(), file));
        honk->Play();
    }
    manager.Update();
    EXPECT_EQ(manager.GetSoundCount(), 2u);
    EXPECT_TRUE(WaitFor(
        [&] {
            // The manager's own thread ends and marks the sounds, but removal happens in Update,
            // so the list would never empty if this only waited.
            manager.Update();
            return manager.GetSoundCount() == 0;
        },
        5.0));
    ASSERT_NE(withDevice.GetBackEnd(), nullptr);
    // The output is chosen per manager: starting one with Output::None leaves the other's context
    // alone.
    EXPECT_TRUE(withDevice.GetBackEnd()->HasContext()) << "the test program's wave writer is a device";
    EXPECT_FALSE(manager.GetBackEnd()->HasContext());
}
