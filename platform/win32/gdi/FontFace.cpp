/*
 * Turns a LOGFONTW into a FreeType face with pixel metrics, and renders that face's glyphs on
 * demand. Resolve asks Find for a font file, works out which styles must be synthesised, and
 * returns a cached face or has FaceFactory build one; GlyphOf then fills that face's glyph cache
 * as characters are first drawn. CodePoints turns UTF-16 text into the code points GlyphOf takes.
 * The FreeType library, the private font list, the face cache and the fontconfig flag are shared
 * by the whole process, and apart from the exit handler nothing here takes the drawing lock
 * itself.
 */
#include "gdi/FontFace.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "Win32Internal.h"
#include "Win32Log.h"
#include "gdi/GdiLocal.h"

namespace win32::gdi {

namespace {

// Indexed by boldness: 0 is regular, 1 is bold. Neither is italic, so a slant has to be
// synthesised.
constexpr const char* kFallbackFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};
// Used for a height of 0, and also for a positive height when the font file cannot be opened.
constexpr int kDefaultPixels = 13;
constexpr int kMaxPixels = 2048;

FT_Library Library()
{
    // The initialiser runs once, so a failed start is remembered as null and not tried again.
    // Callers must check for null.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            win32::Log::Write("FontFace::Resolve> FreeType did not start; text draws nothing");
            return FT_Library(nullptr);
        }
        return l;
    }();
    return library;
}

// Lowers ASCII letters and drops spaces, so "Times New Roman" becomes "timesnewroman". Other
// letters stay as they are. Both sides of a comparison must be folded.
std::u16string Fold(std::u16string s)
{
    for (char16_t& c : s) {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    }
    s.erase(std::remove(s.begin(), s.end(), u' '), s.end());
    return s;
}

struct PrivateFont
{
    std::string path;
    std::u16string family; // folded
    bool bold;
    bool italic;
};

std::vector<PrivateFont>& PrivateFonts()
{
    // Allocated and never freed, so the list is still there for a thread that draws while static
    // objects are being destroyed.
    static auto* fonts = new std::vector<PrivateFont>;
    return *fonts;
}

// The DejaVu face that stands in for a Windows face name.
const char* Substitute(const std::u16string& folded)
{
    // Entries must be written in folded form, or they would never match. A name in neither list,
    // such as "arial", gets the sans face.
    static const char16_t* serif[] = {u"timesnewroman", u"times",   u"georgia",     u"garamond",
                                      u"serif",         u"cambria", u"bookantiqua", u"palatinolinotype"};
    static const char16_t* mono[] = {u"couriernew", u"courier",  u"consolas", u"lucidaconsole",
                                     u"monospace",  u"fixedsys", u"terminal"};
    for (const char16_t* s : serif) {
        if (folded == s)
            return "DejaVu Serif";
    }
    for (const char16_t* s : mono) {
        if (folded == s)
            return "DejaVu Sans Mono";
    }
    return "DejaVu Sans";
}

// bold and italic say what the file itself offers, not what was asked for. Resolve synthesises the
// difference.
struct Match
{
    std::string file;
    int index = 0;
    bool bold = false;
    bool italic = false;
};

// Set once fontconfig is let go; read and set under the drawing lock.
bool g_fontconfigFinished = false;

// fontconfig's configuration is let go at exit, so that leak checkers see
// only real leaks. Matching runs under the drawing lock: the handler takes it
// only to mark fontconfig finished and lets go before finishing it, so a
// thread that still draws while the process exits (a task a later exit
// handler stops) is never held back; its faces come from the fallback files.
void FinishFontconfig()
{
    {
        auto lock = Lock();
        if (g_fontconfigFinished)
            return;
        // Set under the lock, so no match is in progress at this moment, and later ones turn back
        // at the flag before they touch fontconfig.
        g_fontconfigFinished = true;
    }
    FcFini();
}

void ReleaseFontconfigAtExit()
{
    // The static makes this happen once, at the first match; a process that never matches a font
    // registers no handler.
    static bool registered = [] {
        FcInit();
        std::atexit(FinishFontconfig);
        return true;
    }();
    (void)registered;
}

