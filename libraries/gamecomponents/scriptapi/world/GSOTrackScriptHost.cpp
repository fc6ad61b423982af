/*
 * Makes and finds the script objects that the track natives hand to scripts. Permits and track
 * searches are created in the context of the running script thread, while junctions and detectors
 * are mapped to objects that already exist. The one shared object is the stretch owner lookup,
 * which is given by address to the searches made here and finds its world on each question.
 */
#include "world/GSOTrackScriptHost.h"

#include "interp/GSThread.h"
#include "junctions/MOJunction.h"
#include "permits/GSOPermit.h"
#include "permits/GameMutex.h"
#include "router/GSNode.h"
#include "scenery/MOSWTAttachedJunction.h"
#include "scenery/MOSceneryWithTrack.h"
#include "tracksearch/GSOTrackSearch.h"
#include "trackside/MOTrackCircuitDetector.h"
#include "objects/MapKindWorld.h"
#include "state/W2WorldState.h"
#include "threads/CXThread.h"

namespace GSOTrackScriptHostLocal {

// Asked anew each time, so a walk a script keeps never holds a world's part.
class CurrentWorldStretchOwners final : public GSOTrackSearchOwners
{
public:
    GSRuntime::GSGameObject* GetStretchOwner(uint32_t stretchId) const override
    {
        auto* world = dynamic_cast<W2WorldState*>(CXThreadCurrent());
        const MapKindWorld* kinds = world ? MapKindWorld::Find(world) : nullptr;
        // Scenery with track claims its stretches as itself.
        const void* owner = kinds ? kinds->GetStretchOwner(stretchId) : nullptr;
        // The owner is held as an untyped pointer, so this cast is right only if the claimant
        // registered its MOSceneryWithTrack address itself; the address of another base could
        // differ.
        return owner ? const_cast<MOSceneryWithTrack*>(static_cast<const MOSceneryWithTrack*>(owner)) : nullptr;
    }
};

// One object serves the searches made here. It has no data of its own and lives as long as the
// program, so a search may keep its address.
const CurrentWorldStretchOwners g_owners;

} // namespace GSOTrackScriptHostLocal

const GSOTrackSearchOwners& GSOTrackScriptHost::WorldStretchOwners()
{
    return GSOTrackScriptHostLocal::g_owners;
}

bool GSOTrackScriptHost::GetGameObjectNode(GSRuntime::GSObjectReference* object, uint32_t& node) const
{
    const auto* game = dynamic_cast<const GSRuntime::GSGameObject*>(object);
    // An object that is not in a router has no usable node id; node is then left unchanged.
    if (!game || game->nodeId == GSRuntime::GSNode::kNotAttached)
        return false;
    node = game->nodeId;
    return true;
}

GSRuntime::GSObjectReference* GSOTrackScriptHost::MakePermitObject(std::unique_ptr<GamePermit> permit)
{
    GSRuntime::GSContext* context = GSRuntime::GSThread::CurrentContext();
    // The permit was taken by value, so without a context it is destroyed when this returns.
    return context ? GSOPermit::Make(std::move(permit), context) : nullptr;
}

GSRuntime::GSObjectReference* GSOTrackScriptHost::MakeTrackSearchObject(const Trackpos& position,
                                                                        GSRuntime::GSObjectReference* origin)
{
    GSRuntime::GSContext* context = GSRuntime::GSThread::CurrentContext();
    if (!context)
        return nullptr;
    // An origin that is null or no MOTrackside goes in as null; the search is made all the same.
    auto* search = new GSOTrackSearch(context, position, dynamic_cast<const MOTrackside*>(origin),
                                      &GSOTrackScriptHostLocal::g_owners);
    // A search without an instance cannot be handed to a script, and nobody else holds it yet, so
    // it is deleted here.
    if (!search->instance) {
        delete search;
        return nullptr;
    }
    return search;
}

GSRuntime::GSObjectReference* GSOTrackScriptHost::GetMapObject(const JunctionBase& junction) const
{
    // An MOJunction is itself the map object. An attached junction is answered by its owner, and
    // another kind has no map object.
    if (const auto* own = dynamic_cast<const MOJunction*>(&junction))
        return const_cast<MOJunction*>(own);
    const auto* attached = dynamic_cast<const MOSWTAttachedJunction*>(&junction);
    return attached ? attached->GetOwner() : nullptr;
}

GSRuntime::GSObjectReference* GSOTrackScriptHost::GetDetectorObject(const TrackCircuitDetector& detector) const
{
    // A detector that is no MOTrackCircuitDetector fails the inner cast and answers null.
    return const_cast<MOTrackCircuitDetector*>(dynamic_cast<const MOTrackCircuitDetector*>(&detector));
}

std::string GSOTrackScriptHost::GetDisplayName(const TrackCircuitDetector& detector) const
{
    const auto* object = dynamic_cast<const MOTrackCircuitDetector*>(&detector);
    return object ? object->GetDisplayName() : std::string();
}

GSOTrackScriptHost& GSOTrackScriptHost::Instance()
{
    // Made on the first call, which C++ guards against threads that arrive together.
    static GSOTrackScriptHost host;
    return host;
}
