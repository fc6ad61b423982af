#pragma once

#include "PFXManager.h"
#include "containers/TagContainer.h"
#include "particles/PFXEmitterSpec.h"
#include "spec/SpecReference.h"

#include <cstdint>
#include <map>
#include <mutex>

// The process-wide registry of particle effect specs: asset specs turn each
// effect container into a spec once, register it under an id and keep the
// id; a world's particle manager makes emitters from it by id. A spec found
// here is a counted reference and stays valid after its entry goes.
class PFXManagerStatic : public PFXEmitterFactory
{
public:
    static PFXManagerStatic& Get();

    // A twinkle spec for a container with a "file" tag, else a smoke spec;
    // false (logged with the id) when it does not initialise.
    bool CreateEmitterSpec(uint64_t id, const TagContainer& container, SpecReference asset);
    void RegisterEmitterSpec(uint64_t id, CXAutoReference<PFXEmitterSpec> spec);
    CXAutoReference<PFXEmitterSpec> FindEmitterSpec(uint64_t id);
    void RemoveEmitterSpec(uint64_t id);

    // The emitter of the spec registered under the id: smoke specs make
    // smoke emitters, twinkle specs twinkle emitters.
    CXAutoReference<PFXEmitter> CreateEmitter(uint64_t specId, PFXManager* manager,
                                              std::unique_ptr<PFXAttachment> attachment, SPVariableGroup* variables,
                                              uint64_t ownerId) override;

private:
    std::mutex m_lock;
    std::map<uint64_t, CXAutoReference<PFXEmitterSpec>> m_specs;
};
