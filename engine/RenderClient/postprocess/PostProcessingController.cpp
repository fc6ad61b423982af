/*
 * Chooses one of three effect lists by mode, strings the passes of its enabled effects into a new
 * chain and hands that chain to the view. The constructor builds and tunes both automatic sets;
 * after that, mode changes, the quality setting and entering or leaving the cab lead to
 * RebuildChain, which replaces the chain instead of editing it. Each build also leaves a
 * description of what was strung, which other code can copy under the lock. Update runs per frame
 * and feeds sun, weather and view size to the effects. Methods call each other with the mutex
 * held, so it must stay re-entrant.
 */
#include "postprocess/PostProcessingController.h"

#include "postprocess/PostProcessingEffectBloom.h"
#include "postprocess/PostProcessingEffectDepthOfField.h"
#include "postprocess/PostProcessingEffectSSAO.h"
#include "postprocess/PostProcessingEffectSunShafts.h"
#include "postprocess/PostProcessingWorld.h"
#include "view/ClientView.h"

#include <algorithm>
#include <cstdio>

namespace {

// Hands the new object's first reference to the list and returns the plain pointer for the typed
// fields of Set. That pointer is borrowed: it is good only while a list holds the effect.
template <typename T>
T* Keep(std::vector<CXAutoReference<PostProcessingEffect>>& made, T* effect)
{
    made.push_back(CXAutoReference<PostProcessingEffect>::Adopt(effect));
    return effect;
}

} // namespace

// The returned reference is the sole owner at first, so the caller must hold it until a chain has
// taken its share.
CXAutoReference<ClientPostProcEffect> PostProcessingController::Effect(const char* name)
{
    return CXAutoReference<ClientPostProcEffect>::Adopt(new ClientPostProcEffect(Zel::PString(name)));
}

// The order of creation here becomes the order of the list, and so the order in which RebuildChain
// strings the effects.
void PostProcessingController::MakeSet(Set& set)
{
    set.sunShafts = Keep(set.made, new PostProcessingEffectSunShafts());
    set.bloom = Keep(set.made, new PostProcessingEffectBloom(0.65f, 0.55f, 3, 1));
    set.tonemapping = Keep(set.made, new PostProcessingEffectTonemapping(2, 2.5f, 0.3f));
    set.ssao = Keep(set.made, new PostProcessingEffectSSAO());
    set.depthOfField = Keep(set.made, new PostProcessingEffectDepthOfField());
}

void PostProcessingController::FillList(Set& set)
{
    // Moves the references, not the effects, so the typed pointers in the set stay valid.
    set.list = std::move(set.made);
    set.made.clear();
    for (auto& effect : set.list)
        effect->SetEnabled(true);
}

PostProcessingController::PostProcessingController(PostProcessingWorld* world, ClientView* view)
    : m_world(world), m_view(view)
{
    MakeSet(m_high);
    MakeSet(m_low);
    // Both lists are still empty here, so this settles the mode but can string no effect yet. The
    // RebuildChain at the end of the constructor does the real build, and returns at once if the
    // setting chose kDisabled.
    ApplyQualitySetting();
    UpdateEnvironmentSun();

    PostProcessingEffectSunShafts* sun = m_high.sunShafts;
    sun->SetBlurPasses(3);
    sun->SetSampleCount(8);
    sun->SetAlphaMask(0.67f);
    sun->SetBlurPassSize(128.0f);
    sun->SetDistanceFalloff(0.075f);
    sun->SetIntensity(2.0f);
    sun->SetDownsample(true);
    // Threshold 0.65, intensity 0.55, exposure 2.5 and strength 0.3 are also the clear-weather
    // values in Update, which writes them anew for the active automatic set. Change them in both
    // places.
    for (Set* set : {&m_high, &m_low}) {
        set->bloom->SetBlurPasses(0);
        set->bloom->SetThreshold(0.65f);
        set->bloom->SetIntensity(0.55f);
        set->tonemapping->SetMethod(3);
        set->tonemapping->SetExposure(2.5f);
        set->tonemapping->SetStrength(0.3f);
        set->ssao->SetQuality(2);
        set->ssao->SetDownsample(true);
    }
    PostProcessingEffectDepthOfField* dof = m_high.depthOfField;
    dof->SetBlurForeground(true);
    dof->SetBlurSky(false);
    dof->SetNearFocus(4.0f);
    dof->SetFarFocusStart(800.0f);
    dof->SetFarFocusEnd(3000.0f);
    dof->SetFarBlurAmount(0.4f);
    dof->SetD0(0.3f);
    dof->SetD1(0.3f);
    dof->SetD2(0.4f);
    FillList(m_high);

    sun = m_low.sunShafts;
    sun->SetAlphaMask(0.67f);
    sun->SetDistanceFalloff(0.075f);
    sun->SetIntensity(2.0f);
    sun->SetSunOnly(true);
    dof = m_low.depthOfField;
    dof->SetBlurForeground(false);
    dof->SetBlurSky(false);
    dof->SetFarFocusStart(800.0f);
    dof->SetFarFocusEnd(3000.0f);
    FillList(m_low);

    RebuildChain();
}

