/*
 * Checks that a mesh load request holds one use of its spec for as long as the request or a queued
 * copy of it exists, and that weak references add no use yet remember the spec's KUID. A recording
 * loader takes the requests, so their values can be compared after the queue has run them on
 * another thread. Both tests measure use counts against a baseline taken right after the spec is
 * created, so the results don't depend on how many uses creation itself takes.
 */
#include "ClassesTestSupport.h"

#include "mesh/GSMeshLoadRequest.h"

#include <thread>

using namespace classestest;

namespace {

class RecordingLoader : public GSMeshLoader
{
public:
    struct Call
    {
        KUID specKUID;
        bool watches;
        uint32_t meshIndex;
        KUID kuid;
        std::string path;
        bool delayed;
    };
    void LoadAssetMesh(SpecWeakReference spec, uint32_t meshIndex, KUID kuid, CXString path, bool delayed) override
    {
        // The weak reference is questioned during the call, so the entry tells whether the spec
        // was alive at that moment and not when the test looks later.
        calls.push_back({spec.GetKUID(), spec.Watches(), meshIndex, kuid, path.Text(), delayed});
    }
    std::vector<Call> calls;
};

using MeshRequestTest = ScriptsFixture;

TEST_F(MeshRequestTest, AQueuedRequestHoldsOneExtraUseOfItsSpecUntilItHasRun)
{
    const KUID kuid(400, 1, 0);
    SpecReference spec = manager->CreateSpec(kuid, nullptr, TagContainer::MakeNew());
    ASSERT_TRUE(spec);
    const uint32_t before = spec->GetUseCount();
    RecordingLoader loader;
    GSMeshLoadQueue queue;
    {
        GSMeshLoadRequest request(&loader, spec, 3, KUID(400, 2, 0), CXString("meshes/body.im"), true);
        EXPECT_EQ(spec->GetUseCount(), before + 1);
        ASSERT_TRUE(queue.Post(request));
        // One use belongs to the local request and one to the queue's copy, so leaving the inner
        // scope takes the count down by one.
        EXPECT_EQ(spec->GetUseCount(), before + 2);
    }
    // Only the queued copy holds a use now.
    EXPECT_EQ(spec->GetUseCount(), before + 1);
    // The loader's thread runs it.
    size_t ran = 0;
    std::thread thread([&] { ran = queue.RunQueued(); });
    // The join has to come before the checks, because ran and loader.calls are written by the
    // other thread without a lock.
    thread.join();
    EXPECT_EQ(ran, 1u);
    EXPECT_EQ(spec->GetUseCount(), before);
    ASSERT_EQ(loader.calls.size(), 1u);
    EXPECT_EQ(loader.calls[0].specKUID, kuid);
    EXPECT_TRUE(loader.calls[0].watches);
    EXPECT_EQ(loader.calls[0].meshIndex, 3u);
    EXPECT_EQ(loader.calls[0].kuid, KUID(400, 2, 0));
    EXPECT_EQ(loader.calls[0].path, "meshes/body.im");
    EXPECT_TRUE(loader.calls[0].delayed);

    // Running leaves the request's values in place.
    GSMeshLoadRequest kept(&loader, spec, 1, kuid, CXString("a.im"), true);
    kept.Run();
    kept.Run();
    // One call came from the queue and two from the direct runs.
    EXPECT_EQ(loader.calls.size(), 3u);
    EXPECT_EQ(spec->GetUseCount(), before + 1);

    // A closed queue takes nothing and keeps no use.
    queue.Close();
    EXPECT_FALSE(queue.Post(kept));
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(spec->GetUseCount(), before + 1);
}

TEST_F(MeshRequestTest, WeakReferencesTakeNoUseAndKeepTheirKUID)
{
    const SpecWeakReference none{SpecReference()};
    EXPECT_EQ(none.GetKUID(), KUID::Null());
    EXPECT_FALSE(none.Watches());
    EXPECT_FALSE(none.Lock());

    const KUID kuid(400, 3, 0);
    SpecReference spec = manager->CreateSpec(kuid, nullptr, TagContainer::MakeNew());
    ASSERT_TRUE(spec);
    const uint32_t before = spec->GetUseCount();
    SpecWeakReference weak(spec);
    SpecWeakReference copy(weak);
    EXPECT_EQ(spec->GetUseCount(), before);
    EXPECT_EQ(weak.GetKUID(), kuid);
    EXPECT_TRUE(copy.Watches());
    {
        SpecReference again = copy.Lock();
        EXPECT_EQ(again.Get(), spec.Get());
        EXPECT_EQ(spec->GetUseCount(), before + 1);
    }
    EXPECT_EQ(spec->GetUseCount(), before);
    // The spec goes: the references watch nothing and still know its KUID.
    spec.Release();
    // The manager is cleared as well, so that neither the test's reference nor the manager keeps
    // the spec alive for the checks below.
    manager->Clear();
    EXPECT_FALSE(weak.Watches());
    EXPECT_EQ(weak.GetKUID(), kuid);
    // A copy made after the spec is gone must take the KUID from the other weak reference, as
    // there is no spec left to ask.
    const SpecWeakReference late(weak);
    EXPECT_FALSE(late.Watches());
    EXPECT_EQ(late.GetKUID(), kuid);
    EXPECT_FALSE(late.Lock());
}

} // namespace
