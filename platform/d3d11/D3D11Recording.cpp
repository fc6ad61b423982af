/*
 * Stands in for Direct3D 11 without drawing: objects get a number and a record in a shared
 * Recorder, and calls become text lines such as "Draw 3 0" that can be read back. Object creation
 * mostly runs through MakeObject, which asks Take for a planned failure, registers a record, wraps
 * it in the class RecordedType picks and logs the outcome. Context calls go both to the context's
 * own list and to the Recorder's. Buffer and texture bytes live in the records, where Map,
 * UpdateSubresource and CopyResource work on them. RecordingDeviceFactory puts such devices behind
 * D3D11InstallDeviceFactory.
 */
#include "D3D11Recording.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace d3d11rec {

namespace {

// Every recorded object: how IdOf finds its number from any interface.
class Identity
{
public:
    // Virtual because RecordedChild deletes itself through its own type: this is what lets the
    // derived destructors run, such as the swap chain's, which gives up its back buffer.
    virtual ~Identity() = default;
    virtual uint32_t RecordedId() const = 0;
};

// Base of the recorded objects. It holds only a number and a reference count; description, bytes
// and the released mark sit in the Recorder's record under that number, so they can still be read
// after the object is gone.
template <typename Interface>
class RecordedChild : public Interface, public Identity
{
public:
    RecordedChild(std::shared_ptr<Recorder> recorder, uint32_t id) : m_recorder(std::move(recorder)), m_id(id) {}

