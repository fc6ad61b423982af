#pragma once

#include "kuid/KUID.h"
#include "math/ZelVector3.h"
#include "memory/DynamicReferenceCount.h"
#include "origin/W2RenderCell.h"

#include <atomic>
#include <cstdint>
#include <functional>

class ClientMaterial;
class StitchWorldBatch;
class StitchWorldRequest;
class StitchedMeshWorld;
struct StitchWorldPiece;
namespace E2 {
class VertexDecl;
}

// One shared vertex and index buffer of a stitched mesh world: the pieces of
// one material, vertex format, block of 5 x 5 cells and kind, drawn as one
// scene node placed at the block's centre cell. The
// world places pieces, asks the buffer to rebuild (on the worker) and to
// commit (on the world's command thread), and destroys it once it is dead.
// The buffers themselves are the track geometry's (rebuilding, compaction,
// the node swap); the world makes them through the installed factory.
class StitchWorldBuffer : public DynamicReferenceCount
{
public:
    struct Key
    {
        W2RenderCell cell; // the centre cell of the block (BlockOf)
        ClientMaterial* material = nullptr;
        E2::VertexDecl* decl = nullptr;
        int32_t kind = 0;
        KUID asset;
        StitchedMeshWorld* world = nullptr;
    };
    // The buffer with one reference for the world.
    using Factory = std::function<StitchWorldBuffer*(const Key&)>;

    explicit StitchWorldBuffer(const Key& key) : m_key(key) {}
    ~StitchWorldBuffer() override = default;

    // Schedule a piece's addition or removal; the buffer joins the batch.
    // A removed piece's record is freed when RemovePiece returns: the buffer
    // keeps what it needs of it, never the pointer.
    virtual void AddPiece(StitchWorldPiece* piece, StitchWorldBatch* batch) = 0;
    virtual void RemovePiece(StitchWorldPiece* piece, StitchWorldBatch* batch) = 0;
    // Rebuilds the combined geometry when pieces came or went; false when
    // nothing is left to do, true at once when the buffer's lock is busy or
    // the build must wait (for its changes' groups to close, unless the
    // world is stopping).
    virtual bool Service(bool stopping) = 0;
    // Swaps in a rebuilt node once the old one has loaded (or when forced).
    virtual void Commit(bool force) = 0;
    // No pieces, nothing pending, no batches, no outside references.
    virtual bool IsDead() const = 0;
    virtual void SetRenderPosition(const Zel::Vector3& position) = 0;
    // Called once, on the world's command thread, before the buffer's last release.
    virtual void Destroy() {}

    // Counts the acceptance test and the statistics read.
    virtual uint32_t GetCommittedVertexCount() const = 0;
    virtual uint32_t GetCommittedIndexCount() const = 0;
    virtual uint32_t GetAddedVertexCount() const = 0;
    virtual uint32_t GetRemovedVertexCount() const = 0;
    virtual uint32_t GetAddedIndexCount() const = 0;
    virtual uint32_t GetRemovedIndexCount() const = 0;
    virtual uint32_t GetRebuildCount() const = 0;
    // Pieces came or went that are not yet on screen.
    virtual bool HasUnshownChanges() const
    {
        return GetAddedVertexCount() != 0 || GetRemovedVertexCount() != 0 || GetAddedIndexCount() != 0 ||
               GetRemovedIndexCount() != 0;
    }

    // The flag byte a buffer's committed chunk takes, which files it in the
    // server's lists: ground passes (kind 0) in the terrain's first pass (11)
    // and blending ones (kind 1) in its later pass (12), where the terrain
    // types' programs are chosen (filed by blend group, a terrain material
    // draws flat grey); then by the material's draw group (1: 13, 2: 14);
    // ground walls (kind 2) as decals (22), night meshes (kind 7) 15, and
    // every other kind 14.
    static uint8_t ChunkFlagsFor(int32_t kind, uint8_t drawGroup);

    // The centre of the 5 x 5 block holding a cell: 5 floor(v / 5) + 2 on
    // each axis (cells 0..4 give 2, -5..-1 give -3), so few buffers cover a
    // world and each piece lies within 2.5 cells of its buffer's origin.
    static int16_t BlockCentre(int16_t v);
    static W2RenderCell BlockOf(const W2RenderCell& cell);

    // False once rebuilt 2^32 - 1 times, when the piece would take the buffer
    // past the world's limits, or once the buffer holds half the 16-bit range.
    bool CanAccept(const StitchWorldRequest& request, uint32_t piece) const;

    const Key& GetKey() const { return m_key; }
    bool IsMarked() const { return m_marked.load(); }
    void Mark() { m_marked.store(true); }

    // The track geometry installs its buffers; null goes back to none (then
    // no buffer can be made and pieces wait in the retry sets).
    static void SetFactory(Factory factory);
    static StitchWorldBuffer* Create(const Key& key);

private:
    Key m_key;
    std::atomic<bool> m_marked{false};
};
