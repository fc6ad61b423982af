#pragma once

#include <cstdarg>
#include <cstdint>

namespace Zel {

// The engine's exception: a message, the failed site's reason text, file and
// line. Copied whole when thrown.
class Exception
{
public:
    static constexpr uint32_t kTextSize = 4096;
    static constexpr uint32_t kReasonSize = 256;

    // The reason is copied, cut to fit; file is not copied (a static text).
    Exception(const char* file, int32_t line, const char* reason);
    virtual ~Exception();

    virtual const char* GetTypeName() const { return "Unknown"; }
    virtual bool GetFlag() const { return m_flag; }
    virtual const char* GetText() const { return m_text; }
    virtual const char* GetReason() const { return m_reason; }

    const char* GetFile() const { return m_file; }
    int32_t GetLine() const { return m_line; }
    // Replaces the text with printf output, cut to fit.
    void FormatTextV(const char* format, va_list args);

protected:
    char m_text[kTextSize];
    char m_reason[kReasonSize];
    bool m_flag = false;
    int32_t m_line;
    const char* m_file;
};

} // namespace Zel
