#pragma once
// Asset cell services that draw nothing and record where each asset's
// thumbnail was asked for (the new badge left out): what a list's rows show.

#include "droplist/DLEntryList.h"
#include "grids/AssetCellServices.h"

#include <vector>

namespace editordialogstest
{

struct AssetImageRecorder : AssetCellServices
{
    struct Draw
    {
        KUID kuid;
        int32_t pixels;
        float x0, y0, x1, y1;
    };
    bool DrawImage(DisplayInterface&, Image image, const KUID& kuid, int32_t pixels, bool, const Quad& q,
                   const float*) override
    {
        if (image == Image::Thumbnail && !(kuid == DLEntryList::kNewBadge))
            draws.push_back(Draw{kuid, pixels, q.x[0], q.y[0], q.x[2], q.y[2]});
        return true;
    }
    std::vector<Draw> draws;
};

} // namespace editordialogstest