// On false, out and matchedFamily are left untouched. On true, matchedFamily is still unchanged if
// the match carries no family name.
bool MatchFontconfig(const std::string& family, bool bold, bool italic, Match* out, std::u16string* matchedFamily)
{
    if (g_fontconfigFinished)
        return false;
    ReleaseFontconfigAtExit();
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects a pattern that has been through both substitutions: the first applies
    // the configuration's rules, the second fills in values left unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
            *matchedFamily = win32::detail::FromUtf8(reinterpret_cast<const char*>(fam));
        // The strings belong to the match pattern, so they are copied before it is destroyed
        // below.
        out->file = reinterpret_cast<const char*>(file);
        out->index = index;
        // Demibold counts as bold, in step with the FW_SEMIBOLD threshold in Resolve, so such a
        // file is not emboldened a second time.
        out->bold = weight >= FC_WEIGHT_DEMIBOLD;
        out->italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return ok;
}

Match Find(const std::u16string& face, bool bold, bool italic)
{
    const std::u16string folded = Fold(face);
    // Private fonts first, the closest style of the family.
    const PrivateFont* best = nullptr;
    // Starts below the lowest score, so a family member with neither style right (score 0) is
    // still chosen over other families.
    int bestScore = -1;
    for (const PrivateFont& p : PrivateFonts()) {
        if (p.family != folded)
            continue;
        // Weight outranks slant. If bold italic is wanted, a bold upright file scores 2 and a
        // regular italic one 1, so the bold file wins and is slanted later. On a tie the font
        // added first stays.
        const int score = (p.bold == bold ? 2 : 0) + (p.italic == italic ? 1 : 0);
        if (score > bestScore) {
            best = &p;
            bestScore = score;
        }
    }
    if (best)
        return Match{best->path, 0, best->bold, best->italic};
    Match m;
    std::u16string matched;
    const std::string name = face.empty() ? std::string("DejaVu Sans") : win32::detail::ToUtf8(face);
    // Fontconfig offers its nearest font for nearly any name, so a hit counts only if the family
    // is the one asked for. Otherwise the substitute table decides, not fontconfig's guess.
    if (MatchFontconfig(name, bold, italic, &m, &matched) && Fold(matched) == folded)
        return m;
    if (MatchFontconfig(Substitute(folded), bold, italic, &m, &matched))
        return m;
    // Reached when fontconfig is finished or finds nothing. Italic is reported as false so that
    // Resolve asks for a slant.
    return Match{kFallbackFiles[bold ? 1 : 0], 0, bold, false};
}

using Key = std::tuple<std::string, int, LONG, bool, bool, bool, bool>;

std::map<Key, std::shared_ptr<FontFace>>& Faces()
{
    // Entries are never removed, so a face and its rendered glyphs last as long as the process.
    static auto* faces = new std::map<Key, std::shared_ptr<FontFace>>;
    return *faces;
}

} // namespace

