/*
 * Empties the caller's string, so no earlier text passes for a description.
 */
#include "streams/CXStreamHolvarAsset.h"

#include "text/CXString.h"

void CXStreamHolvarAsset::GetDescription(CXString& out)
{
    out.Clear();
}
