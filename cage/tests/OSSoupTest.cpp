/*
 * Checks how dropped data and the clipboard are offered as items with named properties. The drag
 * tests feed CXOSSoupDrag from BlockData, an in-memory data object whose blocks FileList or the
 * test itself builds, and read the results back through Property. The clipboard tests write
 * through one CXOSSoupClipboard, let it go out of scope and read through another, so the text
 * really passes through the system clipboard.
 */
#include "shell/CXOSSoup.h"
#include "shell/CXOSSoupDrag.h"

#include "CageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A data object offering fixed blocks per clipboard format.
class BlockData final : public IDataObject
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject) ? this : nullptr;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++count_; }
    // The objects live on the test's stack, so reaching zero must not delete them. The count
    // starts at 1 for the test's own hold.
    ULONG Release() override { return --count_; }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        // The check also covers a null format, so the lookup in blocks below cannot throw.
        const HRESULT ok = QueryGetData(format);
        if (ok != S_OK)
            return ok;
        const std::string& bytes = blocks.at(format->cfFormat);
        medium->tymed = TYMED_HGLOBAL;
        // Each call hands out a fresh copy. With pUnkForRelease null the receiver owns the memory
        // and frees it through ReleaseStgMedium.
        medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        medium->pUnkForRelease = nullptr;
        std::memcpy(GlobalLock(medium->hGlobal), bytes.data(), bytes.size());
        GlobalUnlock(medium->hGlobal);
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        // The clipboard format alone decides; the requested medium is not looked at.
        return format && blocks.count(format->cfFormat) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    std::map<UINT, std::string> blocks;
    ULONG count_ = 1;
};

// A DROPFILES block of the names, wide or 8-bit, with the list's final NUL.
std::string FileList(const std::vector<std::string>& names, bool wide)
{
    DROPFILES header{};
    // The offset of the first name from the start of the block: the names follow directly after
    // the header.
    header.pFiles = sizeof header;
    header.fWide = wide ? TRUE : FALSE;
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    for (const std::string& name : names) {
        if (wide) {
            for (char c : name) {
                // Going through unsigned char keeps bytes above 127 from being sign-extended into
                // wrong 16-bit units.
                const char16_t unit = char16_t(static_cast<unsigned char>(c));
                block.append(reinterpret_cast<const char*>(&unit), 2);
            }
            block.append(2, '\0');
        } else {
            block += name;
            block += '\0';
        }
    }
    // An empty name ends the list. One 8-bit name "a" thus gives 'a', NUL, NUL after the header.
    block.append(wide ? 2 : 1, '\0');
    return block;
}

std::string Property(CXOSSoup& soup, uint32_t item, uint32_t size, CXResult& result)
{
    // The 'x' filling makes a missing terminator visible: the returned string would run on into
    // it.
    std::string buffer(size, 'x');
    result = soup.GetProperty(item, "filepath", buffer.data(), size);
    return std::string(buffer.c_str());
}

TEST(OSSoupDrag, FileListsGiveOneItemAFileCutToTheirBuffersAndPlainTextGivesOne)
{
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "8-bit");
        BlockData data;
        data.blocks[CF_HDROP] = FileList({"/tmp/a.cdp", "/tmp/b.cdp", "/tmp/a.cdp"}, wide);
        CXOSSoupDrag drag(&data);
        EXPECT_EQ(drag.GetItemCount(), 3u);
        EXPECT_EQ(drag.GetPropertyCount(1), 1u);
        EXPECT_STREQ(drag.GetPropertyName(1, 0).Text(), "filepath");
        EXPECT_TRUE(drag.GetPropertyName(1, 1).IsEmpty());
        // Ten characters of "/tmp/b.cdp" and the terminator make 11. With a buffer of 10, nine
        // characters and the terminator fit, hence "/tmp/b.cd" below.
        EXPECT_EQ(drag.GetPropertySize(1, "filepath"), 11u);
        CXResult result = 0;
        EXPECT_EQ(Property(drag, 1, 11, result), "/tmp/b.cdp");
        EXPECT_EQ(result, CXResultOK);
        EXPECT_EQ(Property(drag, 1, 10, result), "/tmp/b.cd") << "cut to size - 1 and ended";
        EXPECT_EQ(result, CXResultLimitExceeded);
        // Items count from 0, so 3 is the first index past a list of three.
        Property(drag, 3, 64, result);
        EXPECT_EQ(result, CXResultNotFound);
        std::string buffer(16, '\0');
        EXPECT_EQ(drag.GetProperty(0, "FilePath", buffer.data(), 16), CXResultInvalidArgument);
        EXPECT_EQ(drag.GetProperty(0, "filepath", nullptr, 16), CXResultInvalidArgument);
        std::set<CXString> paths;
        drag.CollectFilePaths(paths);
        ASSERT_EQ(paths.size(), 2u) << "duplicates collapse";
        EXPECT_STREQ(paths.begin()->Text(), "/tmp/a.cdp");
        // The file list keeps the repeated name, in contrast to the set above.
        EXPECT_EQ(drag.GetFiles().size(), 3u);
    }
    BlockData text;
    // The explicit length keeps the NUL inside the block: 10 characters and the terminator, 11
    // bytes.
    text.blocks[CF_TEXT] = std::string("some words\0", 11);
    CXOSSoupDrag plain(&text);
    EXPECT_EQ(plain.GetItemCount(), 1u);
    EXPECT_EQ(plain.GetPropertySize(5, "filepath"), 11u) << "the text's size, whatever the item";
    CXResult result = 0;
    EXPECT_EQ(Property(plain, 0, 64, result), "some words");
    EXPECT_EQ(result, CXResultOK);
    Property(plain, 1, 64, result);
    EXPECT_EQ(result, CXResultNotFound);

    BlockData none;
    none.blocks[CF_BITMAP] = "bits";
    CXOSSoupDrag other(&none);
    EXPECT_EQ(other.GetItemCount(), 0u);
    Property(other, 0, 8, result);
    // A data object without files or text gives another error than a drag with no data object at
    // all, which is tested next.
    EXPECT_EQ(result, CXResultOtherFailure);
    CXOSSoupDrag empty;
    Property(empty, 0, 8, result);
    EXPECT_EQ(result, CXResultNotAvailable);
}

