#pragma once

#include "bitmaps/CXBitmap.h"
#include "tasks/CXMessageTarget.h"

// The image owner-drawn controls paint with: a CXBitmap whose pixels are
// premultiplied BGRA (blue in the low byte), as GDI alpha blending takes
// them. Images of the toolkit's folder come from a process-wide cache that
// keeps them, found or not, for the rest of the run.
class UIBitmap : public CXMessageTarget, public CXBitmap
{
public:
    UIBitmap() = default;

    CXString GetName() const override { return CXString("UIBitmap"); }

    // The cached image of the toolkit's folder; one without pixels when the
    // file is missing or unreadable. Owned by the cache.
    static UIBitmap* Get(const CXString& name);
    // A premultiplied copy of source; always 0.
    CXResult Assign(const CXBitmap& source);
    // Premultiplies and swaps red and blue in place.
    void Premultiply();
};
