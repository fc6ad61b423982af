/*
 * Checks that a geometry object gets its declaration from a format key and its bind cache from the
 * back end, through a null back end that counts the caches made. One accepted Init is followed by
 * a refused one, which must change neither.
 */
#include "geometry/SimpleGeometry.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "nullbackend/RenderServerManagerNull.h"

#include <gtest/gtest.h>

using namespace E2;

namespace {

// Counts the bind caches the back end makes.
class CountingServer : public RenderServerManagerNull
{
public:
    int made = 0;
    VertexBindCache* CreateVertexBindCache() override
    {
        ++made;
        return RenderServerManagerNull::CreateVertexBindCache();
    }
};

} // namespace

TEST(SimpleGeometry, TakesTheSharedDeclarationAndABindCacheOfTheBackEnd)
{
    RegisterVertexFormatKeys();
    CountingServer server;
    RenderResource* object = server.RegisterClientObject(KindSimpleGeometry, Zel::String(""));
    auto* geometry = dynamic_cast<SimpleGeometry*>(object);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->GetDecl(), nullptr);
    EXPECT_EQ(geometry->GetBindCache(), nullptr);

    const Zel::PString format = VertexFormatKeys()[3];
    // Init is given no server, so this makes sure the published one is the counting server before
    // its count is trusted.
    ASSERT_EQ(RenderServerManager::GetPublished(), &server);
    ASSERT_TRUE(geometry->Init(format));
    EXPECT_EQ(server.made, 1);
    EXPECT_EQ(geometry->GetDecl(), GetVertexDecl(format));
    ASSERT_NE(geometry->GetBindCache(), nullptr);
    EXPECT_FALSE(geometry->GetBindCache()->BindGeometry(nullptr, nullptr, nullptr, geometry->GetDecl()));

    EXPECT_FALSE(geometry->Init(Zel::PString("NoSuchFormat")));
    // Still 1, since the unknown format is turned down without a second cache being made.
    EXPECT_EQ(server.made, 1);
    EXPECT_EQ(geometry->GetDecl(), GetVertexDecl(format)); // unchanged by the refused one
    EXPECT_TRUE(geometry->ReleaseResources());
    // The cache pointer is cleared while the object itself lives on until the Release below.
    EXPECT_EQ(geometry->GetBindCache(), nullptr);
    geometry->Release();
}