    HRESULT QueryInterface(REFIID, void** object) override
    {
        // No other interface is offered, not even IUnknown; the out pointer is cleared so the
        // caller never reads a stale one.
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override
    {
        // The count is kept in a local because the object, and m_count with it, no longer exists
        // after the delete. The record is marked released first, while m_recorder can still be
        // reached.
        const ULONG left = --m_count;
        if (left == 0) {
            m_recorder->Released(m_id);
            delete this;
        }
        return left;
    }
    uint32_t RecordedId() const override { return m_id; }

protected:
    template <typename Desc>
    void CopyDesc(Desc* desc)
    {
        if (!desc)
            return;
        m_recorder->WithObject(m_id, [desc](ObjectRecord& record) {
            // The stored bytes are copied only when they are exactly one Desc long. An object made
            // without a description, such as a view that covers its whole resource, has an empty
            // record here, and the caller's structure is left as it was.
            if (record.desc.size() == sizeof(Desc))
                std::memcpy(desc, record.desc.data(), sizeof(Desc));
        });
    }

private:
    // Shared, so an object released after its device still finds the recorder to report to.
    std::shared_ptr<Recorder> m_recorder;
    uint32_t m_id;
    // Starts at one: that reference belongs to whoever receives the new object from MakeObject.
    std::atomic<ULONG> m_count{1};
};

// An object whose interface gives its description back.
template <typename Interface, typename Desc>
class RecordedDescribed final : public RecordedChild<Interface>
{
public:
    using RecordedChild<Interface>::RecordedChild;
    void GetDesc(Desc* desc) override { this->CopyDesc(desc); }
};

// Maps an interface to the class MakeObject creates for it. The plain RecordedChild serves
// interfaces that need nothing more; a specialisation is needed where the interface gives a
// description back or has behaviour of its own. Specialisations must stand before the first use of
// MakeObject with that interface.
template <typename Interface>
struct RecordedType
{
    using Type = RecordedChild<Interface>;
};
template <>
struct RecordedType<ID3D11Texture2D>
{
    using Type = RecordedDescribed<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>;
};
template <>
struct RecordedType<ID3D11ShaderResourceView>
{
    using Type = RecordedDescribed<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
};
template <>
struct RecordedType<ID3D11RenderTargetView>
{
    using Type = RecordedDescribed<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
};
template <>
struct RecordedType<ID3D11DepthStencilView>
{
    using Type = RecordedDescribed<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;
};
class RecordedSwapChain final : public RecordedChild<IDXGISwapChain>
{
public:
    // The base is built before m_log, so it gets a copy of the pointer and only then is the
    // parameter moved from. The second pointer is needed because the base keeps its own private.
    RecordedSwapChain(std::shared_ptr<Recorder> recorder, uint32_t id)
        : RecordedChild<IDXGISwapChain>(recorder, id), m_log(std::move(recorder))
    {
    }
    ~RecordedSwapChain() override
    {
        // Gives up the chain's own reference only. A caller that still holds the texture from
        // GetBuffer keeps it alive.
        if (m_buffer)
            m_buffer->Release();
    }
    // One back buffer for the chain's life, of its description's size and
    // format (a chain made without one has none).
    HRESULT GetBuffer(UINT buffer, REFIID riid, void** surface) override;
    HRESULT Present(UINT syncInterval, UINT flags) override
    {
        // A planned failure is returned but does not change the line: a failed present is logged
        // like a good one, for example "Present #9 1 0" for chain 9 with sync interval 1 and no
        // flags.
        const HRESULT result = m_log->Take("Present");
        m_log->Log("Present #" + std::to_string(RecordedId()) + " " + std::to_string(syncInterval) + " " +
                   std::to_string(flags));
        return result;
    }
    HRESULT SetFullscreenState(BOOL fullscreen, IUnknown*) override
    {
        m_log->Log("SetFullscreenState #" + std::to_string(RecordedId()) + " " + std::to_string(fullscreen));
        return S_OK;
    }

private:
    std::shared_ptr<Recorder> m_log;
    ID3D11Texture2D* m_buffer = nullptr;
};
template <>
struct RecordedType<IDXGISwapChain>
{
    using Type = RecordedSwapChain;
};

// The graphics infrastructure of a recording device: the device's DXGI face,
// its adapter (whose description is the record's data) and the factory.
class RecordedFactory final : public RecordedChild<IDXGIFactory>
{
public:
    RecordedFactory(std::shared_ptr<Recorder> recorder, uint32_t id)
        : RecordedChild<IDXGIFactory>(recorder, id), m_log(std::move(recorder))
    {
    }
    HRESULT GetParent(REFIID, void** parent) override
    {
        // The factory is the top of the chain that runs from device to adapter to factory, so
        // there is no parent to give.
        if (parent)
            *parent = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** chain) override;
    HRESULT MakeWindowAssociation(HWND, UINT flags) override
    {
        m_log->Log("MakeWindowAssociation #" + std::to_string(RecordedId()) + " " + std::to_string(flags));
        return S_OK;
    }

private:
    std::shared_ptr<Recorder> m_log;
};
template <>
struct RecordedType<IDXGIFactory>
{
    using Type = RecordedFactory;
};

// Its record carries the adapter's name as plain bytes in data. They travel from SetAdapterName
// through the DXGI device's record to here, and GetDesc turns them into the wide description.
class RecordedAdapter final : public RecordedChild<IDXGIAdapter>
{
public:
    RecordedAdapter(std::shared_ptr<Recorder> recorder, uint32_t id)
        : RecordedChild<IDXGIAdapter>(recorder, id), m_log(std::move(recorder))
    {
    }
    HRESULT GetParent(REFIID riid, void** parent) override;
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override;

private:
    std::shared_ptr<Recorder> m_log;
};
template <>
struct RecordedType<IDXGIAdapter>
{
    using Type = RecordedAdapter;
};

class RecordedDXGIDevice final : public RecordedChild<IDXGIDevice>
{
public:
    RecordedDXGIDevice(std::shared_ptr<Recorder> recorder, uint32_t id)
        : RecordedChild<IDXGIDevice>(recorder, id), m_log(std::move(recorder))
    {
    }
    HRESULT GetParent(REFIID riid, void** parent) override;

private:
    std::shared_ptr<Recorder> m_log;
};
template <>
struct RecordedType<IDXGIDevice>
{
    using Type = RecordedDXGIDevice;
};
template <>
struct RecordedType<ID3D11SamplerState>
{
    using Type = RecordedDescribed<ID3D11SamplerState, D3D11_SAMPLER_DESC>;
};
template <>
struct RecordedType<ID3D11Buffer>
{
    using Type = RecordedDescribed<ID3D11Buffer, D3D11_BUFFER_DESC>;
};
template <>
struct RecordedType<ID3D11DepthStencilState>
{
    using Type = RecordedDescribed<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;
};
template <>
struct RecordedType<ID3D11BlendState>
{
    using Type = RecordedDescribed<ID3D11BlendState, D3D11_BLEND_DESC>;
};
template <>
struct RecordedType<ID3D11RasterizerState>
{
    using Type = RecordedDescribed<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;
};

// Takes a raw image of the structure, padding included, so T must be trivially copyable. CopyDesc
// and GetBuffer compare the image's size with the type they expect before they read it back.
template <typename T>
std::vector<uint8_t> BytesOf(const T& value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Writes an object as it appears in the lines: number 12 gives "#12", and null gives "#0", as does
// an object IdOf does not know.
std::string Ref(const IUnknown* object)
{
    return "#" + std::to_string(IdOf(object));
}

// "%g" keeps the lines short and stable: 1.0f is written as "1" and 0.5f as "0.5". It keeps six
// significant digits, so values that differ beyond that read the same.
std::string Float(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// The cast to unsigned keeps the eight digits free of a sign, so E_INVALIDARG reads "0x80070057".
// Ten characters and the end mark fit the buffer.
std::string Hex(HRESULT result)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", uint32_t(result));
    return text;
}

// A line without a space is returned whole: find gives npos, and substr then runs to the end.
std::string FirstWord(const std::string& line)
{
    return line.substr(0, line.find(' '));
}

// The common path of creation. The order matters: the failure is asked for before Register, so a
// failed call uses up no number and leaves no record, only a line like "CreateBuffer failed
// 0x80070057". On success the line is "CreateBuffer #5" and the caller owns the one reference. The
// recorder comes twice, once to work with and once as the shared pointer the new object keeps.
template <typename Interface>
HRESULT MakeObject(Recorder& recorder, const std::shared_ptr<Recorder>& shared, const char* call, const char* kind,
                   std::vector<uint8_t> desc, std::vector<uint8_t> data, Interface** out)
{
    // A null out pointer is refused before Take, so no planned failure is used up and nothing is
    // logged. Callers rely on this: after a result of zero or more they read *out without checking
    // it.
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    const HRESULT result = recorder.Take(call);
    // Only negative results are failures, as with any HRESULT. A planned success code lets the
    // object be made, and S_OK is returned in its place.
    if (result < 0) {
        recorder.Log(std::string(call) + " failed " + Hex(result));
        return result;
    }
    const uint32_t id = recorder.Register(kind, std::move(desc), std::move(data));
    *out = new typename RecordedType<Interface>::Type(shared, id);
    recorder.Log(std::string(call) + " #" + std::to_string(id));
    return S_OK;
}

HRESULT RecordedSwapChain::GetBuffer(UINT buffer, REFIID riid, void** surface)
{
    if (!surface)
        return E_INVALIDARG;
    *surface = nullptr;
    // Asking for another buffer or another interface is turned away before Take, so a planned
    // GetBuffer failure stays in place for the next proper request.
    if (buffer != 0 || !(riid == IID_ID3D11Texture2D))
        return E_NOINTERFACE;
    HRESULT result = m_log->Take("GetBuffer");
    // The texture is made at the first successful request and reused after that, so repeated calls
    // return the same object and number.
    if (result >= 0 && !m_buffer) {
        DXGI_SWAP_CHAIN_DESC chain{};
        bool described = false;
        m_log->WithObject(RecordedId(), [&](ObjectRecord& record) {
            // A chain from MakeSwapChain has an empty description; described then stays false and
            // the call ends in E_FAIL, since there is no size to build a buffer from.
            described = record.desc.size() == sizeof chain;
            if (described)
                std::memcpy(&chain, record.desc.data(), sizeof chain);
        });
        if (!described) {
            result = E_FAIL;
        } else {
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = chain.BufferDesc.Width;
            desc.Height = chain.BufferDesc.Height;
            desc.MipLevels = 1;
            desc.ArraySize = 1;
            desc.Format = chain.BufferDesc.Format;
            desc.SampleDesc = chain.SampleDesc;
            desc.Usage = D3D11_USAGE_DEFAULT;
            desc.BindFlags = D3D11_BIND_RENDER_TARGET;
            // Registered directly and not through MakeObject, so the back buffer gets a number but
            // no creation line, and a failure planned for CreateTexture2D does not touch it. The
            // kind must read "Texture2D", because Map tests that word.
            const uint32_t id = m_log->Register("Texture2D", BytesOf(desc), {});
            m_log->WithObject(id, [&](ObjectRecord& record) {
                // One sub-resource of zeros at four bytes a pixel, whatever the format. An 800 by
                // 600 chain gets a row pitch of 3200 and 1920000 bytes. The cast to size_t comes
                // first so that the product is not worked out in 32 bits.
                record.subresources.assign(1, std::vector<uint8_t>(size_t(desc.Width) * desc.Height * 4));
                record.rowPitches.assign(1, desc.Width * 4);
            });
            // The new object's first reference is the chain's own, given up in its destructor; the
            // caller's is added below.
            m_buffer = new RecordedType<ID3D11Texture2D>::Type(m_log, id);
        }
    }
    if (result < 0) {
        m_log->Log("GetBuffer failed " + Hex(result));
        return result;
    }
    m_buffer->AddRef();
    *surface = m_buffer;
    m_log->Log("GetBuffer #" + std::to_string(RecordedId()) + " " + Ref(m_buffer));
    return S_OK;
}

HRESULT RecordedFactory::CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** chain)
{
    // Bad arguments are refused before MakeObject and so before any planned failure is used. The
    // device is only tested for null; its kind is not looked at.
    if (!device || !desc || !desc->BufferDesc.Width || !desc->BufferDesc.Height || !desc->BufferCount) {
        if (chain)
            *chain = nullptr;
        m_log->Log("CreateSwapChain failed " + Hex(E_INVALIDARG));
        return E_INVALIDARG;
    }
    const HRESULT result = MakeObject(*m_log, m_log, "CreateSwapChain", "SwapChain", BytesOf(*desc), {}, chain);
    // A second line with width, height and format follows the one from MakeObject, for example
    // "CreateSwapChain #7" and then "CreateSwapChain #7 800 600 28". Count therefore gives two for
    // each chain made here.
    if (result >= 0)
        m_log->Log("CreateSwapChain " + Ref(*chain) + " " + std::to_string(desc->BufferDesc.Width) + " " +
                   std::to_string(desc->BufferDesc.Height) + " " + std::to_string(desc->BufferDesc.Format));
    return result;
}

HRESULT RecordedAdapter::GetParent(REFIID riid, void** parent)
{
    if (!parent)
        return E_INVALIDARG;
    *parent = nullptr;
    if (!(riid == IID_IDXGIFactory))
        return E_NOINTERFACE;
    // Each request makes a new factory object with its own number, logged as "GetParentFactory
    // #8". If Take fails the call, factory stays null and null is what the caller gets.
    IDXGIFactory* factory = nullptr;
    const HRESULT result = MakeObject(*m_log, m_log, "GetParentFactory", "Factory", {}, {}, &factory);
    *parent = factory;
    return result;
}

HRESULT RecordedAdapter::GetDesc(DXGI_ADAPTER_DESC* desc)
{
    if (!desc)
        return E_INVALIDARG;
    const HRESULT result = m_log->Take("GetAdapterDesc");
    m_log->Log(result < 0 ? "GetAdapterDesc failed " + Hex(result) : "GetAdapterDesc #" + std::to_string(RecordedId()));
    if (result < 0)
        return result;
    *desc = {};
    m_log->WithObject(RecordedId(), [desc](ObjectRecord& record) {
        // One place is held back so that the zero written by the clearing above always ends the
        // text. A longer name is cut short.
        const size_t count = std::min(record.data.size(), std::size(desc->Description) - 1);
        // Each byte becomes one wide character with no decoding, so only names in plain ASCII come
        // through as they were written. The bytes are unsigned, so none is widened with its sign.
        for (size_t i = 0; i < count; ++i)
            desc->Description[i] = char16_t(record.data[i]);
    });
    desc->VendorId = 0x10005;
    return S_OK;
}

HRESULT RecordedDXGIDevice::GetParent(REFIID riid, void** parent)
{
    if (!parent)
        return E_INVALIDARG;
    *parent = nullptr;
    if (!(riid == IID_IDXGIAdapter))
        return E_NOINTERFACE;
    // The name is copied out of this record and handed on to the adapter's, so the adapter can
    // still describe itself after the DXGI device has been released.
    std::vector<uint8_t> name;
    m_log->WithObject(RecordedId(), [&name](ObjectRecord& record) { name = record.data; });
    IDXGIAdapter* adapter = nullptr;
    const HRESULT result = MakeObject(*m_log, m_log, "GetParentAdapter", "Adapter", {}, std::move(name), &adapter);
    *parent = adapter;
    return result;
}

} // namespace

// Any COM pointer can be passed in: the dynamic_cast crosses from the interface to the Identity
// base beside it. Contexts are not built on RecordedChild, so they are tested for separately. Zero
// stands for both null and an object that is not recorded, and the view creators use it to refuse
// such resources.
uint32_t IdOf(const IUnknown* object)
{
    if (!object)
        return 0;
    if (const auto* identity = dynamic_cast<const Identity*>(object))
        return identity->RecordedId();
    if (const auto* context = dynamic_cast<const RecordingContext*>(object))
        return context->GetId();
    return 0;
}

// Recorder ------------------------------------------------------------------

void Recorder::FailCall(const std::string& call, HRESULT result, int32_t times)
{
    std::lock_guard lock(m_mutex);
    // A second plan for the same call replaces the first. With times at zero or below, the failure
    // stays until StopFailing, as Take counts down only positive numbers.
    m_failures[call] = {result, times};
}

void Recorder::StopFailing(const std::string& call)
{
    std::lock_guard lock(m_mutex);
    m_failures.erase(call);
}

// Answers what a call should return, and uses up one planned failure. With FailCall("Map", E_FAIL,
// 2) the first two calls get E_FAIL; the second brings the count to zero and erases the plan, so
// the third gets S_OK. The name must match the one the caller passes, which is not always the
// method's: the 11.1 context query asks for "QueryInterface1".
HRESULT Recorder::Take(const std::string& call)
{
    std::lock_guard lock(m_mutex);
    auto found = m_failures.find(call);
    if (found == m_failures.end())
        return S_OK;
    const HRESULT result = found->second.first;
    if (found->second.second > 0 && --found->second.second == 0)
        m_failures.erase(found);
    return result;
}

std::vector<std::string> Recorder::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Compares the whole first word, so "Draw" does not count "DrawIndexed 36 0 0". Failed calls count
// as well, because "Map failed ..." also starts with the call's name.
size_t Recorder::Count(const std::string& call) const
{
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const std::string& line : m_calls)
        count += FirstWord(line) == call;
    return count;
}

