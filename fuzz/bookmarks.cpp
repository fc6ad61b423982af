// Route editor bookmark files (".bmk", also the session's start bookmark) as
// routes and sessions bring them: whatever the bytes, the bookmarks and the
// start position read, and what was read saves to a file that reads again,
// holding as many bookmarks, save after save. (A save puts
// each position into its cell, and a position on or just short of a cell's
// edge can move to the next cell and back at later saves, as stored worlds
// expect of the coordinates' biased cell rule: the bytes of later saves are
// not compared.)

#include "FuzzSupport.h"
#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "memory/CXAutoReference.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <cstdint>
#include <filesystem>
#include <string>

VFUZZ_QUIET_INITIALIZE()

namespace {

// Keeps the camera the file places, and gives it back for the save.
class Camera : public GroundEditorCamera
{
public:
    void GetCamera(WorldCoordinate& position, float values[3]) override
    {
        position = m_position;
        for (int i = 0; i < 3; ++i)
            values[i] = m_values[i];
    }
    void PlaceCamera(const WorldCoordinate& position, const float values[3]) override
    {
        m_position = position;
        for (int i = 0; i < 3; ++i)
            m_values[i] = values[i];
    }

private:
    WorldCoordinate m_position;
    float m_values[3] = {0.0f, 0.0f, 0.0f};
};

// A saved file's size; -1 when it is not there (sizes are all the check compares).
std::intmax_t SizeOf(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : std::intmax_t(size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    static const std::string folder = vfuzz::ProcessFolder("bmk");
    if (!vfuzz::WriteFile(folder + "/in.bmk", data, size))
        return 0;
    static const CXAutoReference<HolvarAssetAccessor> accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.c_str()), CXString()));
    static GroundWorkerHost host;
    // The files written are scratch: they owe no sync to the disk, which
    // would otherwise be most of an input's time.
    vfuzz::NoSyncs noSyncs;
    GroundBookmark start;
    VFUZZ_CHECK(Ground::ReadStartBookmark(*accessor, CXString("in.bmk"), start));

    // One ground for every pass and input (building one is most of an
    // input's cost): a load that succeeds replaces all of its bookmarks and
    // the camera is new each pass, so nothing of one pass reaches the next.
    static Ground ground(host);
    Camera camera;
    ground.SetBookmarkFile(*accessor, CXString("in"));
    VFUZZ_CHECK(ground.LoadBookmarks(&camera));
    ground.SetBookmarkFile(*accessor, CXString("first"));
    VFUZZ_CHECK(ground.SaveBookmarks(&camera));
    const std::intmax_t first = SizeOf(folder + "/first.bmk");
    VFUZZ_CHECK(first >= 0);

    const char* from = "first";
    for (const char* name : {"second", "third"}) {
        Camera placed;
        ground.SetBookmarkFile(*accessor, CXString(from));
        VFUZZ_CHECK(ground.LoadBookmarks(&placed));
        ground.SetBookmarkFile(*accessor, CXString(name));
        VFUZZ_CHECK(ground.SaveBookmarks(&placed));
        from = name;
    }
    VFUZZ_CHECK(SizeOf(folder + "/second.bmk") == first);
    VFUZZ_CHECK(SizeOf(folder + "/third.bmk") == first);
    return 0;
}
