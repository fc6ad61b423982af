#pragma once

#include "sections/GSECTION.h"
#include "vertices/GVERTEX.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// A section held as a square grid of side x side vertices at one spacing s,
// vertex (col, row) at ((col - 2) s, (row - 2) s): two columns and rows of
// margin below the cell and the rest above it overlap the neighbours. Both
// section kinds are such grids (classic: 76 at 10 m, quad: 148 at 5 m) and
// share their record layout. Loads run on the worker or on the asking
// thread, never two at once for one section (the load gate).
class GroundGridSection : public GSECTION
{
public:
    GroundGridSection(Ground& ground, uint32_t cellWord, int side, float spacing, const char* logName);
    ~GroundGridSection() override;

    float GetVertexSpacing() const override { return m_spacing; }
    int Side() const { return m_side; }
    int VertexCount() const { return m_count; }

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

    const int m_side;
    const int m_count;
    const float m_spacing;
    const char* const m_logName;
    std::shared_ptr<LoadGate> m_gate = std::make_shared<LoadGate>();
    std::unique_ptr<GVERTEX[]> m_block; // changed under the section lock and the ring lock
};
