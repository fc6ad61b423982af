#pragma once

#include "sections/GSECTION.h"
#include "vertices/GVERTEX.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// A section with a 10 m grid: 76 x 76 vertices from -20 to 730 m, the outer
// ones shared with the neighbouring sections. Loads run on the worker or on
// the asking thread, never two at once for one section (the load gate).
class GroundSectionClassic : public GSECTION
{
public:
    static constexpr int kSide = 76;
    static constexpr int kVertexCount = kSide * kSide;
    static constexpr float kSpacing = 10.0f;

    GroundSectionClassic(Ground& ground, uint32_t cellWord);
    ~GroundSectionClassic() override;

    uint32_t GetTypeTag() const override { return kTagClassic; }
    float GetVertexSpacing() const override { return kSpacing; }

    bool SaveSection(CXStream& stream) override;
    void RequestLoad() override;
    void LoadNow() override;
    void Unload() override;
    float GetHeightAt(float x, float y) override;
    bool GetNormalAt(float x, float y, float normal[3]) override;
    GroundVertexAccessorRef GetVertexAccessor(float x, float y) override;
    GVERTEX* GetVertexAtLocked(const WorldCoordinate& p) override;
    bool FindGridVertex(const WorldCoordinate& p, GroundGridVertex& out) override;
    void CollectVertexCoordinates(const WorldBox& box, WorldCoordinateSet& set) override;
    bool LoadSectionFromStream(CXStream& stream, int version) override;
    bool RestoreFromStream(CXStream& stream, int version) override;
    void ClearTextureLayersFrom(int layer) override;
    bool UsesTexture(const KUID& kuid) override;
    void RefreshTextureSlots() override;
    void ReplaceTexture(const KUID& old, uint8_t newSlot, const WorldBox* box, GroundUndoHistory* undo,
                        bool keepPlacement, float rotation, float scale) override;

    // A load is queued or running.
    bool IsLoadBusy();

private:
    struct LoadGate
    {
        std::mutex lock;
        std::condition_variable freed;
        bool busy = false;
        bool TryTake();
        void Take();
        void Give();
    };

    void DoLoadSection();
    // Reads a record into a fresh block; null when the record is refused.
    std::unique_ptr<GVERTEX[]> ReadRecordLocked(CXStream& stream, int version);
    std::unique_ptr<GVERTEX[]> AllocateVertexBlock();
    void ValidateVertices(GVERTEX* block);
    // Puts the block in place and links it with the loaded neighbours; the
    // section lock is held exclusively.
    enum class RingRule
    {
        RicherWins, // a load: the ring keeps whichever side carries more
        OwnUnlessDefault,
        OwnAlways, // an undo: the block's data replaces the ring's
    };
    void InstallBlockLocked(std::unique_ptr<GVERTEX[]> block, bool preferOwn);
    void InstallBlockLocked(std::unique_ptr<GVERTEX[]> block, RingRule rule);
    bool ReplaceFromStream(CXStream& stream, int version, RingRule rule);
    void UnlinkAllRingLocked();

    std::shared_ptr<LoadGate> m_gate = std::make_shared<LoadGate>();
    std::unique_ptr<GVERTEX[]> m_block; // changed under the section lock and the ring lock
};
