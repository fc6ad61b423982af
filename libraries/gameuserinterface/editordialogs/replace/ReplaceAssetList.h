#pragma once

#include "droplist/DLEntryList.h"

#include "kuid/KUID.h"

#include <functional>
#include <string>

// "SRCE" and "TRGT" of the replace window: entry lists of assets (the layout
// keyword "replacelist"). A drag of asset-list entries (DLEntry) or
// texture-list items (DLTexturesItem) let go over the list hands each
// dragged KUID to onDrop rather than inserting it: the dialog decides what
// the list holds and the window shows that. An entry of the list dragged out
// and let go outside it goes to onDragOut. The rows stay until the window
// rebuilds them. One thread (the interface's).
class ReplaceAssetList final : public DLEntryList
{
public:
    ReplaceAssetList();

    std::function<void(const KUID&)> onDrop;
    std::function<void(const KUID&)> onDragOut;

    // A press on a row picks it, and moving on drags it (the list belongs to
    // no drop list that would allow it).
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnDragOver(UIPoint point, ListDragData* drag) override;
    void AcceptDrop(DragData* drag) override;
    void EndDrag(uint64_t pointer, UIPoint point, uint32_t flags) override;

    // Registers "replacelist" with the dialog layout reader (once is enough; again does no harm).
    static void RegisterLayoutKeyword();
};
