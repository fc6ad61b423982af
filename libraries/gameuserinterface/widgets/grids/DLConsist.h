#pragma once

#include "grids/AssetCellServices.h"
#include "list/DisplayListX.h"

// The cars of a consist as a horizontal row of vehicle images, one cell a car
// (the route editor's train panel). It owns its rows: copies of the cars the
// consist spec lists, deleted when removed. It never starts a drag.
class DLConsist : public DisplayListX<TrainCarInstance>
{
public:
    static constexpr uint32_t kElementId = 0x4C636F6E; // "Lcon"

    DLConsist();
    ~DLConsist() override;

    // Shows the cars of the consist; nothing when it is already shown, no
    // rows when the KUID names no consist.
    void SetConsist(const KUID& consist);
    const KUID& GetConsist() const { return m_consist; }

    void Draw(DisplayInterface& display) override;
    bool DrawCell(DisplayInterface& display, bool forDragImage, const ListCell& cell) override;
    // Inserts a copy of the car.
    void InsertAt(TrainCarInstance* car, int32_t position) override;
    void RemoveAt(int32_t row) override;

private:
    KUID m_consist;
};
