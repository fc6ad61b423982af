/*
 * Fills fixed-size buffers inside the exception, passing the reason as a "%s" argument so that
 * percent signs in it are copied and not read as conversions.
 */
#include "system/ZelException.h"

#include <cstdarg>
#include <cstdio>

namespace Zel {

Exception::Exception(const char* file, int32_t line, const char* reason) : m_line(line), m_file(file)
{
    std::snprintf(m_text, sizeof m_text, "%s", "No call stack available\r\n");
    std::snprintf(m_reason, sizeof m_reason, "%s", reason ? reason : "");
}

Exception::~Exception() = default;

void Exception::FormatTextV(const char* format, va_list args)
{
    std::vsnprintf(m_text, sizeof m_text, format ? format : "", args);
}

} // namespace Zel
