/*
 * Decodes TGA, BMP and PCX bytes into 32-bit bitmaps and encodes bitmaps as TGA and BMP; JPEG goes
 * to the class's own reader and writer. A load picks the reader by extension, and that reader
 * checks the header and the size, creates a cleared bitmap and fills it row by row. Palettes are
 * turned into 32-bit pixels before an index is looked up. A reader may fail with the bitmap half
 * filled, so LoadFromMemory resets it. TGA and BMP saves end at the first short write.
 */
#include "image/ZelImageFile.h"

#include <cstring>
#include <strings.h>

#include "io/ZelIOSlave.h"
#include "log/ZelLogChannel.h"
#include "io/ZelMemoryBuffer.h"

namespace Zel {

namespace {

// The field helpers use memcpy because header fields may sit at odd offsets, such as the TGA map
// length at 5. Bytes are taken in machine order, so these little-endian files need a little-endian
// machine.
uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int16_t I16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
int32_t I32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Put16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}
void Put32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// On a little-endian machine 0xFF302010 is stored as the bytes 10, 20, 30, FF: the blue, green,
// red, alpha order that ConvertTGARow writes byte by byte.
void StorePixel(uint8_t* at, uint32_t argb)
{
    std::memcpy(at, &argb, 4);
}

uint32_t From555(uint16_t v)
{
    // Each five-bit channel lands in the top five bits of its byte, hence shifts of 16 + 3, 8 + 3
    // and 3. Full red, 0x7C00, becomes 0xFFF80000; bit 15 is ignored.
    const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    return 0xFF000000u | (r << 19) | (g << 11) | (b << 3);
}

uint32_t FromBGR(const uint8_t* p)
{
    return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// Sides of 1 to MaxSide only; a refused size is logged and fails the read
// rather than yielding an empty bitmap.
bool SizeAccepted(const char* reader, int64_t width, int64_t height)
{
    if (width >= 1 && height >= 1 && width <= Bitmap::MaxSide && height <= Bitmap::MaxSide)
        return true;
    LogWarning("Zel::Bitmap::%s> image size %lld x %lld refused", reader, static_cast<long long>(width),
               static_cast<long long>(height));
    return false;
}

// A fresh 32-bit bitmap; cleared so that rows a truncated file leaves are black.
bool CreateImage(Bitmap& bitmap, int32_t width, int32_t height, Bitmap::Format format)
{
    if (!bitmap.Create(Size{width, height}, 0, format, nullptr, 0) || !bitmap.Pixels())
        return false;
    bitmap.Clear();
    return true;
}

// Reads one pixel value of a true-colour TGA; a value past the end reads as 0.
uint32_t ReadTGAPixel(MemoryBuffer& buffer, uint32_t depth)
{
    switch (depth) {
    case 16:
        return From555(buffer.ReadU16());
    case 24: {
        const uint8_t* p = buffer.Take(3);
        return p ? FromBGR(p) : 0xFF000000u;
    }
    default:
        return buffer.ReadU32();
    }
}

// Expands a whole row or one raw packet. The last branch takes every depth other than 24 and 32 as
// 16, so callers must have checked the depth.
void ConvertTGARow(uint8_t* out, const uint8_t* in, int32_t width, uint32_t depth)
{
    if (depth == 32) {
        std::memcpy(out, in, size_t(width) * 4);
    } else if (depth == 24) {
        for (int32_t x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xFF;
        }
    } else {
        for (int32_t x = 0; x < width; ++x)
            StorePixel(out + 4 * x, From555(U16(in + 2 * x)));
    }
}

bool ExtensionIs(const char* ext, const char* wanted)
{
    return strcasecmp(ext, wanted) == 0;
}

// A sink that takes fewer bytes than given (a full disk, a fixed block) fails
// the whole save.
bool WriteAll(IOSlave& sink, const void* bytes, uint32_t length, const char* writer)
{
    if (sink.Write(bytes, length) == length)
        return true;
    LogWarning("Zel::Bitmap::%s> the sink did not take the whole image", writer);
    return false;
}

} // namespace

bool Bitmap::LoadFromMemory(MemoryBuffer& buffer, const char* name)
{
    return ImageFile::LoadFromMemory(*this, buffer, name);
}

bool Bitmap::Save(IOSlave& sink, const char* name) const
{
    return ImageFile::Save(*this, sink, name);
}

bool ImageFile::LoadFromMemory(Bitmap& bitmap, MemoryBuffer& buffer, const char* name)
{
    bitmap.Reset();
    if (!name || !*name || buffer.Remaining() == 0)
        return false;
    // The last dot counts, so "a.bmp.tga" is read as TGA. A name without a dot cannot be loaded,
    // though Save takes such a name as the extension itself.
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    const char* ext = dot + 1;
    bool ok;
    if (strncasecmp(ext, "tga", 3) == 0)
        ok = ReadTGA(bitmap, buffer);
    else if (strncasecmp(ext, "bmp", 3) == 0)
        ok = ReadBMP(bitmap, buffer);
    else if (strncasecmp(ext, "pcx", 3) == 0)
        ok = ReadPCX(bitmap, buffer);
    else if (strncasecmp(ext, "jpg", 3) == 0 || strncasecmp(ext, "jpeg", 4) == 0)
        ok = ReadJPEG(bitmap, buffer);
    else
        return false;
    if (!ok)
        bitmap.Reset();
    return ok;
}

bool ImageFile::Save(const Bitmap& bitmap, IOSlave& sink, const char* name)
{
    if (!name)
        return false;
    const char* dot = std::strrchr(name, '.');
    const char* ext = dot ? dot + 1 : name;
    if (ExtensionIs(ext, "tga"))
        return WriteTGA(bitmap, sink);
    if (ExtensionIs(ext, "bmp"))
        return WriteBMP(bitmap, sink);
    if (ExtensionIs(ext, "jpg") || ExtensionIs(ext, "jpeg"))
        return WriteJPEG(bitmap, sink);
    return false;
}

bool ImageFile::ReadTGA(Bitmap& bitmap, MemoryBuffer& buffer)
{
    const uint8_t* h = buffer.Take(18);
    if (!h)
        return false;
    const uint32_t idLength = h[0], mapType = h[1], type = h[2];
    const uint32_t mapFirst = U16(h + 3), mapLength = U16(h + 5), mapEntry = h[7];
    const int32_t width = U16(h + 12), height = U16(h + 14);
    const uint32_t depth = h[16], descriptor = h[17];
    // Type 1 is colour-mapped, 2 plain true colour and 10 run-length true colour. A map needs
    // 24-bit entries and 8-bit indices because the code below steps three bytes per entry and one
    // per pixel.
    bool typeOk = false;
    if (type == 1)
        typeOk = mapType == 1 && mapEntry == 24 && depth == 8;
    else if (type == 2 || type == 10)
        typeOk = mapType == 0 && (depth == 16 || depth == 24 || depth == 32);
    // Bit 0x10 marks rows stored right to left, which no branch below unpacks.
    if (!typeOk || (descriptor & 0x10))
        return false;
    if (!SizeAccepted("ReadTGA", width, height))
        return false;
    buffer.Seek(idLength, 1);
    if (!CreateImage(bitmap, width, height, depth == 32 ? Bitmap::ARGB32 : Bitmap::XRGB32))
        return false;
    const bool topFirst = (descriptor & 0x20) != 0;
    // Turns file order into bitmap order: with a height of 100 and bottom-first data, file row 0
    // goes to bitmap row 99.
    auto row = [&](int32_t i) { return bitmap.Row(topFirst ? i : height - 1 - i); };

    if (type == 1) {
        // The map holds mapLength entries for indices from mapFirst; others are black.
        uint32_t palette[256];
        for (uint32_t& entry : palette)
            entry = 0xFF000000u;
        const uint8_t* map = buffer.Take(mapLength * 3);
        for (uint32_t i = 0; map && i < mapLength; ++i) {
            // The 16-bit header values can reach beyond the table. With mapFirst 250 and mapLength
            // 10, entries 0 to 5 fill slots 250 to 255 and the last four are dropped.
            if (mapFirst + i < 256)
                palette[mapFirst + i] = FromBGR(map + 3 * i);
        }
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = buffer.Take(uint32_t(width));
            if (!in)
                break;
            uint8_t* out = row(y);
            for (int32_t x = 0; x < width; ++x)
                StorePixel(out + 4 * x, palette[in[x]]);
        }
    } else if (type == 2) {
        const uint32_t rowBytes = uint32_t(width) * (depth / 8);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = buffer.Take(rowBytes);
            if (!in)
                break;
            ConvertTGARow(row(y), in, width, depth);
        }
    } else {
        const uint32_t pixelBytes = depth / 8;
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* out = row(y);
            int32_t x = 0;
            while (x < width) {
                const uint32_t packet = buffer.ReadU8();
                // The low seven bits hold the count less one and the top bit marks a run: 0x83
                // repeats one value four times, 0x03 is followed by four separate pixels. The
                // count is at least 1, so x advances with every packet.
                const int32_t count = int32_t(packet & 127) + 1;
                // Must come before any store, or the packet would write past the end of the row.
                if (count > width - x) {
                    LogWarning("Zel::Bitmap::ReadTGA> run-length packet crosses a row");
                    buffer.Clear();
                    return false;
                }
                if (packet & 128) {
                    const uint32_t value = ReadTGAPixel(buffer, depth);
                    for (int32_t i = 0; i < count; ++i)
                        StorePixel(out + 4 * (x + i), value);
                } else if (const uint8_t* in = buffer.Take(uint32_t(count) * pixelBytes)) {
                    ConvertTGARow(out + 4 * x, in, count, depth);
                } else {
                    // Too few bytes are left for the whole packet, so its pixels are fetched
                    // singly and the missing ones get the past-the-end value.
                    for (int32_t i = 0; i < count; ++i)
                        StorePixel(out + 4 * (x + i), ReadTGAPixel(buffer, depth));
                }
                x += count;
            }
        }
    }
    buffer.Clear();
    return true;
}

