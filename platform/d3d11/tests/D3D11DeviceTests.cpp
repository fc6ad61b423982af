/*
 * Exercises D3D11CreateDevice through an installed factory, and the recording device's chain of
 * DXGI objects. The fixture's tests fill the factory slot with a RecordingDeviceFactory, ask for a
 * device through Create, and compare what the caller got with the requests the factory logged.
 * That slot outlives a single test, so the fixture empties it after each one. The last test makes
 * its RecordingDevice directly, without the slot, and checks the Recorder's call log, armed
 * failures and count of live objects.
 */
#include "D3D11Device.h"
#include "D3D11Recording.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace d3d11rec;

namespace {

// Every test leaves the default (no device) installed.
class DeviceFactoryTest : public ::testing::Test
{
protected:
    // An empty factory clears the slot. The first test relies on this, since it expects to find no
    // factory whatever ran before it.
    void TearDown() override { D3D11InstallDeviceFactory({}); }

    // The level count is the list's own size, so an empty list reaches D3D11CreateDevice as a
    // count of 0. The three out-pointers are passed on as they are, and callers give null for
    // those they don't need.
    static HRESULT Create(std::vector<D3D_FEATURE_LEVEL> levels, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context)
    {
        return D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels.data(), UINT(levels.size()),
                                 D3D11_SDK_VERSION, device, level, context);
    }
};

} // namespace

TEST_F(DeviceFactoryTest, WithoutAnInstalledFactoryNoDeviceIsMade)
{
    // Both pointers start non-null so that the null checks below prove the call wrote to them.
    // With a null start they would pass even if the call left them alone.
    ID3D11Device* device = reinterpret_cast<ID3D11Device*>(1);
    ID3D11DeviceContext* context = reinterpret_cast<ID3D11DeviceContext*>(1);
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_10_0;
    EXPECT_FALSE(D3D11HasDeviceFactory());
    EXPECT_EQ(Create({D3D_FEATURE_LEVEL_11_0}, &device, &level, &context), DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(context, nullptr);
    // Unlike the two pointers, the level keeps the caller's value when no device is made.
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_10_0);
}

TEST_F(DeviceFactoryTest, LevelsAreGrantedAsTheDriverKnowsThem)
{
    // One row is a driver, a request and its outcome; context1 tells whether the context answers
    // for ID3D11DeviceContext1.
    struct Case
    {
        bool offer11_1;
        std::vector<D3D_FEATURE_LEVEL> levels;
        HRESULT result;
        // In a refused row this is the 10.0 the caller's variable started with, not a granted
        // level.
        D3D_FEATURE_LEVEL level;
        bool context1;
    };
    // The third row is refused although its list also holds 11.0: a driver without 11.1 rejects
    // the whole list instead of moving on to the next entry. The second row gets no 11.1 context,
    // even from a driver that offers it, because 11.1 wasn't asked for.
    const Case cases[] = {
        {true, {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0}, S_OK, D3D_FEATURE_LEVEL_11_1, true},
        {true, {D3D_FEATURE_LEVEL_11_0}, S_OK, D3D_FEATURE_LEVEL_11_0, false},
        {false, {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0}, E_INVALIDARG, D3D_FEATURE_LEVEL_10_0, false},
        {false, {D3D_FEATURE_LEVEL_11_0}, S_OK, D3D_FEATURE_LEVEL_11_0, false},
        {true, {D3D_FEATURE_LEVEL_10_1}, E_INVALIDARG, D3D_FEATURE_LEVEL_10_0, false},
    };
    for (const Case& c : cases) {
        RecordingDeviceFactory::Options options;
        options.offer11_1 = c.offer11_1;
        // The pointer has to stay alive through Create, because an installed factory that has been
        // let go makes no devices.
        auto factory = RecordingDeviceFactory::Install(options);
        ID3D11Device* device = nullptr;
        ID3D11DeviceContext* context = nullptr;
        D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_10_0;
        EXPECT_EQ(Create(c.levels, &device, &level, &context), c.result);
        EXPECT_EQ(level, c.level);
        // Refused requests are logged too, so this holds for the E_INVALIDARG rows as well.
        ASSERT_EQ(factory->Requests().size(), 1u);
        EXPECT_EQ(factory->Requests()[0].levels, c.levels);
        EXPECT_EQ(factory->Requests()[0].sdkVersion, D3D11_SDK_VERSION);
        if (c.result != S_OK) {
            EXPECT_EQ(device, nullptr);
            EXPECT_EQ(factory->Last(), nullptr);
            continue;
        }
        ASSERT_NE(device, nullptr);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(device, factory->Last());
        void* context1 = nullptr;
        EXPECT_EQ(context->QueryInterface(IID_ID3D11DeviceContext1, &context1) == S_OK, c.context1);
        if (context1)
            static_cast<ID3D11DeviceContext1*>(context1)->Release();
        context->Release();
        device->Release();
    }
}

