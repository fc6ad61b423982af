#include "DriveObjectCamera.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A camera target that writes down what its cameras tell it.
struct RecordingTarget final : CameraTarget
{
    explicit RecordingTarget(std::vector<std::string>& heard, const char* name) : heard(heard), name(name) {}
    void OnCameraAttached(TargetCamera*) override { heard.push_back(name + " attached"); }
    void OnCameraDetached(TargetCamera*) override { heard.push_back(name + " detached"); }
    void SetActiveCamera(TargetCamera* camera) override
    {
        heard.push_back(name + (camera ? " active" : " inactive"));
    }
    std::vector<std::string>& heard;
    std::string name;
};

} // namespace

// The stand-in of the showing module's camera is on one target at a time:
// following another leaves the first (told, and off its list), the same one
// again tells nothing, none leaves it, and going away leaves the target it
// is on.
TEST(DriveObjectCamera, FollowsOneTargetAtATimeAndLeavesItWhenItGoes)
{
    std::vector<std::string> heard;
    RecordingTarget lever(heard, "lever"), signal(heard, "signal");
    {
        drive::DriveObjectCamera camera;
        camera.Follow(&lever);
        camera.Follow(&lever);
        EXPECT_EQ(camera.Following(), &lever);
        EXPECT_EQ(lever.GetCameraCount(), 1u);
        camera.Follow(&signal);
        EXPECT_EQ(lever.GetCameraCount(), 0u);
        EXPECT_EQ(signal.GetCameraCount(), 1u);
        camera.Follow(nullptr);
        EXPECT_EQ(signal.GetCameraCount(), 0u);
        EXPECT_EQ(camera.Following(), nullptr);
        camera.Follow(&lever);
    }
    EXPECT_EQ(lever.GetCameraCount(), 0u) << "left as the camera went";
    EXPECT_EQ(heard, (std::vector<std::string>{"lever active", "lever attached", "lever detached", "lever inactive",
                                               "signal active", "signal attached", "signal detached",
                                               "signal inactive", "lever active", "lever attached",
                                               "lever detached", "lever inactive"}));
}

// A target that goes first (its object deleted) lets go of the camera: the
// camera follows nothing and touches it no more.
TEST(DriveObjectCamera, ATargetThatGoesFirstIsForgotten)
{
    std::vector<std::string> heard;
    drive::DriveObjectCamera camera;
    {
        auto lever = std::make_unique<RecordingTarget>(heard, "lever");
        camera.Follow(lever.get());
        ASSERT_EQ(camera.Following(), lever.get());
    }
    EXPECT_EQ(camera.Following(), nullptr);
    heard.clear();
    RecordingTarget signal(heard, "signal");
    camera.Follow(&signal);
    EXPECT_EQ(heard, (std::vector<std::string>{"signal active", "signal attached"}));
}