PostProcessingController::~PostProcessingController()
{
    // The hold ends with this body, before the members and the mutex itself are destroyed. Effects
    // still referenced by m_builtSources or the manual fields live until that later step.
    CXMutex::Hold hold(m_mutex);
    m_chain.Reset();
    m_manual.clear();
    m_high.list.clear();
    m_low.list.clear();
}

// Adds a reference of its own and does not rebuild: the effect is strung by the next RebuildChain
// in manual mode. For bloom, tone mapping, depth of field and sun shafts, the last one added is
// also the one kept in the typed field, which Update and UsesEnvironmentSun use for the sun
// shafts.
void PostProcessingController::AddManualEffect(PostProcessingEffect* effect)
{
    if (!effect)
        return;
    CXMutex::Hold hold(m_mutex);
    auto held = CXAutoReference<PostProcessingEffect>::Share(effect);
    m_manual.push_back(held);
    if (dynamic_cast<PostProcessingEffectBloom*>(effect))
        m_manualBloom = held;
    else if (dynamic_cast<PostProcessingEffectTonemapping*>(effect))
        m_manualTonemapping = held;
    else if (dynamic_cast<PostProcessingEffectDepthOfField*>(effect))
        m_manualDepthOfField = held;
    else if (dynamic_cast<PostProcessingEffectSunShafts*>(effect))
        m_manualSunShafts = held;
}

// Stores the mode and nothing else; the caller has to build the matching chain and update the
// environment's sun.
void PostProcessingController::ChangeMode(int32_t mode)
{
    CXMutex::Hold hold(m_mutex);
    m_mode = mode;
}

int32_t PostProcessingController::GetMode()
{
    CXMutex::Hold hold(m_mutex);
    return m_mode;
}

bool PostProcessingController::IsInCab()
{
    CXMutex::Hold hold(m_mutex);
    return m_inCab;
}

int32_t PostProcessingController::GetRebuildCount()
{
    CXMutex::Hold hold(m_mutex);
    return m_rebuilds;
}

CXAutoReference<ClientPostProcChain> PostProcessingController::GetCurrentChain()
{
    CXMutex::Hold hold(m_mutex);
    // The copy takes its reference under the lock, so the caller's chain survives a rebuild that
    // replaces m_chain.
    return m_chain;
}

std::vector<Zel::PString> PostProcessingController::GetBuiltPasses()
{
    CXMutex::Hold hold(m_mutex);
    return m_built;
}

std::vector<PostProcessingBuiltEffect> PostProcessingController::GetBuiltEffects()
{
    CXMutex::Hold hold(m_mutex);
    return m_builtEffects;
}

// Describes the same effects again in the same order without touching the chain. Sources and
// inputs run in parallel by index, so each description gets back the input name its build gave it.
void PostProcessingController::RefreshBuiltEffects()
{
    CXMutex::Hold hold(m_mutex);
    m_builtEffects.clear();
    for (size_t i = 0; i < m_builtSources.size(); ++i) {
        m_builtEffects.push_back(Describe(*m_builtSources[i]));
        m_builtEffects.back().input = i < m_builtInputs.size() ? m_builtInputs[i] : Zel::PString();
    }
}