// Compares beginnings only, unlike Count: "Draw" finds the "DrawIndexed" lines too, and "Map #1"
// also finds "Map #12 4". End the prefix with a space to pin down one number.
std::vector<std::string> Recorder::Matching(const std::string& prefix) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> lines;
    for (const std::string& line : m_calls)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}

void Recorder::ClearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

ObjectRecord Recorder::Object(uint32_t id) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_objects.find(id);
    // Hands out a copy, so the caller can read it at leisure while other threads go on recording.
    // An unknown number gives an empty record.
    return found == m_objects.end() ? ObjectRecord{} : found->second;
}

// Counts the records not yet marked released. Contexts are registered too, so a fresh device
// already counts one for its immediate context.
size_t Recorder::LiveObjects() const
{
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const auto& [id, record] : m_objects)
        count += !record.released;
    return count;
}

uint32_t Recorder::LastId() const
{
    std::lock_guard lock(m_mutex);
    return m_nextId - 1;
}

// Numbers only go up and are not reused after a release, so a number in an old line still points
// to the same record.
uint32_t Recorder::Register(const std::string& kind, std::vector<uint8_t> desc, std::vector<uint8_t> data)
{
    std::lock_guard lock(m_mutex);
    const uint32_t id = m_nextId++;
    ObjectRecord& record = m_objects[id];
    record.id = id;
    record.kind = kind;
    record.desc = std::move(desc);
    record.data = std::move(data);
    return id;
}

