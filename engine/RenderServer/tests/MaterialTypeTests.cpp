// The material types the server makes proxies of by name, the built-in
// unlit types' texture slot, and a material taking a proxy of its
// descriptor's type through the client interface.

#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "materials/MaterialTypeRegistry.h"
#include "materials/RenderMaterial.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "threads/ZelClock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace materialtypetests {

using namespace E2;
using RenderIface::RenderMaterialDescriptor;

TEST(MaterialTypes, ProxiesAreMadeByNameAndTheNewestMakerWins)
{
    MaterialTypeRegistry& types = MaterialTypeRegistry::Get();
    const RenderMaterialDescriptor descriptor;
    // The second spelling differs from the first only in case, so lookup has to ignore case. The
    // textured and untextured types are expected to share one mask and to have no blend group.
    for (const char* name : {"UnlitZeroTex", "unlitzerotex", "UnlitOneTex"}) {
        SCOPED_TRACE(name);
        MaterialProxy* proxy = types.Make(name, descriptor);
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->GetMaterialMask(), UnlitMaterialProxy::kUnlitTypeFlags);
        EXPECT_EQ(proxy->GetBlendGroup(), MaterialProxy::kNoBlend);
        proxy->Release();
    }
    // An unknown name and a null name both give a null proxy, not a fallback type.
    EXPECT_EQ(types.Make("NoSuchType", descriptor), nullptr);
    EXPECT_EQ(types.Make(nullptr, descriptor), nullptr);
    EXPECT_FALSE(types.IsRegistered("NoSuchType"));

    // A back end's maker covers the built-in one until it is taken back.
    int made = 0;
    // The maker holds a reference to the local counter, so it must be unregistered before this
    // test returns. The token is what identifies this registration among others under the same
    // name.
    const uint64_t token = types.Register("UnlitZeroTex", [&made](const RenderMaterialDescriptor&) -> MaterialProxy* {
        ++made;
        return new MaterialProxy(1, MaterialProxy::kDecal);
    });
    MaterialProxy* covered = types.Make("UnlitZeroTex", descriptor);
    ASSERT_NE(covered, nullptr);
    // kDecal sets the new maker's proxy apart from the built-in one, which reports kNoBlend.
    EXPECT_EQ(covered->GetBlendGroup(), MaterialProxy::kDecal);
    covered->Release();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(types.Unregister(token));
    // A token works once: the second attempt finds nothing to remove and reports false.
    EXPECT_FALSE(types.Unregister(token));
    MaterialProxy* uncovered = types.Make("UnlitZeroTex", descriptor);
    EXPECT_EQ(uncovered->GetBlendGroup(), MaterialProxy::kNoBlend);
    uncovered->Release();
    // Still 1, so the last proxy came from the built-in maker and not from the lambda.
    EXPECT_EQ(made, 1);
}

TEST(MaterialTypes, OnlyTheTexturedUnlitTypeTakesItsTextureAndACopyHoldsIt)
{
    auto* plain = new UnlitMaterialProxy(false);
    auto* textured = new UnlitMaterialProxy(true);
    auto* texture = new RenderResource();
    // The untextured type refuses even the right slot name, and the textured one refuses any name
    // but its own, compared without regard to case.
    EXPECT_FALSE(plain->SetTexture("texture0", texture));
    EXPECT_FALSE(textured->SetTexture("texture1", texture));
    EXPECT_TRUE(textured->SetTexture("Texture0", texture));
    EXPECT_EQ(textured->GetTexture(), texture);
    // One reference from creation and one from the textured proxy. The two refused calls took
    // none, or the count would be higher.
    EXPECT_EQ(texture->GetRefCount(), 2);

    // A material changes a proxy a draw holds through a copy that keeps the texture.
    auto* material = new RenderMaterial();
    // The test keeps its own reference to the proxy, so the material is not its sole holder. That
    // sharing is what makes the next change go to a copy.
    material->SetProxy(textured);
    MaterialParameter value;
    EXPECT_FALSE(material->SetParameter("emissive", value)); // no parameter slots, but the proxy was copied
    MaterialProxy* copy = material->GetProxy();
    EXPECT_NE(copy, textured);
    EXPECT_EQ(dynamic_cast<UnlitMaterialProxy*>(copy)->GetTexture(), texture);
    // Creator, original proxy and copy hold one reference each: 1 + 1 + 1 = 3.
    EXPECT_EQ(texture->GetRefCount(), 3);
    // Null empties the slot of the material's copy only. The original still holds the texture, so
    // the count falls from 3 to 2 and not to 1.
    EXPECT_TRUE(material->SetTexture("texture0", nullptr));
    EXPECT_EQ(texture->GetRefCount(), 2);
    material->Release();
    textured->Release();
    plain->Release();
    // With both proxies gone only the creating reference is left, which shows that the proxies
    // gave back what they took.
    EXPECT_EQ(texture->GetRefCount(), 1);
    texture->Release();
}

TEST(MaterialTypes, AMaterialTakesAProxyOfItsDescriptorsType)
{
    RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    ServerInterfaceMain* iface = server.GetInterface();
    uint64_t material = iface->RegisterClientObject(KindMaterial, Zel::String());
    uint64_t unknown = iface->RegisterClientObject(KindMaterial, Zel::String());
    uint64_t clone = iface->RegisterClientObject(KindMaterial, Zel::String());
    iface->SetMaterialDescriptor(material, RenderMaterialDescriptor(Zel::PString("UnlitOneTex"), Zel::PString("m")));
    iface->SetMaterialDescriptor(unknown, RenderMaterialDescriptor(Zel::PString("NoSuchType"), Zel::PString("u")));
    // The clone gets no descriptor of its own; its proxy has to come from the source material,
    // whose descriptor was sent just before.
    iface->EnsureMaterialProxy(clone, material);
    std::atomic<int> state{0};
    RenderResource* m = iface->GetServerObject(&material);
    RenderResource* u = iface->GetServerObject(&unknown);
    RenderResource* c = iface->GetServerObject(&clone);
    // The proxies are inspected on the queue thread, behind the commands sent above, so those have
    // taken effect by then. The object pointers are captured by value, having been looked up on
    // the client side.
    server.RunOnQueueThread([&state, m, u, c] {
        auto* made = dynamic_cast<UnlitMaterialProxy*>(dynamic_cast<RenderMaterial*>(m)->GetProxy());
        auto* copied = dynamic_cast<UnlitMaterialProxy*>(dynamic_cast<RenderMaterial*>(c)->GetProxy());
        // Three results in one: the named type gives a textured proxy, the unknown type leaves its
        // material without one, and the clone has a textured proxy that is a separate object.
        const bool ok = made && made->IsTextured() && !dynamic_cast<RenderMaterial*>(u)->GetProxy() && copied &&
                        copied != made && copied->IsTextured();
        // 1 means the checks held and 2 that they did not, while 0 stays reserved for a job that
        // has not run, so the wait below can end on either outcome.
        state.store(ok ? 1 : 2);
    });
    // Gives up after 2000 sleeps of 2 ms, about 4 seconds. A job that never ran then shows as 0 in
    // the check that follows.
    for (int i = 0; i < 2000 && state.load() == 0; ++i)
        Zel::Sleep(2);
    EXPECT_EQ(state.load(), 1);
    // The client's handles are given back while the server is still running, ahead of the
    // shutdown.
    for (uint64_t* h : {&material, &unknown, &clone})
        iface->ReleaseServerObject(h);
    EXPECT_TRUE(server.Shutdown());
    Zel::EventThreadManager::DeleteExisting();
}

} // namespace materialtypetests
