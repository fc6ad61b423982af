#pragma once

#include "ground/GroundHost.h"
#include "kuid/KUID.h"
#include "sections/GroundAreaMesh.h"
#include "spec/SpecReference.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class GSECTION;
class GroundMaterialEntry;
class GroundRenderClassic;

// One draw batch of one level of a ground area: its own copy of the
// vertices and indices (so the stitched-mesh world may read them after the
// builder that made them is reused), the material entry of its texture and
// the stitched-mesh request that draws it while it is shown. The request
// holds a reference to the pass; a pass is hidden before its level lets it go.
class DisplayPass : public std::enable_shared_from_this<DisplayPass>
{
public:
    enum class Kind : uint8_t
    {
        Texture,        // a texture layer, opaque or blended
        SectionTexture, // the whole-section texture (no layers drawn)
        Grid,           // the grid display mode
    };
    static constexpr const char* kVertexFormat = "S0_P3fC01CN3fTg3fT02f";
    static const KUID kPlainTexture; // what whole-section and grid passes name

    DisplayPass(GroundHost& host, GroundMaterialEntry* material, Kind kind, bool blend, int16_t cellX, int16_t cellY,
                const void* area);
    ~DisplayPass();
    DisplayPass(const DisplayPass&) = delete;
    DisplayPass& operator=(const DisplayPass&) = delete;

    void SetData(const GroundAreaBatch& batch);
    // Show: queue the request, then join the entry's list. Hide: the reverse.
    // Both do nothing when already so.
    void Show();
    void Hide();
    bool IsShown() const;

    Kind GetKind() const { return m_kind; }
    bool IsBlend() const { return m_blend; }
    const KUID& Texture() const { return m_texture; }
    GroundMaterialEntry* Material() const { return m_material; }
    const std::vector<GroundAreaVertex>& Vertices() const { return m_vertices; }
    const std::vector<uint16_t>& Indices() const { return m_indices; }
    int32_t VertexCount() const { return int32_t(m_vertices.size()); }
    int32_t IndexCount() const { return int32_t(m_indices.size()); }

private:
    friend class GroundMaterialEntry;
    // Under the entry's lock (or, without an entry, the pass's own).
    void SubmitLocked();
    void WithdrawLocked();

    GroundHost& m_host;
    GroundMaterialEntry* const m_material;
    const Kind m_kind;
    const bool m_blend;
    const int16_t m_cellX;
    const int16_t m_cellY;
    const void* const m_area;
    KUID m_texture;
    std::vector<GroundAreaVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    mutable std::mutex m_ownLock; // guards the request without an entry
    uint64_t m_request = 0;
    bool m_submitted = false;
    bool m_linked = false;
};

// The passes that draw with one ground texture and the texture's season
// variant, checked every 10 to 11 s; a change resubmits this texture's
// passes (opaque, then blended) and no others.
//
// Lock order: the entry's lock, then the renderer's active-list lock.
class GroundMaterialEntry
{
public:
    GroundMaterialEntry(GroundRenderClassic& render, const KUID& texture) : m_render(render), m_texture(texture) {}

    const KUID& Texture() const { return m_texture; }
    uint8_t Variant();
    void AddPass(DisplayPass* pass);
    void RemovePass(DisplayPass* pass);
    size_t PassCount();
    // Due when the next check time is before now (engine seconds).
    bool CheckDue(double now);
    void CheckVariant(double now, int16_t originCellX, int16_t originCellY);
    void SetVariant(uint8_t variant);

private:
    friend class DisplayPass;
    GroundRenderClassic& m_render;
    const KUID m_texture;
    std::mutex m_lock; // the lists, the variant and every pass's request
    std::list<DisplayPass*> m_opaque;
    std::list<DisplayPass*> m_blend;
    uint8_t m_variant = 0;
    double m_nextCheck = 0.0;
};

// The ground's renderer: one material entry per ground texture in use, the
// season checks, and the pool of area mesh builders (at most four at a time).
//
// Lock order: the renderer lock alone, or an entry's lock and then the
// active-list lock; the builder pool's lock is a leaf.
class GroundRenderClassic
{
public:
    static constexpr size_t kMaxBuilders = 4;

    // placement: a placement's 4 x 4 transform (16 floats, rows); null: none.
    GroundRenderClassic(GroundHost& host, const std::function<const float*(uint8_t placement)>& placement);
    ~GroundRenderClassic();
    GroundRenderClassic(const GroundRenderClassic&) = delete;
    GroundRenderClassic& operator=(const GroundRenderClassic&) = delete;

    // Takes the built-in ground texture <kuid:-1:710> when it is installed
    // as a texture (dropping any held before); without it the reference
    // stays empty.
    void Init();
    const SpecReference& BuiltInTexture() const { return m_builtIn; }
    static const KUID kBuiltInTexture;

    GroundHost& Host() { return m_host; }
    // Null for slot 255, an empty slot or a texture that is not installed.
    GroundMaterialEntry* GetMaterial(GSECTION& section, uint8_t slot);
    GroundMaterialEntry* FindEntry(const KUID& texture);
    size_t EntryCount();
    size_t ActiveEntryCount();
    // Once a frame on the world thread: the season checks that are due.
    void Update(double nowSeconds);
    void ClearEntries();

    // Waits while four builders are out.
    std::unique_ptr<GroundAreaMeshBuilder> AcquireBuilder();
    void ReleaseBuilder(std::unique_ptr<GroundAreaMeshBuilder> builder);
    // The 256 texture placements in the builder's form.
    const GroundAreaMeshBuilder::Transform* Transforms() const { return m_transforms.data(); }

private:
    friend class GroundMaterialEntry;
    void SetActive(GroundMaterialEntry* entry, bool active);

    GroundHost& m_host;
    SpecReference m_builtIn;
    std::vector<GroundAreaMeshBuilder::Transform> m_transforms;
    std::mutex m_lock; // the entry map
    std::map<KUID, std::unique_ptr<GroundMaterialEntry>> m_entries;
    std::mutex m_activeLock;
    std::set<GroundMaterialEntry*> m_active;
    std::mutex m_poolLock;
    std::condition_variable m_poolFreed;
    std::vector<std::unique_ptr<GroundAreaMeshBuilder>> m_pool;
    size_t m_out = 0;
};
