#pragma once

#include "methods/DrawMethod.h"

namespace E2 {

// Depth-only drawing and shadow-map generation ("DepthDraw"), without fog.
class DepthDrawMethod : public DrawMethod
{
public:
    DepthDrawMethod(int32_t depthKind, int32_t lightType, int32_t depthPSSMMode, int32_t materialMask);

    std::string GetVariantName() const override;
    Zel::PString GetTypeName() const override { return Zel::PString("DepthDraw"); }
    Zel::PString GetGeometrySegmentName() const override;
    void AddDefines(const MaterialTraits* material, DefineList& defines) const override;
    void ConfigureFromDescription(const ProgramDescription& description) override;
    void Init(int32_t lightType, int32_t depthKind, int32_t shadowType, const DrawMethodOptions& options) override;
    void Describe(ProgramDescription& description) const override;
    Zel::PString GetOutputSegmentName() const override { return Zel::PString("DepthOnly"); }

    int32_t GetDepthPSSMMode() const { return m_depthPSSMMode; }
    bool GetOffsetByFirstSplit() const { return m_offsetByFirstSplit != 0; }
    void SetOffsetByFirstSplit(bool on) { m_offsetByFirstSplit = on ? 1 : 0; }
    // The layer count of the shadow map it writes (4 when its target says none).
    void SetLayerCount(int32_t layers) { m_layers = layers; }
    int32_t GetLayerCount() const { return m_layers; }

    // -1 where the table has none (the index then stays as it was).
    static int32_t IndexFor(int32_t depthKind, int32_t lightType, int32_t depthPSSMMode);

private:
    int32_t m_depthPSSMMode = 0;
    uint8_t m_offsetByFirstSplit = 0;
    int32_t m_layers = 4;
};

} // namespace E2