bool ImageFile::ReadBMP(Bitmap& bitmap, MemoryBuffer& buffer)
{
    // The header's pixel offset counts from the start of the BMP, which need not be the start of
    // the buffer.
    const uint32_t start = buffer.Position();
    const uint8_t* h = buffer.Take(54);
    if (!h || h[0] != 'B' || h[1] != 'M')
        return false;
    const uint32_t dataOffset = U32(h + 10);
    const int32_t width = I32(h + 18), height = I32(h + 22);
    const uint32_t bits = U16(h + 28);
    if (U32(h + 14) != 40 || U16(h + 26) != 1 || U32(h + 30) != 0 || (bits != 8 && bits != 24 && bits != 32))
        return false;
    // With a width that is a multiple of 4, rows of 8 or 24 bits end on the format's 4-byte
    // boundary by themselves: 8 pixels of 24 bits take 24 bytes. The row loop relies on this and
    // skips no padding.
    if (width % 4 != 0)
        return false;
    // A negative height means top row first. It is widened before negation because the lowest
    // int32_t has no positive counterpart.
    const int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    if (!SizeAccepted("ReadBMP", width, rows))
        return false;

    uint32_t palette[256];
    uint32_t paletteBytes = 0;
    if (bits == 8) {
        const uint32_t used = U32(h + 46);
        // A count of 0 or above 256 is taken as a full palette of 1024 bytes. With 16 entries the
        // palette takes 64 bytes, so the header's pixel offset is followed from 118 upwards.
        const uint32_t entries = used >= 1 && used <= 256 ? used : 256;
        paletteBytes = entries * 4;
        for (uint32_t& entry : palette)
            entry = 0xFF000000u;
        if (const uint8_t* map = buffer.Take(paletteBytes)) {
            for (uint32_t i = 0; i < entries; ++i)
                palette[i] = FromBGR(map + 4 * i);
        }
    }
    // The pixel data starts where the header says; an offset that points back
    // into the headers is taken as "right after the palette".
    if (dataOffset >= 54 + paletteBytes)
        buffer.Seek(int64_t(start) + dataOffset, 0);

    if (!CreateImage(bitmap, width, int32_t(rows), bits == 32 ? Bitmap::ARGB32 : Bitmap::XRGB32))
        return false;
    const uint32_t rowBytes = uint32_t(width) * (bits / 8);
    for (int32_t i = 0; i < int32_t(rows); ++i) {
        const uint8_t* in = buffer.Take(rowBytes);
        if (!in)
            break;
        uint8_t* out = bitmap.Row(height < 0 ? i : int32_t(rows) - 1 - i);
        if (bits == 32) {
            std::memcpy(out, in, rowBytes);
        } else if (bits == 24) {
            ConvertTGARow(out, in, width, 24);
        } else {
            for (int32_t x = 0; x < width; ++x)
                StorePixel(out + 4 * x, palette[in[x]]);
        }
    }
    buffer.Clear();
    return true;
}