TEST_F(DeviceFactoryTest, AdapterOrSoftwareModuleIsRefusedAndFailuresAreArmed)
{
    RecordingDeviceFactory::Options options;
    options.failures = 1;
    options.failure = DXGI_ERROR_DEVICE_REMOVED;
    auto factory = RecordingDeviceFactory::Install(options);
    ID3D11Device* device = nullptr;
    int software = 0;
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, &software, 0, nullptr, 0, D3D11_SDK_VERSION,
                                &device, nullptr, nullptr),
              E_INVALIDARG);
    // The software module is turned down before the factory hears of it, so nothing is logged and
    // the armed failure is still waiting for the next call.
    EXPECT_TRUE(factory->Requests().empty());
    EXPECT_EQ(Create({D3D_FEATURE_LEVEL_11_0}, &device, nullptr, nullptr), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(device, nullptr);
    // An empty list asks for 11.0; the armed failure is spent.
    EXPECT_EQ(Create({}, &device, nullptr, nullptr), S_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(factory->Requests().back().levels, std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_0});
    device->Release();
    // A factory that is gone makes nothing, though still installed.
    factory.reset();
    EXPECT_EQ(Create({D3D_FEATURE_LEVEL_11_0}, &device, nullptr, nullptr), DXGI_ERROR_UNSUPPORTED);
}

TEST(D3D11Recording, TheDeviceLeadsToItsAdapterFactoryAndSwapChains)
{
    RecordingDevice* device = RecordingDevice::Create(true);
    device->SetAdapterName("Test adapter");
    Recorder& recorder = device->GetRecorder();
    void* object = nullptr;
    // The device doesn't answer for the adapter itself. The way there is IDXGIDevice, then
    // GetParent to the adapter, then GetParent again to the factory.
    EXPECT_EQ(device->QueryInterface(IID_IDXGIAdapter, &object), E_NOINTERFACE);
    ASSERT_EQ(device->QueryInterface(IID_IDXGIDevice, &object), S_OK);
    auto* dxgi = static_cast<IDXGIDevice*>(object);
    ASSERT_EQ(dxgi->GetParent(IID_IDXGIAdapter, &object), S_OK);
    auto* adapter = static_cast<IDXGIAdapter*>(object);
    DXGI_ADAPTER_DESC desc;
    ASSERT_EQ(adapter->GetDesc(&desc), S_OK);
    EXPECT_EQ(std::u16string(desc.Description), u"Test adapter");
    ASSERT_EQ(adapter->GetParent(IID_IDXGIFactory, &object), S_OK);
    auto* factory = static_cast<IDXGIFactory*>(object);

    DXGI_SWAP_CHAIN_DESC chainDesc{};
    chainDesc.BufferDesc = {320, 200, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0};
    chainDesc.SampleDesc = {1, 0};
    chainDesc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    chainDesc.BufferCount = 1;
    chainDesc.Windowed = 1;
    IDXGISwapChain* chain = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(device, &chainDesc, &chain), S_OK);
    // The entry ends with width, height and format number; DXGI_FORMAT_R8G8B8A8_UNORM is 28.
    EXPECT_EQ(recorder.Calls().back(), "CreateSwapChain #" + std::to_string(IdOf(chain)) + " 320 200 28");
    EXPECT_EQ(factory->MakeWindowAssociation(nullptr, DXGI_MWA_NO_WINDOW_CHANGES), S_OK);
    EXPECT_EQ(recorder.Calls().back(), "MakeWindowAssociation #" + std::to_string(IdOf(factory)) + " 1");

    // One back buffer for the chain's life, of its size and format.
    EXPECT_EQ(chain->GetBuffer(0, IID_IDXGIDevice, &object), E_NOINTERFACE);
    ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, &object), S_OK);
    auto* buffer = static_cast<ID3D11Texture2D*>(object);
    ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, &object), S_OK);
    EXPECT_EQ(object, buffer);
    // The second GetBuffer gave another reference to the same texture, which is dropped here while
    // buffer keeps the first.
    static_cast<ID3D11Texture2D*>(object)->Release();
    D3D11_TEXTURE2D_DESC texture{};
    buffer->GetDesc(&texture);
    EXPECT_EQ(texture.Width, 320u);
    EXPECT_EQ(texture.Height, 200u);
    EXPECT_EQ(texture.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(texture.BindFlags, D3D11_BIND_RENDER_TARGET);

    // A zero size is refused; a named call fails on demand.
    chainDesc.BufferDesc.Width = 0;
    IDXGISwapChain* none = nullptr;
    EXPECT_EQ(factory->CreateSwapChain(device, &chainDesc, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    // The last argument is how many calls fail. With 1 the next call fails and the one after it
    // goes through, as the GetDeviceRemovedReason pair below shows.
    recorder.FailCall("GetAdapterDesc", E_FAIL, 1);
    EXPECT_EQ(adapter->GetDesc(&desc), E_FAIL);
    recorder.FailCall("GetDeviceRemovedReason", DXGI_ERROR_DEVICE_REMOVED, 1);
    EXPECT_EQ(device->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);

    const size_t live = recorder.LiveObjects();
    buffer->Release();
    chain->Release(); // and its back buffer
    factory->Release();
    adapter->Release();
    dxgi->Release();
    // Five releases end five objects, and the count is read while the device is still held,
    // because recorder is a reference obtained from it.
    EXPECT_EQ(recorder.LiveObjects(), live - 5);
    device->Release();
}
