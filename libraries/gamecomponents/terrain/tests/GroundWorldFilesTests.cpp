/*
 * Runs the ground's file handling and world origin against a real world whose single made part is
 * the ground. Each test first installs a services object, then builds the world, and does its work
 * inside a job posted to that world. The first test follows one asset folder through save, close,
 * unload, resume, clear and open; the second takes an origin from a region and carries it through
 * save, reset and load.
 */
#include "TerrainTestSupport.h"
#include "TestSupport.h"

#include "ground/GroundWorldFiles.h"
#include "ground/GroundWorldMember.h"
#include "state/W2WorldState.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

namespace groundworldfilestest {

// Installs itself on construction and puts null back on destruction, so it has to exist before the
// world asks for its members. Kinds other than Ground get null.
class GroundServices : public W2WorldMemberServices
{
public:
    GroundServices() { W2WorldMemberServices::Install(this); }
    ~GroundServices() override { W2WorldMemberServices::Install(nullptr); }
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

template <typename F>
bool OnWorldThread(W2WorldState& world, F&& body)
{
    return vosktest::RunPostedJob(world, body);
}

TEST(GroundWorldFiles, TheRoutesGroundFileIsWrittenReopenedAndReloadedOnDemand)
{
    vosktest::TempFolder temp("vosk-ground-files");
    GroundServices services;
    GroundWorldFiles files;
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("GroundFiles"));
    auto folder = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString("test")));
    // The body returns void, as the ASSERT macros inside it require; a failed one leaves the body
    // but not the test.
    ASSERT_TRUE(OnWorldThread(*world, [&] {
        Ground& ground = *GroundWorldMember::FindGround(*world);
        GSECTION* origin = ground.GetSectionByIndex(0);
        // Checked before the first use, since the steps below call through this pointer.
        ASSERT_NE(origin, nullptr);
        origin->LoadNow();
        ASSERT_TRUE(files.SaveToAsset(*world, *folder, CXString("mapfile.gnd")));
        EXPECT_TRUE(std::filesystem::exists(temp / "mapfile.gnd"));
        EXPECT_EQ(files.GetFileAccessor(*world).Get(), folder.Get());

        // Around a commit: the file closed, the sections kept until it succeeded.
        files.CloseFile(*world);
        EXPECT_TRUE(origin->IsLoaded());
        files.UnloadAllSections(*world);
        EXPECT_FALSE(origin->IsLoaded());
        files.ResumeGroundFile(*world, folder.Get());
        // Resuming is given the folder but no file name, and the same accessor has to come back.
        EXPECT_EQ(files.GetFileAccessor(*world).Get(), folder.Get());
        origin->LoadNow();
        EXPECT_TRUE(origin->IsLoaded()) << "a section loads again from the reopened file";

        // Clearing first makes the count of 1 below proof that opening the file brought the
        // section back.
        files.Clear(*world);
        EXPECT_EQ(ground.CountSections(), 0);
        files.OpenForLoad(*world, *folder, CXString("mapfile.gnd"));
        EXPECT_EQ(ground.CountSections(), 1);
    }));
    // Ends the world while the folder is still referenced here; left to scope exit, the folder's
    // reference would go first.
    world.reset();
}

TEST(GroundWorldFiles, TheWorldOriginComesFromTheRouteOrItsRegion)
{
    GroundServices services;
    GroundWorldFiles files;
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("GroundOrigin"));
    ASSERT_TRUE(OnWorldThread(*world, [&] {
        EXPECT_TRUE(files.IsWorldOriginZero(*world));
        TagContainer region = TagContainer::MakeNew();
        const float latitude[3] = {33, 30, -1};
        const float longitude[3] = {151, 15, 1};
        region.SetFloatArray(Zel::PString("latitude"), latitude, 3);
        region.SetFloatArray(Zel::PString("longitude"), longitude, 3);
        region.SetFloat(Zel::PString("altitude"), 12.0f);
        files.SetWorldOriginFromRegion(*world, region);
        EXPECT_FALSE(files.IsWorldOriginZero(*world));
        // Degrees, minutes and a sign make the angle: 33 + 30 / 60 = 33.5, times -1 gives -33.5.
        EXPECT_NEAR(files.GetWorldOriginLatitude(*world), -33.5, 1e-6);

        // Saved before the reset, so the value read at the end can come only from the container.
        const TagContainer saved = files.SaveWorldOrigin(*world);
        files.ResetWorldOrigin(*world);
        EXPECT_TRUE(files.IsWorldOriginZero(*world));
        files.LoadWorldOrigin(*world, saved);
        EXPECT_NEAR(files.GetWorldOriginLatitude(*world), -33.5, 1e-6);
    }));
    world.reset();
}

} // namespace groundworldfilestest
