#pragma once

#include "graph/LayerTable.h"
#include "state/W2WorldMembers.h"

// The world's object layers as one of its parts (W2WorldMemberKind::ObjectLayers).
class TrackLayersMember : public W2WorldMember
{
public:
    void Call(W2MemberCall, float, int32_t) override {}
    LayerTable& GetTable() { return m_table; }

private:
    LayerTable m_table;
};
