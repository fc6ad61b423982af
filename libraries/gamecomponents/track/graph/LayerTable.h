#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <string>

class CXStream;

// 1 for route layers (0..63), 2 for session layers (128..191), 0 otherwise.
int GetLayerKind(uint8_t id);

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
    void EnsureDefaultLayer(int kind);
    void ClearKind(int kind);

    bool Load(CXStream& stream, int kind);
    bool Save(CXStream& stream, int kind) const;
    bool LoadFile(const CXString& path, int kind);
    bool SaveFile(const CXString& path, int kind) const;

private:
    struct Layer
    {
        bool present = false;
        uint8_t flags = 0;
        std::string name;
    };
    bool Fail(int kind);
    Layer m_layers[256];
};
