#include "AppReplication.h"

#include "binding/GSMultiplayerGameBinding.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "member/W2ReplicationMember.h"
#include "state/W2WorldState.h"
#include "train/TrainVehicle.h"
#include "values/GSObject.h"
#include "world/GSOWorld.h"

#include "TrainReplication.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<GSMultiplayerGameBinding*> g_binding{nullptr};

// A vehicle's script object stands for its train in multiplayer calls.
ReplicationNode* ResolveVehicleTrain(GSRuntime::GSObject* object)
{
    return TrainReplication::NodeOfVehicle(dynamic_cast<const TrainVehicle*>(object));
}

} // namespace

W2WorldMember* AppReplicationMembers::CreateMember(W2WorldMemberKind kind, W2WorldState& world)
{
    return m_inner ? m_inner->CreateMember(kind, world) : nullptr;
}

void AppReplicationMembers::OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world)
{
    if (m_inner)
        m_inner->OnOwnMember(kind, created, world);
    if (kind != W2WorldMemberKind::Undo)
        return;
    W2ReplicationMember* replication = W2ReplicationMember::Of(world);
    HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
    if (!replication || !context)
        return;
    if (created) {
        m_binding.Bind(*context, replication->Manager());
        replication->World().SetScriptNode(GSOWorldScriptMembers::GetWorldObject(world));
    } else {
        replication->World().SetScriptNode(nullptr);
        m_binding.Unbind(*context);
    }
}

void InstallReplicationServices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static GSMultiplayerGameBinding binding;
        binding.Install();
        GSMultiplayerGameBinding::SetNodeResolver(&ResolveVehicleTrain);
        g_binding.store(&binding);
        static W2ReplicationMemberServices members(W2WorldMemberServices::Get());
        static AppReplicationMembers bound(&members, binding);
        W2WorldMemberServices::Install(&bound);
        static W2ReplicationSavedState savedState;
        W2ReplicationFiles::Install(&savedState);
    });
}

GSMultiplayerGameBinding* GetReplicationBinding()
{
    return g_binding.load();
}
