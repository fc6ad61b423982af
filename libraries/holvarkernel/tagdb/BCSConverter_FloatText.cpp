/*
 * Prints a block of packed 32-bit floats as comma-separated decimal text. Convert deals with the
 * block objects, AppendText cuts the bytes into floats, and AppendOne prints a single number.
 * AppendText can also be called by itself, as the text writer of the tag database does.
 */
#include "libraries/holvarkernel/tagdb/BCSConverter_FloatText.h"

#include "libraries/holvarkernel/tagdb/BCSChunk.h"
#include "libraries/holvarkernel/tagdb/BCSRawData.h"
#include "libraries/holvarkernel/tagdb/TDBLog.h"

#include <cstdio>
#include <cstring>

BCSConverter_FloatText::BCSConverter_FloatText() : BCSConverter(BCSKindFloat, BCSKindText) {}

void BCSConverter_FloatText::AppendOne(float value, std::string& text)
{
    char number[64];
    int n = std::snprintf(number, sizeof number, "%f", double(value));
    if (n < 0)
        return;
    if (size_t(n) >= sizeof number) {
        // Only very large magnitudes come near; print them whole.
        std::string wide(size_t(n) + 1, '\0');
        std::snprintf(wide.data(), wide.size(), "%f", double(value));
        wide.resize(size_t(n));
        const size_t dot = wide.find('.');
        size_t last = wide.find_last_not_of('0');
        if (dot != std::string::npos && dot >= 1 && last != std::string::npos && last >= dot)
            wide.resize(last == dot ? dot : last + 1);
        text += wide;
        return;
    }
    // Trailing zeros go, and the dot too if nothing is left after it: "1.500000" becomes "1.5",
    // and "2.000000" becomes "2". Text without a dot, such as "inf", stays whole.
    const char* dotAt = static_cast<const char*>(std::memchr(number, '.', size_t(n)));
    int z = n - 1;
    while (z >= 0 && number[z] == '0')
        --z;
    if (dotAt != nullptr) {
        const int d = int(dotAt - number);
        if (d >= 1 && z > d)
            n = z + 1;
        else if (d >= 1 && z == d)
            n = d;
    }
    text.append(number, size_t(n));
}

void BCSConverter_FloatText::AppendText(const uint8_t* bytes, uint64_t length, std::string& text)
{
    // A length that is no multiple of 4 puts a marker word in the output instead of numbers.
    if (length % 4 != 0) {
        text += "internal-error";
        TDBLog::EngineWarning("BCSConverter_FloatText::Convert> invalid float array length");
        return;
    }
    for (uint64_t i = 0; i < length; i += 4) {
        float value;
        // Copied bytewise, since the block need not be aligned for a float.
        std::memcpy(&value, bytes + i, 4);
        if (i > 0)
            text += ',';
        AppendOne(value, text);
    }
}

void BCSConverter_FloatText::Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const
{
    const uint64_t length = input ? input->GetLength() : 0;
    // Missing or empty input gives a null block, not an empty text.
    if (length == 0) {
        out = nullptr;
        return;
    }
    std::string text;
    AppendText(input->GetBytes(), length, text);
    out = BCSRawData::CreateText(text.data(), text.size());
}