struct FaceFactory
{
    // Never returns null. If the file cannot be opened, the result has estimated metrics and no
    // FreeType face, so layout still works while glyphs stay blank.
    static std::shared_ptr<FontFace> Make(const Match& m, LONG height, bool mono, bool embolden, bool oblique)
    {
        std::shared_ptr<FontFace> f(new FontFace);
        f->mono_ = mono;
        f->embolden_ = embolden;
        f->oblique_ = oblique;
        f->file_ = m.file;
        FT_Face face = nullptr;
        FT_Library lib = Library();
        if (!lib || FT_New_Face(lib, m.file.c_str(), m.index, &face) != 0) {
            win32::Log::Write("FontFace::Resolve> cannot open font file %s", m.file.c_str());
            face = nullptr;
        }
        // A negative height asks for the em size, so -16 gives 16 pixels and -5000 is capped at
        // 2048. A positive height asks for the whole cell and is handled further down.
        const int request = height < 0 ? int(std::min<LONG>(-height, kMaxPixels)) : kDefaultPixels;
        if (!face) {
            FontMetrics& mt = f->metrics_;
            // Rough proportions: for 13 pixels, ascent 10, descent 3, average width 6 and maximum
            // width 13. Taking descent as the remainder keeps the sum equal to the height.
            mt.ascent = request * 4 / 5;
            mt.descent = request - mt.ascent;
            mt.height = request;
            mt.aveCharWidth = request / 2;
            mt.maxCharWidth = request;
            f->pixelSize_ = request;
            return f;
        }
        f->face_ = face;
        if (height > 0) {
            // A cell request scales the font so that ascender plus descender fill the height,
            // which usually makes the em smaller than the number given. FreeType counts in 64ths
            // of a pixel, so 16 is passed as 1024.
            FT_Size_RequestRec req{};
            req.type = FT_SIZE_REQUEST_TYPE_CELL;
            req.height = FT_Long(std::min<LONG>(height, kMaxPixels)) << 6;
            FT_Request_Size(face, &req);
        } else {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(request));
        }
        const FT_Size_Metrics& sm = face->size->metrics;
        FontMetrics& mt = f->metrics_;
        f->pixelSize_ = sm.y_ppem;
        // Ascent and descent round up so that a partly covered row still fits: 912/64, or 14.25
        // pixels, becomes 15. FreeType's descender is negative below the baseline, hence the minus
        // sign. The other values round to the nearest pixel.
        mt.ascent = int((sm.ascender + 63) >> 6);
        mt.descent = int((-sm.descender + 63) >> 6);
        mt.height = mt.ascent + mt.descent;
        // The part of the cell beyond the em: a height of 19 at 16 pixels per em leaves 3.
        mt.internalLeading = std::max(0, mt.height - int(sm.y_ppem));
        mt.externalLeading = std::max(0, int((sm.height + 32) >> 6) - mt.height);
        mt.maxCharWidth = int((sm.max_advance + 32) >> 6);
        // Font units are scaled to 64ths and the sign is turned, since the font gives positions
        // below the baseline as negative. The minimum of 1 keeps the line off the baseline, and
        // the one below keeps it visible.
        mt.underlinePosition = std::max(1, int((-FT_MulFix(face->underline_position, sm.y_scale) + 32) >> 6));
        mt.underlineThickness = std::max(1, int((FT_MulFix(face->underline_thickness, sm.y_scale) + 32) >> 6));
        mt.strikeoutPosition = mt.ascent / 3;
        // FreeType marks a missing OS/2 table with version 0xFFFF; a third of the ascent then
        // stays as the strikeout position.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
            mt.strikeoutPosition = int((FT_MulFix(os2->yStrikeoutPosition, sm.y_scale) + 32) >> 6);
        }
        mt.weight = (m.bold || embolden) ? FW_BOLD : FW_NORMAL;
        mt.italic = m.italic || oblique;
        mt.fixedPitch = FT_IS_FIXED_WIDTH(face);
        f->family_ = win32::detail::FromUtf8(face->family_name ? face->family_name : "");
        // Measured only after the size and style flags are set, because the advance depends on
        // them.
        mt.aveCharWidth = f->Advance(U'x');
        return f;
    }
};

std::shared_ptr<FontFace> FontFace::Resolve(const LOGFONTW& font)
{
    size_t n = 0;
    // The name may fill the whole array without a terminator, so the scan also stops at
    // LF_FACESIZE.
    while (n < size_t(LF_FACESIZE) && font.lfFaceName[n])
        ++n;
    const std::u16string face(font.lfFaceName, n);
    const bool bold = font.lfWeight >= FW_SEMIBOLD;
    const bool italic = font.lfItalic != 0;
    const bool mono = font.lfQuality == NONANTIALIASED_QUALITY;
    const Match m = Find(face, bold, italic);
    // Styles are synthesised only where the file lacks them. Bold italic met by a bold upright
    // file gives embolden false and oblique true.
    const bool embolden = bold && !m.bold;
    const bool oblique = italic && !m.italic;
    // The height keeps its sign in the key, because 16 and -16 ask for different sizes of the same
    // file.
    Key key{m.file, m.index, font.lfHeight, mono, embolden, oblique, m.bold};
    auto& faces = Faces();
    auto it = faces.find(key);
    if (it != faces.end())
        return it->second;
    auto made = FaceFactory::Make(m, font.lfHeight, mono, embolden, oblique);
    faces[key] = made;
    return made;
}