bool ImageFile::ReadPCX(Bitmap& bitmap, MemoryBuffer& buffer)
{
    const uint8_t* h = buffer.Take(128);
    if (!h || h[1] != 5 || h[2] != 1 || h[3] != 8)
        return false;
    // Both corners belong to the picture, hence the + 1: 0 to 319 is 320 pixels. Corners in the
    // wrong order give a size below 1, which SizeAccepted refuses.
    const int64_t width = int64_t(I16(h + 8)) - I16(h + 4) + 1;
    const int64_t height = int64_t(I16(h + 10)) - I16(h + 6) + 1;
    if (buffer.Size() < 769)
        return false;
    // The palette ends the file: a marker byte of 12, then 256 entries of three bytes, 769 bytes
    // in all. Its entries are red, green, blue, so FromBGR does not fit them.
    buffer.Seek(769, 2);
    if (buffer.ReadU8() != 12)
        return false;
    const uint8_t* map = buffer.Take(768);
    if (!map || !SizeAccepted("ReadPCX", width, height))
        return false;
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | (uint32_t(map[3 * i]) << 16) | (uint32_t(map[3 * i + 1]) << 8) | map[3 * i + 2];
    buffer.Seek(128, 0);
    if (!CreateImage(bitmap, int32_t(width), int32_t(height), Bitmap::XRGB32))
        return false;
    // One continuous stream of indices; lines are not treated separately.
    const int64_t total = width * height;
    int64_t i = 0;
    while (i < total) {
        const uint32_t b = buffer.ReadU8();
        int64_t count = 1;
        uint32_t index = b;
        // A byte of 192 or more is a run length plus 192, and the index follows: 197, 9 stores
        // index 9 five times. An index of 192 or above must itself be written as a run, such as
        // 193, 200. A run of 0 stores nothing.
        if (b >= 192) {
            count = b - 192;
            index = buffer.ReadU8();
            // Trims a run that would pass the last pixel, which keeps the row number below inside
            // the bitmap.
            if (count > total - i)
                count = total - i;
        }
        for (int64_t n = 0; n < count; ++n, ++i)
            StorePixel(bitmap.Row(int32_t(i / width)) + 4 * (i % width), palette[index]);
    }
    buffer.Clear();
    return true;
}

