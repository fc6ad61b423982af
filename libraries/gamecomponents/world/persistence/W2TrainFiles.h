#pragma once

#include "persistence/W2ServiceSlot.h"

#include <cstdint>

class W2WorldState;
class WorldList;

// The train list ("mapfile.trc", session and saved-game consists).
class W2TrainFiles : public W2ServiceSlot<W2TrainFiles>
{
public:
    static constexpr int32_t kConsistDataVersion = 7;
    virtual ~W2TrainFiles() = default;
    virtual WorldList* GetTrainList(W2WorldState&) { return nullptr; }
};
