// The preview renderer's server: the program's running one when there is
// one (no second server beside it, the program's still the published one and
// still loading afterwards), a server of its own only without one.

#include "AssetPreviewRenderer.h"

#include "PictureServer.h"
#include "client/ClientDrawing.h"
#include "client/ClientTextures.h"
#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "manager/RenderServerManager.h"
#include "manager/ServerBinding.h"
#include "server/ServerInterfaceMain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace assetpreviewrenderertests {

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr uint8_t kRed[3] = {200, 40, 30};

// A 4 m square of level ground in red, at the origin, facing up.
PreviewMesh RedSquare()
{
    PreviewMesh mesh;
    const float c[4][3] = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& tri : corners) {
        PreviewMesh::Triangle t{};
        for (int k = 0; k < 3; ++k)
            for (int d = 0; d < 3; ++d) {
                t.corner[k][d] = c[tri[k]][d];
                t.normal[k][d] = d == 2 ? 1.0f : 0.0f;
            }
        t.colour = uint32_t(kRed[0]) | uint32_t(kRed[1]) << 8 | uint32_t(kRed[2]) << 16 | 0xFF000000u;
        mesh.triangles.push_back(t);
    }
    mesh.boxMin[0] = mesh.boxMin[1] = -2;
    mesh.boxMax[0] = mesh.boxMax[1] = 2;
    return mesh;
}

bool NearRed(const PreviewPicture& p, int32_t x, int32_t y)
{
    const uint8_t* at = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(at[k]) - int(kRed[k])) > 4)
            return false;
    return true;
}

// The square seen from above: red at the centre, sky in the corner.
void ExpectSquareDrawn(AssetPreviewRenderer& renderer, int32_t width = kWidth, int32_t height = kHeight)
{
    const double eye[3] = {0.0, -0.5, 6.0}, target[3] = {0.0, 0.0, 0.0};
    PreviewPicture picture;
    std::string error;
    ASSERT_TRUE(renderer.Draw(RedSquare(), eye, target, picture, error)) << error;
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    EXPECT_TRUE(NearRed(picture, width / 2, height / 2)) << "the square in full sun keeps its colour";
    const uint8_t* corner = picture.rgb.data();
    EXPECT_EQ(int(corner[0]), int(AssetPreviewRenderer::kSky[0]));
    EXPECT_EQ(int(corner[2]), int(AssetPreviewRenderer::kSky[2]));
}

// A buffer loads on the server's client interface.
bool Loads(E2::RenderServerManager& server)
{
    E2::ServerInterfaceMain* iface = server.GetInterface();
    if (!iface)
        return false;
    const uint16_t indices[3] = {0, 1, 2};
    uint64_t buffer = E2::LoadClientBuffer(*iface, E2::KindIndexBuffer, indices, 3, 2, nullptr);
    const bool loaded = buffer != 0 && E2::WaitForClientBuffer(*iface, buffer);
    if (buffer)
        iface->ReleaseServerObject(&buffer);
    return loaded;
}

