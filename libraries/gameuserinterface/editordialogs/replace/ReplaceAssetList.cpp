/*
 * Reports drags to its owner instead of changing its own rows. OnMouseButton makes a pressed row
 * the selected one, the base class carries the drag, and AcceptDrop or EndDrag then calls the
 * owner's handler if one is set.
 */
#include "replace/ReplaceAssetList.h"

#include "dialog/LayoutElements.h"
#include "windows/DraggedAssets.h"

#include <vector>

ReplaceAssetList::ReplaceAssetList()
{
    // The dialog keeps the rows; a drag out must not take one on its own.
    dragMoves = false;
}

bool ReplaceAssetList::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    const bool idle = pressState == kIdle;
    DLEntryList::OnMouseButton(pointer, point, flags);
    const bool freshLeft = (flags & UIMouse::kLeftDown) && !(flags & (UIMouse::kLeftWasDown | UIMouse::kRightWasDown));
    // A press is taken only if the list was idle and the base class left it so. The left button
    // must have just gone down with neither button held before, and no other drag may be under
    // way.
    if (idle && pressState == kIdle && freshLeft && hoveredEntry && !hoveredEntry->disabled && !GetDragRecord()) {
        selectedEntry = hoveredEntry;
        pressState = kPressed;
    }
    return true;
}

bool ReplaceAssetList::OnDragOver(UIPoint point, ListDragData* drag)
{
    // Rows go wherever the dialog puts them: no insertion gap.
    (void)point;
    if (drag)
        drag->target = this;
    return true;
}

void ReplaceAssetList::AcceptDrop(DragData* drag)
{
    // The handler runs once per dragged asset. For the source list each call replaces the one
    // before, so the last asset decides.
    for (const KUID& kuid : DraggedAssets(drag, this))
        if (onDrop)
            onDrop(kuid);
}

// The carried asset and the position are worked out before the base class ends the drag. The
// handler comes last because it can make the window delete and rebuild the rows.
void ReplaceAssetList::EndDrag(uint64_t pointer, UIPoint point, uint32_t flags)
{
    KUID carried = KUID::Null();
    bool outside = false;
    if (pressState == kDragging) {
        for (int32_t row = 0; row < RowCount(); ++row)
            if (IsSelected(row) && carried.IsNull())
                carried = rows[size_t(row)]->asset;
        const UIPoint at = ToScreenFromChild(point);
        const UIPoint a = ToScreen(UIPoint{left, top});
        const UIPoint b = ToScreen(UIPoint{right, bottom});
        // The right and bottom edges count as outside: with a.x 30 and b.x 130, x 129 is inside
        // and 130 is not.
        outside = !(at.x >= a.x && at.x < b.x && at.y >= a.y && at.y < b.y);
    }
    DLEntryList::EndDrag(pointer, point, flags);
    if (outside && !carried.IsNull() && onDragOut)
        onDragOut(carried);
}

namespace {

IElement* MakeReplaceAssetList(const LayoutElementRequest&) { return new ReplaceAssetList(); }

} // namespace

void ReplaceAssetList::RegisterLayoutKeyword()
{
    RegisterLayoutElement("replacelist", &MakeReplaceAssetList);
}
