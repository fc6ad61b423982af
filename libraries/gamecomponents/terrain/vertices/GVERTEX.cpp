/*
 * Holds the data of one ground vertex, with its height, normal and three texture layers, and keeps
 * the copies of a shared vertex in step. Copies form a ring through next, and a vertex on its own
 * points to itself. Slot numbers have meaning only within a section, so data passed round the ring
 * by TakeDataFrom and Propagate is translated by KUID. Records are read through one template for
 * streams and memory, and written in a compact form whose first byte selects the layout.
 */
#include "vertices/GVERTEX.h"

#include "sections/GSECTION.h"
#include "vertices/GroundStreamIO.h"

#include <cstring>
#include <utility>

// Finds the slot in the target section that shows the same texture. This can add a slot to the
// target, so it is more than a lookup. Within one section the number stays as it is if the slot is
// in use; with just one section null there is nothing to translate by.
uint8_t TranslateTextureSlot(uint8_t slot, const GSECTION* from, GSECTION* to)
{
    if (slot >= GSECTION::kSlotCount)
        return GVERTEX::kNoSlot;
    if (from == to)
        return from == nullptr || from->HasTextureSlot(slot) ? slot : GVERTEX::kNoSlot;
    if (from == nullptr || to == nullptr)
        return GVERTEX::kNoSlot;
    KUID kuid;
    if (!from->GetSlotKUID(slot, kuid))
        return GVERTEX::kNoSlot;
    return to->FindOrAddTextureSlot(kuid, GVERTEX::kNoSlot);
}

int GVERTEX::LayerCount() const
{
    int n = 0;
    for (int i = 0; i < 3; ++i)
        n += slot[i] != kNoSlot ? 1 : 0;
    return n;
}

// Slots are copied untranslated, and the ring and section stay untouched, so the numbers fit only
// if both vertices use the same section's slots.
void GVERTEX::CopyData(const GVERTEX& other)
{
    height = other.height;
    for (int i = 0; i < 3; ++i) {
        slot[i] = other.slot[i];
        weight[i] = other.weight[i];
        placement[i] = other.placement[i];
        normal[i] = other.normal[i];
    }
}

void GVERTEX::SetHeight(float h)
{
    GVERTEX* v = this;
    // The body runs before the test, so a vertex alone in its ring is still written once.
    do {
        v->height = h;
        v = v->next;
    } while (v != this);
}

void GVERTEX::SetLayerSlot(int layer, uint8_t s)
{
    if (layer < 0 || layer > 2)
        return;
    GVERTEX* v = this;
    do {
        v->slot[layer] = s;
        if (s == kNoSlot)
            v->weight[layer] = 0;
        v = v->next;
    } while (v != this);
}

void GVERTEX::SetLayer(int layer, uint8_t s, uint8_t w, uint8_t p)
{
    if (layer < 0 || layer > 2)
        return;
    // An empty layer has both no slot and zero weight, whichever of the two the caller gave.
    // SetLayer(1, 5, 0, 2) stores no slot, weight 0 and placement 2.
    const uint8_t storedSlot = w != 0 ? s : kNoSlot;
    const uint8_t storedWeight = storedSlot == kNoSlot ? 0 : w;
    GVERTEX* v = this;
    do {
        v->slot[layer] = storedSlot;
        v->weight[layer] = storedWeight;
        v->placement[layer] = p;
        v = v->next;
    } while (v != this);
}

void GVERTEX::SetLayerWeight(int layer, uint8_t w)
{
    if (layer < 0 || layer > 2)
        return;
    GVERTEX* v = this;
    do {
        v->weight[layer] = w;
        if (w == 0)
            v->slot[layer] = kNoSlot;
        v = v->next;
    } while (v != this);
}

// Changes this vertex alone, not its ring. A texture that gets no slot in this section loses its
// weight too, so the remaining weights may add up to less than 255.
void GVERTEX::TakeDataFrom(const GVERTEX& other)
{
    height = other.height;
    for (int i = 0; i < 3; ++i) {
        normal[i] = other.normal[i];
        placement[i] = other.placement[i];
        const uint8_t s = other.slot[i] == kNoSlot ? kNoSlot : TranslateTextureSlot(other.slot[i], other.section, section);
        slot[i] = s;
        weight[i] = s == kNoSlot ? 0 : other.weight[i];
    }
}

void GVERTEX::Propagate()
{
    // Starts at the next copy, so the source is never rewritten; a lone vertex does nothing.
    for (GVERTEX* v = next; v != this; v = v->next)
        v->TakeDataFrom(*this);
}

