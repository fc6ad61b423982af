/*
 * Drives a particle manager by hand for mesh objects that have no render world. Run flips the
 * attachment point snapshots, executes the commands posted to the manager, then ticks emitters and
 * particles in short passes. CollectEmitter and HasLiveParticles read the chunks those passes
 * leave behind. The manager, the frame number and the last clock reading sit together in one
 * Inside object, and the manager's lock is held while particles are ticked or read.
 */
#include "MeshObjectParticles.h"

#include "DriveSession.h"
#include "PFXChunk.h"
#include "PFXEmitterRegistry.h"
#include "PFXManager.h"
#include "coordinates/WorldCoordinate.h"
#include "material/ClientMaterial.h"
#include "renderables/W2AttachmentPointSnapshot.h"
#include "worldparts/EffectsWorldMembers.h"

#include <algorithm>
#include <mutex>

namespace drive {

struct MeshObjectParticles::Inside final : PFXWorld
{
    uint32_t GetRenderFrame() const override { return frame; }
    CXAutoReference<ClientMaterial> MakeMaterial(const KUID&, uint32_t faceMode) override
    {
        auto material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
        material->SetDescriptor({Zel::PString("PFXMaterial"), Zel::PString(PFXMaterialVariant(faceMode))});
        return material;
    }
    // Inside is no W2RenderWorld, so the cast pointer serves as an identity only. It stays the
    // same for the life of the object, since m_inside is not reassigned.
    W2RenderWorld* Key() { return reinterpret_cast<W2RenderWorld*>(this); }

    uint32_t frame = 1;
    // Negative until the first Run, so that the first clock reading, however large, counts as no
    // time gone.
    double ran = -1.0; // the clock at the last passes
    PFXManager manager{*this, nullptr, &PFXManagerStatic::Get(), WorldParticlesMember::kUniformBlockBytes};
};

MeshObjectParticles::MeshObjectParticles() : m_inside(std::make_unique<Inside>()) {}

MeshObjectParticles::~MeshObjectParticles() = default;

PFXManager& MeshObjectParticles::Manager()
{
    return m_inside->manager;
}

W2RenderWorld* MeshObjectParticles::SnapshotKey()
{
    return m_inside->Key();
}

void MeshObjectParticles::Run(double now)
{
    Inside& in = *m_inside;
    W2AttachmentPointSnapshot::FlipAll(in.Key(), ++in.frame);
    in.manager.Execute(0);
    // A clock gone from 10 to 18 gives 3 seconds; the other 5 are dropped, because ran becomes 18
    // below. A clock that went back gives 0.
    double left = in.ran < 0.0 ? 0.0 : std::clamp(now - in.ran, 0.0, double(kCatchUp));
    in.ran = now;
    std::lock_guard<std::recursive_mutex> hold(in.manager.Lock());
    // The threshold stops the loop on the sliver that float steps leave in a double: 0.12 seconds
    // run as 0.05, 0.05 and about 0.02.
    while (left > 1e-6) {
        const float step = float(std::min(left, double(kStep)));
        in.manager.TickEmitters(step);
        in.manager.UpdateParticles(step);
        left -= step;
    }
}

void MeshObjectParticles::Recapture()
{
    // A single flip would leave one of the two snapshots with the old place. ran is untouched, so
    // no particle time passes here.
    for (int i = 0; i < 2; ++i)
        W2AttachmentPointSnapshot::FlipAll(m_inside->Key(), ++m_inside->frame);
}

void MeshObjectParticles::CollectEmitter(uint64_t key, int32_t vehicle, float dx, float dy,
                                         std::vector<DriveParticleView>& out)
{
    PFXManager& manager = m_inside->manager;
    std::lock_guard<std::recursive_mutex> hold(manager.Lock());
    const CXAutoReference<PFXEmitter> emitter = manager.FindEmitter(key);
    if (!emitter.Get())
        return;
    for (const PFXChunk* chunk : manager.ChunksOf(emitter.Get())) {
        // Cell and offset join into one float position: a chunk in cell 2 at x 30 starts at two
        // cell sizes plus 30, plus dx. Height has no cell part.
        const float base[3] = {float(chunk->origin.cellX) * WorldCoordinate::kCellSize + chunk->origin.x + dx,
                               float(chunk->origin.cellY) * WorldCoordinate::kCellSize + chunk->origin.y + dy,
                               chunk->origin.z};
        for (const PFXParticle& p : chunk->particles) {
            DriveParticleView view;
            for (int i = 0; i < 3; ++i)
                view.position[i] = base[i] + p.position[i];
            view.size = p.size;
            for (int i = 0; i < 4; ++i)
                view.colour[i] = std::clamp(p.colour[i], 0.0f, 1.0f);
            view.vehicle = vehicle;
            out.push_back(view);
        }
    }
}

bool MeshObjectParticles::HasLiveParticles()
{
    PFXManager& manager = m_inside->manager;
    std::lock_guard<std::recursive_mutex> hold(manager.Lock());
    // Stops at the first chunk that holds a particle; an emitter whose chunks are all empty does
    // not count.
    for (const uint64_t key : manager.GetEmitterKeys())
        if (const CXAutoReference<PFXEmitter> emitter = manager.FindEmitter(key); emitter.Get())
            for (const PFXChunk* chunk : manager.ChunksOf(emitter.Get()))
                if (!chunk->particles.empty())
                    return true;
    return false;
}

} // namespace drive