// Tries the known classes in turn and fills only the fields that kind uses; the rest keep their
// defaults. An effect of any other class is reported as kPlain under the name of its first pass,
// so a new class needs a branch here. The pass records are copies, so later changes to the effect
// do not reach them.
PostProcessingBuiltEffect PostProcessingController::Describe(const PostProcessingEffect& effect)
{
    PostProcessingBuiltEffect d;
    if (auto* bloom = dynamic_cast<const PostProcessingEffectBloom*>(&effect)) {
        d.kind = PostProcessingBuiltEffect::kBloom;
        d.threshold = bloom->GetThreshold();
        d.intensity = bloom->GetIntensity();
        d.method = int32_t(bloom->GetKernelSize());
        d.passes = int32_t(bloom->GetBlurPasses());
    } else if (auto* conv = dynamic_cast<const PostProcessingEffectConvolution*>(&effect)) {
        d.kind = PostProcessingBuiltEffect::kConvolution;
        d.method = int32_t(conv->GetKind());
        d.combine = int32_t(conv->GetCombineMode());
        d.greyscale = conv->IsGreyscale();
        d.threshold = conv->GetThreshold();
        d.intensity = conv->GetIntensity();
    } else if (auto* tone = dynamic_cast<const PostProcessingEffectTonemapping*>(&effect)) {
        d.kind = PostProcessingBuiltEffect::kTonemapping;
        d.method = tone->GetMethod();
        d.exposure = tone->GetExposure();
        d.strength = tone->GetStrength();
    } else if (auto* sun = dynamic_cast<const PostProcessingEffectSunShafts*>(&effect)) {
        d.kind = PostProcessingBuiltEffect::kSunShafts;
        d.sunOnly = sun->IsSunOnly();
        d.passes = int32_t(sun->GetBlurPasses());
        d.samples = int32_t(sun->GetSampleCount());
        d.alphaMask = sun->GetAlphaMask();
        d.falloff = sun->GetDistanceFalloff();
        d.intensity = sun->GetIntensity();
        d.blurRadius = sun->GetBlurRadius();
        d.passSize = sun->GetBlurPassSize();
        for (int i = 0; i < 3; ++i)
            d.colour[i] = sun->GetColour()[i];
    } else if (dynamic_cast<const PostProcessingEffectSSAO*>(&effect)) {
        d.kind = PostProcessingBuiltEffect::kSSAO;
    } else if (dynamic_cast<const PostProcessingEffectDepthOfField*>(&effect)) {
        d.kind = PostProcessingBuiltEffect::kDepthOfField;
    } else if (!effect.Passes().empty()) {
        d.definition = effect.Passes().front()->GetName();
    }
    for (const auto& pass : effect.Passes())
        if (pass)
            d.records.push_back(pass->GetRecord());
    d.needsDepth = effect.NeedsDepth();
    return d;
}

// Setting the current mode again does nothing, not even a rebuild; call RebuildChain directly to
// string a changed list.
void PostProcessingController::SetMode(int32_t mode)
{
    if (mode == GetMode())
        return;
    ChangeMode(mode);
    if (mode != kDisabled)
        RebuildChain();
    else
        BuildDisabledChain();
    // Needed for the automatic and disabled modes, since RebuildChain updates the sun flag only in
    // manual mode.
    UpdateEnvironmentSun();
}

// Manual mode is left alone. Otherwise 0 disables, and 1 and 2 are used directly as kAutoLow and
// kAutoHigh, so those enumerators must keep their values. Without a world the setting counts as 1,
// and any other number changes nothing.
void PostProcessingController::ApplyQualitySetting()
{
    if (GetMode() == kManual)
        return;
    const int32_t setting = m_world ? m_world->GetPostProcessingSetting() : 1;
    if (setting == 0) {
        SetMode(kDisabled);
    } else if (setting == 1 || setting == 2) {
        // The mode is stored without SetMode's own rebuild: one rebuild here.
        if (setting != GetMode())
            ChangeMode(setting);
        RebuildChain();
        UpdateEnvironmentSun();
    }
}

// True when the environment should show its own sun glow: with processing disabled, or in manual
// mode without an enabled sun shafts effect. The automatic sets bring their own sun shafts, so
// they answer false.
bool PostProcessingController::UsesEnvironmentSun()
{
    CXMutex::Hold hold(m_mutex);
    if (m_mode == kDisabled)
        return true;
    if (m_mode == kManual)
        return !m_manualSunShafts || !m_manualSunShafts->IsEnabled();
    return false;
}

