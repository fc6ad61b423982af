#pragma once

#include "memory/CXAutoReference.h"
#include "postprocess/ClientPostProcEffect.h"
#include "postprocess/PostProcessingEffect.h"
#include "sync/CXMutex.h"

#include <cstdint>
#include <vector>

class ClientView;
class PostProcessingEffectBloom;
class PostProcessingEffectDepthOfField;
class PostProcessingEffectSSAO;
class PostProcessingEffectSunShafts;
class PostProcessingEffectTonemapping;
class PostProcessingWorld;

// One effect the last chain build strung, its parameters as they stood then
// (or at the last RefreshBuiltEffects): what a picture processed without the
// view's passes needs of it, read without touching the effect.
struct PostProcessingBuiltEffect
{
    enum Kind : int32_t
    {
        kPlain = 0, // one pass of a named definition ("Greyscale", "Sepia")
        kBloom,
        kConvolution,
        kTonemapping,
        kSunShafts,
        kSSAO,
        kDepthOfField
    };
    Kind kind = kPlain;
    // The plain effect's definition (its one pass).
    Zel::PString definition;
    float threshold = 0.0f, intensity = 0.0f;
    float exposure = 0.0f, strength = 0.0f;
    float alphaMask = 0.0f, falloff = 0.0f, blurRadius = 0.0f, passSize = 0.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    // Bloom: the blur kernel; convolution: its filter (1 to 10); tone
    // mapping: its operator (1 to 4).
    int32_t method = 0;
    int32_t combine = 0;
    // Blur passes (bloom, sun shafts) and samples per radial pass.
    int32_t passes = 0, samples = 0;
    bool greyscale = false, sunOnly = false;
    // The effect's passes as the chain was given them, and the name of the
    // picture its first pass reads (null: the previous pass's output).
    std::vector<ClientPostProcPassRecord> records;
    Zel::PString input;
    bool needsDepth = false;
};

// The post-processing of the world's main view: two automatic quality sets
// of effects (high, low) and a manual list, one of which (by mode) is strung
// into a new chain for the view; each frame the effects follow the cab view,
// the sun and the weather.
//
// Lock order: the controller's mutex (re-entrant), then nothing; effects are
// called only with it held. Mode changes and chain rebuilds take it too.
class PostProcessingController
{
public:
    enum Mode : int32_t
    {
        kDisabled = 0,
        kAutoLow = 1,
        kAutoHigh = 2,
        kManual = 3
    };

    PostProcessingController(PostProcessingWorld* world, ClientView* view);
    ~PostProcessingController();
    PostProcessingController(const PostProcessingController&) = delete;
    PostProcessingController& operator=(const PostProcessingController&) = delete;

    void AddManualEffect(PostProcessingEffect* effect);
    void SetMode(int32_t mode);
    void ApplyQualitySetting();
    bool UsesEnvironmentSun();
    void UpdateEnvironmentSun();
    void BuildDisabledChain();
    void RebuildChain();
    void Update(double time);

    int32_t GetMode();
    bool IsInCab();
    // The chain the view shows, with a reference for the caller.
    CXAutoReference<ClientPostProcChain> GetCurrentChain();
    // The definitions of the passes the last build strung, in the chain's
    // order, whatever a server took of them (a picture processed without
    // the view's passes reads them).
    std::vector<Zel::PString> GetBuiltPasses();
    // The effects the last build strung, in the chain's order.
    std::vector<PostProcessingBuiltEffect> GetBuiltEffects();
    // Takes the built effects' parameters again (after a tool edited them
    // without a rebuild); on the thread that edits the effects.
    void RefreshBuiltEffects();
    int32_t GetRebuildCount();

    // The sets, for the settings window and tests.
    PostProcessingEffectBloom* GetBloom(bool high) const;
    PostProcessingEffectTonemapping* GetTonemapping(bool high) const;
    PostProcessingEffectDepthOfField* GetDepthOfField(bool high) const;
    PostProcessingEffectSunShafts* GetSunShafts(bool high) const;
    PostProcessingEffectSSAO* GetSSAO(bool high) const;
    const std::vector<CXAutoReference<PostProcessingEffect>>& GetManualList() const { return m_manual; }

private:
    struct Set
    {
        std::vector<CXAutoReference<PostProcessingEffect>> list;
        PostProcessingEffectSunShafts* sunShafts = nullptr;
        PostProcessingEffectBloom* bloom = nullptr;
        PostProcessingEffectTonemapping* tonemapping = nullptr;
        PostProcessingEffectSSAO* ssao = nullptr;
        PostProcessingEffectDepthOfField* depthOfField = nullptr;
        std::vector<CXAutoReference<PostProcessingEffect>> made; // until the list is filled
    };
    static void MakeSet(Set& set);
    static void FillList(Set& set);
    void ChangeMode(int32_t mode);
    static CXAutoReference<ClientPostProcEffect> Effect(const char* name);
    static PostProcessingBuiltEffect Describe(const PostProcessingEffect& effect);

    std::vector<CXAutoReference<PostProcessingEffect>> m_manual;
    CXAutoReference<PostProcessingEffect> m_manualBloom;
    CXAutoReference<PostProcessingEffect> m_manualTonemapping;
    CXAutoReference<PostProcessingEffect> m_manualDepthOfField;
    CXAutoReference<PostProcessingEffect> m_manualSunShafts;
    Set m_high;
    Set m_low;
    PostProcessingWorld* m_world;
    ClientView* m_view;
    CXMutex m_mutex;
    int32_t m_mode = kAutoLow;
    CXAutoReference<ClientPostProcChain> m_chain;
    std::vector<Zel::PString> m_built;
    std::vector<CXAutoReference<PostProcessingEffect>> m_builtSources;
    std::vector<PostProcessingBuiltEffect> m_builtEffects;
    std::vector<Zel::PString> m_builtInputs; // each built source's input picture
    bool m_inCab = false;
    int32_t m_rebuilds = 0;
};
