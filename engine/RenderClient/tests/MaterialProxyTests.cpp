#include "buffers/ClientUniformBuffer.h"
#include "material/ClientMaterial.h"

#include "RecordingServerInterface.h"
#include "manager/ServerBinding.h"
#include "server/ServerInterfaceMain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

CXAutoReference<ClientTexture> NamedTexture(const char* name, int32_t state)
{
    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    texture->SetName(Zel::PString(name));
    CXAutoReference<ClientTextureBuffer> buffer = ClientTextureBuffer::Create();
    buffer->SetLoadState(state);
    texture->SetBuffer(buffer.Get(), false);
    return texture;
}

TEST(MaterialProxies, TexturesKeepOneSlotPerName)
{
    RecordingServerInterface server;
    auto* material = new ClientMaterial();
    auto loaded = NamedTexture("grass.texture", 1);
    auto pending = NamedTexture("rock.texture", 2);
    const Zel::PString diffuse("diffuse");
    const Zel::PString normal("normal");
    server.Take();

    EXPECT_FALSE(material->SetTexture(diffuse, loaded.Get()));
    EXPECT_TRUE(material->SetTexture(diffuse, pending.Get()));
    EXPECT_EQ(material->GetTextureCount(), 1u);
    EXPECT_EQ(material->GetTextureName(0), Zel::PString("rock.texture"));
    EXPECT_FALSE(material->ReplaceTexture(normal, loaded.Get())); // no such slot
    EXPECT_FALSE(material->SetTexture(normal, nullptr));
    EXPECT_FALSE(material->ReplaceTexture(normal, loaded.Get())); // the slot holds none
    EXPECT_FALSE(material->ReplaceTexture(diffuse, nullptr));
    EXPECT_TRUE(material->ReplaceTexture(diffuse, loaded.Get()));
    EXPECT_EQ(material->GetTextureName(0), Zel::PString("rock.texture")); // kept by a replace
    const std::string t1 = "#" + std::to_string(loaded->GetServerHandle());
    const std::string t2 = "#" + std::to_string(pending->GetServerHandle());
    EXPECT_EQ(server.Take(), (Calls{"SetMaterialTexture #1 diffuse " + t1, "SetMaterialTexture #1 diffuse " + t2,
                                    "SetMaterialTexture #1 normal #0", "SetMaterialTexture #1 diffuse " + t1}));
    EXPECT_EQ(material->GetTexture(diffuse).Get(), loaded.Get());
    EXPECT_FALSE(material->GetTexture(Zel::PString("specular")));
    EXPECT_EQ(material->GetSlotName(1), normal);
    EXPECT_EQ(material->GetSlotName(2), Zel::PString());
    EXPECT_EQ(material->GetTextureName(9), Zel::PString());

    EXPECT_EQ(material->GetTextureState(), 1);
    material->SetTexture(normal, pending.Get());
    EXPECT_EQ(material->GetTextureState(), 2); // one loaded, one pending
    pending->GetBuffer()->SetLoadState(0);
    EXPECT_EQ(material->GetTextureState(), 0);
    material->Release();
    EXPECT_EQ(server.Take().back(), "Release #1");
}

TEST(MaterialProxies, AlphaBelowOneSwitchesAnOpaqueMaterialOnce)
{
    RecordingServerInterface server;
    auto* material = new ClientMaterial();
    material->SetBlendMode(ClientMaterial::kBlendOpaque);
    server.Take();
    material->SetAlpha(1.0f); // the colour's alpha already
    EXPECT_TRUE(server.Take().empty());
    material->SetAlpha(0.5f);
    material->SetAlpha(0.4f);
    material->SetAlpha(1.0f);
    material->SetDiffuseColour(0.2f, 0.4f, 0.6f, 1.0f);
    material->SetDiffuseColour(0.2f, 0.4f, 0.6f, 1.0f);
    EXPECT_EQ(server.Take(),
              (Calls{"SetMaterialParameter #1 matDiffuse type=7 (0, 0, 0, 0.5)", "SetMaterialOverride #1 3",
                     "SetMaterialParameter #1 matDiffuse type=7 (0, 0, 0, 0.4)",
                     "SetMaterialParameter #1 matDiffuse type=7 (0, 0, 0, 1)",
                     "SetMaterialParameter #1 matDiffuse type=7 (0.2, 0.4, 0.6, 1)"}));
    EXPECT_EQ(material->GetBlendMode(), ClientMaterial::kBlendBlended);
    material->Release();
}

