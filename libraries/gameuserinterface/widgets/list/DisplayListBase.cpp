#include "list/DisplayListBase.h"

#include "element/UIWindowSystem.h"

ListDragData::~ListDragData()
{
    if (owner && owner->GetCurrentDrag() == this)
        owner->SetCurrentDrag(nullptr);
}

void ListDragData::Register(IElement* sourceElement, UIWindowSystem* system)
{
    source = sourceElement;
    owner = system;
    if (system)
        system->SetCurrentDrag(this);
}

int DisplayListBase::HandleMessage(NuMessageData& message)
{
    Broadcast(message);
    return 0;
}

bool DisplayListBase::WalkDragTargets(IElement* root, UIPoint point, ListDragData* drag)
{
    if (!root)
        return false;
    // Children's rectangles are in their parent's frame: a window away from the
    // screen's origin offsets its own.
    const UIPoint local = root->FromScreenToChild(point);
    for (IElement* c = root->LastChild(); c; c = c->PreviousSibling()) {
        if (!c->IsVisible() || !c->HitTest(local))
            continue;
        if (auto* list = dynamic_cast<DisplayListBase*>(c)) {
            if (WalkDragTargets(list, point, drag))
                return true;
            return list->OnDragOver(list->FromScreen(point), drag);
        }
        // The topmost element hit hides what lies below it.
        return WalkDragTargets(c, point, drag);
    }
    return false;
}
