#pragma once

#include "interface/RenderInterfaceValues.h"
#include "memory/CXAutoReference.h"
#include "sync/CXEvent.h"

#include <cstdint>

// A block of data (vertices, indices, influences, uniforms) handed to the
// render server once. The server object is registered by the first load.
// The owner may then ask whether the upload has finished or wait for it;
// the wait rides on a counted event that the server's completion signals,
// so the event outlives a proxy destroyed before its upload ends.
//
// How a block is handed over (the load's mode):
//   1 transient: the server frees it after uploading; the proxy forgets it;
//   2 owned by the proxy: freed once the server is done with it, even when
//     the proxy goes first;
//   3 influence copy: the server copies it at once; the proxy frees it.
// Blocks are arrays of bytes made with new[].
//
// Lock order: the load-event slot is replaced under the kernel's reference lock.
class ClientBuffer : public E2::RefClientObject, public E2::AssetStatusIface
{
public:
    static constexpr int32_t kModeTransient = 1;
    static constexpr int32_t kModeOwned = 2;
    static constexpr int32_t kModeInfluenceCopy = 3;

    // Load states.
    static constexpr int32_t kFailed = 0;
    static constexpr int32_t kLoaded = 1;
    static constexpr int32_t kPending = 2;

    // A manual-reset event with a count; the server's completion holds one.
    class LoadEvent : public CXEvent, public DynamicReferenceCount
    {
    public:
        LoadEvent() { Create(); }
    };

    // How long WaitForLoad waits for an upload before it gives up with a log line.
    static constexpr int64_t kWaitLimitMillis = 60000;

    ClientBuffer() = default;
    // A block of mode 2 still held is freed once the server's buffer is final.
    ~ClientBuffer() override;

    // For vertex and index buffers. False, and nothing sent, when already
    // loaded, for no data or a size or count below 1, or when no server
    // object can be made. A refused upload still marks the proxy loaded; the
    // failure shows in the load state.
    bool LoadData(uint8_t* data, int32_t elementSize, int32_t count, bool staticUsage, bool longLived, int32_t mode);
    // Blocks until a pending upload has finished (bounded, with a log line).
    void WaitForLoad();

    // 1 loaded, 2 pending, 0 failed or nothing loaded.
    int32_t GetLoadState() const override;
    bool IsLoaded() const { return m_loaded; }
    const uint8_t* GetData() const { return m_data; }
    int32_t GetElementSize() const { return m_elementSize; }
    int32_t GetElementCount() const { return m_elementCount; }
    int32_t GetMode() const { return m_mode; }
    void SetTrackLoad(bool on) { m_trackLoad = on; }
    bool HasLoadEvent() const;

    // Registers the server object when there is none; false when one existed
    // or none could be made.
    virtual bool CreateServerObject(const uint8_t* data, int32_t elementSize, int32_t count);

protected:
    // The server kind the proxy registers (0: none).
    virtual int32_t GetServerKind() const { return 0; }
    // Arms the load event and asks the server to signal it when the buffer is final.
    void TrackLoad();

    uint8_t* m_data = nullptr;
    int32_t m_elementSize = 0;
    int32_t m_elementCount = 0;
    int32_t m_mode = 0;
    bool m_loaded = false;
    bool m_trackLoad = true;
    CXAutoReference<LoadEvent> m_loadEvent;
};