void Recorder::Released(uint32_t id)
{
    std::lock_guard lock(m_mutex);
    auto found = m_objects.find(id);
    if (found != m_objects.end())
        found->second.released = true;
}

void Recorder::Log(std::string line)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(line));
}

// Device ----------------------------------------------------------------------

ID3D11RenderTargetView* RecordingDevice::MakeRenderTargetView()
{
    // Stays null when a failure is planned for this call. The view has neither description nor
    // resource, so GetDesc on it leaves the caller's structure alone.
    ID3D11RenderTargetView* view = nullptr;
    MakeObject(*m_recorder, m_recorder, "MakeRenderTargetView", "RenderTargetView", {}, {}, &view);
    return view;
}

ID3D11DepthStencilView* RecordingDevice::MakeDepthStencilView()
{
    ID3D11DepthStencilView* view = nullptr;
    MakeObject(*m_recorder, m_recorder, "MakeDepthStencilView", "DepthStencilView", {}, {}, &view);
    return view;
}

IDXGISwapChain* RecordingDevice::MakeSwapChain()
{
    // Made without a description: it can be presented, but GetBuffer on it answers E_FAIL.
    IDXGISwapChain* chain = nullptr;
    MakeObject(*m_recorder, m_recorder, "MakeSwapChain", "SwapChain", {}, {}, &chain);
    return chain;
}

RecordingDevice* RecordingDevice::Create(bool with11_1)
{
    return new RecordingDevice(with11_1);
}

RecordingDevice::RecordingDevice(bool with11_1) : m_recorder(std::make_shared<Recorder>()), m_with11_1(with11_1)
{
    // The immediate context registers itself with the new recorder as the first object, before
    // anything the device creates. It shares the recorder with the device.
    m_immediate = new RecordingContext(m_recorder, with11_1, false);
}

RecordingDevice::~RecordingDevice()
{
    // Drops the device's reference only; a caller that still holds the context from
    // GetImmediateContext can go on using it.
    m_immediate->Release();
}

HRESULT RecordingDevice::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    if (!(riid == IID_IDXGIDevice))
        return E_NOINTERFACE;
    // The name is copied under its own lock, which is let go before MakeObject runs. The DXGI
    // device keeps the name as it was at this moment, so a later SetAdapterName shows only in
    // objects asked for afterwards.
    std::string name;
    {
        std::lock_guard lock(m_adapterLock);
        name = m_adapterName;
    }
    IDXGIDevice* dxgi = nullptr;
    const HRESULT result = MakeObject(*m_recorder, m_recorder, "QueryInterfaceDXGIDevice", "DXGIDevice", {},
                                      std::vector<uint8_t>(name.begin(), name.end()), &dxgi);
    *object = dxgi;
    return result;
}

HRESULT RecordingDevice::GetDeviceRemovedReason()
{
    // Asking is logged either way, with the answer in the line: "GetDeviceRemovedReason
    // 0x00000000" while nothing is planned. A lost device is imitated with FailCall under this
    // name.
    const HRESULT result = m_recorder->Take("GetDeviceRemovedReason");
    m_recorder->Log("GetDeviceRemovedReason " + Hex(result));
    return result;
}

void RecordingDevice::SetAdapterName(const std::string& name)
{
    std::lock_guard lock(m_adapterLock);
    m_adapterName = name;
}

// Device factory ----------------------------------------------------------------

std::shared_ptr<RecordingDeviceFactory> RecordingDeviceFactory::Install(const Options& options)
{
    auto factory = std::shared_ptr<RecordingDeviceFactory>(new RecordingDeviceFactory(options));
    // The installed function holds only a weak pointer, so it does not keep the factory alive. The
    // caller must keep the returned pointer for as long as devices are wanted; after that,
    // requests get DXGI_ERROR_UNSUPPORTED.
    std::weak_ptr<RecordingDeviceFactory> weak = factory;
    D3D11InstallDeviceFactory([weak](const D3D11DeviceRequest& request) {
        auto self = weak.lock();
        return self ? self->Create(request) : D3D11DeviceResult{DXGI_ERROR_UNSUPPORTED, nullptr, {}};
    });
    return factory;
}

RecordingDeviceFactory::~RecordingDeviceFactory()
{
    // Releases the extra reference taken in Create. Devices that someone else still holds live on.
    for (RecordingDevice* device : m_devices)
        device->Release();
}

D3D11DeviceResult RecordingDeviceFactory::Create(const D3D11DeviceRequest& request)
{
    std::lock_guard lock(m_lock);
    // Noted before any decision, so refused requests show up in Requests as well.
    m_requests.push_back(request);
    // Planned failures come before the levels are looked at. With failures at 1, the first request
    // gets the chosen error and the second goes on to the checks below.
    if (m_options.failures > 0) {
        --m_options.failures;
        return {m_options.failure, nullptr, {}};
    }
    // Only 11.1 and 11.0 matter, in any order. With 11.1 not offered, a list of 11.1 and 11.0 is
    // refused, and a second request with 11.0 alone gets an 11.0 device. With 11.1 offered, the
    // first list gets 11.1 at once. A list with neither level is refused.
    bool asks11_1 = false;
    bool asks11_0 = false;
    for (D3D_FEATURE_LEVEL level : request.levels) {
        asks11_1 = asks11_1 || level == D3D_FEATURE_LEVEL_11_1;
        asks11_0 = asks11_0 || level == D3D_FEATURE_LEVEL_11_0;
    }
    // A driver that does not know 11.1 refuses a list that names it.
    if (asks11_1 && !m_options.offer11_1)
        return {E_INVALIDARG, nullptr, {}};
    if (!asks11_1 && !asks11_0)
        return {E_INVALIDARG, nullptr, {}};
    const bool with11_1 = asks11_1 && m_options.offer11_1;
    RecordingDevice* device = RecordingDevice::Create(with11_1);
    device->SetAdapterName(m_options.adapterName);
    device->AddRef(); // the factory's, so tests read the device after the server let go
    m_devices.push_back(device);
    return {S_OK, device, with11_1 ? D3D_FEATURE_LEVEL_11_1 : D3D_FEATURE_LEVEL_11_0};
}