TEST(OSSoupDrag, AListThatRunsPastItsBlockIsReadOnlyToTheBlocksEnd)
{
    BlockData data;
    std::string block = FileList({"/tmp/one"}, false);
    // In an 8-bit list with one name the last two bytes are exactly that name's NUL and the
    // list's.
    block.resize(block.size() - 2); // no NUL after the name, no list end
    data.blocks[CF_HDROP] = block;
    CXOSSoupDrag drag(&data);
    ASSERT_EQ(drag.GetItemCount(), 1u);
    CXResult result = 0;
    EXPECT_EQ(Property(drag, 0, 64, result), "/tmp/one") << "the name ends with its block";
    DROPFILES header{};
    // The offset lies far outside a block that holds just the header, so no name may be read from
    // it and the drag has no items.
    header.pFiles = 4096; // names past the block
    BlockData past;
    past.blocks[CF_HDROP] = std::string(reinterpret_cast<const char*>(&header), sizeof header);
    CXOSSoupDrag nothing(&past);
    EXPECT_EQ(nothing.GetItemCount(), 0u);
}

class OSSoupClipboardTest : public CageTest
{};

TEST_F(OSSoupClipboardTest, LineEndsGoOutAsCRLFAndComeBackAsLF)
{
    {
        // The inner scopes matter: each clipboard object is gone before the next one is made, so
        // writer and reader never hold the clipboard together.
        CXOSSoupClipboard clipboard(true);
        const std::string text = "one\ntwo\n";
        clipboard.SetProperty(0, "TEXT", text.data(), uint32_t(text.size()));
    }
    {
        CXOSSoupClipboard clipboard(false);
        // GetClipboardData works only while the clipboard is open, which the object above sees to.
        // The handle stays the clipboard's property, so it is unlocked but not freed.
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        ASSERT_NE(data, nullptr);
        const auto* units = static_cast<const char16_t*>(GlobalLock(data));
        EXPECT_EQ(std::u16string(units), u"one\r\ntwo\r\n");
        GlobalUnlock(data);
        // Eight counts the text with single LF ends and no terminator, although the clipboard
        // holds ten units before its NUL.
        EXPECT_EQ(clipboard.GetPropertySize(0, "TEXT"), 8u);
    }
    {
        CXOSSoupClipboard clipboard(true);
        // Mixes the line ends CRLF, LFCR and a lone CR. Each becomes one LF, so the text comes
        // back as "a\nb\nc\n", six bytes.
        const std::string text = "a\r\nb\n\rc\r";
        clipboard.SetProperty(0, "TEXT", text.data(), uint32_t(text.size()));
    }
    CXOSSoupClipboard clipboard(false);
    ASSERT_EQ(clipboard.GetPropertySize(0, "TEXT"), 6u);
    std::string exact(6, '#');
    EXPECT_EQ(clipboard.GetProperty(0, "TEXT", exact.data(), 6), CXResultOK);
    EXPECT_EQ(exact, "a\nb\nc\n") << "no terminator beyond the buffer";
    std::string shorter(5, '#');
    // Clipboard text is cut to the full buffer, here five bytes, with no room kept for a
    // terminator, unlike the file paths of a drag.
    EXPECT_EQ(clipboard.GetProperty(0, "TEXT", shorter.data(), 5), CXResultLimitExceeded);
    EXPECT_EQ(shorter, "a\nb\nc");
    EXPECT_EQ(clipboard.GetProperty(0, "TEXT", nullptr, 5), CXResultInvalidArgument);
    EXPECT_EQ(clipboard.GetProperty(1, "TEXT", exact.data(), 6), CXResultNotFound);
    // Property names are compared with case, so "text" does not find "TEXT".
    EXPECT_FALSE(clipboard.HasProperty(0, "text"));
    bool named = false;
    // A name may have a null text, and building a std::string from null is undefined, so the loop
    // puts an empty string in its place.
    for (uint32_t i = 0; i < clipboard.GetPropertyCount(0); ++i)
        named |=
            std::string(clipboard.GetPropertyName(0, i).Text() ? clipboard.GetPropertyName(0, i).Text() : "") == "TEXT";
    EXPECT_TRUE(named);
}

TEST(OSSoupClipboard, LineEndsOfEveryKindAreOne)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Two different characters in a row form one line end, two equal ones form two. Pairs are
    // taken from the left, so "\r\n\r\n" gives two ends and not three.
    const Case cases[] = {{"a\r\nb", "a|b"},  {"a\n\rb", "a|b"},  {"a\rb", "a|b"},        {"a\nb", "a|b"},
                          {"a\n\nb", "a||b"}, {"a\r\rb", "a||b"}, {"a\r\n\r\nb", "a||b"}, {"\r", "|"}};
    for (const Case& c : cases)
        EXPECT_EQ(CXOSSoupClipboard::NormaliseLineEnds(c.in, "|"), c.out) << c.in;
}

} // namespace
