/*
 * Walks a folder tree for texture descriptions and turns each into a binary texture file beside
 * it, or deletes those outputs again. A fresh TextureCompiler handles each description: it removes
 * the old output, parses the text, loads the named images into 32-bit Image buffers, settles alpha
 * and size, then builds header, size table and blocks in one byte vector. The order matters,
 * because the header size, format and average colour are read from images that earlier steps have
 * already changed. Pixel work goes through Zel::Bitmap for decoding and resizing, and through nvtt
 * for DXT blocks. A failed description is logged and lowers the final result, while the remaining
 * ones are still compiled.
 */
#include "TextureCompiler.h"

#include "files/HolvarAssetAccessor.h"
#include "lists/HolvarAssetFileList.h"
#include "helpers/KOBTextHelpers.h"
#include "image/ZelBitmap.h"
#include "io/ZelMemoryBuffer.h"
#include "results/ResultsLog.h"
#include "streams/CXStream.h"
#include "containers/TagContainer.h"

#include <nvtt/nvtt.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

constexpr size_t kMaxLine = 2047;
// A description is a few short lines; an image file at most its pixels and headers.
constexpr uint64_t kMaxDescriptionBytes = 1 << 20;
// 4 x 4096 x 4096 + 1 MiB is 68,157,440 bytes, well inside 32 bits, which is what lets LoadImage
// narrow the byte count to uint32_t.
constexpr uint64_t kMaxImageFileBytes = 4ull * 4096 * 4096 + (1 << 20);

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.data(), prefix, n) == 0;
}

bool EqualsNoCase(const std::string& text, const char* other)
{
    return text.size() == std::strlen(other) && strncasecmp(text.data(), other, text.size()) == 0;
}

bool EndsWithNoCase(const CXString& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.Length() >= n && strncasecmp(text.Text() + text.Length() - n, suffix, n) == 0;
}

CXString Canonical(const std::string& value) { return KOBCanonicalPath(value.c_str(), false); }

// A null log makes this a no-op, so callers report without checking. The name is the placeholder
// inside the message, such as file_name for $(FILE_NAME).
void Report(ResultsLog* log, const char* text, const char* name, const CXString& value)
{
    if (!log)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName(name), Zel::PString(value.Text() ? value.Text() : ""));
    log->AddMessage(ResultsLevelError, text, &parameters);
}

// Image names in a description are relative to its own folder: "a/b/x.texture.txt" gives "a/b". A
// path without a slash gives an empty folder, which Join turns back into the bare name instead of
// one with a leading slash.
CXString FolderOf(const CXString& path)
{
    const std::string_view view = path.View();
    const size_t slash = view.find_last_of('/');
    return slash == std::string_view::npos ? CXString() : CXString(view.data(), slash);
}

CXString Join(const CXString& folder, const CXString& name)
{
    if (folder.IsEmpty())
        return name;
    std::string joined(folder.View());
    joined += '/';
    joined += name.View();
    return CXString(joined.data(), joined.size());
}

// Appends to the bytes until a read returns 0. On false the bytes hold a partial prefix, so
// callers must drop them; exactly the limit is still accepted.
bool ReadWhole(CXStream& stream, uint64_t limit, std::string& bytes)
{
    char chunk[65536];
    for (;;) {
        const uint64_t n = stream.ReadBytes(chunk, sizeof chunk);
        if (n == 0)
            return true;
        if (bytes.size() + n > limit)
            return false;
        bytes.append(chunk, size_t(n));
    }
}

// A power of two has a single set bit, so 8 & 7 is 0 while 12 & 11 is 8. Zero would pass the bit
// test and is therefore excluded separately.
bool IsSidePowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// A 32-bit image: words of blue, green, red, alpha in memory order (0xAARRGGBB).
struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    bool decodedWithAlpha = false;
    std::vector<uint32_t> pixels;

    uint8_t Alpha(size_t i) const { return uint8_t(pixels[i] >> 24); }
    void SetAlpha(size_t i, uint8_t a) { pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t(a) << 24; }
};