std::vector<D3D11DeviceRequest> RecordingDeviceFactory::Requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

RecordingDevice* RecordingDeviceFactory::Last() const
{
    std::lock_guard lock(m_lock);
    // Gives the pointer without adding a reference. It stays valid while the factory lives,
    // because the factory holds its own reference to each device it made.
    return m_devices.empty() ? nullptr : m_devices.back();
}

ULONG RecordingDevice::AddRef()
{
    return ++m_count;
}

ULONG RecordingDevice::Release()
{
    const ULONG left = --m_count;
    if (left == 0)
        delete this;
    return left;
}

HRESULT RecordingDevice::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                      ID3D11Buffer** buffer)
{
    // The arguments are checked before MakeObject asks Take, so a bad call is logged as failed but
    // leaves a planned CreateBuffer failure for the next good one.
    if (!desc || desc->ByteWidth == 0) {
        if (buffer)
            *buffer = nullptr;
        m_recorder->Log("CreateBuffer failed " + Hex(E_INVALIDARG));
        return E_INVALIDARG;
    }
    // Immutable buffers must start with their bytes.
    if (desc->Usage == D3D11_USAGE_IMMUTABLE && (!initial || !initial->pSysMem)) {
        if (buffer)
            *buffer = nullptr;
        m_recorder->Log("CreateBuffer failed " + Hex(E_INVALIDARG));
        return E_INVALIDARG;
    }
    // Without initial bytes the buffer starts as zeros, so reads are repeatable. With them, the
    // source must hold ByteWidth bytes. This vector becomes the record's data, the memory Map
    // points into, and keeps its size for the buffer's life.
    std::vector<uint8_t> data(desc->ByteWidth, 0);
    if (initial && initial->pSysMem)
        std::memcpy(data.data(), initial->pSysMem, desc->ByteWidth);
    return MakeObject(*m_recorder, m_recorder, "CreateBuffer", "Buffer", BytesOf(*desc), std::move(data), buffer);
}

HRESULT RecordingDevice::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* byteCode,
                                           SIZE_T byteCodeLength, ID3D11InputLayout** layout)
{
    bool valid = elements && count && byteCode && byteCodeLength;
    // The test on valid comes first, so the array is not read when a pointer is null or the count
    // is zero, and the loop ends at the first bad element.
    for (UINT i = 0; valid && i < count; ++i)
        valid = elements[i].SemanticName && elements[i].Format != DXGI_FORMAT_INVALID;
    if (!valid) {
        if (layout)
            *layout = nullptr;
        m_recorder->Log("CreateInputLayout failed " + Hex(E_INVALIDARG));
        return E_INVALIDARG;
    }
    const HRESULT result = MakeObject(*m_recorder, m_recorder, "CreateInputLayout", "InputLayout", {}, {}, layout);
    if (result >= 0)
        m_recorder->WithObject(IdOf(*layout), [&](ObjectRecord& record) {
            record.elements.assign(elements, elements + count);
            for (UINT i = 0; i < count; ++i) {
                // The names are copied as strings and the pointers in the stored elements cleared,
                // because the caller's text need not outlive this call. semanticNames[i] belongs
                // to elements[i].
                record.semanticNames.emplace_back(elements[i].SemanticName);
                record.elements[i].SemanticName = nullptr;
            }
            // The length is given explicitly, since byte code contains zero bytes that would
            // otherwise end the string early.
            record.byteCode.assign(static_cast<const char*>(byteCode), byteCodeLength);
        });
    return result;
}

HRESULT RecordingDevice::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state)
{
    if (!desc)
        return E_INVALIDARG;
    return MakeObject(*m_recorder, m_recorder, "CreateDepthStencilState", "DepthStencilState", BytesOf(*desc), {},
                      state);
}

HRESULT RecordingDevice::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state)
{
    if (!desc)
        return E_INVALIDARG;
    return MakeObject(*m_recorder, m_recorder, "CreateBlendState", "BlendState", BytesOf(*desc), {}, state);
}

HRESULT RecordingDevice::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state)
{
    if (!desc)
        return E_INVALIDARG;
    return MakeObject(*m_recorder, m_recorder, "CreateRasterizerState", "RasterizerState", BytesOf(*desc), {}, state);
}

HRESULT RecordingDevice::CreateDeferredContext(UINT flags, ID3D11DeviceContext** context)
{
    (void)flags;
    if (!context)
        return E_INVALIDARG;
    *context = nullptr;
    // MakeObject is not used here because a context registers itself in its constructor. The same
    // steps are kept by hand: the failure is asked for first, so a failed call leaves no record.
    const HRESULT result = m_recorder->Take("CreateDeferredContext");
    if (result < 0) {
        m_recorder->Log("CreateDeferredContext failed " + Hex(result));
        return result;
    }
    auto* made = new RecordingContext(m_recorder, m_with11_1, true);
    m_recorder->Log("CreateDeferredContext #" + std::to_string(made->GetId()));
    *context = made;
    return S_OK;
}

void RecordingDevice::GetImmediateContext(ID3D11DeviceContext** context)
{
    if (!context)
        return;
    // The reference is the caller's to release; the same context is handed out each time.
    m_immediate->AddRef();
    *context = m_immediate;
}

// Shared by the three shader kinds; call names the log line and the planned failure, kind the
// record. The byte code is only tested for being there and is kept as it came, so any non-empty
// bytes make a shader.
template <typename Shader>
HRESULT RecordingDevice::MakeShader(const char* call, const char* kind, const void* byteCode, SIZE_T length,
                                    Shader** shader)
{
    if (!byteCode || length == 0) {
        if (shader)
            *shader = nullptr;
        m_recorder->Log(std::string(call) + " failed " + Hex(E_INVALIDARG));
        return E_INVALIDARG;
    }
    const HRESULT result = MakeObject(*m_recorder, m_recorder, call, kind, {}, {}, shader);
    if (result >= 0)
        m_recorder->WithObject(IdOf(*shader), [&](ObjectRecord& record) {
            record.byteCode.assign(static_cast<const char*>(byteCode), length);
        });
    return result;
}

