#pragma once

#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class HolvarAssetAccessor;
class TagContainer;
class TTFont;

// A font asked for by face, size and style (HTML boxes); faces and charsets
// compare by interned identity.
struct FontDescriptor
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool shadow = false;
    bool darkShadow = false;
    bool smooth = false;
    int32_t size = 12;
    Zel::PString charset;
    Zel::PString face;

    bool operator==(const FontDescriptor& other) const;
};

// The process's registry of interface fonts. LoadFonts reads "fonts/fonts.txt"
// (each child container a font, its tag name the label), overlaid by the font
// sheet the string table names under "font_stylesheet"; elements then ask by
// label ("swiss12" is every element's default and the rasteriser's default
// font). An unknown label is logged once and served by an Arial fallback.
// Fonts live until the program ends; entries are only added.
//
// Lock order: the manager's lock, then (inside font creation) a font's own locks.
class FontManager
{
public:
    static FontManager& Get();

    // From the installation's resources folder.
    void LoadFonts();
    // From the given folder accessor (the font file and sheet named relative to it).
    void LoadFonts(HolvarAssetAccessor* accessor);

    // Null for a null or empty label.
    TTFont* GetFont(const Zel::PString& label);
    TTFont* GetFontByDescriptor(const FontDescriptor& descriptor);

    uint32_t GetFontCount();
    // Test support: forget every entry (the fonts themselves stay alive, as
    // elements may still point at them) and the default font.
    void ResetForTests();

    // The platform character set of a charset name (any case); the default
    // character set for an unknown or empty name.
    static int32_t CharsetFromName(const char* name);

private:
    struct Entry
    {
        FontDescriptor descriptor;
        Zel::PString label;
        TTFont* font;
    };

    FontManager() = default;
    TTFont* Append(FontDescriptor descriptor, Zel::PString label, std::unique_ptr<TTFont> font);

    std::mutex m_lock;
    std::vector<Entry> m_entries;
    std::vector<std::unique_ptr<TTFont>> m_fonts; // never freed before the program ends
};

// A new font from a definition container's keys, or null (logged).
std::unique_ptr<TTFont> CreateTTFont(const TagContainer& definition, const char* label);
