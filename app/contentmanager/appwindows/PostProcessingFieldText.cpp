/*
 * Converts edit-box text to numbers and back, with both readers checking each character before the
 * C parser runs, so exponents, hex, spaces and a leading "+" return current.
 */
#include "PostProcessingFieldText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace PostProcessingFieldText {

float ReadDecimal(const std::string& text, float current)
{
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return current;
    }
    // A lone "-", "." or "-." passes the loop without a digit and keeps current; "5." and ".5" do
    // parse.
    if (!digits)
        return current;
    return std::strtof(text.c_str(), nullptr);
}

int32_t ReadInteger(const std::string& text, int32_t current)
{
    if (text.empty())
        return 0;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return current;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return current;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // The int32_t range is checked on the wider value: "2147483648" fits long long but returns
    // current here.
    if (errno == ERANGE || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return current;
    return int32_t(value);
}

std::string ShowDecimal(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(value));
    return text;
}

std::string ShowInteger(int32_t value)
{
    return std::to_string(value);
}

} // namespace PostProcessingFieldText
