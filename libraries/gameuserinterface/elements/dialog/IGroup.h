#pragma once

#include "element/IElement.h"

#include <vector>

class ITabButton;

// A dialog group: the container the layout keywords group (plain), egroup
// (expandable, below a parent group) and tgroup (tab, revealed from the top
// edge) make. The dialog's update reads and writes its state.
class IGroup : public IElement
{
public:
    // A group's content belongs to the dialog, which reaches it through the
    // group: the group deletes it (all but embedded members) when it goes.
    ~IGroup() override
    {
        for (;;) {
            IElement* child = FirstChild();
            while (child && child->IsEmbedded())
                child = child->NextSibling();
            if (!child)
                break;
            delete child;
        }
    }

    enum Mode : int32_t
    {
        kPlain = 0,
        kExpandable = 1,
        kTab = 2,
    };

    int32_t mode = kPlain;
    IGroup* parentGroup = nullptr;
    std::vector<IGroup*> childGroups;
    IElement* tabButton = nullptr;
    bool expanded = false;
    bool changed = false;
    bool pending = false;
    bool closing = false;
    float slideOffset = 0.0f;
    bool flip = false;
    bool flipPending = false;
    bool slides = true;
    bool fixedWidth = false;
    bool keepOpen = false;
    bool holdOpen = false;
    bool titleBar = false;
};