// Wraps an image's words as an engine bitmap (the image keeps the memory).
std::unique_ptr<Zel::Bitmap> AsBitmap(Image& image)
{
    // The bitmap points into the image's pixel vector, so that vector must stay in place, neither
    // resized nor freed, for as long as the bitmap is read.
    auto bitmap = std::make_unique<Zel::Bitmap>();
    const uint64_t bytes = uint64_t(image.width) * image.height * 4;
    if (!bitmap->Create(Zel::Size{int32_t(image.width), int32_t(image.height)}, int32_t(image.width * 4),
                        Zel::Bitmap::ARGB32, image.pixels.data(), uint32_t(bytes)))
        return nullptr;
    return bitmap;
}

// Converts row by row through the bitmap's own converter, so any source format that has one ends
// up as 32-bit words. Formats without a converter and empty bitmaps fail before the image is
// touched.
bool FromBitmap(const Zel::Bitmap& bitmap, Image& image)
{
    if (!bitmap.RowToARGB() || bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return false;
    image.width = uint32_t(bitmap.Width());
    image.height = uint32_t(bitmap.Height());
    image.decodedWithAlpha = bitmap.GetFormat() == Zel::Bitmap::ARGB32;
    image.pixels.assign(size_t(image.width) * image.height, 0);
    for (uint32_t y = 0; y < image.height; ++y)
        bitmap.RowToARGB()(image.pixels.data() + size_t(y) * image.width, bitmap.Row(int32_t(y)),
                           int32_t(image.width));
    return true;
}

bool LoadImage(HolvarAssetAccessor* accessor, const CXString& path, Image& image)
{
    std::unique_ptr<CXStream> stream = accessor->OpenForReading(path, 0);
    if (!stream)
        return false;
    std::string bytes;
    if (!ReadWhole(*stream, kMaxImageFileBytes, bytes) || bytes.empty())
        return false;
    // The buffer wraps the bytes in place, so they have to outlive the decoding below.
    Zel::MemoryBuffer buffer;
    if (!buffer.Wrap(bytes.data(), uint32_t(bytes.size())))
        return false;
    Zel::Bitmap bitmap;
    if (!bitmap.LoadFromMemory(buffer, path.Text()))
        return false;
    return FromBitmap(bitmap, image);
}

bool Resize(Image& image, uint32_t width, uint32_t height, bool up, bool tendTowardsOpaque)
{
    std::unique_ptr<Zel::Bitmap> source = AsBitmap(image);
    if (!source)
        return false;
    std::unique_ptr<Zel::Bitmap> result = up ? source->Upscale(int32_t(width), int32_t(height))
                                             : source->Downsample(int32_t(width), int32_t(height), tendTowardsOpaque);
    if (!result)
        return false;
    Image out;
    if (!FromBitmap(*result, out))
        return false;
    // FromBitmap set this flag from the resized bitmap's format; the flag must keep describing the
    // file that was decoded, so the original value is carried over.
    out.decodedWithAlpha = image.decodedWithAlpha;
    image = std::move(out);
    return true;
}

// Writing byte by byte fixes little-endian order whatever the host: 0x45325446 is stored as 46 54
// 32 45.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

uint8_t Fraction(uint8_t channel)
{
    const float f = float(channel) / 255.0f;
    return uint8_t(f * 255.0f);
}

// Appends the compressor's blocks straight to the file being built and counts them, since that
// count becomes the entry in the size table. It holds a reference, so the vector must outlive the
// run.
class BlockOutput final : public nvtt::OutputHandler
{
public:
    explicit BlockOutput(std::vector<uint8_t>& out) : m_out(out) {}
    void beginImage(int, int, int, int, int, int) override {}
    bool writeData(const void* data, int size) override
    {
        if (size > 0) {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            m_out.insert(m_out.end(), bytes, bytes + size);
            m_written += uint64_t(size);
        }
        return true;
    }
    uint64_t Written() const { return m_written; }

private:
    std::vector<uint8_t>& m_out;
    uint64_t m_written = 0;
};

class KeepLastError final : public nvtt::ErrorHandler
{
public:
    void error(nvtt::Error e) override { last = nvtt::errorString(e); }
    const char* last = nullptr;
};

// One compressor run for one level; the bytes it produced, 0 on failure.
uint64_t CompressLevel(const Image& level, const TextureDescriptionText& description, uint32_t format,
                       std::vector<uint8_t>& out)
{
    nvtt::InputOptions input;
    // CompileFile makes the levels itself and passes them in one at a time, so nvtt sees a single
    // image with no chain.
    input.setMipmapGeneration(false, -1);
    input.setNormalMap(description.normalMap);
    input.setWrapMode(description.repeat ? nvtt::WrapMode_Repeat : nvtt::WrapMode_Clamp);
    // The layout has to come before setMipmapData, which fills the image slot that the layout
    // declares.
    input.setTextureLayout(nvtt::TextureType_2D, int(level.width), int(level.height), 1);
    if (!input.setMipmapData(level.pixels.data(), int(level.width), int(level.height), 1, 0, 0))
        return 0;
    // No mipmaps are generated here, so the filter never runs.
    input.setMipmapFilter(nvtt::MipmapFilter_Box);
    nvtt::CompressionOptions compression;
    compression.setFormat(format == TextureFile::kFormatDXT1   ? nvtt::Format_DXT1
                          : format == TextureFile::kFormatDXT3 ? nvtt::Format_DXT3
                                                               : nvtt::Format_DXT5);
    compression.setQuality(nvtt::Quality_Production);
    BlockOutput handler(out);
    KeepLastError errors;
    nvtt::OutputOptions output;
    // The texture file has its own header and size table, so nvtt must emit bare blocks without a
    // DDS header.
    output.setOutputHeader(false);
    output.setOutputHandler(&handler);
    output.setErrorHandler(&errors);
    nvtt::Compressor compressor;
    // A failed run may already have appended blocks to the output. The 0 returned here tells the
    // caller to discard the whole file.
    if (!compressor.process(input, compression, output))
        return 0;
    return handler.Written();
}

} // namespace

