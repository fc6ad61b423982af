#pragma once

#include "element/IElement.h"

#include <vector>

class ITabButton;

// A dialog group: the container the layout keywords group (plain), egroup
// (expandable, below a parent group) and tgroup (tab, revealed from the top
// edge) make. The dialog's update reads and writes its state. It draws a
// nine-piece border from skin images 0 to 5 (none unless all six are
// loaded), then its children unclipped; its tab button moves and restacks
// with it.
class IGroup : public IElement
{
public:
    bool HitTest(UIPoint point) const override;
    void MoveBy(float dx, float dy) override;
    void BringToFront() override;
    void SendToBack() override;
    void Draw(DisplayInterface& display) override;
    // Hangs the group below parent, width by height (at the origin without one).
    void AttachBelow(IGroup* parent, float width, float height);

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

    // Texture repeats per unit along the border edges and the centre.
    float textureScale = 0.005f;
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

private:
    bool HasBorderImages();
};

// A group without a border ("groupbox").
class IGroupBox : public IGroup
{
public:
    void Draw(DisplayInterface& display) override { IElement::Draw(display); }
};
