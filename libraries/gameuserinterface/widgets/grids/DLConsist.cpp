/*
 * Shows a consist as a row of car thumbnails. SetConsist empties the list and refills it with the
 * cars the asset services report, and DrawCell draws one car. InsertAt allocates each row's copy
 * and RemoveAt deletes it, so the two belong together.
 */
#include "grids/DLConsist.h"

DLConsist::DLConsist()
{
    rowHeight = 0.125f;
    headerLength = 0.0f;
    horizontal = true;
    removeOnDropAnywhere = false;
    dragEnabled = false;
    SetId(kElementId);
}

// Done here because virtual calls stop reaching this class's RemoveAt, which deletes the cars,
// once this destructor has ended.
DLConsist::~DLConsist() { RemoveAll(); }

void DLConsist::SetConsist(const KUID& consist)
{
    if (consist == m_consist)
        return;
    RemoveAll();
    std::vector<TrainCarInstance> cars;
    if (AssetCellServices::Get().GetConsistCars(consist, cars))
        for (TrainCarInstance& car : cars)
            InsertAt(&car, RowCount());
    // Stored even when no cars were found, so asking for the same KUID again returns early.
    m_consist = consist;
}

void DLConsist::InsertAt(TrainCarInstance* car, int32_t position)
{
    if (!car)
        return;
    DisplayListX<TrainCarInstance>::InsertAt(new TrainCarInstance(*car), position);
}

void DLConsist::RemoveAt(int32_t row)
{
    TrainCarInstance* car = RowAt(row);
    if (!car)
        return;
    DisplayListX<TrainCarInstance>::RemoveAt(row);
    delete car;
}

void DLConsist::Draw(DisplayInterface& display) { DisplayListX<TrainCarInstance>::Draw(display); }

bool DLConsist::DrawCell(DisplayInterface& display, bool, const ListCell& cell)
{
    if (!cell.item)
        return false;
    const UIPoint pixel = display.GetPixelSize();
    const float x0 = cell.x;
    const float x1 = cell.x + 128.0f * pixel.x;
    // The image is 64 pixels tall and starts 35 above the cell's lower edge, so 29 pixels fall
    // beyond it.
    const float y0 = cell.y + Height() - 35.0f * pixel.y;
    const float y1 = y0 + 64.0f * pixel.y;
    // The image runs left to right for a car that faces forward, mirrored otherwise.
    const float u0 = cell.item->facing ? 0.0f : 1.0f;
    const float u1 = 1.0f - u0;
    const AssetCellServices::Quad quad{{x0, x1, x1, x0}, {y0, y0, y1, y1}, {u0, u1, u1, u0}, {0, 0, 1, 1}};
    static constexpr float kWhite[4] = {1, 1, 1, 1};
    return AssetCellServices::Get().DrawImage(display, AssetCellServices::Image::Thumbnail, cell.item->vehicle, 128,
                                              true, quad, kWhite);
}