HRESULT RecordingDevice::CreateVertexShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                            ID3D11VertexShader** shader)
{
    (void)linkage;
    return MakeShader("CreateVertexShader", "VertexShader", byteCode, length, shader);
}

HRESULT RecordingDevice::CreateGeometryShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                              ID3D11GeometryShader** shader)
{
    (void)linkage;
    return MakeShader("CreateGeometryShader", "GeometryShader", byteCode, length, shader);
}

HRESULT RecordingDevice::CreatePixelShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                           ID3D11PixelShader** shader)
{
    (void)linkage;
    return MakeShader("CreatePixelShader", "PixelShader", byteCode, length, shader);
}

HRESULT RecordingDevice::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                         ID3D11Texture2D** texture)
{
    // One sub-resource for each mip level of each array slice: 3 levels and 6 slices give 18. A
    // MipLevels of zero makes the count zero and is refused here, although Direct3D itself reads
    // it as a full chain.
    const UINT count = desc ? desc->MipLevels * desc->ArraySize : 0;
    bool valid = desc && desc->Width && desc->Height && count && desc->Format != DXGI_FORMAT_INVALID;
    // When initial data is given, it must have an entry for every sub-resource, each with a
    // pointer, a row pitch and a slice pitch.
    for (UINT i = 0; valid && initial && i < count; ++i)
        valid = initial[i].pSysMem && initial[i].SysMemPitch && initial[i].SysMemSlicePitch;
    if (!valid) {
        if (texture)
            *texture = nullptr;
        m_recorder->Log("CreateTexture2D failed " + Hex(E_INVALIDARG));
        return E_INVALIDARG;
    }
    const HRESULT result = MakeObject(*m_recorder, m_recorder, "CreateTexture2D", "Texture2D", BytesOf(*desc), {},
                                      texture);
    if (result >= 0)
        m_recorder->WithObject(IdOf(*texture), [&](ObjectRecord& record) {
            // The lists always have count entries. Without initial data each entry is empty with a
            // pitch of zero, and Map then has no memory to give and answers E_INVALIDARG until
            // CopyResource brings some in.
            record.subresources.resize(count);
            record.rowPitches.assign(count, 0);
            for (UINT i = 0; initial && i < count; ++i) {
                const auto* bytes = static_cast<const uint8_t*>(initial[i].pSysMem);
                // SysMemSlicePitch is taken as the size of the whole sub-resource, so that many
                // bytes must be readable at pSysMem. A 4 by 4 image at four bytes a pixel has a
                // row pitch of 16 and a slice pitch of 64.
                record.subresources[i].assign(bytes, bytes + initial[i].SysMemSlicePitch);
                record.rowPitches[i] = initial[i].SysMemPitch;
            }
        });
    return result;
}

HRESULT RecordingDevice::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                  ID3D11ShaderResourceView** view)
{
    // A description is required here, while target and depth views may go without one. A resource
    // that is null or not recorded has number zero and is refused as well.
    if (!desc || IdOf(resource) == 0) {
        if (view)
            *view = nullptr;
        m_recorder->Log("CreateShaderResourceView failed " + Hex(E_INVALIDARG));
        return E_INVALIDARG;
    }
    ID3D11ShaderResourceView* made = nullptr;
    const HRESULT result = MakeObject(*m_recorder, m_recorder, "CreateShaderResourceView", "ShaderResourceView",
                                      BytesOf(*desc), {}, &made);
    if (result >= 0) {
        // The creation line also names the resource.
        m_recorder->Log("CreateShaderResourceView " + Ref(made) + " " + Ref(resource));
    }
    if (view)
        *view = made;
    return result;
}

HRESULT RecordingDevice::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler)
{
    // The limit itself is accepted: Direct3D sets it at 16, so 16 passes and 17 is refused.
    if (!desc || desc->MaxAnisotropy > D3D11_MAX_MAXANISOTROPY) {
        if (sampler)
            *sampler = nullptr;
        m_recorder->Log("CreateSamplerState failed " + Hex(E_INVALIDARG));
        return E_INVALIDARG;
    }
    return MakeObject(*m_recorder, m_recorder, "CreateSamplerState", "SamplerState", BytesOf(*desc), {}, sampler);
}

// Serves render target and depth views. A successful call logs two lines, "CreateRenderTargetView
// #9" and then "CreateRenderTargetView #9 #4" with the resource, so Count gives two for each view.
template <typename View, typename Desc>
HRESULT MakeView(Recorder& recorder, const std::shared_ptr<Recorder>& shared, const char* call, const char* kind,
                 ID3D11Resource* resource, const Desc* desc, View** view)
{
    if (IdOf(resource) == 0) {
        if (view)
            *view = nullptr;
        recorder.Log(std::string(call) + " failed " + Hex(E_INVALIDARG));
        return E_INVALIDARG;
    }
    // No description: the view covers the resource as it is (nothing kept).
    View* made = nullptr;
    const HRESULT result =
        MakeObject(recorder, shared, call, kind, desc ? BytesOf(*desc) : std::vector<uint8_t>{}, {}, &made);
    if (result >= 0)
        recorder.Log(std::string(call) + " " + Ref(made) + " " + Ref(resource));
    if (view)
        *view = made;
    return result;
}

HRESULT RecordingDevice::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                ID3D11RenderTargetView** view)
{
    return MakeView(*m_recorder, m_recorder, "CreateRenderTargetView", "RenderTargetView", resource, desc, view);
}

HRESULT RecordingDevice::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                                ID3D11DepthStencilView** view)
{
    return MakeView(*m_recorder, m_recorder, "CreateDepthStencilView", "DepthStencilView", resource, desc, view);
}

// Context ---------------------------------------------------------------------

RecordingContext::RecordingContext(std::shared_ptr<Recorder> recorder, bool with11_1, bool deferred)
    : m_recorder(std::move(recorder)), m_with11_1(with11_1), m_deferred(deferred)
{
    // Contexts share the number range of the other objects, so their creation and release show in
    // LiveObjects and LastId too.
    m_id = m_recorder->Register(deferred ? "DeferredContext" : "ImmediateContext", {}, {});
}

