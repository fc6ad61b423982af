#pragma once

#include "memory/CXAutoReference.h"
#include "text/CXString.h"

#include <cstdint>
#include <string>
#include <vector>

class HolvarAssetAccessor;
class ResultsLog;

// Compiling an asset's ".texture.txt" descriptions into the binary ".texture"
// files the renderer loads: the images a description names are loaded,
// checked, given their alpha treatment, reduced through a full mipmap chain
// and stored uncompressed or DXT-compressed.
//
// Sizes come from image files: every image is checked (powers of two, at most
// 4096 a side, rows of exactly 4 bytes a pixel) before any level is made. A
// ".texture" is written whole or not at all: it is built in memory and
// written in one go, and a failed write leaves no file behind.

// ".texture" file as written (unsigned 32-bit little-endian fields):
//
// | offset          | field                                                      |
// |-----------------|------------------------------------------------------------|
// | 0               | magic 0x45325446 ("FT2E")                                  |
// | 4               | version 6                                                  |
// | 8, 12           | width, height of the first image                           |
// | 16              | size shift 0                                               |
// | 20              | mip count                                                  |
// | 24              | alpha mode: 1 opaque, 2 masked, 3 semi-transparent, 255     |
// | 28              | texture type: 0 2-D, 2 cube map                            |
// | 32              | slice count: 1 or 6                                        |
// | 36              | format: "abgr" bytes, or DXT1/3/5 ("1txd", "3txd", "5txd") |
// | 40              | average colour (alpha << 24 | blue << 16 | green << 8 | red) |
// | 44              | mips x slices block sizes, level 0 first                   |
// | 44 + 4 x m x s  | the blocks, smallest level first, slices in face order     |
namespace TextureFile {
inline constexpr uint32_t kMagic = 0x45325446;
inline constexpr uint32_t kVersion = 6;
inline constexpr uint32_t kFormatABGR = 0x72676261;
inline constexpr uint32_t kFormatDXT1 = 0x64787431;
inline constexpr uint32_t kFormatDXT3 = 0x64787433;
inline constexpr uint32_t kFormatDXT5 = 0x64787435;
inline constexpr uint32_t kTypeTexture2D = 0;
inline constexpr uint32_t kTypeCubeMap = 2;
inline constexpr uint32_t kHeaderBytes = 44;
inline constexpr uint32_t kMaxSide = 4096;
} // namespace TextureFile

// A parsed description.
struct TextureDescriptionText
{
    enum Compression
    {
        kAutomatic,
        kNone,
        kDXT3,
        kDXT5,
    };
    // Faces in file order: right, left, top, bottom, front, back.
    static constexpr int kFaces = 6;

    CXString primary;
    CXString alpha;
    CXString faces[kFaces];
    bool cubeMap = false;
    Compression compression = kAutomatic;
    // 0 undefined, 1 opaque, 2 masked, 3 semi-transparent, 255 unknown.
    uint32_t alphaMode = 0;
    bool tendTowardsOpaque = false;
    bool flipGreen = false;
    bool normalMap = false;
    bool repeat = false;

    // The images in slice order (the primary, or the six faces).
    std::vector<CXString> Images() const;

    // Lines of "key=value" (keys up to the first '=', any letter case; the
    // value up to the line's end, untrimmed); a line keeps 2047 characters.
    // False for a "version" key, a 2-D texture without "primary", or a cube
    // map without all six faces.
    bool Parse(const char* text, uint64_t length);
};

// One description compiled beside itself ("x.texture.txt" gives "x.texture").
class TextureCompiler
{
public:
    // Compiles at once; Succeeded() tells how it went.
    void Start(HolvarAssetAccessor* accessor, const CXString& sourcePath, const std::vector<CXString>& texts,
               ResultsLog* log);
    bool Succeeded() const { return m_succeeded; }
    const CXString& OutputPath() const { return m_outputPath; }

    // The compile of one file: true when the ".texture" was written.
    bool CompileFile(const CXString& sourcePath, const CXString& outputPath, ResultsLog* log);

private:
    void CompileToOutput();

    CXAutoReference<HolvarAssetAccessor> m_accessor;
    CXString m_sourcePath;
    std::vector<CXString> m_texts;
    ResultsLog* m_log = nullptr;
    bool m_succeeded = false;
    CXString m_outputPath;
};

// Results of KOBCompileTexturesInFolder.
inline constexpr int32_t kKOBTexturesFailed = 0;
inline constexpr int32_t kKOBTexturesQueueError = 1;
inline constexpr int32_t kKOBTexturesCompiled = 2;

// Compiles every ".texture.txt" below the folder: 2 when all compiled (also
// for none), 0 when one failed or a folder could not be listed.
int32_t KOBCompileTexturesInFolder(HolvarAssetAccessor* accessor, const CXString& folder,
                                   const std::vector<CXString>& texts, ResultsLog* log);
// Deletes the ".texture" beside every ".texture.txt" below the folder; false
// when a folder could not be listed or a deletion failed.
bool KOBDeleteCompiledTextures(HolvarAssetAccessor* accessor, const CXString& folder);
