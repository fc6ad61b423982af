/*
 * Checks global memory blocks, the clipboard and file drops through the Win32 calls a program
 * would make. Global blocks are the common carrier: text goes to the clipboard in one, and dropped
 * names arrive in one as an HDROP. The clipboard test fills it under one open, closes it and reads
 * back under a second, since reading needs the clipboard open. The drop test registers recording
 * targets on a parent and then on its child, and lets the test driver drop files at a screen
 * position.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Win32TestSupport.h"

using win32test::Win32Test;

namespace {

// The size takes in the NUL, which WideText relies on to find the end. The block is left unlocked,
// ready to be handed to the clipboard.
HGLOBAL WideBlock(const std::u16string& text)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    auto* p = static_cast<char16_t*>(GlobalLock(h));
    std::memcpy(p, text.c_str(), (text.size() + 1) * 2);
    GlobalUnlock(h);
    return h;
}

std::u16string WideText(HANDLE h)
{
    auto* p = static_cast<const char16_t*>(GlobalLock(h));
    std::u16string s = p ? std::u16string(p) : std::u16string();
    GlobalUnlock(h);
    return s;
}

} // namespace

TEST(GlobalMemory, BlocksLockCountAndRefuseStrangers)
{
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 16u);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[15], 0); // zeroed
    // The second lock gives the same address and raises the count to 2. The first unlock leaves
    // one lock and returns TRUE; the second reaches zero and returns FALSE, which is not a
    // failure.
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalFree(h), nullptr);
    int stranger = 0;
    EXPECT_EQ(GlobalLock(&stranger), nullptr);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(&stranger), &stranger);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, size_t(1) << 31), nullptr);
}

TEST_F(Win32Test, ClipboardRoundTripsTextInBothFormsAndListsItsFormats)
{
    HWND owner = TopLevel(0, 0, 100, 100, WS_POPUP);
    ASSERT_TRUE(OpenClipboard(owner));
    // Emptying makes the window that opened the clipboard its owner, which is why
    // GetClipboardOwner still names it after the close.
    ASSERT_TRUE(EmptyClipboard());
    const std::u16string text = u"line one\r\nline two \u00e9\u20ac";
    HGLOBAL block = WideBlock(text);
    // On success the block belongs to the clipboard, so the test does not free it.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
    const UINT custom = RegisterClipboardFormatW(u"Vosk Custom");
    EXPECT_GE(custom, 0xC000u);
    // Format names are compared without regard to case, so this finds the first registration
    // instead of making a new one.
    EXPECT_EQ(RegisterClipboardFormatW(u"vosk custom"), custom);
    SetClipboardData(custom, GlobalAlloc(GMEM_MOVEABLE, 4));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardOwner(), owner);

    EXPECT_FALSE(GetClipboardData(CF_UNICODETEXT)); // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    // CF_TEXT is derived from the wide text. It is reported as available below, yet it is neither
    // counted nor enumerated.
    EXPECT_EQ(CountClipboardFormats(), 2);
    EXPECT_EQ(EnumClipboardFormats(0), CF_UNICODETEXT);
    EXPECT_EQ(EnumClipboardFormats(CF_UNICODETEXT), custom);
    EXPECT_EQ(EnumClipboardFormats(custom), 0u);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(WideText(GetClipboardData(CF_UNICODETEXT)), text);
    // The 8-bit form is UTF-8 here, made from the wide one.
    HANDLE narrow = GetClipboardData(CF_TEXT);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(narrow)), "line one\r\nline two \xc3\xa9\xe2\x82\xac");
    GlobalUnlock(narrow);
    WCHAR name[32];
    EXPECT_EQ(GetClipboardFormatNameW(custom, name, 32), 11);
    EXPECT_EQ(std::u16string(name), u"Vosk Custom");

    // Another thread cannot open it meanwhile.
    BOOL other = TRUE;
    // The join comes before other is read, so the read cannot race with the thread.
    std::thread([&] { other = OpenClipboard(nullptr); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(CountClipboardFormats(), 0);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
}

namespace {

// Lives on the test's stack, so Release just counts and never deletes. The count starts at 1 for
// the test's own reference; registering makes it 2 and revoking brings it back to 1.
class RecordingTarget final : public IDropTarget
{
public:
    explicit RecordingTarget(bool accept) : accept_(accept) {}
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override { return --count; }
    // The accept flag takes effect here alone. DragOver answers copy regardless, so a refusal has
    // to be honoured from this first answer.
    HRESULT DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override
    {
        ++enters;
        FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        offered = data && data->QueryGetData(&fe) == S_OK;
        *effect = accept_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINTL, DWORD* effect) override
    {
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragLeave() override
    {
        ++leaves;
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override
    {
        FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (data->GetData(&fe, &medium) != S_OK)
            return E_FAIL;
        auto drop = static_cast<HDROP>(medium.hGlobal);
        // The index 0xFFFFFFFF asks for the number of names instead of a name.
        const UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            WCHAR buffer[260];
            DragQueryFileW(drop, i, buffer, 260);
            files.emplace_back(buffer);
        }
        where = POINT{pt.x, pt.y};
        // The HDROP lives in the medium, so it is released after the names have been copied into
        // files.
        ReleaseStgMedium(&medium);
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }

    ULONG count = 1;
    int enters = 0;
    int leaves = 0;
    bool offered = false;
    std::vector<std::u16string> files;
    POINT where{};

private:
    bool accept_;
};

} // namespace

TEST_F(Win32Test, DroppedFilesReachARegisteredTargetAsHDROP)
{
    HWND top = TopLevel(100, 100, 200, 150, WS_POPUP | WS_VISIBLE);
    // Placed at 10, 10 in a window at 100, 100, the child covers screen positions 110 to 159, so a
    // drop at 120, 120 lands on it.
    HWND child = Child(top, 5, 10, 10, 50, 50);
    RecordingTarget target(true);
    EXPECT_EQ(RegisterDragDrop(top, &target), S_OK);
    EXPECT_EQ(RegisterDragDrop(top, &target), DRAGDROP_E_ALREADYREGISTERED);
    // One reference is the test's and one the registration's; the refused second call took none.
    EXPECT_EQ(target.count, 2u);
    // Over the child, the parent's target takes it; a relative name is left out.
    const DWORD effect = driver_->DropFiles(120, 120, {"/tmp/one.txt", "/tmp/two words.txt", "relative.txt"});
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(target.enters, 1);
    EXPECT_TRUE(target.offered);
    ASSERT_EQ(target.files.size(), 2u);
    EXPECT_EQ(target.files[0], u"/tmp/one.txt");
    EXPECT_EQ(target.files[1], u"/tmp/two words.txt");
    EXPECT_EQ(target.where.x, 120);
    // A target that refuses at the start gets DragLeave and the drop has no effect.
    RecordingTarget refusing(false);
    EXPECT_EQ(RegisterDragDrop(child, &refusing), S_OK);
    EXPECT_EQ(driver_->DropFiles(120, 120, {"/tmp/one.txt"}), DROPEFFECT_NONE);
    EXPECT_EQ(refusing.leaves, 1);
    EXPECT_TRUE(refusing.files.empty());
    // Both targets are locals, so they must be revoked before the test returns and their storage
    // goes away.
    EXPECT_EQ(RevokeDragDrop(child), S_OK);
    EXPECT_EQ(RevokeDragDrop(child), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(RevokeDragDrop(top), S_OK);
    EXPECT_EQ(target.count, 1u);
    // Nothing registered: nothing takes it.
    EXPECT_EQ(driver_->DropFiles(120, 120, {"/tmp/one.txt"}), DROPEFFECT_NONE);
    (void)child;
}

TEST(DropFiles, NarrowAndBrokenBlocksAreReadSafely)
{
    // 8-bit names.
    const char names[] = "/a\0/b\xc3\xa9\0";
    // sizeof(names) also counts the literal's implicit NUL. After the explicit one it forms the
    // empty name that ends the list.
    HGLOBAL h = GlobalAlloc(GHND, sizeof(DROPFILES) + sizeof(names));
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    DROPFILES df{sizeof(DROPFILES), {3, 4}, FALSE, FALSE};
    std::memcpy(p, &df, sizeof(df));
    std::memcpy(p + sizeof(df), names, sizeof(names));
    GlobalUnlock(h);
    EXPECT_EQ(DragQueryFileW(h, 0xFFFFFFFF, nullptr, 0), 2u);
    WCHAR buffer[8];
    // Three characters without the NUL: the last two UTF-8 bytes become one unit.
    EXPECT_EQ(DragQueryFileW(h, 1, buffer, 8), 3u);
    EXPECT_EQ(std::u16string(buffer), u"/b\u00e9");
    EXPECT_EQ(DragQueryFileW(h, 1, buffer, 2), 1u); // cut to the buffer
    POINT pt;
    EXPECT_TRUE(DragQueryPoint(h, &pt));
    EXPECT_EQ(pt.y, 4);
    // A list offset beyond the block gives no names.
    p = static_cast<uint8_t*>(GlobalLock(h));
    df.pFiles = 4096;
    std::memcpy(p, &df, sizeof(df));
    GlobalUnlock(h);
    EXPECT_EQ(DragQueryFileW(h, 0xFFFFFFFF, nullptr, 0), 0u);
    // DragFinish frees the block, so its handle has no size afterwards.
    DragFinish(h);
    EXPECT_EQ(GlobalSize(h), 0u);
}
