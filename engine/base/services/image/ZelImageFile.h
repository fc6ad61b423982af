#pragma once

#include "image/ZelBitmap.h"

namespace Zel {

class IOSlave;
class MemoryBuffer;

// Image files in and out of bitmaps, the type chosen by the name's extension.
// Read: Truevision TGA (colour-mapped, true colour, run-length true colour),
// Windows BMP (8, 24, 32 bits), ZSoft PCX (8-bit run-length) and JPEG
// (colour). Written: TGA, BMP and JPEG. Every reader makes a 32-bit bitmap,
// ARGB32 when the file carries alpha (TGA 32-bit, BMP 32-bit), else XRGB32
// with alpha 255; row 0 is the top of the picture.
//
// Failures are false with the bitmap reset. An image with a side of 0 or
// above Bitmap::MaxSide is refused. Truncated pixel data is not a failure:
// rows past the end of the data are left black.
class ImageFile
{
public:
    // Decodes from the buffer's cursor (JPEG: from its base). Extensions
    // compare by their leading characters: "tga", "bmp", "pcx", "jpg", "jpeg".
    // A TGA, BMP or PCX decode releases the buffer.
    static bool LoadFromMemory(Bitmap& bitmap, MemoryBuffer& buffer, const char* name);
    // Encodes by the extension ("tga", "bmp", "jpg" or "jpeg"; any case) into
    // the sink. False for any other extension, for bitmaps the writer does
    // not take (RGB24, ARGB32 and XRGB32 with pixels only), and when the sink
    // takes fewer bytes than given (logged).
    static bool Save(const Bitmap& bitmap, IOSlave& sink, const char* name);

    static bool ReadTGA(Bitmap& bitmap, MemoryBuffer& buffer);
    static bool ReadBMP(Bitmap& bitmap, MemoryBuffer& buffer);
    static bool ReadPCX(Bitmap& bitmap, MemoryBuffer& buffer);
    static bool ReadJPEG(Bitmap& bitmap, MemoryBuffer& buffer);
    // Type 2, top row first, 24 bits for RGB24 and 32 for the 32-bit formats.
    static bool WriteTGA(const Bitmap& bitmap, IOSlave& sink);
    // Bottom row first, rows padded to 4 bytes; 32 bits for ARGB32, else 24.
    static bool WriteBMP(const Bitmap& bitmap, IOSlave& sink);
    // Baseline, quality 100; alpha is dropped.
    static bool WriteJPEG(const Bitmap& bitmap, IOSlave& sink);
};

} // namespace Zel
