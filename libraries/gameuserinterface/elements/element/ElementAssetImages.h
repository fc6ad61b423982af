#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"

#include <cstdint>

class HolvarAssetAccessor;
class IElement;

// The asset database's answer to IElement::SetAssetImage, for the program to
// install (IElement::SetAssetImageResolver): a texture-group asset gives the
// skin a copy of each of its entries, a texture asset (or any asset whose spec
// is itself a texture: a ground texture) becomes the skin's only entry, any
// other asset its thumbnail when the thumbnail finder gives one, and anything
// else leaves the skin empty, so the element draws without images. A negative
// user's KUID is looked up versionless, as those assets are installed. The
// entries hold their spec, so the textures stay while the skin keeps them. The
// look-up may wait for the database; any thread that owns the element.
namespace ElementAssetImages {

void Resolve(IElement& element, const KUID& kuid);

// The content database's picture of an asset at a size (its thumbnail):
// false without one. Resolve asks it, at 64, for an asset that is neither
// texture group nor texture; the picture becomes the skin's only entry.
// Installed by the program; none by default. Any thread.
using ThumbnailFinder = bool (*)(const KUID& kuid, int32_t size, CXAutoReference<HolvarAssetAccessor>& accessor,
                                 CXString& file);
void SetThumbnailFinder(ThumbnailFinder finder);

} // namespace ElementAssetImages
