#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "postprocess/ClientPostProcEffect.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// One user-visible post-processing effect (bloom, depth of field, ...): the
// ordered passes that carry it out and its parameters, which every change
// turns into proxy commands. The plain class is a one-pass effect of a named
// definition. Effects have no lock: the controller calls them under its
// mutex, and so must anyone else who changes one while it is in use.
class PostProcessingEffect : public DynamicReferenceCount
{
public:
    using Pass = CXAutoReference<ClientPostProcEffect>;

    // An empty name gives no pass; another gives one pass of that definition.
    explicit PostProcessingEffect(const char* name = "");

    virtual bool UsesNamedInput() const { return false; }
    virtual bool NeedsDepth() const { return false; }
    // The target holding the effect's input image; the base rebinds a fresh
    // first pass's "PreviousTarget" to it.
    virtual void SetInputTarget(const Zel::PString& name);
    virtual void ClearInputTarget();
    virtual void Update(double time, int32_t width, int32_t height);

    const std::vector<Pass>& Passes() const { return m_passes; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    // A new pass of the definition (names with a number formatted first).
    static Pass MakeClientEffect(const char* name);
    // A fresh instance of the same definition as the pass.
    static Pass Fresh(const Pass& pass);

protected:
    // Binds an input or names the first output by target name.
    static void BindInput(const Pass& pass, const char* input, const Zel::PString& source);
    static void NameOutput(const Pass& pass, const Zel::PString& target);
    // One new uniform buffer of the 32-bit words, bound to each listed pass
    // that exists; nothing without passes.
    void Upload(const char* block, const std::vector<uint32_t>& words, std::initializer_list<size_t> passes);
    void Upload(const char* block, const std::vector<uint32_t>& words, const std::vector<size_t>& passes);
    static std::vector<uint32_t> Words(std::initializer_list<float> floats);
    // Clamps (a value not above lo, NaN included, gives lo) and stores; true
    // when the stored value changed.
    static bool SetClamped(float& field, float value, float lo, float hi);
    static bool SetIfChanged(float& field, float value);
    void ReplacePass(size_t index, const Pass& pass);
    void SendRenderSize(size_t first, size_t end, int32_t width, int32_t height);

    std::vector<Pass> m_passes;

private:
    bool m_enabled = false;
};