// A float or an int reaches the server in the parameter's payload itself,
// wherever the caller keeps it; the other types still point at their data.
TEST(MaterialProxies, FloatAndIntParametersGoInPlace)
{
    RecordingServerInterface server;
    auto* material = new ClientMaterial();
    server.Take();
    const float power = 2.5f;
    const int32_t mode = -3;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    MaterialParameter p;
    p.count = 1;
    p.type = 0;
    p.value = &power;
    material->SetParameter(Zel::PString("specPower"), p);
    p.type = 1;
    p.value = &mode;
    material->SetParameter(Zel::PString("mode"), p);
    p.value = nullptr; // nothing to send
    material->SetParameter(Zel::PString("none"), p);
    p.type = 4;
    p.value = colour;
    material->SetParameter(Zel::PString("tint"), p);
    EXPECT_EQ(server.Take(), (Calls{"SetMaterialParameter #1 specPower type=0 (2.5)",
                                    "SetMaterialParameter #1 mode type=1 (-3)",
                                    "SetMaterialParameter #1 tint type=4 (0.25, 0.5, 0.75, 1)"}));
    material->Release();
}

// A handle names an object of the server that made it (another server's
// same number is another object): a material keeps to the interface that
// made its object after another became the process's, and sends nothing at
// all once that interface is gone, the sky's parameters and its release
// included, while a material made on the new one is the new one's.
TEST(MaterialProxies, AMaterialKeepsToTheServerThatMadeItsObject)
{
    auto first = std::make_unique<RecordingServerInterface>();
    ASSERT_EQ(E2::ServerInterface::Get(), first.get());
    auto* material = new ClientMaterial();
    RecordingServerInterface second; // made beside it, then the process's
    E2::ServerBinding::Publish(E2::ServerBinding::kInterface, &second);
    ASSERT_EQ(E2::ServerInterface::Get(), &second);
    auto* other = new ClientMaterial();
    first->Take();
    second.Take();
    const float top = 0.5f;
    MaterialParameter p;
    p.count = 1;
    p.type = 0;
    p.value = &top;
    const Zel::PString name("skyColorTop");
    material->SetParameter(name, p);
    other->SetParameter(name, p);
    EXPECT_EQ(first->Take(), (Calls{"SetMaterialParameter #1 skyColorTop type=0 (0.5)"}));
    EXPECT_EQ(second.Take(), (Calls{"SetMaterialParameter #1 skyColorTop type=0 (0.5)"}));

    first.reset();
    material->SetParameter(name, p);
    material->SetDiffuseColour(0.1f, 0.2f, 0.3f, 1.0f);
    material->SetDescriptor({Zel::PString("SkyDome"), Zel::PString("sky")});
    material->Release();
    EXPECT_TRUE(second.Take().empty()) << "nothing of a gone server's material reaches another";
    other->Release();
    EXPECT_EQ(second.Take(), (Calls{"Release #1"}));
}

