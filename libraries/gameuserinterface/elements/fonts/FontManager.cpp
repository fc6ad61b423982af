/*
 * Creates the interface's fonts and hands out shared pointers to them, either by label or by
 * descriptor. LoadFonts reads the definitions from a file, lets an optional language sheet add to
 * them, and builds one font per definition. Lookups search m_entries and create a missing font on
 * demand, so a later request for it gets the same pointer. m_fonts owns the fonts while m_entries
 * only refers to them, and m_lock guards both.
 */
#include "fonts/FontManager.h"

#include "fonts/TTFont.h"

#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "strings/InterfaceTextDB.h"
#include "system/VoskLog.h"
#include "text/CXString.h"

#include <cstdio>
#include <strings.h>

namespace FontManagerDetail {

struct Charset
{
    const char* name;
    int32_t value;
};

// The platform's character sets by name.
constexpr Charset kCharsets[] = {
    {"ansi", 0},        {"baltic", 186},   {"big5", 136},    {"default", 1},   {"easteurope", 238},
    {"gb2312", 134},    {"greek", 161},    {"hangul", 129},  {"mac", 77},      {"oem", 255},
    {"russian", 204},   {"shiftjis", 128}, {"symbol", 2},    {"turkish", 162}, {"vietnamese", 163},
    {"johab", 130},     {"arabic", 178},   {"hebrew", 177},  {"thai", 222},
};

constexpr const char* kFontFile = "fonts/fonts.txt";

} // namespace FontManagerDetail

bool FontDescriptor::operator==(const FontDescriptor& o) const
{
    // This is the cache key of GetFontByDescriptor: a field left out here would make two different
    // fonts share one entry.
    return bold == o.bold && italic == o.italic && underline == o.underline && strike == o.strike &&
           shadow == o.shadow && darkShadow == o.darkShadow && smooth == o.smooth && size == o.size &&
           charset == o.charset && face == o.face;
}

FontManager& FontManager::Get()
{
    static FontManager manager;
    return manager;
}

// Matches without regard to case, so "Greek" and "greek" both give 161. A null, empty or unknown
// name gives the default character set.
int32_t FontManager::CharsetFromName(const char* name)
{
    if (!name || !name[0])
        return kTTFontDefaultCharset;
    for (const auto& charset : FontManagerDetail::kCharsets)
        if (strcasecmp(charset.name, name) == 0)
            return charset.value;
    return kTTFontDefaultCharset;
}

// Builds one font from a definition's tags. Missing tags fall back to size 14, spacing 0 and no
// styles. Returns null after logging when the font cannot be initialised, so callers must check
// the result.
std::unique_ptr<TTFont> CreateTTFont(const TagContainer& definition, const char* label)
{
    const Zel::PString face = definition.GetString(Zel::PString("name"));
    const Zel::PString charset = definition.GetString(Zel::PString("charset"));
    const int32_t size = definition.GetInt(Zel::PString("size"), 14);
    uint32_t flags = TTFontStyle::kNoLanguageSwitch;
    const struct
    {
        const char* key;
        uint32_t flag;
    } styles[] = {{"bold", TTFontStyle::kBold},     {"underline", TTFontStyle::kUnderline},
                  {"italic", TTFontStyle::kItalic}, {"strike", TTFontStyle::kStrike},
                  {"shadow", TTFontStyle::kShadow}, {"smooth", TTFontStyle::kSmooth},
                  {"darkshadow", TTFontStyle::kDarkShadow}};
    // Any nonzero number turns a style on, and styles combine: bold 1 with italic 1 sets both
    // flags.
    for (const auto& style : styles)
        if (definition.GetInt(Zel::PString(style.key), 0))
            flags |= style.flag;
    const int32_t spacing = definition.GetInt(Zel::PString("spacing"), 0);
    // "numchars" and "maxtexturesize" are read by older font files and mean nothing here.
    auto font = std::make_unique<TTFont>();
    if (!font->Init(face.TextOrEmpty(), size, flags, spacing, FontManager::CharsetFromName(charset.TextOrEmpty()))) {
        char line[768];
        std::snprintf(line, sizeof line, "CreateTTFont> Unable to load font '%s' (with charset '%s') for font-tag '%s'",
                      face.TextOrEmpty(), charset.TextOrEmpty(), label ? label : "");
        VoskLog::LogToCurrent(2, line);
        return nullptr;
    }
    return font;
}

// Takes no lock itself: callers must already hold m_lock, and locking it again here would deadlock
// because std::mutex is not recursive. The returned pointer stays owned by m_fonts.
TTFont* FontManager::Append(FontDescriptor descriptor, Zel::PString label, std::unique_ptr<TTFont> font)
{
    TTFont* raw = font.get();
    m_fonts.push_back(std::move(font));
    m_entries.push_back(Entry{std::move(descriptor), std::move(label), raw});
    return raw;
}

void FontManager::LoadFonts()
{
    CXAutoReference<HolvarAssetAccessor> accessor =
        GetHolvarAssetAccessorForLocalFolder(KOBGetResourcesFolder(), CXString("resources"));
    LoadFonts(accessor.Get());
}