void PostProcessingController::UpdateEnvironmentSun()
{
    PostProcessingEnvironment* environment = m_world ? m_world->GetEnvironment() : nullptr;
    if (environment)
        environment->SetSunGlowFlag(UsesEnvironmentSun());
}

void PostProcessingController::BuildDisabledChain()
{
    CXMutex::Hold hold(m_mutex);
    m_chain = CXAutoReference<ClientPostProcChain>::Adopt(new ClientPostProcChain());
    // The temporary effect lives to the end of this statement, by which time the chain has taken
    // its own reference.
    m_chain->AddEffect(Effect("ColorMultisampleAlpha1").Get());
    m_built = {Zel::PString("ColorMultisampleAlpha1")};
    m_builtSources.clear();
    m_builtEffects.clear();
    ++m_rebuilds;
    if (m_view)
        m_view->SetPostProcChain(*m_chain);
}

// Strings the list of the current mode into a new chain, linking effects through named pictures.
// Take three enabled effects, the second reading a named input and the third not. The first reads
// ColorTex, written by the ColorMultisample pass put before it. For the second, the first effect's
// last pass is told to write TmpOut1. The third has its input name cleared and reads the previous
// pass's output. A fourth with a named input would get TmpOut3, as the counter also advances for
// effects without a name.
void PostProcessingController::RebuildChain()
{
    CXMutex::Hold hold(m_mutex);
    if (m_mode == kDisabled)
        return;
    // A manual sun shafts effect may have been switched on or off since the last build, so the
    // environment's flag is worked out again.
    if (m_mode == kManual)
        UpdateEnvironmentSun();
    const std::vector<CXAutoReference<PostProcessingEffect>>& source = m_mode == kAutoHigh  ? m_high.list
                                                                       : m_mode == kAutoLow ? m_low.list
                                                                                            : m_manual;
    m_chain = CXAutoReference<ClientPostProcChain>::Adopt(new ClientPostProcChain());
    ++m_rebuilds;
    ClientPostProcChain& chain = *m_chain;
    m_built.clear();
    m_builtSources.clear();
    m_builtEffects.clear();
    m_builtInputs.clear();
    // The name is noted whether or not the server accepts the pass, so m_built can be longer than
    // the chain's own list.
    auto add = [&](ClientPostProcEffect* pass) {
        if (pass)
            m_built.push_back(pass->GetName());
        chain.AddEffect(pass);
    };
    auto counts = [](const CXAutoReference<PostProcessingEffect>& e) { return e->IsEnabled() && !e->Passes().empty(); };
    // Looked up over the whole list beforehand, because the depth pass has to stand ahead of the
    // first effect even if only a later one needs depth.
    const bool depth =
        std::any_of(source.begin(), source.end(), [&](const auto& e) { return counts(e) && e->NeedsDepth(); });
    int32_t counter = 0;
    bool head = true;
    const Zel::PString output("StdOutput0");
    for (const auto& effect : source) {
        if (!counts(effect))
            continue;
        Zel::PString input;
        bool named = true;
        if (head) {
            head = false;
            if (depth) {
                auto d = Effect("DepthMultisample");
                add(d.Get());
                d->SetOutputTarget(output, Zel::PString("DepthTex"));
            }
            add(Effect("ColorMultisample").Get());
            input = Zel::PString("ColorTex");
        } else if (!effect->UsesNamedInput() || chain.GetEffects().empty()) {
            effect->ClearInputTarget();
            named = false;
        }
        if (named) {
            if (input.IsNull()) {
                char text[32];
                std::snprintf(text, sizeof text, "TmpOut%d", int(counter));
                input = Zel::PString(text);
            }
            // Must come before this effect's own passes are added: back() is still the last pass
            // of what precedes it. Writer and reader get the same name, which joins the two.
            if (!chain.GetEffects().empty())
                chain.GetEffects().back()->SetOutputTarget(output, input);
            effect->SetInputTarget(input);
        }
        for (const auto& pass : effect->Passes())
            add(pass.Get());
        // These three lists grow together, one entry per strung effect, and RefreshBuiltEffects
        // relies on their matching indices. Describe comes after SetInputTarget, so the records it
        // copies are those of the linked passes.
        m_builtSources.push_back(effect);
        m_builtInputs.push_back(named ? input : Zel::PString());
        m_builtEffects.push_back(Describe(*effect));
        m_builtEffects.back().input = m_builtInputs.back();
        ++counter;
    }
    // With no effect strung, or no pass accepted, the view is still given a chain with this single
    // pass offered to it.
    if (chain.GetEffects().empty())
        add(Effect("ColorMultisampleAlpha1").Get());
    if (m_view)
        m_view->SetPostProcChain(chain);
}