// A proxy of another thread's interface holds it for the calls of one
// operation: the interface's destruction waits until the use ends, and a
// departing or destroyed interface is handed to no new use.
TEST(MaterialProxies, AnInterfaceHeldInUseIsDestroyedOnlyOnceTheUseEnds)
{
    auto first = std::make_unique<RecordingServerInterface>();
    const E2::ServerInterface* const raw = first.get();
    E2::ServerUse use = E2::ServerInterface::Use(first.get());
    ASSERT_TRUE(use);
    EXPECT_EQ(use.Get(), raw);
    std::atomic<bool> gone{false};
    std::thread destroyer([&] {
        first.reset();
        gone.store(true);
    });
    bool departing = false;
    for (int i = 0; i < 2000 && !departing; ++i) {
        departing = !E2::ServerInterface::IsLive(raw);
        if (!departing)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(departing);
    EXPECT_FALSE(E2::ServerInterface::Use(const_cast<E2::ServerInterface*>(raw))) << "no new use once departing";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(gone.load()) << "the destruction waits for the use";
    EXPECT_EQ(use->GetBufferLoadState(12345), 0) << "the interface is whole while used";
    use = E2::ServerUse();
    destroyer.join();
    EXPECT_TRUE(gone.load());
    EXPECT_FALSE(E2::ServerInterface::Use(const_cast<E2::ServerInterface*>(raw)));
}

TEST(MaterialProxies, ObjectsParametersAndClones)
{
    RecordingServerInterface server;
    auto* material = new ClientMaterial();
    material->SetDescriptor({Zel::PString("StdOneTex"), Zel::PString("brick")});
    auto texture = NamedTexture("brick.texture", 1);
    material->SetTexture(Zel::PString("diffuse"), texture.Get());
    auto* unloaded = new ClientUniformBuffer();
    material->SetObject(Zel::PString("materialBlock0"), nullptr);
    material->SetObject(Zel::PString("materialBlock0"), unloaded); // no server object yet
    ASSERT_TRUE(unloaded->LoadData(new uint8_t[16](), 16, ClientBuffer::kModeTransient));
    material->SetObject(Zel::PString("materialBlock0"), unloaded);
    const float value = 0.25f;
    MaterialParameter scale;
    scale.type = 0;
    scale.count = 1;
    scale.value = &value;
    material->SetParameter(Zel::PString("texScale"), scale);
    material->SetDrawGroup(2);
    server.Take();

    CXAutoReference<ClientMaterial> copy = material->Clone();
    EXPECT_EQ(server.Take(), (Calls{"Register #3 Material", "EnsureMaterialProxy #3 #1"}));
    EXPECT_TRUE(copy->HasDescriptor());
    EXPECT_EQ(copy->GetDescriptor().GetInstanceName(), Zel::PString("brick"));
    EXPECT_EQ(copy->GetTexture(Zel::PString("diffuse")).Get(), texture.Get());
    EXPECT_EQ(copy->GetTextureName(0), Zel::PString("brick.texture"));
    EXPECT_EQ(copy->GetDrawGroup(), 2) << "a clone files its stitched chunks as the original does";
    EXPECT_EQ(ClientMaterial().GetDrawGroup(), 0);
    copy.Reset();
    material->Release();
    unloaded->Release();
    EXPECT_EQ(server.LiveObjects(), 0u);
}

// As the precache world's sky: a thread that keeps setting a material's
// parameter through the process's interface while its server stops (closed
// first, withdrawn at the end of the stop) and still runs as the process
// exits. The counter is relaxed so that nothing but the interface itself
// orders the thread's calls before the main thread's end; ThreadSanitizer
// fails the exit (code 66) when the stopped interface is freed under them.
int SetParametersWhileTheServerStopsAndTheProcessExits()
{
    auto* server = new E2::ServerInterfaceMain();
    if (!server->Initialize() || E2::ServerInterface::Get() != server)
        return 2;
    static ClientMaterial* material = new ClientMaterial(); // the thread never lets it go
    static std::atomic<uint64_t> sent{0};
    std::thread([] {
        const Zel::PString name("skyColorTop");
        const float top = 0.5f;
        MaterialParameter value;
        value.type = 0;
        value.count = 1;
        value.value = &top;
        for (;;) {
            material->SetParameter(name, value);
            sent.fetch_add(1, std::memory_order_relaxed);
        }
    }).detach();
    const auto sentAtLeast = [](uint64_t count) {
        while (sent.load(std::memory_order_relaxed) < count)
            std::this_thread::yield();
    };
    sentAtLeast(200);
    server->CloseAndDrain(); // the stop's last drain: later calls are refused
    sentAtLeast(sent.load(std::memory_order_relaxed) + 200);
    E2::ServerInterfaceMain::Retire(server);
    return E2::ServerInterface::Get() == nullptr ? 0 : 3;
}

TEST(MaterialProxiesDeathTest, AStoppedServersInterfaceStaysWholeForAThreadStillSendingAsTheProcessExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(SetParametersWhileTheServerStopsAndTheProcessExits()), ::testing::ExitedWithCode(0), "");
}

} // namespace
