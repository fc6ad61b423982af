#pragma once

#include "kuid/KUID.h"

class IElement;

// The asset database's answer to IElement::SetAssetImage, for the program to
// install (IElement::SetAssetImageResolver): a texture-group asset gives the
// skin a copy of each of its entries, a texture asset becomes the skin's only
// entry, and anything else (no such asset, another kind) leaves the skin
// empty, so the element draws without images. A negative user's KUID is
// looked up versionless, as those assets are installed. The entries hold their spec,
// so the textures stay while the skin keeps them. The look-up may wait for
// the database; any thread that owns the element.
namespace ElementAssetImages {

void Resolve(IElement& element, const KUID& kuid);

} // namespace ElementAssetImages
