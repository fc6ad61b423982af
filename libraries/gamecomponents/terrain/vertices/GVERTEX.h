#pragma once

#include "kuid/KUID.h"

#include <cstddef>
#include <cstdint>

class CXStream;
class GSECTION;

// One terrain vertex. Coincident vertices of neighbouring loaded sections
// are linked in a ring (next); the ring-wide setters write every member so an
// edit at a section border changes both sides. Every ring operation runs with
// the ground's vertex-ring lock held exclusively (GroundVertexRing.h); plain
// reads of a vertex take it shared.
//
// Layer invariant kept by every setter: slot 255 has weight 0 and weight 0
// gets slot 255.
struct GVERTEX
{
    static constexpr uint8_t kNoSlot = 255;

    float x = 0.0f;
    float y = 0.0f;
    float height = 0.0f;
    GSECTION* section = nullptr;
    uint8_t slot[3] = {0, 0, 0};
    uint8_t weight[3] = {255, 0, 0};
    uint8_t placement[3] = {0, 0, 0};
    int8_t normal[3] = {0, 0, 0};
    GVERTEX* next = this;

    GVERTEX() = default;
    // A copy is a detached vertex with the same data.
    GVERTEX(const GVERTEX& other) { CopyData(other); x = other.x; y = other.y; section = other.section; }
    GVERTEX& operator=(const GVERTEX&) = delete;

    // Height exactly 0 (so -0.0 too), layer 0 weight 255, layer 0 placement 0.
    bool IsDefault() const { return height == 0.0f && weight[0] == 255 && placement[0] == 0; }
    bool IsAlone() const { return next == this; }
    int LayerCount() const;

    // Ring-wide setters (same slot number in every member).
    void SetHeight(float h);
    void SetLayerSlot(int layer, uint8_t s);
    void SetLayer(int layer, uint8_t s, uint8_t w, uint8_t p);
    void SetLayerWeight(int layer, uint8_t w);

    // Copies this vertex's height, normal, weights, placements and layers
    // (slots translated by KUID into each member's section) to the ring.
    void Propagate();
    void NormaliseWeights(bool propagate);
    void SortLayers(bool propagate);
    void Unlink();
    void LinkInto(GVERTEX& other, bool preferOwn);
    void MergeFrom(const GVERTEX& other);
    // How far the vertex is from the default state (MergeFrom keeps the higher).
    int Score() const;

    // The record of the ground file. ReadFields reads one record into this
    // vertex alone (no ring, slots as stored); WriteRecord writes the
    // current form, which ReadFields reads back unchanged.
    void ReadFields(CXStream& stream, int version);
    // The same from memory: at moves past the record; false when the record
    // runs past end (its fields past end read as 0, as a short stream read gives).
    bool ReadFields(const uint8_t*& at, const uint8_t* end, int version);
    // The longest record: a tag, 33 layers of weight and placement with 32
    // more slots between them, the height and a normal.
    static constexpr ptrdiff_t kMaxRecordBytes = 1 + 33 * 2 + 32 + 4 + 3;
    void WriteRecord(CXStream& stream) const;
    // The bytes WriteRecord writes, into out; returns their count.
    static constexpr size_t kMaxWrittenBytes = 16;
    size_t EncodeRecord(uint8_t out[kMaxWrittenBytes]) const;
    // Ring-aware read: without force a non-default vertex merges the record.
    void ReadRecord(CXStream& stream, int version, bool force);

    // Height, normal, weights, placements and slots of other, slots
    // translated from other's section into this one's.
    void TakeDataFrom(const GVERTEX& other);

private:
    void CopyData(const GVERTEX& other);
};

// A slot of one section named in another: by the KUID it holds. Empty,
// invalid or unknown slots and a full target table give 255.
uint8_t TranslateTextureSlot(uint8_t slot, const GSECTION* from, GSECTION* to);
