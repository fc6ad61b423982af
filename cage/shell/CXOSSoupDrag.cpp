/*
 * Presents a dropped OLE data object as items with a "filepath" value. The first query that needs
 * the content makes Read fetch it, preferring the file list to plain text, and keep a copy in
 * m_content; later counts, sizes and values come from that copy. HasFiles alone asks the data
 * object directly, without fetching anything. The object is referenced from construction to
 * destruction.
 */
#include "shell/CXOSSoupDrag.h"

#include <cstring>

#include "shell/CageText.h"

namespace {

// Asks for the whole content (index -1) in a global memory block, the one medium Read knows how to
// lock.
FORMATETC FormatOf(UINT format)
{
    return FORMATETC{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool IsFilePath(const char* name)
{
    return name && std::strcmp(name, "filepath") == 0;
}

// The names of a DROPFILES block: NUL-terminated, wide or 8-bit as its header
// says, ended by an empty one or the block's end.
std::vector<std::string> ParseFileList(const uint8_t* block, size_t size)
{
    std::vector<std::string> names;
    // A block too small for the header yields no names, since even the offset of the list could
    // not be read from it.
    if (size < sizeof(DROPFILES))
        return names;
    DROPFILES header;
    std::memcpy(&header, block, sizeof header);
    // The offset counts from the start of the block, header included. One at or past the end makes
    // either loop below stop at once with no names.
    size_t at = header.pFiles;
    if (header.fWide) {
        while (at + sizeof(char16_t) <= size) {
            std::u16string name;
            char16_t unit = 0;
            // Units are copied out one by one, so the list may start at an odd address. The bound
            // is tested before each copy, so a last name without its NUL is still kept.
            while (at + sizeof unit <= size) {
                std::memcpy(&unit, block + at, sizeof unit);
                at += sizeof unit;
                if (unit == u'\0')
                    break;
                name.push_back(unit);
            }
            if (name.empty())
                break;
            const CXString text = CageFromWide(name.data(), name.size());
            names.emplace_back(text.Text() ? text.Text() : "");
        }
    } else {
        while (at < size) {
            const auto* start = reinterpret_cast<const char*>(block + at);
            const size_t length = strnlen(start, size - at);
            // An empty name ends the list: "a", NUL, "b", NUL, NUL gives two names and stops at
            // the third.
            if (length == 0)
                break;
            names.emplace_back(start, length);
            at += length + 1;
        }
    }
    return names;
}

} // namespace

CXOSSoupDrag::CXOSSoupDrag(IDataObject* data) : m_data(data)
{
    if (m_data)
        m_data->AddRef();
}

CXOSSoupDrag::~CXOSSoupDrag()
{
    if (m_data)
        m_data->Release();
}

// The reference returned points into m_content and stays valid as long as this object does.
const CXOSSoupDrag::Content& CXOSSoupDrag::Read() const
{
    if (m_content)
        return *m_content;
    // Stored before anything is fetched, so a failed or empty read is remembered as well and not
    // tried again.
    m_content = std::make_unique<Content>();
    Content& content = *m_content;
    if (!m_data)
        return content;
    for (const UINT format : {CF_HDROP, CF_TEXT}) {
        FORMATETC wanted = FormatOf(format);
        STGMEDIUM medium{};
        if (m_data->GetData(&wanted, &medium) != S_OK)
            continue;
        const size_t size = medium.hGlobal ? GlobalSize(medium.hGlobal) : 0;
        const auto* block = static_cast<const uint8_t*>(medium.hGlobal ? GlobalLock(medium.hGlobal) : nullptr);
        if (block) {
            if (format == CF_HDROP) {
                // Set even when the list holds no names; the data then count as files with zero
                // items, and the text is not consulted.
                content.files = true;
                content.names = ParseFileList(block, size);
            } else {
                content.text = true;
                content.plain.assign(reinterpret_cast<const char*>(block),
                                     strnlen(reinterpret_cast<const char*>(block), size));
            }
            GlobalUnlock(medium.hGlobal);
        }
        // Releases the medium whether or not it could be locked. What is needed has been copied
        // into content by then.
        ReleaseStgMedium(&medium);
        // Plain text is tried only when no file list could be fetched and locked.
        if (block)
            break;
    }
    return content;
}

bool CXOSSoupDrag::HasFiles() const
{
    FORMATETC format = FormatOf(CF_HDROP);
    return m_data && m_data->QueryGetData(&format) == S_OK;
}

std::vector<CXString> CXOSSoupDrag::GetFiles() const
{
    std::vector<CXString> files;
    const Content& content = Read();
    if (content.files)
        for (const std::string& name : content.names)
            files.emplace_back(name.c_str());
    return files;
}

int32_t CXOSSoupDrag::RunDrag(int32_t /*allowedOperations*/)
{
    return 0;
}

uint32_t CXOSSoupDrag::GetItemCount()
{
    const Content& content = Read();
    if (content.files)
        return uint32_t(content.names.size());
    return content.text && !content.plain.empty() ? 1 : 0;
}

uint32_t CXOSSoupDrag::GetPropertyCount(uint32_t item)
{
    return HasProperty(item, "filepath") ? 1 : 0;
}

CXString CXOSSoupDrag::GetPropertyName(uint32_t item, uint32_t index)
{
    return index == 0 && HasProperty(item, "filepath") ? CXString("filepath") : CXString();
}

// Sizes count the terminating NUL, so a value that is present never has size 0, even when its text
// is empty.
bool CXOSSoupDrag::HasProperty(uint32_t item, const char* name)
{
    return GetPropertySize(item, name) != 0;
}

uint32_t CXOSSoupDrag::GetPropertySize(uint32_t item, const char* name)
{
    if (!IsFilePath(name))
        return 0;
    const Content& content = Read();
    if (content.files)
        return item < content.names.size() ? uint32_t(content.names[item].size() + 1) : 0;
    return content.text ? uint32_t(content.plain.size() + 1) : 0;
}

// A null data object is reported before bad arguments, and bad arguments before a missing item, so
// the order of the tests decides which result a caller sees.
CXResult CXOSSoupDrag::GetProperty(uint32_t item, const char* name, void* buffer, uint32_t size)
{
    if (!m_data)
        return CXResultNotAvailable;
    if (!IsFilePath(name) || !buffer || size == 0)
        return CXResultInvalidArgument;
    const Content& content = Read();
    const std::string* value = nullptr;
    if (content.files) {
        if (item >= content.names.size())
            return CXResultNotFound;
        value = &content.names[item];
    } else if (content.text) {
        if (item != 0)
            return CXResultNotFound;
        value = &content.plain;
    } else {
        return CXResultOtherFailure;
    }
    auto* out = static_cast<char*>(buffer);
    // One byte is kept for the NUL. "abcd" needs size 5; with size 4 it is cut to "abc" and its
    // NUL, while a buffer of exactly GetPropertySize bytes is never cut.
    const bool cut = value->size() >= size;
    const size_t copied = cut ? size - 1 : value->size();
    std::memcpy(out, value->data(), copied);
    out[copied] = '\0';
    // Plain text is cut without complaint.
    return cut && content.files ? CXResultLimitExceeded : CXResultOK;
}
