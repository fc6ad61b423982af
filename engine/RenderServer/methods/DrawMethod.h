#pragma once

#include "methods/ProgramDescription.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <string>

namespace E2 {

class DefineList;
struct DrawLightRecord;

// One way of drawing a material's geometry: for which light, receiving which
// shadow, writing depth or colour, with or without fog, with which shadow
// filtering and depth state. A program is built per material, vertex
// declaration and draw method; the method gives the defines, the output and
// geometry segment names and the variant name the program is named by, and
// reads and writes its configuration in the program description the shader
// cache keeps. Draw lists take their depth state and material mask from it.
class DrawMethod
{
public:
    enum LightType : int32_t
    {
        kLightMain = 0,
        kLightPoint = 1,
        kLightSpot = 2,
        kLightNone = 3
    };
    enum ShadowKind : int32_t
    {
        kNoShadow = 0,
        kStandardShadow = 1,
        kPSSMShadow = 2
    };
    enum PSSMMode : int32_t
    {
        kPSSMStandard = 0,
        kPSSMInstanced = 1,
        kPSSMGSInstanced = 2,
        kPSSMMultiViewport = 3
    };
    static constexpr int32_t kPrograms = 22;

    static const char* LightTypeName(int32_t type);
    static const char* ShadowKindName(int32_t kind);
    // -1 when the text is none of the names (matched without case).
    static int32_t LightTypeFromName(const char* text);
    static int32_t ShadowKindFromName(const char* text);

    virtual ~DrawMethod() = default;

    // Slot 1: the base stores both; Std and Alpha also choose their index.
    virtual void Configure(int32_t shadowType, int32_t lightType);
    virtual std::string GetVariantName() const;
    virtual Zel::PString GetTypeName() const { return Zel::PString(); }
    virtual Zel::PString GetGeometrySegmentName() const { return Zel::PString("NULL"); }
    virtual void AddDefines(const MaterialTraits* material, DefineList& defines) const;
    virtual void ConfigureFromDescription(const ProgramDescription& description);
    virtual void Init(int32_t lightType, int32_t depthKind, int32_t shadowType, const DrawMethodOptions& options);
    virtual void Describe(ProgramDescription& description) const;
    virtual Zel::PString GetOutputSegmentName() const { return Zel::PString(); }

    // "DebugOutput" for flat debug drawing without a depth kind, else slot 9.
    Zel::PString GetOutputName() const;
    std::string GetDisplayName() const;
    void SetRegistryIndex(int32_t index);
    // The light record the method draws for (null: none), configuring the
    // shadow it receives from the record's shadow texture when shadows are
    // allowed.
    void BindLight(const DrawLightRecord* record, bool shadowsAllowed);
    void SetDepthState(bool test, bool write);
    // Depth writes as given, with the test on and LessEqual.
    void SetDepthWrite(bool write);
    void SetPcfFilter(bool on) { m_pcfFilter = on ? 1 : 0; }
    void SetMaterialMask(int32_t mask) { m_materialMask = mask; }
    void SetAdditivePass(bool on) { m_additive = on ? 1 : 0; }

    int32_t GetLightType() const { return m_lightType; }
    bool GetDepthWrite() const { return m_depthWrite != 0; }
    bool GetDepthTest() const { return m_depthTest != 0; }
    int32_t GetDepthCompare() const { return m_depthCompare; }
    bool IsAdditivePass() const { return m_additive != 0; }
    bool HasFog() const { return m_fog != 0; }
    int32_t GetDepthKind() const { return m_depthKind; }
    int32_t GetShadowType() const { return m_shadowType; }
    int32_t GetPSSMMode() const { return m_pssmMode; }
    bool GetPcfFilter() const { return m_pcfFilter != 0; }
    int32_t GetSplitCount() const { return m_splitCount; }
    int32_t GetShadowSampleCount() const { return m_sampleCount; }
    int32_t GetDebugRenderMode() const { return m_debugRenderMode; }
    const DrawLightRecord* GetLightBinding() const { return m_light; }
    int32_t GetMaterialMask() const { return m_materialMask; }
    int32_t GetProgramIndex() const { return m_programIndex; }
    int32_t GetRegistryIndex() const { return m_registryIndex; }
    DrawMethodOptions GetOptions() const;

protected:
    DrawMethod(int32_t registryIndex, int32_t shadowType, bool depthWrite, bool depthTest, int32_t depthCompare);
    void SetFog(bool on) { m_fog = on ? 1 : 0; }
    void SetDepthKind(int32_t kind) { m_depthKind = kind; }
    void SetLightTypeOnly(int32_t type) { m_lightType = type; }
    void StoreOptions(const DrawMethodOptions& options);

private:
    int32_t m_lightType = kLightNone;
    uint8_t m_depthWrite;
    uint8_t m_depthTest;
    int32_t m_depthCompare;
    uint8_t m_additive = 0;
    uint8_t m_fog = 1;
    int32_t m_depthKind = kNoShadow;
    int32_t m_shadowType;
    int32_t m_pssmMode = 0;
    uint8_t m_pcfFilter = 0;
    uint8_t m_variableBias = 0;
    uint8_t m_variableCameraBias = 0;
    uint8_t m_variableDerivativeBias = 0;
    uint8_t m_texCoordsInFragment = 0;
    uint8_t m_showSplits = 0;
    uint8_t m_pcfRandomOffset = 0;
    int32_t m_sampleCount = 1;
    int32_t m_splitCount = 4;
    const DrawLightRecord* m_light = nullptr;
    int32_t m_materialMask = 0;
    int32_t m_debugRenderMode = 0;
    int32_t m_programIndex = 0;
    int32_t m_registryIndex = 0;
};

} // namespace E2