HRESULT RecordingContext::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only the 11.1 interface can be asked for, and only on a context made with it; this is how a
    // caller finds out whether constant-buffer ranges are available.
    if (!(riid == IID_ID3D11DeviceContext1) || !m_with11_1)
        return E_NOINTERFACE;
    const HRESULT result = m_recorder->Take("QueryInterface1");
    if (result < 0)
        return result;
    AddRef();
    *object = static_cast<ID3D11DeviceContext1*>(this);
    return S_OK;
}

ULONG RecordingContext::AddRef()
{
    return ++m_count;
}

ULONG RecordingContext::Release()
{
    const ULONG left = --m_count;
    if (left == 0) {
        m_recorder->Released(m_id);
        delete this;
    }
    return left;
}

// Writes the line to this context's list and then to the recorder's, where lines of all contexts
// and the device meet in one order. The context's lock is let go first, so the two locks are never
// held together here.
void RecordingContext::Log(std::string line)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(line);
    }
    m_recorder->Log(std::move(line));
}

std::vector<std::string> RecordingContext::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

size_t RecordingContext::Count(const std::string& call) const
{
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const std::string& line : m_calls)
        count += FirstWord(line) == call;
    return count;
}

void RecordingContext::ClearCalls()
{
    std::lock_guard lock(m_mutex);
    // Clears this context's list only; the recorder keeps its lines.
    m_calls.clear();
}

void RecordingContext::SetConstantBuffers(const char* call, UINT startSlot, UINT count, ID3D11Buffer* const* buffers)
{
    // The first number is the start slot and the references follow in slot order:
    // "VSSetConstantBuffers 1 #5 #0" puts buffer 5 in slot 1 and empties slot 2. A null array
    // reads as all slots emptied.
    std::string line = std::string(call) + " " + std::to_string(startSlot);
    for (UINT i = 0; i < count; ++i)
        line += " " + Ref(buffers ? buffers[i] : nullptr);
    Log(std::move(line));
}

void RecordingContext::SetConstantBuffers1(const char* call, UINT startSlot, UINT count, ID3D11Buffer* const* buffers,
                                           const UINT* firstConstant, const UINT* constantCount)
{
    std::string line = std::string(call) + " " + std::to_string(startSlot);
    for (UINT i = 0; i < count; ++i) {
        // Three fields for each slot: buffer, first constant and number of constants. Null range
        // arrays are written as 0 and 4096, so the fields stay in place and a line can be split
        // without knowing what was left out.
        line += " " + Ref(buffers ? buffers[i] : nullptr);
        line += " " + std::to_string(firstConstant ? firstConstant[i] : 0);
        line += " " + std::to_string(constantCount ? constantCount[i] : 4096);
    }
    Log(std::move(line));
}

void RecordingContext::VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers)
{
    SetConstantBuffers("VSSetConstantBuffers", startSlot, count, buffers);
}

void RecordingContext::GSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers)
{
    SetConstantBuffers("GSSetConstantBuffers", startSlot, count, buffers);
}

void RecordingContext::PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers)
{
    SetConstantBuffers("PSSetConstantBuffers", startSlot, count, buffers);
}

void RecordingContext::VSSetConstantBuffers1(UINT startSlot, UINT count, ID3D11Buffer* const* buffers,
                                             const UINT* firstConstant, const UINT* constantCount)
{
    SetConstantBuffers1("VSSetConstantBuffers1", startSlot, count, buffers, firstConstant, constantCount);
}

void RecordingContext::GSSetConstantBuffers1(UINT startSlot, UINT count, ID3D11Buffer* const* buffers,
                                             const UINT* firstConstant, const UINT* constantCount)
{
    SetConstantBuffers1("GSSetConstantBuffers1", startSlot, count, buffers, firstConstant, constantCount);
}

void RecordingContext::PSSetConstantBuffers1(UINT startSlot, UINT count, ID3D11Buffer* const* buffers,
                                             const UINT* firstConstant, const UINT* constantCount)
{
    SetConstantBuffers1("PSSetConstantBuffers1", startSlot, count, buffers, firstConstant, constantCount);
}

void RecordingContext::IASetInputLayout(ID3D11InputLayout* layout)
{
    Log("IASetInputLayout " + Ref(layout));
}

void RecordingContext::IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                          const UINT* offsets)
{
    std::string line = "IASetVertexBuffers " + std::to_string(startSlot);
    // Three fields for each slot again, buffer, stride and offset: "IASetVertexBuffers 0 #5 32 0".
    for (UINT i = 0; i < count; ++i)
        line += " " + Ref(buffers ? buffers[i] : nullptr) + " " + std::to_string(strides ? strides[i] : 0) + " " +
                std::to_string(offsets ? offsets[i] : 0);
    Log(std::move(line));
}

void RecordingContext::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset)
{
    Log("IASetIndexBuffer " + Ref(buffer) + " " + std::to_string(uint32_t(format)) + " " + std::to_string(offset));
}

void RecordingContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    Log("IASetPrimitiveTopology " + std::to_string(uint32_t(topology)));
}

void RecordingContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                          ID3D11DepthStencilView* depthView)
{
    // The count comes first because the number of targets varies and the depth view always ends
    // the line. One target without depth reads "OMSetRenderTargets 1 #4 #0".
    std::string line = "OMSetRenderTargets " + std::to_string(count);
    for (UINT i = 0; i < count; ++i)
        line += " " + Ref(views ? views[i] : nullptr);
    line += " " + Ref(depthView);
    Log(std::move(line));
}

void RecordingContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef)
{
    Log("OMSetDepthStencilState " + Ref(state) + " " + std::to_string(stencilRef));
}

void RecordingContext::OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4], UINT sampleMask)
{
    std::string line = "OMSetBlendState " + Ref(state);
    // A null factor means ones in Direct3D, so it is logged as "1 1 1 1" and cannot be told from
    // ones passed explicitly. The mask is unsigned: all bits set reads 4294967295.
    for (int i = 0; i < 4; ++i)
        line += " " + Float(blendFactor ? blendFactor[i] : 1.0f);
    line += " " + std::to_string(sampleMask);
    Log(std::move(line));
}

void RecordingContext::RSSetState(ID3D11RasterizerState* state)
{
    Log("RSSetState " + Ref(state));
}

void RecordingContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports)
{
    std::string line = "RSSetViewports";
    // Six numbers for each viewport, for example "RSSetViewports 0 0 1920 1080 0 1". With a null
    // array or a count of zero only the call's name is logged.
    for (UINT i = 0; viewports && i < count; ++i) {
        const D3D11_VIEWPORT& v = viewports[i];
        line += " " + Float(v.TopLeftX) + " " + Float(v.TopLeftY) + " " + Float(v.Width) + " " + Float(v.Height) + " " +
                Float(v.MinDepth) + " " + Float(v.MaxDepth);
    }
    Log(std::move(line));
}

void RecordingContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4])
{
    std::string line = "ClearRenderTargetView " + Ref(view);
    for (int i = 0; i < 4; ++i)
        line += " " + Float(colour ? colour[i] : 0.0f);
    Log(std::move(line));
}

void RecordingContext::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil)
{
    // The stencil byte is widened to an integer by to_string and so appears as a number. Clearing
    // both depth and stencil has flags 3: "ClearDepthStencilView #4 3 1 0".
    Log("ClearDepthStencilView " + Ref(view) + " " + std::to_string(flags) + " " + Float(depth) + " " +
        std::to_string(stencil));
}

HRESULT RecordingContext::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                              D3D11_MAPPED_SUBRESOURCE* mapped)
{
    (void)subresource;
    (void)flags;
    if (!mapped)
        return E_INVALIDARG;
    *mapped = {};
    const uint32_t id = IdOf(resource);
    // Asked for before the resource is looked at, so a planned failure is used up, and its code
    // wins, even when the resource is null.
    HRESULT result = m_recorder->Take("Map");
    if (result >= 0 && id == 0)
        result = E_INVALIDARG;
    if (result < 0) {
        Log("Map failed " + Hex(result));
        return result;
    }
    // The record's bytes stay where they are: a buffer's size never changes,
    // nor does a texture's sub-resource between copies.
    m_recorder->WithObject(id, [&](ObjectRecord& record) {
        // A texture gives the chosen sub-resource with its pitches. Other records give their data
        // block and leave both pitches at zero. An index out of range or an empty sub-resource
        // leaves pData null, which turns into E_INVALIDARG at the end, after the "Map" line has
        // been logged.
        if (record.kind == "Texture2D") {
            if (subresource < record.subresources.size() && !record.subresources[subresource].empty()) {
                // This is the record's own memory, not a copy: what the caller writes is in the
                // record at once. The map type has no influence on that and is only logged.
                mapped->pData = record.subresources[subresource].data();
                mapped->RowPitch = record.rowPitches[subresource];
                mapped->DepthPitch = UINT(record.subresources[subresource].size());
            }
        } else {
            mapped->pData = record.data.data();
        }
    });
    Log("Map " + Ref(resource) + " " + std::to_string(uint32_t(type)));
    return mapped->pData ? S_OK : E_INVALIDARG;
}

void RecordingContext::Unmap(ID3D11Resource* resource, UINT subresource)
{
    (void)subresource;
    // Nothing to copy back, as Map gave out the record's memory itself; the line is there so that
    // pairs can be checked.
    Log("Unmap " + Ref(resource));
}

void RecordingContext::UpdateSubresource(ID3D11Resource* resource, UINT subresource, const void* box, const void* data,
                                         UINT rowPitch, UINT depthPitch)
{
    (void)subresource;
    (void)box;
    (void)rowPitch;
    (void)depthPitch;
    size_t bytes = 0;
    m_recorder->WithObject(IdOf(resource), [&](ObjectRecord& record) {
        // The whole block is replaced, so data must point at as many bytes as the buffer was made
        // with. The number of bytes ends the line; a texture keeps its bytes in sub-resources, so
        // for one nothing is copied and the line ends in 0.
        bytes = record.data.size();
        if (data && bytes)
            std::memcpy(record.data.data(), data, bytes);
    });
    Log("UpdateSubresource " + Ref(resource) + " " + std::to_string(bytes));
}

void RecordingContext::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT)
{
    // Null is logged as "#0", which is how unbinding a shader shows.
    Log("VSSetShader " + Ref(shader));
}

void RecordingContext::GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const*, UINT)
{
    Log("GSSetShader " + Ref(shader));
}

void RecordingContext::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT)
{
    Log("PSSetShader " + Ref(shader));
}

void RecordingContext::Draw(UINT vertexCount, UINT startVertex)
{
    Log("Draw " + std::to_string(vertexCount) + " " + std::to_string(startVertex));
}

void RecordingContext::DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex)
{
    // The base vertex is signed and may be negative: "DrawIndexed 36 0 -4".
    Log("DrawIndexed " + std::to_string(indexCount) + " " + std::to_string(startIndex) + " " +
        std::to_string(baseVertex));
}

void RecordingContext::DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex,
                                     UINT startInstance)
{
    Log("DrawInstanced " + std::to_string(vertexCountPerInstance) + " " + std::to_string(instanceCount) + " " +
        std::to_string(startVertex) + " " + std::to_string(startInstance));
}

void RecordingContext::DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex,
                                            INT baseVertex, UINT startInstance)
{
    // The order of the fields is that of the parameters: indices per instance, instances, start
    // index, base vertex, start instance.
    Log("DrawIndexedInstanced " + std::to_string(indexCountPerInstance) + " " + std::to_string(instanceCount) + " " +
        std::to_string(startIndex) + " " + std::to_string(baseVertex) + " " + std::to_string(startInstance));
}

void RecordingContext::PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views)
{
    std::string line = "PSSetShaderResources " + std::to_string(startSlot);
    for (UINT i = 0; i < count; ++i)
        line += " " + Ref(views ? views[i] : nullptr);
    Log(std::move(line));
}

void RecordingContext::PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers)
{
    std::string line = "PSSetSamplers " + std::to_string(startSlot);
    for (UINT i = 0; i < count; ++i)
        line += " " + Ref(samplers ? samplers[i] : nullptr);
    Log(std::move(line));
}

void RecordingContext::CopyResource(ID3D11Resource* destination, ID3D11Resource* source)
{
    // The source is copied out first, so only one record is worked on at a time and copying a
    // resource onto itself does no harm.
    ObjectRecord from = m_recorder->Object(IdOf(source));
    m_recorder->WithObject(IdOf(destination), [&](ObjectRecord& record) {
        // Sub-resources are copied only when both have the same number, and data only when the
        // sizes match; otherwise that part of the destination stays as it was, and the call is
        // logged all the same. A texture's sub-resources may move in memory here, so a pointer
        // from Map on the destination must not be kept across a copy.
        if (record.subresources.size() == from.subresources.size()) {
            record.subresources = from.subresources;
            record.rowPitches = from.rowPitches;
        }
        if (record.data.size() == from.data.size())
            record.data = from.data;
    });
    Log("CopyResource " + Ref(destination) + " " + Ref(source));
}

} // namespace d3d11rec
