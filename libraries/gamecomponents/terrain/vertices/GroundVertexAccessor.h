#pragma once

#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"

#include <cstdint>

class CXStream;
class GSECTION;
struct GVERTEX;

// A handle on one vertex of a loaded section for tools, undo records and
// queries. Every change is ring-wide (the coincident vertices of neighbouring
// sections change with it); weights are sorted and normalised and the
// touched sections told once, when the last holder lets the handle go.
// Holders keep the section loaded while they hold it (world thread).
class GroundVertexAccessor
{
public:
    GroundVertexAccessor(GSECTION& section, GVERTEX& vertex);
    ~GroundVertexAccessor();
    GroundVertexAccessor(const GroundVertexAccessor&) = delete;
    GroundVertexAccessor& operator=(const GroundVertexAccessor&) = delete;

    GSECTION* GetSection() const { return &m_section; }
    // (section cell; x, y, height), not normalised.
    WorldCoordinate GetPosition() const;
    void Save(CXStream& stream) const;
    void Load(CXStream& stream, bool force);
    float GetHeight() const;
    void SetHeight(float height);
    void GetNormal(float out[3]) const;
    int GetLayerCount() const;
    KUID GetLayerTexture(int layer) const;
    float GetLayerScale(int layer) const;
    float GetLayerRotation(int layer) const;
    float GetLayerWeight(int layer) const;
    float GetSpacing() const;
    bool HasLayerScale(int layer, float scale) const;
    bool HasLayerRotation(int layer, float rotation) const;
    int FindFreeLayer() const;
    void RemoveLayer(int layer);
    void SetLayerTexture(int layer, const KUID& kuid);
    void SetLayerScale(int layer, float scale);
    void SetLayerRotation(int layer, float rotation);
    void SetLayerWeight(int layer, float weight);

    int32_t ChangeFlags() const { return m_changeFlags; }

private:
    static bool ValidLayer(int layer) { return layer >= 0 && layer <= 2; }

    GSECTION& m_section;
    GVERTEX& m_vertex;
    bool m_weightsChanged = false;
    int32_t m_changeFlags = 0;
};