// Index 0 is special to CompileFile: the alpha source applies to it, and the header size, detected
// alpha mode and average colour come from it. For a cube map that is the right face, and the
// primary is ignored.
std::vector<CXString> TextureDescriptionText::Images() const
{
    if (!cubeMap)
        return {primary};
    return std::vector<CXString>(faces, faces + kFaces);
}

// Fields whose keys are absent keep their defaults, and for most keys a repeat overwrites the
// earlier value. Parsing fills the object in place, so use a fresh one for each text.
bool TextureDescriptionText::Parse(const char* text, uint64_t length)
{
    static const char* const kFaceKeys[kFaces] = {"right", "left", "top", "bottom", "front", "back"};
    bool sawPrimary = false;
    uint64_t at = 0;
    while (at < length) {
        uint64_t end = at;
        while (end < length && text[end] != '\r' && text[end] != '\n')
            ++end;
        // Only the copy is cut at the limit; the scan has already reached the real line end, so
        // the tail of a long line is dropped and not read as another line.
        std::string line(text + at, size_t(std::min<uint64_t>(end - at, kMaxLine)));
        // One line end: CR, LF, CR LF or LF CR.
        if (end < length) {
            const char first = text[end++];
            if (end < length && (text[end] == '\r' || text[end] == '\n') && text[end] != first)
                ++end;
        }
        at = end;

        // Only blanks before the key are skipped. A blank before the '=' stays in the key, so
        // "primary =a.png" matches no key.
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        const size_t equals = line.find('=', start);
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(start, equals - start);
        const std::string value = line.substr(equals + 1);
        // This is a prefix test, so any key that begins with "version" rejects the whole
        // description.
        if (StartsWithNoCase(key, "version"))
            return false;
        if (EqualsNoCase(key, "primary")) {
            primary = Canonical(value);
            sawPrimary = true;
        } else if (EqualsNoCase(key, "alpha")) {
            alpha = Canonical(value);
        } else if (EqualsNoCase(key, "cubemap")) {
            // Only the exact value "1" counts, and no later line can switch it off again.
            if (value == "1")
                cubeMap = true;
        } else if (EqualsNoCase(key, "compression")) {
            compression = EqualsNoCase(value, "none")   ? kNone
                          : EqualsNoCase(value, "dxt3") ? kDXT3
                          : EqualsNoCase(value, "dxt5") ? kDXT5
                                                        : kAutomatic;
        } else if (EqualsNoCase(key, "alphahint")) {
            // An unrecognised hint becomes 255, which differs from 0: CompileFile works out a mode
            // for 0, but writes 255 to the header and leaves the alpha alone.
            alphaMode = EqualsNoCase(value, "undefined")         ? 0
                        : EqualsNoCase(value, "opaque")          ? 1
                        : EqualsNoCase(value, "masked")          ? 2
                        : EqualsNoCase(value, "semitransparent") ? 3
                                                                 : 255;
        } else if (EqualsNoCase(key, "mipalgorithm")) {
            tendTowardsOpaque = value == "tend-towards-opaque";
        } else if (EqualsNoCase(key, "modifymap")) {
            flipGreen = value == "flipgreen";
        } else if (EqualsNoCase(key, "normalmaphint")) {
            normalMap = value == "normalmap";
        } else if (EqualsNoCase(key, "tile")) {
            // One of the letters s, t or r anywhere in the value is enough, so "tile=s" repeats
            // and "tile=none" clamps. There is a single flag for all axes.
            repeat = value.find_first_of("strSTR") != std::string::npos;
        } else {
            for (int face = 0; face < kFaces; ++face)
                if (EqualsNoCase(key, kFaceKeys[face]))
                    faces[face] = Canonical(value);
            // "hint", "AutoMip", the filters and "Anisotropy" change nothing.
        }
    }
    if (cubeMap) {
        for (const CXString& face : faces)
            if (face.IsEmpty())
                return false;
        return true;
    }
    return sawPrimary;
}