void GVERTEX::NormaliseWeights(bool propagate)
{
    const int s = int(weight[0]) + int(weight[1]) + int(weight[2]);
    // A sum of 0 would divide by zero, and 255 needs no work. Both return without propagating,
    // since nothing changed.
    if (s == 0 || s == 255)
        return;
    const float factor = 255.0f / float(s);
    for (int i = 0; i < 3; ++i) {
        // Rounds down after a small push that keeps a product just under a whole number from
        // losing one. Weights 100, 100, 0 have the factor 1.275 and become 127, 127, 0, so the sum
        // can end slightly below 255.
        weight[i] = uint8_t(int(float(weight[i]) * factor + 0.001f));
        if (weight[i] == 0)
            slot[i] = kNoSlot;
    }
    if (propagate)
        Propagate();
}

// Puts the heaviest layer first with three compare-and-swap steps: 10, 200, 45 becomes 200, 10, 45
// and then 200, 45, 10. Slot, weight and placement move together. Normalising does not propagate
// here, so the copies are updated once, after the sort.
void GVERTEX::SortLayers(bool propagate)
{
    NormaliseWeights(false);
    static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& p : kPairs) {
        const int a = p[0];
        const int b = p[1];
        if (weight[a] < weight[b]) {
            std::swap(slot[a], slot[b]);
            std::swap(weight[a], weight[b]);
            std::swap(placement[a], placement[b]);
        }
    }
    if (propagate)
        Propagate();
}

void GVERTEX::Unlink()
{
    // The ring has no back links, so the predecessor is found by walking round. A lone vertex
    // finds itself and stays as it is.
    GVERTEX* p = this;
    while (p->next != this)
        p = p->next;
    p->next = next;
    next = this;
}

void GVERTEX::LinkInto(GVERTEX& other, bool preferOwn)
{
    if (&other == this)
        return;
    if (!IsAlone())
        Unlink();
    next = other.next;
    other.next = this;
    // Decides whose data the joined ring shows. With preferOwn this vertex wins unless it is
    // default and the other is not; without it, it wins only if it is edited and the other is
    // default.
    const bool ownWins = preferOwn ? (other.IsDefault() || !IsDefault()) : (!IsDefault() && other.IsDefault());
    if (ownWins)
        Propagate();
    else
        TakeDataFrom(other);
}

int GVERTEX::Score() const
{
    return (height != 0.0f ? 1 : 0) + (weight[0] != 255 ? 1 : 0) + (weight[1] != 255 ? 1 : 0) + (placement[0] != 0 ? 1 : 0);
}

void GVERTEX::MergeFrom(const GVERTEX& other)
{
    // A tie keeps the present data; only a strictly higher score replaces it, here and in the
    // copies.
    if (Score() >= other.Score())
        return;
    TakeDataFrom(other);
    Propagate();
}

namespace {

// The record's fields from a stream: a short read gives 0 and leaves the
// stream's failure for the caller.
struct StreamFields
{
    CXStream& stream;
    uint8_t U8() { return GroundIO::ReadU8(stream); }
    float F32() { return GroundIO::ReadF32(stream); }
};

// From memory with at least GVERTEX::kMaxRecordBytes left: no field can run out.
struct RoomyFields
{
    const uint8_t* at;
    uint8_t U8() { return *at++; }
    float F32()
    {
        float v;
        std::memcpy(&v, at, 4);
        at += 4;
        return v;
    }
};

// From memory near its end: a field past it reads as 0 and marks the record short.
struct TailFields
{
    const uint8_t* at;
    const uint8_t* end;
    bool shortRead = false;
    uint8_t U8()
    {
        if (at < end)
            return *at++;
        shortRead = true;
        return 0;
    }
    float F32()
    {
        if (end - at < 4) {
            // Moving to the end makes later fields of this record run short as well, instead of
            // reading the leftover bytes as something else.
            at = end;
            shortRead = true;
            return 0.0f;
        }
        float v;
        std::memcpy(&v, at, 4);
        at += 4;
        return v;
    }
};

// The first byte selects the layout: 254 is one full layer at height 0, 253 the same with a
// height, 255 a height alone, and any other value is the first layer's slot. In version 12 the
// bytes 254, 7, 2 give slot 7, weight 255, placement 2 and height 0. Placements exist from version
// 3, normals before version 12.
template <class Fields> void ReadFieldsWith(GVERTEX& v, Fields& in, int version)
{
    const bool placements = version >= 3;
    const bool normals = version < 12;
    for (int i = 0; i < 3; ++i) {
        v.slot[i] = GVERTEX::kNoSlot;
        v.weight[i] = 0;
        v.placement[i] = 0;
    }
    v.normal[0] = 0;
    v.normal[1] = 0;
    v.normal[2] = 127;
    const uint8_t tag = in.U8();
    bool hasNormals = normals;
    if (tag == 254 || tag == 253) {
        v.slot[0] = in.U8();
        v.weight[0] = 255;
        v.placement[0] = placements ? in.U8() : 0;
        if (tag == 254) {
            v.height = 0.0f;
            // This short form carries no normal in any version, so the default 0, 0, 127 stays.
            hasNormals = false;
        } else {
            v.height = in.F32();
        }
    } else if (tag == 255) {
        v.height = in.F32();
    } else {
        uint8_t s = tag;
        // Layers beyond the third are read and dropped, so that the height is taken from the right
        // place. The 33rd layer ends the list without a closing byte.
        for (int n = 0; n < 33; ++n) {
            const uint8_t w = in.U8();
            const uint8_t p = placements ? in.U8() : 0;
            if (n < 3) {
                v.slot[n] = s;
                v.weight[n] = w;
                v.placement[n] = p;
            }
            if (n == 32)
                break;
            s = in.U8();
            if (s == GVERTEX::kNoSlot)
                break;
        }
        v.height = in.F32();
    }
    if (hasNormals) {
        for (int i = 0; i < 3; ++i)
            v.normal[i] = int8_t(in.U8());
    }
}

} // namespace

