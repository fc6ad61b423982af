#include "replace/ReplaceAssetList.h"

#include "dialog/LayoutElements.h"
#include "grids/DLTextures.h"

#include <vector>

ReplaceAssetList::ReplaceAssetList()
{
    // The dialog keeps the rows; a drag out must not take one on its own.
    dragMoves = false;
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
    std::vector<KUID> dropped;
    if (auto* entries = dynamic_cast<DLDragData<DLEntry>*>(drag)) {
        if (entries->sourceList == this)
            return; // let go over itself: nothing moves
        for (const DLEntry* entry : entries->items)
            if (entry && !entry->asset.IsNull())
                dropped.push_back(entry->asset);
    } else if (auto* textures = dynamic_cast<DLDragData<DLTexturesItem>*>(drag)) {
        for (const DLTexturesItem* item : textures->items)
            if (item && !item->kuid.IsNull())
                dropped.push_back(item->kuid);
    }
    for (const KUID& kuid : dropped)
        if (onDrop)
            onDrop(kuid);
}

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