// Runs the whole compile before returning. The accessor is held by reference count, but the log is
// a plain pointer that the caller must keep alive.
void TextureCompiler::Start(HolvarAssetAccessor* accessor, const CXString& sourcePath,
                            const std::vector<CXString>& texts, ResultsLog* log)
{
    m_accessor = CXAutoReference<HolvarAssetAccessor>::Share(accessor);
    m_sourcePath = sourcePath;
    m_texts = texts;
    m_log = log;
    m_succeeded = true;
    CompileToOutput();
}

void TextureCompiler::CompileToOutput()
{
    // "x.texture.txt" gives "x.texture".
    const std::string_view source = m_sourcePath.View();
    const size_t dot = source.find_last_of('.');
    m_outputPath = dot == std::string_view::npos ? m_sourcePath : CXString(source.data(), dot);
    // The old output goes first, so a description that no longer compiles cannot leave a stale
    // texture behind. The deletion's result is ignored, as there may be no earlier output.
    if (m_accessor)
        m_accessor->DeleteFile(m_outputPath, false);
    if (!m_accessor || !CompileFile(m_sourcePath, m_outputPath, m_log))
        m_succeeded = false;
}

// Reads through the accessor stored by Start; without one it fails as if the description could not
// be opened. Each failure return logs one message under the description's path, not the image's.
bool TextureCompiler::CompileFile(const CXString& sourcePath, const CXString& outputPath, ResultsLog* log)
{
    HolvarAssetAccessor* accessor = m_accessor.Get();
    std::unique_ptr<CXStream> input = accessor ? accessor->OpenForReading(sourcePath, 0) : nullptr;
    if (!input) {
        Report(log, "Could not open texture file: '$(FILE_NAME)'", "file_name", sourcePath);
        return false;
    }
    std::string text;
    TextureDescriptionText description;
    if (!ReadWhole(*input, kMaxDescriptionBytes, text) || !description.Parse(text.data(), text.size())) {
        Report(log, "Failed to parse .texture.txt file: '$(FILE_NAME)'", "file_name", sourcePath);
        return false;
    }
    input.reset();

    // The images, each opaque unless it has an alpha source.
    const CXString folder = FolderOf(sourcePath);
    const std::vector<CXString> names = description.Images();
    std::vector<Image> images(names.size());
    bool loaded = true;
    for (size_t i = 0; i < names.size() && loaded; ++i)
        loaded = LoadImage(accessor, Join(folder, names[i]), images[i]);
    if (loaded) {
        for (size_t i = 0; i < images.size(); ++i) {
            Image& image = images[i];
            // The first image keeps its own alpha only when the description names that same file
            // as alpha source and it was decoded with an alpha channel. If it has no such channel,
            // the next branch takes alpha from its red instead.
            const bool ownAlpha = i == 0 && !description.alpha.IsEmpty() && description.alpha == names[0] &&
                                  image.decodedWithAlpha;
            if (ownAlpha)
                continue;
            if (i == 0 && !description.alpha.IsEmpty()) {
                Image alpha;
                if (!LoadImage(accessor, Join(folder, description.alpha), alpha) || alpha.width != image.width ||
                    alpha.height != image.height) {
                    loaded = false;
                    break;
                }
                // Words are 0xAARRGGBB, so an alpha-image pixel of 0xFF804020 gives alpha 0x80.
                // Equal dimensions, checked above, keep the index valid in both images.
                for (size_t p = 0; p < image.pixels.size(); ++p)
                    image.SetAlpha(p, uint8_t(alpha.pixels[p] >> 16)); // red
                continue;
            }
            // Without a named alpha source, any alpha the file carried is overwritten.
            for (size_t p = 0; p < image.pixels.size(); ++p)
                image.SetAlpha(p, 255);
        }
    }
    if (!loaded) {
        Report(log, "Failed to load child images for texture file: '$(FILE_NAME)'", "file_name", sourcePath);
        return false;
    }
    if (description.cubeMap) {
        for (const Image& face : images) {
            if (face.width != images[0].width || face.height != images[0].height) {
                Report(log, "Cubemap faces don't have the same dimensions for texture file: '$(FILE_NAME)'",
                       "file_name", sourcePath);
                return false;
            }
            if (face.width != face.height) {
                Report(log, "Some cubemap faces aren't square for texture file: '$(FILE_NAME)'", "file_name",
                       sourcePath);
                return false;
            }
        }
    }
    // Checked before the enlargement to 8, so a 4 x 4 image is accepted here. The 4096 limit also
    // bounds the chain to 13 levels.
    for (const Image& image : images) {
        if (image.width > TextureFile::kMaxSide || image.height > TextureFile::kMaxSide ||
            !IsSidePowerOfTwo(image.width) || !IsSidePowerOfTwo(image.height) ||
            image.pixels.size() != size_t(image.width) * image.height) {
            Report(log, "Invalid images for texture file: '$(FILE_NAME)'", "file_name", sourcePath);
            return false;
        }
    }

    // Alpha treatment.
    uint32_t alphaMode = description.alphaMode;
    // An undefined mode is derived from the first image: a single alpha of 128 gives 3, a mix of
    // only 0 and 255 gives 2, and all 255 gives 1.
    if (alphaMode == 0) {
        bool partial = false;
        bool clear = false;
        for (size_t p = 0; p < images[0].pixels.size(); ++p) {
            const uint8_t a = images[0].Alpha(p);
            partial = partial || (a > 0 && a < 255);
            clear = clear || a == 0;
        }
        alphaMode = partial ? 3 : clear ? 2 : 1;
    } else if (alphaMode == 1 || alphaMode == 2) {
        // An explicit mode forces the pixels to agree with it. Opaque sets 255 everywhere; masked
        // splits at the middle, so 127 becomes 0 and 128 becomes 255.
        for (Image& image : images)
            for (size_t p = 0; p < image.pixels.size(); ++p)
                image.SetAlpha(p, alphaMode == 1 ? 255 : image.Alpha(p) > 127 ? 255 : 0);
    }

    // At least 8 a side; the green flip.
    for (Image& image : images) {
        // Each short side is raised on its own, so 4 x 16 becomes 8 x 16. This must precede the
        // reading of width and height below, which go into the header and set the level count.
        if ((image.width < 8 || image.height < 8) &&
            !Resize(image, std::max(image.width, 8u), std::max(image.height, 8u), true, false)) {
            Report(log, "Invalid images for texture file: '$(FILE_NAME)'", "file_name", sourcePath);
            return false;
        }
        // Green 0x40 becomes 0xBF; the other channels stay. Done before the average and the
        // levels, so both see the flipped values.
        if (description.flipGreen)
            for (uint32_t& pixel : image.pixels)
                pixel = (pixel & 0xFFFF00FFu) | (255u - (pixel >> 8 & 0xFF)) << 8;
    }

    const uint32_t width = images[0].width;
    const uint32_t height = images[0].height;
    const uint32_t larger = std::max(width, height);
    uint32_t mips = 1;
    // Counts levels down to 1 x 1 for the larger side: 8 gives 4 levels (8, 4, 2, 1).
    while ((1u << mips) <= larger)
        ++mips;
    const uint32_t slices = uint32_t(images.size());
    // The order of the tests decides: "none" wins over everything, then opaque textures take DXT1
    // even if DXT3 or DXT5 was asked for. Automatic with any other alpha mode ends at DXT5.
    const uint32_t format = description.compression == TextureDescriptionText::kNone ? TextureFile::kFormatABGR
                            : alphaMode == 1                                         ? TextureFile::kFormatDXT1
                            : description.compression == TextureDescriptionText::kDXT3 ? TextureFile::kFormatDXT3
                                                                                       : TextureFile::kFormatDXT5;

    // The average colour: the first image reduced to one pixel.
    Image average = images[0];
    uint32_t averageColour = 0;
    // Works on a copy, since Resize replaces its image. A failure here is tolerated and leaves the
    // colour 0.
    if (Resize(average, 1, 1, false, false)) {
        const uint32_t p = average.pixels[0];
        // Red and blue trade places between the pixel word and the file's field: 0xFF112233 is
        // stored as 0xFF332211.
        averageColour = uint32_t(Fraction(uint8_t(p >> 24))) << 24 | uint32_t(Fraction(uint8_t(p))) << 16 |
                        uint32_t(Fraction(uint8_t(p >> 8))) << 8 | uint32_t(Fraction(uint8_t(p >> 16)));
    }

    std::vector<uint8_t> file;
    Put32(file, TextureFile::kMagic);
    Put32(file, TextureFile::kVersion);
    Put32(file, width);
    Put32(file, height);
    Put32(file, 0);
    Put32(file, mips);
    Put32(file, alphaMode);
    Put32(file, description.cubeMap ? TextureFile::kTypeCubeMap : TextureFile::kTypeTexture2D);
    Put32(file, slices);
    Put32(file, format);
    Put32(file, averageColour);
    const size_t table = file.size();
    // Block sizes are known only after compression, so the table is reserved as zeros and filled
    // in later. An 8 x 8 2-D texture needs 4 x 1 x 4 = 16 bytes, so its blocks start at offset 60.
    file.resize(table + size_t(mips) * slices * 4, 0);

    bool written = true;
    std::vector<uint32_t> sizes(size_t(mips) * slices, 0);
    // Goes from the smallest level to level 0; testing before the decrement lets the unsigned
    // counter stop without entering the body at a wrapped value.
    for (uint32_t level = mips; level-- > 0 && written;) {
        for (uint32_t slice = 0; slice < slices; ++slice) {
            Image levelImage = images[slice];
            // Each level is reduced from the full-size image, not from the previous level. The
            // clamp matters for uneven sides: 16 x 8 at level 4 would otherwise be 1 x 0.
            if (level > 0 && !Resize(levelImage, std::max(width >> level, 1u), std::max(height >> level, 1u), false,
                                     description.tendTowardsOpaque)) {
                written = false;
                break;
            }
            uint64_t bytes = 0;
            if (format == TextureFile::kFormatABGR) {
                const uint8_t* pixels = reinterpret_cast<const uint8_t*>(levelImage.pixels.data());
                bytes = uint64_t(levelImage.pixels.size()) * 4;
                file.insert(file.end(), pixels, pixels + bytes);
            } else {
                bytes = CompressLevel(levelImage, description, format, file);
            }
            // A zero count still lets the remaining slices of this level run, then ends the outer
            // loop.
            if (bytes == 0)
                written = false; // the other levels are still written; the file is not kept
            // The table is indexed from level 0 although the blocks are stored in reverse: level
            // 2, slice 3 of a cube map is entry 2 x 6 + 3 = 15.
            sizes[size_t(level) * slices + slice] = uint32_t(bytes);
        }
    }
    // Patched only after the last insert, with the address taken afresh, because growing the
    // vector may have moved its storage.
    for (size_t i = 0; i < sizes.size(); ++i)
        std::memcpy(file.data() + table + 4 * i, &sizes[i], 4);

    std::unique_ptr<CXStream> output = accessor->OpenForWriting(outputPath, HolvarStreamModeCreateWrite);
    if (!output) {
        Report(log, "Unable to open output for texture file: '$(FILE_NAME)'", "file_name", sourcePath);
        return false;
    }
    if (written)
        written = output->Write(file.data(), file.size()) == file.size();
    // Close stands first in the condition so that it runs even after a failed write; its own
    // failure also counts as a failed file.
    written = output->Close() == CXResultOK && written;
    // The stream is released before the partial output is deleted.
    output.reset();
    if (!written) {
        Report(log, "Unable to write output for texture file: '$(FILE_NAME)'", "file_name", sourcePath);
        accessor->DeleteFile(outputPath, false);
        return false;
    }
    return true;
}

