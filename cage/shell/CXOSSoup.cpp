/*
 * Collects the file paths a soup offers and moves text between the program's byte strings and the
 * system clipboard. The clipboard methods share m_open, set once in the constructor: when opening
 * failed, reads find nothing and writes do nothing. A read converts the stored UTF-16 block and
 * its line ends afresh on each query; a write takes the reverse path into a global memory block
 * that it hands to the system.
 */
#include "shell/CXOSSoup.h"

#include <cstring>
#include <string>
#include <vector>

#include "Win32.h"
#include "Win32Clipboard.h"
#include "native/NativeUIElement.h"
#include "paths/CXPath.h"
#include "shell/CageText.h"
#include "toplevel/UIWindow.h"

// Works through the virtual calls, so any kind of soup can supply the items. A value that cannot
// be read whole is skipped, so no shortened path enters the set.
void CXOSSoup::CollectFilePaths(std::set<CXString>& out)
{
    const uint32_t items = GetItemCount();
    for (uint32_t i = 0; i < items; ++i) {
        const uint32_t size = GetPropertySize(i, "filepath");
        if (size == 0)
            continue;
        std::vector<char> buffer(size, '\0');
        if (GetProperty(i, "filepath", buffer.data(), size) != CXResultOK)
            continue;
        // The reported size may count a terminating NUL, as the drag soup's does, or not; strnlen
        // stops at whichever comes first, the NUL or the buffer's end.
        const CXString path =
            CXPathFromNativeText(CXString(std::string(buffer.data(), strnlen(buffer.data(), size)).c_str()));
        if (!path.IsEmpty())
            out.insert(path);
    }
}

namespace {

bool IsText(uint32_t item, const char* name)
{
    return item == 0 && name && std::strcmp(name, "TEXT") == 0;
}

} // namespace

CXOSSoupClipboard::CXOSSoupClipboard(bool forWriting)
{
    UIWindow* front = UIWindow::GetFrontWindow(false);
    m_open = OpenClipboard(front ? GetNativeWindow(front) : nullptr) != FALSE;
    if (m_open && forWriting)
        EmptyClipboard();
}

CXOSSoupClipboard::~CXOSSoupClipboard()
{
    if (m_open)
        CloseClipboard();
}

// "a\r\n\r\nb" gives two ends: each pair is consumed by the extra step of i. Requiring the second
// character to differ keeps "\n\n" as two ends too.
std::string CXOSSoupClipboard::NormaliseLineEnds(const std::string& text, const char* end)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // A pair of the two, either way round, is one line end.
            if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c)
                ++i;
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

uint32_t CXOSSoupClipboard::GetPropertyCount(uint32_t item)
{
    return item == 0 && m_open ? uint32_t(CountClipboardFormats()) : 0;
}

CXString CXOSSoupClipboard::GetPropertyName(uint32_t item, uint32_t index)
{
    if (item != 0 || !m_open)
        return CXString();
    UINT format = 0;
    // The system lists formats as a chain, each call taking the format before it and 0 starting
    // it, so index 2 needs three calls.
    for (uint32_t i = 0; i <= index; ++i) {
        format = EnumClipboardFormats(format);
        if (format == 0)
            return CXString();
    }
    return format == CF_UNICODETEXT ? CXString("TEXT") : CXString();
}

bool CXOSSoupClipboard::HasProperty(uint32_t item, const char* name)
{
    return IsText(item, name);
}

bool CXOSSoupClipboard::ReadText(std::string& out)
{
    if (!m_open)
        return false;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data)
        return false;
    const size_t bytes = GlobalSize(data);
    const auto* units = static_cast<const char16_t*>(GlobalLock(data));
    if (!units)
        return false;
    // The stored length, less the terminating NUL.
    size_t count = bytes / sizeof(char16_t);
    if (count > 0 && units[count - 1] == u'\0')
        --count;
    // The text is copied out before the unlock, because the block belongs to the clipboard and
    // units must not be used afterwards.
    const CXString text = CageFromWide(units, count);
    GlobalUnlock(data);
    out = NormaliseLineEnds(std::string(text.Text() ? text.Text() : ""), "\n");
    return true;
}

uint32_t CXOSSoupClipboard::GetPropertySize(uint32_t item, const char* name)
{
    std::string text;
    if (!IsText(item, name) || !ReadText(text))
        return 0;
    return uint32_t(text.size());
}

CXResult CXOSSoupClipboard::GetProperty(uint32_t item, const char* name, void* buffer, uint32_t size)
{
    if (!IsText(item, name))
        return CXResultNotFound;
    if (!buffer && size != 0)
        return CXResultInvalidArgument;
    std::string text;
    if (!ReadText(text))
        return CXResultNotFound;
    if (buffer) {
        // A value shorter than the buffer ends in zeros; one that fills or exceeds it has no
        // terminator. "hello" into 3 bytes leaves "hel" and reports the limit.
        std::memset(buffer, 0, size);
        std::memcpy(buffer, text.data(), text.size() < size ? text.size() : size);
    }
    return text.size() > size ? CXResultLimitExceeded : CXResultOK;
}

void CXOSSoupClipboard::SetProperty(uint32_t item, const char* name, const void* data, uint32_t length)
{
    if (!IsText(item, name) || (!data && length != 0) || !m_open)
        return;
    const std::string text =
        NormaliseLineEnds(std::string(static_cast<const char*>(data ? data : ""), data ? length : 0), "\r\n");
    const std::u16string wide = CageWide(CXString(text.c_str()));
    // The terminating NUL is stored too: "abc" takes (3 + 1) * 2 = 8 bytes.
    const size_t bytes = (wide.size() + 1) * sizeof(char16_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block)
        return;
    void* at = GlobalLock(block);
    if (!at) {
        GlobalFree(block);
        return;
    }
    std::memcpy(at, wide.c_str(), bytes);
    GlobalUnlock(block);
    // On success the system owns the block and it must not be freed here; on failure it is still
    // ours.
    if (!SetClipboardData(CF_UNICODETEXT, block))
        GlobalFree(block);
}
