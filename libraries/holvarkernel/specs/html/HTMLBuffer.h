#pragma once

#include "memory/CXAutoReference.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HolvarAssetAccessor;

// An HTML page put together for the game's HTML views: text appended piece
// by piece, escaped where it comes from elsewhere, or a page file of an asset
// with its numbered parameters ('$' and one hexadecimal digit) filled in.
// Parameters are escaped as they are set, quotes included, so a text from a
// player, a server or an asset can never open a tag or an attribute of the
// page. The last page file's bytes are kept, so filling the same page again
// with new parameters reads no file. One owner at a time; no lock.
class HTMLBuffer
{
public:
    static constexpr uint32_t kParameterCount = 16;
    static constexpr uint64_t kFormatStackBytes = 1024;
    // Formatted texts of this many bytes or more are not appended.
    static constexpr uint64_t kFormatLimitBytes = 33554432;
    // Page files larger than this are refused, and so are pages that would
    // be larger once their parameters are filled in.
    static constexpr uint64_t kMaxPageBytes = 0x4000000;

    explicit HTMLBuffer(bool header = false);
    explicit HTMLBuffer(const char* text);
    ~HTMLBuffer();
    HTMLBuffer(const HTMLBuffer&) = delete;
    HTMLBuffer& operator=(const HTMLBuffer&) = delete;

    void Clear(bool header = false);
    void AppendText(const char* text);
    void AppendBytes(const void* bytes, uint64_t count);
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormatV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    // Line ends become "<br>" (a CR LF or LF CR pair one), and '&', '<',
    // '>', '"' and '\'' their entities.
    void AppendEscaped(const char* text);
    // Indexes 0 to 15; others are ignored. The text is stored escaped.
    void SetParam(uint32_t index, const char* format, ...) __attribute__((format(printf, 3, 4)));
    const std::string& GetParam(uint32_t index) const;
    // The page file with its parameters filled in; empty (and logged) when
    // it cannot be read or would be larger than kMaxPageBytes filled in.
    bool LoadFromFile(HolvarAssetAccessor* accessor, const CXString& path);

    // Up to the first NUL byte; the empty text when there is none.
    Zel::PString GetText() const;
    // A copy with a terminating NUL; size counts it.
    std::unique_ptr<char[]> CopyText(uint64_t& size) const;
    uint64_t GetLength() const { return m_length; }
    uint64_t GetReserved() const { return m_text.size(); }
    bool IsUnchanged() const { return m_unchanged; }

    // The escaping of AppendEscaped, appended to out.
    static void Escape(const char* text, uint64_t length, std::string& out);

private:
    void Append(const void* bytes, uint64_t count);

    std::vector<char> m_text;
    uint64_t m_length = 0;
    std::string m_params[kParameterCount];
    bool m_unchanged = true;
    CXAutoReference<HolvarAssetAccessor> m_cachedAccessor;
    CXString m_cachedPath;
    std::vector<char> m_cachedBytes;
    bool m_cached = false;
};