void PostProcessingController::Update(double time)
{
    bool rebuild = false;
    {
        CXMutex::Hold hold(m_mutex);
        const bool inCab = m_world && m_world->IsInCabView();
        // Acts only when the cab state changes, so the chain is rebuilt once on entering and once
        // on leaving, not each frame. The low set's depth of field is not switched.
        if (inCab != m_inCab) {
            m_inCab = inCab;
            if (m_manualDepthOfField)
                static_cast<PostProcessingEffectDepthOfField*>(m_manualDepthOfField.Get())->SetFarOnly(inCab);
            m_high.depthOfField->SetFarOnly(inCab);
            rebuild = true;
        }
    }
    if (rebuild)
        RebuildChain();
    CXMutex::Hold hold(m_mutex);
    if (PostProcessingEnvironment* environment = m_world ? m_world->GetEnvironment() : nullptr) {
        float position[3], colour[4];
        environment->GetSunPosition(position);
        environment->GetSunColour(colour);
        // Both sets get the sun whatever the mode, so a set already has the current sun when a
        // mode change brings it in.
        m_low.sunShafts->SetSun(position, colour);
        m_high.sunShafts->SetSun(position, colour);
        if (m_manualSunShafts)
            static_cast<PostProcessingEffectSunShafts*>(m_manualSunShafts.Get())->SetSun(position, colour);
        // Weather dimming is scaled to a blend from 0 to a cap of 1, reached at a dimming of 0.1.
        // A dimming of 0.05 gives a = 0.5: bloom intensity 0.325 and threshold 0.375, tone mapping
        // strength 0.65 and exposure 1.75. At a = 1 they are 0.1, 0.1, 1 and 1.
        const float a = std::min(10.0f * environment->GetWeatherDimming(), 1.0f);
        // Null in manual and disabled mode, so the weather never overwrites values set on manual
        // effects.
        Set* set = m_mode == kAutoHigh ? &m_high : m_mode == kAutoLow ? &m_low : nullptr;
        if (set) {
            set->bloom->SetIntensity(0.55f - a * 0.45000002f);
            set->bloom->SetThreshold(0.65f - a * 0.54999995f);
            set->tonemapping->SetStrength(0.3f + a * 0.7f);
            set->tonemapping->SetExposure(2.5f - a * 1.5f);
        }
    }
    const int32_t width = m_view ? m_view->GetWidth() : 0;
    const int32_t height = m_view ? m_view->GetHeight() : 0;
    // Runs last, so the effects see this frame's sun and weather values. The lists not in use and
    // disabled effects are updated too; without a view the size passed is 0 by 0.
    for (auto* list : {&m_manual, &m_high.list, &m_low.list})
        for (const auto& effect : *list)
            effect->Update(time, width, height);
}

// This and the getters below return borrowed pointers without locking. They are set once in the
// constructor and stay valid as long as the controller, whose lists own the effects. Edits made
// through them reach GetBuiltEffects only after a rebuild or RefreshBuiltEffects, and Update
// replaces the weather-driven bloom and tone mapping values of the active set.
PostProcessingEffectBloom* PostProcessingController::GetBloom(bool high) const
{
    return (high ? m_high : m_low).bloom;
}
PostProcessingEffectTonemapping* PostProcessingController::GetTonemapping(bool high) const
{
    return (high ? m_high : m_low).tonemapping;
}
PostProcessingEffectDepthOfField* PostProcessingController::GetDepthOfField(bool high) const
{
    return (high ? m_high : m_low).depthOfField;
}
PostProcessingEffectSunShafts* PostProcessingController::GetSunShafts(bool high) const
{
    return (high ? m_high : m_low).sunShafts;
}
PostProcessingEffectSSAO* PostProcessingController::GetSSAO(bool high) const
{
    return (high ? m_high : m_low).ssao;
}
