#pragma once

#include "memory/CXAutoReference.h"
#include "stitching/StitchWorldBuffer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

class ClientGeometryNode;
class ClientMesh;

// A stitched buffer that keeps the geometry itself: a rebuild (on the
// world's worker) copies the built pieces, in slot order, to the front of
// new vertex and 16-bit index arrays, their indices rebased to their new
// first vertex, then appends the pending pieces' geometry from their
// requests, runs each one's finishing hooks and moves it by its transform
// (and by its cell's distance from the buffer's block centre); a commit (on the world's
// command thread) hands the arrays to the server as one chunk, filed by
// ChunkFlagsFor of the buffer's kind and its material's draw group, of the
// buffer's material and, once the server has loaded them (at once when
// forced), shows it in a new node of the world's scene, hands the node it
// replaces to the world for release and completes the batches of the
// changes it shows. The arrays stay with the buffer for the next rebuild,
// so built pieces are never asked for their geometry again.
//
// Changes come in groups (StitchWorldBatch): a group holds the buffer from
// its change's arrival until the server has loaded a build holding it, and
// groups whose changes are pending together are merged. A build waits until
// every pending group is closed (its owner's batch finished); a build is
// shown only once every group it shows is ready, so the changes of a merged
// tree show in the same pass in every buffer. Newer builds need not wait for
// older ones to show: the newest build whose groups, and all older builds'
// groups, are ready is shown, and the older ones go with it.
//
// The node's draw flags come from the first request built into the buffer
// while it was empty; the chunk's texel scale is the largest of its pieces'
// GetChunkFloatParam, or measured from the arrays when none gives one.
//
// Lock order: the buffer's lock, then a batch's group lock. A Reading takes
// buffers' locks in address order and nothing after them.
class StitchWorldVertexBuffer : public StitchWorldBuffer
{
public:
    explicit StitchWorldVertexBuffer(const Key& key);
    ~StitchWorldVertexBuffer() override;

    void AddPiece(StitchWorldPiece* piece, StitchWorldBatch* batch) override;
    void RemovePiece(StitchWorldPiece* piece, StitchWorldBatch* batch) override;
    bool Service(bool stopping) override;
    void Commit(bool force) override;
    bool IsDead() const override;
    void SetRenderPosition(const Zel::Vector3& position) override;
    void Destroy() override;

    uint32_t GetCommittedVertexCount() const override;
    uint32_t GetCommittedIndexCount() const override;
    uint32_t GetAddedVertexCount() const override;
    uint32_t GetRemovedVertexCount() const override;
    uint32_t GetAddedIndexCount() const override;
    uint32_t GetRemovedIndexCount() const override;
    uint32_t GetRebuildCount() const override;
    // Pending pieces, a change not yet built, a build not yet committed or shown.
    bool HasUnshownChanges() const override;

    // The arrays of the last rebuild (copies, under the lock).
    std::vector<uint8_t> GetVertexBytes() const;
    std::vector<uint16_t> GetIndices() const;

    // A piece of the last rebuild and where it lies in its arrays.
    struct BuiltPiece
    {
        const StitchWorldRequest* request = nullptr;
        uint32_t pieceIndex = 0;
        uint64_t vertexStart = 0, vertexCount = 0;
        uint64_t indexStart = 0, indexCount = 0;
    };
    // The buffer held still for a reader (the buffer's lock, held while it
    // lives): its arrays and built pieces, in slot order, stay as they are,
    // and no piece leaves, so the pieces' requests stay alive. A reader may
    // hold several buffers' readings, taken in address order, and must call
    // nothing else of the buffers or their world meanwhile.
    class Reading
    {
    public:
        explicit Reading(const StitchWorldVertexBuffer& buffer) : m_buffer(buffer), m_hold(buffer.m_lock) {}
        const std::vector<uint8_t>& Vertices() const { return m_buffer.m_vertices; }
        const std::vector<uint16_t>& Indices() const { return m_buffer.m_indices; }
        uint32_t Rebuilds() const { return m_buffer.m_rebuilds; }
        std::vector<BuiltPiece> Pieces() const;

    private:
        const StitchWorldVertexBuffer& m_buffer;
        std::unique_lock<std::mutex> m_hold;
    };
    // The node on screen; null before the first commit with geometry.
    // The world's command thread only.
    ClientGeometryNode* GetNode() const { return m_node; }
    // The world's service pass of the last commit that changed what is on
    // screen (0 before one).
    uint32_t GetShownPass() const { return m_shownPass.load(); }
    // Draw flags A and B of the node, and the texel scale of the last build.
    bool GetDrawA() const;
    bool GetDrawB() const;
    float GetTexelScale() const;

    // Scene-node flags of a buffer's node: 0xCA1 for blending ground
    // (kind 1), else 0xC21 with 0x80 for draw flag A and 0x10 for B.
    static uint32_t NodeFlagsFor(int32_t kind, bool drawA, bool drawB);

private:
    // Under m_lock.
    void Join(StitchWorldBatch* batch);

    void Build();

    // A built piece and where it lies in the arrays.
    struct Entry
    {
        StitchWorldPiece* piece = nullptr;
        uint64_t vertexStart = 0, vertexCount = 0;
        uint64_t indexStart = 0, indexCount = 0;
    };

    mutable std::mutex m_lock;
    std::vector<StitchWorldPiece*> m_pending;
    std::map<int32_t, Entry> m_built; // by slot
    std::vector<uint8_t> m_vertices;
    std::vector<uint16_t> m_indices;
    uint64_t m_addedVertices = 0, m_addedIndices = 0;
    uint64_t m_removedVertices = 0, m_removedIndices = 0;
    int32_t m_nextSlot = 0;
    uint32_t m_rebuilds = 0;
    bool m_changed = false;
    bool m_rebuilt = false;
    bool m_drawA = true, m_drawB = true;
    float m_floatParam = 0.0f; // the largest of the pieces' own
    float m_texelScale = 0.0f; // the last build's chunk
    // The groups of changes not yet built: a reference and a hold each.
    std::vector<StitchWorldBatch*> m_pendingGroups;
    // Built, not yet handed to the server: a reference and a hold each, awaiting their showing.
    std::vector<StitchWorldBatch*> m_builtGroups;
    // Builds handed to the server, oldest first, not yet shown. A build's
    // hold on its groups goes once the server has loaded it.
    struct Staged
    {
        CXAutoReference<ClientMesh> mesh; // null: an empty build (or no scene)
        std::vector<StitchWorldBatch*> groups;
        bool loaded = false;
    };
    std::vector<Staged> m_staged;
    uint32_t m_lastPass = 0;              // command thread only
    ClientGeometryNode* m_node = nullptr; // command thread only
    Zel::Vector3 m_position;
    std::atomic<uint32_t> m_shownPass{0};
};