void GVERTEX::ReadFields(CXStream& stream, int version)
{
    StreamFields in{stream};
    ReadFieldsWith(*this, in, version);
}

bool GVERTEX::ReadFields(const uint8_t*& at, const uint8_t* end, int version)
{
    // One check replaces a check per field. It holds only while kMaxRecordBytes covers the longest
    // record: 33 layers of 3 bytes, a height of 4 and a normal of 3, which is 106 bytes.
    if (end - at >= kMaxRecordBytes) {
        RoomyFields in{at};
        ReadFieldsWith(*this, in, version);
        at = in.at;
        return true;
    }
    TailFields in{at, end};
    ReadFieldsWith(*this, in, version);
    at = in.at;
    return !in.shortRead;
}

void GVERTEX::WriteRecord(CXStream& stream) const
{
    // The record is put together first and written at once: a section writes
    // thousands of them, and a stream write per field was most of a save.
    uint8_t record[kMaxWrittenBytes];
    stream.Write(record, uint64_t(EncodeRecord(record)));
}

// Writes no normals, so the bytes suit readers of version 12 and later. The one-layer forms omit
// the weight, which the reader sets to 255. Lengths are 5 bytes without layers, 3 or 7 with one,
// and 11 for two layers in the long form.
size_t GVERTEX::EncodeRecord(uint8_t record[kMaxWrittenBytes]) const
{
    size_t n = 0;
    const auto put = [&](uint8_t b) { record[n++] = b; };
    const auto putHeight = [&] {
        std::memcpy(record + n, &height, 4);
        n += 4;
    };
    if (slot[1] == kNoSlot && slot[2] == kNoSlot) {
        if (slot[0] == kNoSlot) {
            // No layer at all: only tag 255 says so; 254/253 would name slot 255.
            put(255);
            putHeight();
        } else if (height == 0.0f) {
            put(254);
            put(slot[0]);
            put(placement[0]);
        } else {
            put(253);
            put(slot[0]);
            put(placement[0]);
            putHeight();
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            // Empty layers are skipped, so layers 1 and 2 without layer 0 come back as layers 0
            // and 1.
            if (slot[i] == kNoSlot)
                continue;
            put(slot[i]);
            put(weight[i]);
            put(placement[i]);
        }
        put(255);
        putHeight();
    }
    return n;
}

void GVERTEX::ReadRecord(CXStream& stream, int version, bool force)
{
    // An edited vertex reads into a copy, so the record's bytes are consumed even if the merge
    // then keeps the present data.
    if (!force && !IsDefault()) {
        GVERTEX record(*this);
        record.ReadRecord(stream, version, true);
        MergeFrom(record);
        return;
    }
    ReadFields(stream, version);
    // Must come before Propagate, which translates from this section's slots and would otherwise
    // look up the old numbers.
    if (version < 13 && section != nullptr) {
        for (int i = 0; i < 3; ++i) {
            if (slot[i] >= GSECTION::kSlotCount)
                continue;
            slot[i] = section->TranslateLegacySlot(slot[i]);
            if (slot[i] == kNoSlot)
                weight[i] = 0;
        }
    }
    Propagate();
}
