/*
 * Loads toolkit images by name and converts their pixels for alpha blending. Get fills a cache
 * entry through Assign, which copies and then calls Premultiply; the returned pointer stays owned
 * by the cache.
 */
#include "draw/UIBitmap.h"

#include <map>
#include <memory>
#include <string>

#include "log/ZelLogChannel.h"
#include "shell/CageShellServices.h"
#include "streams/CXStreamFile.h"

UIBitmap* UIBitmap::Get(const CXString& name)
{
    static std::map<std::string, std::unique_ptr<UIBitmap>> cache;
    const std::string key = name.Text() ? name.Text() : "";
    auto& entry = cache[key];
    // An entry whose load failed is also non-null, so a missing file is tried and logged just
    // once.
    if (entry)
        return entry.get();
    entry = std::make_unique<UIBitmap>();
    const CXString path = GetToolkitResourcePath(name);
    CXStreamFile file;
    if (file.Open(path, CXStreamFile::kRead)) {
        CXBitmap loaded;
        if (loaded.ReadBMP(file) == CXResultOK)
            entry->Assign(loaded);
        else
            Zel::LogWarning("UIBitmap::Get> the toolkit image '%s' is not a bitmap", path.Text());
        file.Close();
    } else {
        Zel::LogWarning("UIBitmap::Get> cannot read the toolkit image '%s'", path.Text());
    }
    return entry.get();
}

CXResult UIBitmap::Assign(const CXBitmap& source)
{
    CopyFrom(source);
    Premultiply();
    return CXResultOK;
}

// Must run once per pixel set, as a second pass would darken the colours and swap them back.
// Example: 0x804020C8 has alpha 128 and red 200, green 32, blue 64; these scale to 100, 16 and 32,
// giving 0x80641020.
void UIBitmap::Premultiply()
{
    if (!Pixels())
        return;
    for (int32_t y = 0; y < Height(); ++y) {
        uint32_t* row = Row(y);
        for (int32_t x = 0; x < Width(); ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            const uint32_t r = (p & 0xFF) * a / 255;
            const uint32_t g = ((p >> 8) & 0xFF) * a / 255;
            const uint32_t b = ((p >> 16) & 0xFF) * a / 255;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
}