TEST(AssetPreviewRendererServer, WithTheProgramsServerRunningAPreviewDrawsOnItAndStartsNone)
{
    {
        E2::PictureServer program;
        ASSERT_TRUE(program.Start(320, 240, VOSK_SOURCE_DIR "/data"));
        ASSERT_EQ(E2::RenderServerManager::GetPublished(), &program.Manager());
        const int32_t servers = E2::ServerBinding::Count();
        {
            AssetPreviewRenderer preview;
            std::string error;
            ASSERT_TRUE(preview.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
            EXPECT_FALSE(preview.DrawsOnItsOwnServer());
            EXPECT_EQ(E2::ServerBinding::Count(), servers) << "no server made";
            EXPECT_EQ(E2::RenderServerManager::GetPublished(), &program.Manager()) << "no server of its own";
            ExpectSquareDrawn(preview);
            // A new size keeps to the program's server.
            ASSERT_TRUE(preview.Start(80, 60, VOSK_SOURCE_DIR "/data", error)) << error;
            EXPECT_FALSE(preview.DrawsOnItsOwnServer());
            ExpectSquareDrawn(preview, 80, 60);
        }
        // The program's server is still the published one and still loads
        // and draws once the preview is gone.
        EXPECT_EQ(E2::RenderServerManager::GetPublished(), &program.Manager());
        EXPECT_EQ(E2::ServerInterface::Get(), program.Manager().GetInterface());
        EXPECT_TRUE(Loads(program.Manager()));
        AssetPreviewRenderer again;
        std::string error;
        ASSERT_TRUE(again.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
        EXPECT_FALSE(again.DrawsOnItsOwnServer());
        ExpectSquareDrawn(again);
    }
    Zel::EventThreadManager::DeleteExisting();
}

TEST(AssetPreviewRendererServer, WithoutARunningServerAPreviewStartsItsOwnAndStopsIt)
{
    ASSERT_EQ(E2::RenderServerManager::GetPublished(), nullptr);
    {
        AssetPreviewRenderer preview;
        std::string error;
        ASSERT_TRUE(preview.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
        EXPECT_TRUE(preview.DrawsOnItsOwnServer());
        ASSERT_NE(E2::RenderServerManager::GetPublished(), nullptr);
        ExpectSquareDrawn(preview);
        // A restart at a new size makes a new server of its own, never
        // taking its old one for the program's.
        ASSERT_TRUE(preview.Start(80, 60, VOSK_SOURCE_DIR "/data", error)) << error;
        EXPECT_TRUE(preview.DrawsOnItsOwnServer());
        ExpectSquareDrawn(preview, 80, 60);
    }
    EXPECT_EQ(E2::RenderServerManager::GetPublished(), nullptr) << "its server stopped with it";
}

// A texture loads on the server's client interface.
bool LoadsATexture(E2::RenderServerManager& server)
{
    E2::ServerInterfaceMain* iface = server.GetInterface();
    if (!iface)
        return false;
    const std::vector<uint8_t> texels(4 * 4 * 4, 0x80);
    uint64_t texture = E2::LoadClientTexture(*iface, texels.data(), texels.size(), 4, 4);
    if (!texture)
        return false;
    iface->ReleaseServerObject(&texture);
    return true;
}

// Two servers of one process, one stopped while the other runs, in either
// order: the remaining one is the published server, and it still loads
// buffers and textures and draws a preview.
TEST(AssetPreviewRendererServer, OfTwoServersTheRemainingOneStillLoadsAndDrawsInEitherStopOrder)
{
    for (const bool firstStopsFirst : {false, true}) {
        SCOPED_TRACE(firstStopsFirst ? "the first stops first" : "the second stops first");
        auto first = std::make_unique<E2::PictureServer>();
        ASSERT_TRUE(first->Start(320, 240, VOSK_SOURCE_DIR "/data"));
        auto second = std::make_unique<E2::PictureServer>();
        ASSERT_TRUE(second->Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data"));
        EXPECT_EQ(E2::RenderServerManager::GetPublished(), &first->Manager()) << "the first started stays published";
        EXPECT_TRUE(Loads(first->Manager()));
        EXPECT_TRUE(Loads(second->Manager()));

        std::unique_ptr<E2::PictureServer>& remaining = firstStopsFirst ? second : first;
        (firstStopsFirst ? first : second).reset();
        EXPECT_EQ(E2::RenderServerManager::GetPublished(), &remaining->Manager());
        EXPECT_EQ(E2::ServerInterface::Get(), remaining->Manager().GetInterface());
        EXPECT_TRUE(Loads(remaining->Manager()));
        EXPECT_TRUE(LoadsATexture(remaining->Manager()));
        {
            AssetPreviewRenderer preview;
            std::string error;
            ASSERT_TRUE(preview.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
            EXPECT_FALSE(preview.DrawsOnItsOwnServer()) << "it draws on the remaining server";
            ExpectSquareDrawn(preview);
        }
        remaining.reset();
        EXPECT_EQ(E2::RenderServerManager::GetPublished(), nullptr);
        EXPECT_EQ(E2::ServerInterface::Get(), nullptr);
    }
    Zel::EventThreadManager::DeleteExisting();
}

TEST(AssetPreviewRendererServer, ASizeOutOfRangeIsRefused)
{
    AssetPreviewRenderer preview;
    std::string error;
    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-1, 10}, std::pair{4097, 10}}) {
        EXPECT_FALSE(preview.Start(w, h, VOSK_SOURCE_DIR "/data", error)) << w << "x" << h;
        EXPECT_EQ(error, "the picture's size is out of range");
        EXPECT_FALSE(preview.DrawsOnItsOwnServer());
    }
}

} // namespace assetpreviewrenderertests