namespace {

// Every ".texture.txt" below the folder, depth first; false when a folder
// could not be listed (reported once per folder).
bool CollectDescriptions(HolvarAssetAccessor* accessor, const CXString& folder, ResultsLog* log,
                         std::vector<CXString>& out, bool& allListed)
{
    CXAutoReference<HolvarAssetFileList> list;
    // A folder that is not there lists as empty: that is a failure here too.
    const bool there = folder.IsEmpty() ? accessor->Exists() : accessor->IsFolder(folder);
    if (!there || !accessor->GetFileList(list, folder) || !list) {
        Report(log, "Unable to search path: '$(FILE_PATH)'", "file_path", folder);
        allListed = false;
        return false;
    }
    for (; list->HasCurrent(); list->Next()) {
        CXString path;
        list->GetCurrentPath(path);
        // The recursive result is dropped on purpose of continuing with the siblings; allListed
        // carries a nested failure up to the caller.
        if (accessor->IsFolder(path))
            CollectDescriptions(accessor, path, log, out, allListed);
        else if (EndsWithNoCase(path, "texture.txt"))
            out.push_back(path);
    }
    return true;
}

} // namespace

int32_t KOBCompileTexturesInFolder(HolvarAssetAccessor* accessor, const CXString& folder,
                                   const std::vector<CXString>& texts, ResultsLog* log)
{
    if (!accessor)
        return kKOBTexturesFailed;
    bool allListed = true;
    std::vector<CXString> descriptions;
    // Only a failure at the starting folder stops here. If a subfolder could not be listed, the
    // descriptions that were found are still compiled, but the result is a failure.
    if (!CollectDescriptions(accessor, folder, log, descriptions, allListed))
        return kKOBTexturesFailed;
    bool allCompiled = allListed;
    for (const CXString& description : descriptions) {
        TextureCompiler job;
        job.Start(accessor, description, texts, log);
        // Start has already run by the time the flag is combined, so one failure does not keep
        // later descriptions from compiling.
        allCompiled = allCompiled && job.Succeeded();
    }
    return allCompiled ? kKOBTexturesCompiled : kKOBTexturesFailed;
}

bool KOBDeleteCompiledTextures(HolvarAssetAccessor* accessor, const CXString& folder)
{
    if (!accessor)
        return false;
    bool allListed = true;
    std::vector<CXString> descriptions;
    if (!CollectDescriptions(accessor, folder, nullptr, descriptions, allListed))
        return false;
    bool ok = allListed;
    for (const CXString& description : descriptions) {
        const std::string_view view = description.View();
        // Must follow the same naming rule as CompileToOutput. The dot is always found, because
        // collected paths end in "texture.txt".
        const CXString compiled(view.data(), view.find_last_of('.'));
        // A compiled file that is not there counts as success, so a second run over the same
        // folder does not fail for that reason.
        if (accessor->FileExists(compiled) && !accessor->DeleteFile(compiled, false))
            ok = false;
    }
    return ok;
}
