#pragma once

#include "bitmaps/CXBitmap.h"
#include "memory/DynamicReferenceCount.h"

// An image several owners show at once (an icon control and the list that
// made it): a counted CXBitmap, freed with its last reference. Its pixels are
// the shell's straight RGBA; drawing premultiplies a copy each time.
class CageSharedBitmap : public DynamicReferenceCount
{
public:
    CageSharedBitmap() = default;

    CXBitmap& Bitmap() { return m_bitmap; }
    const CXBitmap& Bitmap() const { return m_bitmap; }

private:
    ~CageSharedBitmap() override = default;

    CXBitmap m_bitmap;
};
