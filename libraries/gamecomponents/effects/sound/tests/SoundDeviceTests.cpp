#include "SoundManager.h"
#include "SoundManagerOpenAL.h"
#include "SoundManagerSampleOpenAL.h"
#include "SoundTestSupport.h"
#include "system/VoskLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The captured device output: 16-bit mono samples after the header.
std::vector<int16_t> Captured(size_t fromByte)
{
    std::ifstream in(soundtest::CapturePath(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header may not have been flushed when the start was taken.
    const std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 256));
    const size_t data = text.find("data");
    if (data != std::string::npos)
        fromByte = std::max(fromByte, data + 8);
    std::vector<int16_t> out;
    for (size_t i = fromByte; i + 1 < bytes.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, bytes.data() + i, 2);
        out.push_back(v);
    }
    return out;
}

// The bytes written so far, never less than the end of the header.
size_t CapturedSize()
{
    std::ifstream in(soundtest::CapturePath(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string text(bytes.begin(), bytes.end());
    const size_t data = text.find("data");
    const size_t header = data == std::string::npos ? 0 : data + 8;
    return std::max(bytes.size(), header);
}

// Starts of loud stretches after at least 0.2 s of quiet, in samples.
std::vector<size_t> Bursts(const std::vector<int16_t>& samples)
{
    std::vector<size_t> starts;
    size_t quiet = 22050;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int32_t(samples[i])) > 2000) {
            if (quiet >= 4410)
                starts.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return starts;
}

} // namespace

TEST(SoundDevice, ALoopingWaveFromAnAssetFolderPlaysTwiceInTwoSeconds)
{
    soundtest::AssetFolder folder;
    // 0.8 s: a 0.1 s tone, then near-silence (not zero, which a loop trims).
    std::vector<int16_t> wave(17640, 1);
    for (size_t i = 0; i < 2205; ++i)
        wave[i] = int16_t(12000 * std::sin(double(i) * 2 * M_PI * 441.0 / 22050.0));
    soundtest::WaveSpec spec;
    spec.data = soundtest::Samples16(wave);
    folder.Write("sound/loop.wav", soundtest::MakeWave(spec));

    SoundManager manager;
    manager.Start();
    ASSERT_NE(manager.GetBackEnd(), nullptr);
    ASSERT_TRUE(manager.GetBackEnd()->HasContext()) << "the wave writer is the test device";
    const size_t before = CapturedSize();
    auto sound = manager.CreateSound(false, VOSK_SOUND_HERE);
    sound->QueueSample(manager.GetSample(folder.Accessor(), "sound/loop.wav"));
    sound->SetLooping(true);
    sound->Play();
    manager.Update();
    for (int i = 0; i < 22; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        manager.Update();
    }
    sound->Stop();
    // The writer flushes its file buffer a little later.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<size_t> bursts = Bursts(Captured(before + (before & 1)));
    ASSERT_GE(bursts.size(), 2u) << "the sample, looped, is in the output at least twice";
    for (size_t i = 1; i < bursts.size(); ++i)
        EXPECT_NEAR(double(bursts[i] - bursts[i - 1]), 17640.0, 300.0) << "one loop apart";
    manager.Shutdown();
}

TEST(SoundDevice, SuspendAndResumeLeaveCachedSamplesAudible)
{
    soundtest::AssetFolder folder;
    soundtest::WaveSpec spec;
    // Not a divisor of the stream buffer: each buffer ends elsewhere in it.
    spec.data = soundtest::Samples16(std::vector<int16_t>(15000, 3000));
    folder.Write("idle.wav", soundtest::MakeWave(spec));
    SoundManager manager;
    manager.Start();
    auto sample = manager.GetSample(folder.Accessor(), "idle.wav");
    auto* wave = static_cast<SoundManagerSampleOpenAL*>(sample.Get());
    auto handle = manager.CreateSound(false, VOSK_SOUND_HERE);
    auto* sound = static_cast<SoundManagerSoundOpenAL*>(handle.Get());
    sound->QueueSample(sample);
    sound->SetLooping(true);
    sound->Play();
    manager.Update();
    auto wait = [](auto predicate) {
        for (int i = 0; i < 300 && !predicate(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return predicate();
    };
    ASSERT_TRUE(wait([&] { return sound->GetQueuedBufferCount() > 0 && wave->IsOpened(); }));

    // A route commit suspends the manager: the thread stops, files close.
    manager.Suspend();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_FALSE(wave->IsOpened());
    manager.Resume();
    EXPECT_TRUE(manager.IsRunning());
    const uint32_t at = sound->GetReadPosition();
    EXPECT_TRUE(wait([&] { return wave->IsOpened() && sound->GetReadPosition() != at; }))
        << "the cached sample opens again and streams";
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_FALSE(wave->HasFailed());
    manager.Shutdown();
}

namespace {

std::vector<std::string>& LoggedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void KeepLine(int32_t, const char* text)
{
    LoggedLines().emplace_back(text ? text : "");
}

// In a process of its own whose OpenAL Soft has not started: a manager
// started on the device where the only driver is ALSA without a PCM (as on
// a machine without a sound card). 0 when it ran device-less after one log
// line of its own and nothing reached standard error; else what went wrong.
int StartWithoutACard()
{
    char folder[] = "/tmp/vosk-nocard-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    const std::string alsaConf = std::string(folder) + "/asound.conf";
    const std::string errors = std::string(folder) + "/stderr.txt";
    std::ofstream(alsaConf).close();
    setenv("ALSOFT_DRIVERS", "alsa", 1);
    unsetenv("ALSOFT_CONF");
    setenv("ALSA_CONFIG_PATH", alsaConf.c_str(), 1);

    std::fflush(stderr);
    const int saved = dup(2);
    std::FILE* file = std::fopen(errors.c_str(), "w");
    if (saved < 0 || !file)
        return 2;
    dup2(fileno(file), 2);
    const VoskLog::Sink previous = VoskLog::SetSink(&KeepLine);
    bool silent = false;
    {
        SoundManager manager;
        manager.Start();
        silent = manager.GetBackEnd() && !manager.GetBackEnd()->HasContext();
        manager.Shutdown();
    }
    VoskLog::SetSink(previous);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(file);

    std::ifstream in(errors, std::ios::binary);
    const std::string noise((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(errors.c_str());
    std::remove(alsaConf.c_str());
    rmdir(folder);
    int result = 0;
    if (!silent) {
        std::fprintf(stderr, "the manager has a device context\n");
        result = 1;
    }
    if (!noise.empty()) {
        std::fprintf(stderr, "standard error got:\n%s\n", noise.c_str());
        result = 1;
    }
    const std::vector<std::string> expected{"SoundManager::Start> no sound device: the sounds run silently"};
    if (LoggedLines() != expected) {
        std::fprintf(stderr, "logged %zu lines:\n", LoggedLines().size());
        for (const std::string& line : LoggedLines())
            std::fprintf(stderr, "  %s\n", line.c_str());
        result = 1;
    }
    return result;
}

} // namespace

// A machine without a sound card: the manager opens the device quietly.
// Neither OpenAL Soft nor the ALSA library it probes writes to standard
// error; the manager logs one line and its sounds run without a device.
TEST(SoundDevice, WithoutACardTheManagerSaysSoOnceAndTheLibrariesStayQuiet)
{
    // The child is a fresh run of this program (OpenAL Soft's log level is
    // the program's own unless the run sets ALSOFT_LOGLEVEL).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(StartWithoutACard()), ::testing::ExitedWithCode(0), "");
}
