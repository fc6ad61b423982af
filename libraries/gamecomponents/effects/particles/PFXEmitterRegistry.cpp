/*
 * Keeps a map from ids to counted effect specs and builds the matching emitter for an id.
 * CreateEmitterSpec initialises a spec and passes it to RegisterEmitterSpec; CreateEmitter looks
 * it up again and chooses the emitter class by the spec's dynamic type. One mutex guards the map
 * and is held just for the map access, not while specs are initialised or emitters are built.
 */
#include "PFXEmitterRegistry.h"

#include "PFXEmitterSmoke.h"
#include "PFXEmitterTwinkles.h"
#include "particles/PFXEmitterTwinklesSpec.h"
#include "system/VoskLog.h"

#include <cinttypes>
#include <cstdio>

PFXManagerStatic& PFXManagerStatic::Get()
{
    static PFXManagerStatic registry;
    return registry;
}

bool PFXManagerStatic::CreateEmitterSpec(uint64_t id, const TagContainer& container, SpecReference asset)
{
    CXAutoReference<PFXEmitterSpec> spec;
    if (container.HasTag(TagContainer::MakeTagName("file")))
        spec = CXAutoReference<PFXEmitterSpec>::Adopt(new PFXEmitterTwinklesSpec());
    else
        spec = CXAutoReference<PFXEmitterSpec>::Adopt(new PFXEmitterSmokeSpec());
    if (!spec->Init(container, std::move(asset))) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "PFXManagerStatic::CreateEmitterSpec> emitter spec #%" PRIu64 " could not be initialised", id);
        VoskLog::LogToCurrent(3, line);
        return false;
    }
    RegisterEmitterSpec(id, std::move(spec));
    return true;
}

void PFXManagerStatic::RegisterEmitterSpec(uint64_t id, CXAutoReference<PFXEmitterSpec> spec)
{
    if (!spec.Get())
        return;
    // The id is written before the spec enters the map, so a thread that finds it there sees the
    // id set.
    spec->id = id;
    // Declared outside the locked block so that, if this was the last reference, the old spec is
    // destroyed after the mutex is released.
    CXAutoReference<PFXEmitterSpec> replaced;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        CXAutoReference<PFXEmitterSpec>& slot = m_specs[id];
        replaced = std::move(slot);
        slot = std::move(spec);
    }
}

CXAutoReference<PFXEmitterSpec> PFXManagerStatic::FindEmitterSpec(uint64_t id)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_specs.find(id);
    return found == m_specs.end() ? CXAutoReference<PFXEmitterSpec>() : found->second;
}

void PFXManagerStatic::RemoveEmitterSpec(uint64_t id)
{
    // Must stay above the lock guard: locals are destroyed in reverse order, so the mutex is
    // released before this reference is.
    CXAutoReference<PFXEmitterSpec> removed;
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_specs.find(id);
    if (found == m_specs.end())
        return;
    removed = std::move(found->second);
    m_specs.erase(found);
}

CXAutoReference<PFXEmitter> PFXManagerStatic::CreateEmitter(uint64_t specId, PFXManager* manager,
                                                            std::unique_ptr<PFXAttachment> attachment,
                                                            SPVariableGroup* variables, uint64_t ownerId)
{
    // This reference keeps the spec alive while the emitter is built, even if another thread
    // removes the entry. An unknown id gives null, which fails both casts and ends in the empty
    // return.
    const CXAutoReference<PFXEmitterSpec> spec = FindEmitterSpec(specId);
    if (auto* smoke = dynamic_cast<PFXEmitterSmokeSpec*>(spec.Get()))
        return CXAutoReference<PFXEmitter>::Adopt(new PFXEmitterSmoke(
            manager, std::move(attachment), CXAutoReference<PFXEmitterSmokeSpec>::Share(smoke), variables, ownerId));
    if (auto* twinkles = dynamic_cast<PFXEmitterTwinklesSpec*>(spec.Get()))
        return CXAutoReference<PFXEmitter>::Adopt(
            new PFXEmitterTwinkles(manager, std::move(attachment),
                                   CXAutoReference<PFXEmitterTwinklesSpec>::Share(twinkles), variables, ownerId));
    return CXAutoReference<PFXEmitter>();
}
