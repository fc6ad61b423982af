#pragma once

#include "text/CXString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CXStream;

// 1 for route layers (0..63), 2 for session layers (128..191), 0 otherwise.
int GetLayerKind(uint8_t id);

// What a layer operation did to the ids, for the world cell and the object
// lists to follow: the track of the deleted layer goes (-1: none), and every
// item moves from layer i to map[i] (kNoLayer: the slot holds no layer).
struct LayerChange
{
    static constexpr uint16_t kNoLayer = 0xFFFF;
    std::array<uint16_t, 256> map;
    int deleted = -1;
    LayerChange()
    {
        for (int i = 0; i < 256; ++i)
            map[size_t(i)] = uint16_t(i);
    }
    bool Moves() const
    {
        for (int i = 0; i < 256; ++i)
            if (map[size_t(i)] != i && map[size_t(i)] != kNoLayer)
                return true;
        return false;
    }
};

// The object layers of a world and their files ("mapfile.lyr" for the route,
// "profile.lyr" for the session). A damaged file clears the kind and leaves a
// single default layer; at least one layer of a loaded kind always exists.
//
// World thread only; no lock.
class LayerTable
{
public:
    static constexpr uint8_t kFlagMade = 0x01;
    static constexpr uint8_t kFlagLocked = 0x02;
    static constexpr uint8_t kFlagHidden = 0x04;
    static constexpr uint32_t kFileVersion = 2;

    bool HasLayer(uint8_t id) const { return m_layers[id].present; }
    const std::string& GetLayerName(uint8_t id) const { return m_layers[id].name; }
    uint8_t GetLayerFlags(uint8_t id) const { return m_layers[id].present ? m_layers[id].flags : 0; }
    bool IsVisible(uint8_t id) const { return m_layers[id].present && !(m_layers[id].flags & kFlagHidden); }
    int CountLayers(int kind) const;
    // The lowest free id of the kind (63 or 191 when full), 255 for other kinds.
    uint8_t FirstFreeLayer(int kind) const;
    bool FindLayerByName(const std::string& name, uint8_t& id) const;

    // False for an empty or taken name, another kind or a full kind.
    bool AddLayer(const std::string& name, int kind, uint8_t& id);
    bool SetVisible(uint8_t id, bool visible);
    // A missing layer, one of a locked kind or one with the lock bit.
    bool IsLocked(uint8_t id) const;
    bool SetLocked(uint8_t id, bool locked);
    // No route layer may then be added, deleted, merged, moved, renamed or
    // locked. The route kind is announced (every route layer's lock changed).
    void SetRouteLocked(bool locked);
    bool IsKindLocked(int kind) const { return (kind == 1 || kind == 2) && m_kindLocked[kind - 1]; }
    // False for a missing layer, a locked kind, or an empty or taken name.
    bool RenameLayer(uint8_t id, const std::string& name);
    // The editor's layer operations. Each leaves every kind packed from its
    // first id with at least one layer, and says how the ids moved. A move
    // or merge may cross from route to session layers or back (the items
    // then take ids of the other kind, WorldCel::ApplyLayerChange); a move
    // into a full kind, or beyond its packed layers, is refused.
    bool DeleteLayer(uint8_t id, LayerChange& change);
    bool MergeLayer(uint8_t from, uint8_t into, LayerChange& change);
    bool MoveLayer(uint8_t from, uint8_t to, LayerChange& change);
    void Compact(LayerChange& change);
    void EnsureDefaultLayer(int kind);
    void ClearKind(int kind);
    // Undo puts a slot back as it was recorded (present or not, flags, name).
    void RestoreLayer(uint8_t id, bool present, uint8_t flags, const std::string& name)
    {
        m_layers[id] = Layer{present, present ? flags : uint8_t(0), present ? name : std::string()};
    }

    // A loaded kind is packed from its first id, as the editor keeps it; how
    // ids moved goes to "moved" when given (items already in the world follow
    // through WorldCel::ApplyLayerChange).
    bool Load(CXStream& stream, int kind, LayerChange* moved = nullptr);
    bool Save(CXStream& stream, int kind) const;
    bool LoadFile(const CXString& path, int kind, LayerChange* moved = nullptr);
    bool SaveFile(const CXString& path, int kind) const;

    // Told of a change to a whole kind (1 route, 2 session): its lock set or
    // cleared, its layers cleared or a default layer made. What keeps a
    // layer state of that kind (the track cell's stretches, the map objects)
    // works it out again. A copy of the table (a trial move) tells nobody.
    using KindObserver = std::function<void(int kind)>;
    uint32_t AddKindObserver(KindObserver observer);
    void RemoveKindObserver(uint32_t token);

private:
    struct Layer
    {
        bool present = false;
        uint8_t flags = 0;
        std::string name;
    };
    bool Fail(int kind);
    // Layer "from" now lives at "to": every map entry that named it follows.
    static void Relabel(LayerChange& change, uint16_t from, uint16_t to);
    // The first free slot from an id up to the end of its kind, -1 when none.
    int FirstFreeFrom(int id) const;
    bool MoveAcrossKinds(uint8_t from, uint8_t to, LayerChange& change);
    void AnnounceKind(int kind) const;
    // The observers stay with the table they were added to: a copy starts without.
    struct Observers
    {
        std::vector<std::pair<uint32_t, KindObserver>> list;
        uint32_t next = 1;
        Observers() = default;
        Observers(const Observers&) {}
        Observers& operator=(const Observers&) { return *this; }
    };
    Layer m_layers[256];
    bool m_kindLocked[2] = {false, false};
    Observers m_observers;
};