// Opens the file just long enough to read its family and style, and returns the family name
// unfolded, or an empty string if it cannot be read. Adding the same path again lists it once but
// still returns the family.
std::u16string FontFace::AddPrivateFile(const std::string& path)
{
    FT_Library lib = Library();
    FT_Face face = nullptr;
    if (!lib || FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        win32::Log::Write("AddFontResourceExW> cannot read font file %s", path.c_str());
        return std::u16string();
    }
    const std::u16string family = win32::detail::FromUtf8(face->family_name ? face->family_name : "");
    const bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    const bool italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    FT_Done_Face(face);
    auto& fonts = PrivateFonts();
    if (std::none_of(fonts.begin(), fonts.end(), [&](const PrivateFont& p) { return p.path == path; }))
        fonts.push_back(PrivateFont{path, Fold(family), bold, italic});
    return family;
}

// Returns whether the path was listed. Faces already resolved from the file stay in the cache;
// only later lookups by family stop finding it.
bool FontFace::RemovePrivateFile(const std::string& path)
{
    auto& fonts = PrivateFonts();
    const auto before = fonts.size();
    fonts.erase(std::remove_if(fonts.begin(), fonts.end(), [&](const PrivateFont& p) { return p.path == path; }),
                fonts.end());
    return fonts.size() != before;
}

FontFace::~FontFace()
{
    if (face_)
        FT_Done_Face(static_cast<FT_Face>(face_));
}

// Returns the cached glyph, rendering it at first use. ascii_ is a shortcut holding pointers into
// glyphs_, so elements of glyphs_ must not move or be erased while those pointers are in use.
const Glyph& FontFace::GlyphOf(char32_t cp)
{
    if (cp < ascii_.size() && ascii_[cp])
        return *ascii_[cp];
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end())
        return it->second;
    // The entry is made before anything can fail, so a character that cannot be loaded is
    // remembered as blank and not tried again.
    Glyph& g = glyphs_[cp];
    if (cp < ascii_.size())
        ascii_[cp] = &g;
    auto* face = static_cast<FT_Face>(face_);
    // Control characters, 0x00 to 0x1F and 0x7F to 0x9F, get a blank glyph rather than the font's
    // missing-character box.
    if (!face || cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
        return g;
    // Hinting has to fit the later rendering: outlines meant for monochrome output are hinted for
    // it here.
    const FT_Int32 flags = mono_ ? (FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) : FT_LOAD_DEFAULT;
    if (FT_Load_Char(face, cp, flags) != 0)
        return g;
    FT_GlyphSlot slot = face->glyph;
    // Both effects work on the outline, so they come before rendering. Emboldening also widens the
    // advance, which is why that is read afterwards.
    if (embolden_)
        FT_GlyphSlot_Embolden(slot);
    if (oblique_)
        FT_GlyphSlot_Oblique(slot);
    // Set before rendering, so a glyph that fails to render still takes up its width in the line.
    // 480/64, or 7.5 pixels, rounds to 8.
    g.advance = int((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, mono_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return g;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bm.width);
    g.height = int(bm.rows);
    g.coverage.resize(size_t(g.width) * size_t(g.height));
    for (int y = 0; y < g.height; ++y) {
        // Rows are pitch bytes apart, which can exceed the width through padding and may be
        // negative, so the offset is computed as a signed value.
        const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            // Monochrome bitmaps pack eight pixels to a byte, highest bit first: x = 10 reads bit
            // 5 of byte 1. Spreading them to 0 or 255 gives both modes the same coverage format.
            uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
            g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = v;
        }
    }
    return g;
}

std::u32string CodePoints(const char16_t* text, size_t count)
{
    std::u32string out;
    // Each unit yields at most one code point, so count is enough room.
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const char16_t c = text[i];
        // The bounds test comes before the next unit is read, so a high surrogate at the very end
        // is treated as unpaired.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of i skips the low half.
            out.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // An unpaired surrogate becomes the replacement character, and the unit after it is
            // still read on its own.
            out.push_back(0xFFFD);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace win32::gdi
