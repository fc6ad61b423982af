// The game window's drive keeps the program's render side beside its world:
// made once the drive is open, stepped after each of the drive's steps,
// asked for its scene at each frame and dropped while the drive's world is
// still there.

#include "GameSampleDrive.h"

#include "DriveRenderer.h"
#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "precache/PrecacheManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gamesampledriverenderside {

// A recording render side writes down what the drive does to it, and one test reads the notes back
// after each stage. The maker must be set before the source opens the drive, as the side is built
// through it. The record is global because the side's destructor writes the last facts, when no
// side is left to ask. Every access to its fields holds its lock.
struct Record
{
    std::mutex lock;
    int made = 0;
    std::vector<float> steps;
    int asked = 0;
    bool worldAtEnd = false;
    bool dropped = false;

    // Each run starts from nothing: the record outlives a round.
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        made = 0;
        steps.clear();
        asked = 0;
        worldAtEnd = false;
        dropped = false;
    }
};
Record g_record;

class RecordingSide final : public drive::DriveRenderSide
{
public:
    explicit RecordingSide(drive::DriveSession& session) : m_session(session) {}
    ~RecordingSide() override
    {
        // Asked before the lock is taken, so the record's mutex is not held during the call into
        // the session.
        const bool world = m_session.WithWorld([](W2WorldState&, WorldList*) {});
        std::lock_guard<std::mutex> hold(g_record.lock);
        g_record.worldAtEnd = world;
        g_record.dropped = true;
    }
    void Step(float seconds) override
    {
        std::lock_guard<std::mutex> hold(g_record.lock);
        g_record.steps.push_back(seconds);
    }
    uint64_t DrawnScene() const override
    {
        std::lock_guard<std::mutex> hold(g_record.lock);
        ++g_record.asked;
        return 0;
    }

private:
    // Not owned; the session must outlive this side, whose destructor still calls it.
    drive::DriveSession& m_session;
};

std::unique_ptr<drive::DriveRenderSide> MakeRecording(drive::DriveSession& session)
{
    {
        std::lock_guard<std::mutex> hold(g_record.lock);
        ++g_record.made;
    }
    return std::make_unique<RecordingSide>(session);
}

TEST(GameSampleDriveRenderSide, TheGameWindowsDriveStepsAndDrawsWithTheProgramsRenderSide)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    g_record.Clear();
    drive::SetDriveRenderSideMaker(&MakeRecording);
    drive::DriveOptions options;
    options.shaderFolder = VOSK_SOURCE_DIR "/data";
    game::GameSampleDriveSource source(options);
    std::string error;
    std::unique_ptr<game::GameDrive> open = source.Open(160, 120, error);
    ASSERT_NE(open, nullptr) << error;
    {
        std::lock_guard<std::mutex> hold(g_record.lock);
        EXPECT_EQ(g_record.made, 1);
    }
    // Compared exactly and in order below: a 0.25 split into smaller steps, or a dropped 0.0,
    // would fail.
    const std::vector<float> steps = {1.0f / 30.0f, 0.25f, 0.0f};
    for (float s : steps)
        open->Step(s);
    drive::DrivePicture picture;
    ASSERT_TRUE(open->Draw(picture, error)) << error;
    drive::DriveView view = drive::DriveOwnView();
    open->SetView(&view);
    ASSERT_TRUE(open->Draw(picture, error)) << error;
    // Three bytes a pixel: 160 * 120 * 3 = 57600.
    EXPECT_EQ(picture.rgb.size(), size_t(160 * 120 * 3));
    {
        std::lock_guard<std::mutex> hold(g_record.lock);
        EXPECT_EQ(g_record.steps, steps);
        // One frame was drawn before SetView and one after it, hence 2.
        EXPECT_EQ(g_record.asked, 2) << "each frame asks the side for its scene";
        EXPECT_FALSE(g_record.dropped);
    }
    // The record's lock must be free here, since the side's destructor takes the same
    // non-recursive mutex.
    open.reset();
    {
        std::lock_guard<std::mutex> hold(g_record.lock);
        EXPECT_TRUE(g_record.dropped);
        EXPECT_TRUE(g_record.worldAtEnd) << "the side outlived the drive's world";
    }
    // The maker is set globally, so it is cleared to keep later drives from getting the recording
    // side.
    drive::SetDriveRenderSideMaker(nullptr);
    PrecacheManager::Shutdown();
}

} // namespace gamesampledriverenderside