bool ImageFile::WriteTGA(const Bitmap& bitmap, IOSlave& sink)
{
    const Bitmap::Format format = bitmap.GetFormat();
    if (format != Bitmap::RGB24 && format != Bitmap::ARGB32 && format != Bitmap::XRGB32)
        return false;
    if (!bitmap.Pixels() || bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return false;
    uint8_t header[18] = {};
    header[2] = 2;
    Put16(header + 12, uint16_t(bitmap.Width()));
    Put16(header + 14, uint16_t(bitmap.Height()));
    // XRGB32 goes out with its fourth byte, so ReadTGA makes an ARGB32 bitmap of it.
    header[16] = format == Bitmap::RGB24 ? 24 : 32;
    // This is the 0x20 bit that ReadTGA tests for top row first, matching the order of the loop
    // below.
    header[17] = 32;
    if (!WriteAll(sink, header, sizeof header, "WriteTGA"))
        return false;
    const uint32_t rowBytes = uint32_t(bitmap.Width()) * uint32_t(bitmap.BytesPerPixel());
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        if (!WriteAll(sink, bitmap.Row(y), rowBytes, "WriteTGA"))
            return false;
    return true;
}

bool ImageFile::WriteBMP(const Bitmap& bitmap, IOSlave& sink)
{
    const Bitmap::Format format = bitmap.GetFormat();
    if (format != Bitmap::RGB24 && format != Bitmap::ARGB32 && format != Bitmap::XRGB32)
        return false;
    if (!bitmap.Pixels() || bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return false;
    const uint32_t width = uint32_t(bitmap.Width()), height = uint32_t(bitmap.Height());
    const uint32_t bytes = format == Bitmap::ARGB32 ? 4 : 3;
    const uint32_t rowBytes = width * bytes;
    // Rounds the row up to a multiple of 4: five 24-bit pixels are 15 bytes and go out as 16.
    const uint32_t padded = (rowBytes + 3) & ~3u;
    const uint32_t imageBytes = padded * height;
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, imageBytes + 54);
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, width);
    Put32(header + 22, height);
    Put16(header + 26, 1);
    Put16(header + 28, uint16_t(bytes * 8));
    Put32(header + 34, imageBytes);
    if (!WriteAll(sink, header, sizeof header, "WriteBMP"))
        return false;
    uint8_t* line = new (std::nothrow) uint8_t[padded];
    if (!line)
        return false;
    bool written = true;
    // The copies below touch only the first rowBytes, so clearing once keeps the padding 0 in
    // every row.
    std::memset(line, 0, padded);
    // A short write ends the loop through the flag, not a return, so that line is still deleted.
    for (uint32_t i = 0; written && i < height; ++i) {
        const uint8_t* in = bitmap.Row(int32_t(height - 1 - i));
        if (format == Bitmap::XRGB32) {
            for (uint32_t x = 0; x < width; ++x) {
                line[3 * x] = in[4 * x];
                line[3 * x + 1] = in[4 * x + 1];
                line[3 * x + 2] = in[4 * x + 2];
            }
        } else {
            std::memcpy(line, in, rowBytes);
        }
        written = WriteAll(sink, line, padded, "WriteBMP");
    }
    delete[] line;
    return written;
}

} // namespace Zel
