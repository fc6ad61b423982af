#pragma once

#include "fsm/FSM.h"
#include "server/RenderResource.h"
#include "sync/ZelCriticalSection.h"

#include <cstdint>
#include <functional>

namespace E2 {

class RenderStaticBuffer;
class VertexDecl;

// Data a client hands the server for the device (vertices, indices, texels),
// loaded asynchronously. Two table-driven machines carry a load: the external
// one is what clients see, the asset one tracks the loading work. A buffer
// released while its load is in flight is handed to the delete queue only
// once the load has ended.
//
// Lock order: the buffer lock (re-entrant) is held by every operation and its
// handlers; it is left only around LoadData and while waiting for a load in
// flight. The asynchronous load queue's lock may be taken under it.
class RenderBuffer : public RenderResource
{
public:
    enum ExternalState : int32_t
    {
        ES_Unloaded = 0,
        ES_Loading,
        ES_Loaded,
        ES_Failed,
        ES_Count
    };
    enum ExternalInput : int32_t
    {
        EI_Load = 0,
        EI_LoadImmediate,
        EI_Abort,
        EI_LoadSuccess,
        EI_LoadFailed,
        EI_AddCallback,
        EI_ExternallyLoaded,
        EI_Count
    };
    enum AssetState : int32_t
    {
        AS_Unloaded = 0,
        AS_Queued,
        AS_Loading,
        AS_Loaded,
        AS_DeletePending,
        AS_Failed,
        AS_Count
    };
    enum AssetInput : int32_t
    {
        AI_RequestLoad = 0,
        AI_DoLoadNow,
        AI_LoadData,
        AI_LoadSuccess,
        AI_LoadFailed,
        AI_Abort,
        AI_Delete,
        AI_Count
    };
    static constexpr int32_t kWaitSliceMs = 500;

    using Completion = std::function<void(RenderResource*, bool)>;

    class ExtraLoadInfo : public Zel::ReferenceCount
    {};

    struct LoadRequest
    {
        const uint8_t* data = nullptr;
        uint32_t reserved = 0;
        uint32_t elementSize = 0;
        uint32_t elementCount = 0;
        uint8_t staticFlag = 1;
        uint8_t owned = 0;
        uint8_t background = 1;
        uint8_t removeFromQueue = 0;
        uint8_t usage = 1;
        Completion completion;
        ExtraLoadInfo* extra = nullptr; // counted

        LoadRequest() = default;
        LoadRequest(const LoadRequest& other);
        LoadRequest& operator=(const LoadRequest& other);
        ~LoadRequest();
        void SetExtra(ExtraLoadInfo* info);
    };

    RenderBuffer();
    ~RenderBuffer() override;

    bool PrepareForDelete() override;

    bool Load(const uint8_t* data, uint32_t count, uint32_t elementSize, bool staticFlag, uint8_t usage, bool owned,
              bool immediate, ExtraLoadInfo* extra, Completion completion);
    // At once when the load has ended; while loading it becomes the
    // completion; before any load it is dropped uncalled.
    bool CallbackImmed(Completion completion);
    void Abort(bool removeFromQueue);
    void MarkExternallyLoaded();
    virtual bool ForceBufferLoad();
    // 1 loaded, 0 failed, 2 otherwise.
    int32_t GetLoadStatus() const;
    int32_t GetExternalState() const;
    int32_t GetAssetState() const;

    // The load function of a queued entry (background: run by a load thread).
    bool BackgroundLoad(bool background);

    static const char* ExternalStateName(int32_t state);
    static const char* ExternalInputName(int32_t input);
    static const char* AssetStateName(int32_t state);
    static const char* AssetInputName(int32_t input);
    // The cell of a table, for tests and dumps: next state and whether the
    // cell is an error (false) or accepts (true) or runs a handler.
    struct Cell
    {
        int32_t next;
        int32_t kind; // 0 error, 1 accept, 2 handler
    };
    static Cell ExternalCell(int32_t state, int32_t input);
    static Cell AssetCell(int32_t state, int32_t input);

    // Set after every finished load; waiters re-check at least every 500 ms.
    static void SignalBufferLoaded();

protected:
    // Makes the device object from the request; false in the base.
    virtual bool LoadData(const LoadRequest& request)
    {
        (void)request;
        return false;
    }
    Zel::CriticalSection& Lock() const { return m_lock; }
    const LoadRequest& CurrentRequest() const { return m_request; }

private:
    using External = FSM<RenderBuffer, ES_Count, EI_Count>;
    using Asset = FSM<RenderBuffer, AS_Count, AI_Count>;
    static void BuildExternal(External& fsm);
    static void BuildAsset(Asset& fsm);
    static const External& ExternalTable();
    static const Asset& AssetTable();

    static bool RequestLoad(void* self, void* argument);
    static bool LoadNow(void* self, void* argument);
    static bool DoAbort(void* self, void* argument);
    static bool Complete(void* self, void* argument);
    static bool StoreCallback(void* self, void* argument);
    static bool CallBackNow(void* self, void* argument);
    static bool Enqueue(void* self, void* argument);
    static bool LoadHere(void* self, void* argument);
    static bool Wait(void* self, void* argument);
    static bool Report(void* self, void* argument);
    static bool Dequeue(void* self, void* argument);
    static bool MayDelete(void* self, void* argument);
    static bool HandOver(void* self, void* argument);

    bool RunCallback();
    void FreeOwnedData();
    // Every entry point holds one: a buffer handed over inside a handler goes
    // only once the outermost scope has left its lock.
    class Scope;

    External m_external;
    Asset m_asset;
    LoadRequest m_request;
    mutable Zel::CriticalSection m_lock{"RenderBuffer"};
    bool m_handedOver = false;
    bool m_adopted = false; // the current load took the caller's request
    int32_t m_depth = 0;
};

// The device side of vertex and index data (the back end's buffer object).
class RenderStaticBuffer : public Zel::ReferenceCount
{
public:
    virtual bool Update(const uint8_t* data, uint32_t reserved, uint32_t count, uint32_t elementSize,
                        bool background) = 0;
    virtual bool Bind() { return false; }
};

class RenderGeometryBuffer : public RenderBuffer
{
public:
    ~RenderGeometryBuffer() override;
    bool PrepareForDelete() override;
    bool Bind();
    RenderStaticBuffer* GetDeviceBuffer() const { return m_device; }
    uint32_t GetElementCount() const { return m_count; }

protected:
    bool LoadGeometry(const LoadRequest& request, bool vertices);
    RenderStaticBuffer* m_device = nullptr;
    uint32_t m_count = 0;
};

class RenderVertexBuffer : public RenderGeometryBuffer
{
public:
    void SetVertexDecl(VertexDecl* decl) { m_decl = decl; }
    VertexDecl* GetVertexDecl() const { return m_decl; }
    // Only for the shared "NoVertex" declaration.
    bool SetVertexCount(uint32_t count);

protected:
    bool LoadData(const LoadRequest& request) override { return LoadGeometry(request, true); }

private:
    VertexDecl* m_decl = nullptr;
};

class RenderIndexBuffer : public RenderGeometryBuffer
{
protected:
    bool LoadData(const LoadRequest& request) override { return LoadGeometry(request, false); }
};

} // namespace E2