void FontManager::LoadFonts(HolvarAssetAccessor* accessor)
{
    TagContainer fonts;
    if (!accessor || !fonts.LoadFromFile(accessor, CXString(FontManagerDetail::kFontFile), "txt")) {
        VoskLog::LogToCurrent(2, "FontManager::LoadFonts> cannot read fonts/fonts.txt");
        // An unreadable file leaves an empty set instead of ending the load, so a font sheet can
        // still supply definitions.
        fonts = TagContainer::MakeNew();
    }
    const Zel::PString sheetName = InterfaceTextDB::GetString("font_stylesheet", false);
    if (accessor && sheetName.Length() > 0) {
        TagContainer sheet;
        const CXString sheetPath = CXString::Format("fonts/%s", sheetName.Text());
        if (sheet.LoadFromFile(accessor, sheetPath, "txt")) {
            // The sheet is merged in before any font is made, so the loop below sees one combined
            // set. Tags that hold no nested definition are skipped.
            for (uint64_t i = 0; i < sheet.GetTagCount(); ++i) {
                TagContainer child = sheet.GetSoupAt(i);
                if (child.IsAssigned())
                    fonts.SetSoup(sheet.GetTagName(i), child);
            }
        } else {
            VoskLog::LogToCurrent(2, CXString::Format("FontManager::LoadFonts> cannot read font sheet %s",
                                                      sheetPath.Text())
                                         .Text());
        }
    }
    const Zel::PString swiss12("swiss12");
    // Taken only after the files are read, so other threads' lookups do not wait for file access.
    std::lock_guard<std::mutex> hold(m_lock);
    for (uint64_t i = 0; i < fonts.GetTagCount(); ++i) {
        TagContainer definition = fonts.GetSoupAt(i);
        if (!definition.IsAssigned())
            continue;
        const Zel::PString label = fonts.GetTagName(i);
        std::unique_ptr<TTFont> font = CreateTTFont(definition, label.TextOrEmpty());
        // A font that fails to load gets no entry, so a later GetFont for its label takes the
        // Arial fallback. Labelled entries carry a blank descriptor, which is never compared.
        TTFont* made = font ? Append(FontDescriptor{}, label, std::move(font)) : nullptr;
        // The font labelled "swiss12" becomes the default for TTFont; if it could not be made, the
        // default is set to null.
        if (label == swiss12)
            TTFont::SetDefault(made);
    }
}

TTFont* FontManager::GetFont(const Zel::PString& label)
{
    if (label.Length() == 0)
        return nullptr;
    std::lock_guard<std::mutex> hold(m_lock);
    // The first match wins, so when a label was appended twice the earlier font is the one
    // returned.
    for (const Entry& entry : m_entries)
        if (entry.label == label)
            return entry.font;
    VoskLog::LogToCurrent(2, CXString::Format("FontManager> Unknown font label '%s'", label.Text()).Text());
    // An unknown label gets Arial at CreateTTFont's default size of 14. It is stored under the
    // asked label, so the warning appears once per label, unless creation fails, in which case the
    // next request tries again.
    TagContainer fallback = TagContainer::MakeNew();
    fallback.SetString(Zel::PString("name"), Zel::PString("Arial"));
    std::unique_ptr<TTFont> font = CreateTTFont(fallback, label.Text());
    if (!font)
        return nullptr;
    return Append(FontDescriptor{}, label, std::move(font));
}

TTFont* FontManager::GetFontByDescriptor(const FontDescriptor& descriptor)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Only entries with an empty label were made from a descriptor. Without that test, a blank
    // descriptor would match the labelled fonts.
    for (const Entry& entry : m_entries)
        if (entry.label.Length() == 0 && entry.descriptor == descriptor)
            return entry.font;
    // Unlike CreateTTFont, this path starts without kNoLanguageSwitch, so a descriptor font can
    // differ from a labelled one with the same face and size.
    uint32_t flags = 0;
    flags |= descriptor.bold ? TTFontStyle::kBold : 0;
    flags |= descriptor.underline ? TTFontStyle::kUnderline : 0;
    flags |= descriptor.italic ? TTFontStyle::kItalic : 0;
    flags |= descriptor.strike ? TTFontStyle::kStrike : 0;
    flags |= descriptor.shadow ? TTFontStyle::kShadow : 0;
    flags |= descriptor.darkShadow ? TTFontStyle::kDarkShadow : 0;
    flags |= descriptor.smooth ? TTFontStyle::kSmooth : 0;
    auto font = std::make_unique<TTFont>();
    if (!font->Init(descriptor.face.TextOrEmpty(), descriptor.size, flags, 0,
                    CharsetFromName(descriptor.charset.TextOrEmpty())))
        return nullptr;
    return Append(descriptor, Zel::PString(), std::move(font));
}

uint32_t FontManager::GetFontCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Counts entries, including fallbacks and descriptor fonts made on demand, so the number can
    // grow after loading.
    return uint32_t(m_entries.size());
}

void FontManager::ResetForTests()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Only the lookup entries go. m_fonts keeps the fonts alive, so pointers handed out earlier
    // stay valid, while new lookups build new fonts.
    m_entries.clear();
    TTFont::SetDefault(nullptr);
}
