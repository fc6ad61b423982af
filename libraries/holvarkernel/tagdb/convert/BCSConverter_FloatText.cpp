#include "convert/BCSConverter_FloatText.h"

#include "containers/BCSChunk.h"
#include "containers/BCSRawData.h"
#include "files/TDBLog.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

BCSConverter_FloatText::BCSConverter_FloatText() : BCSConverter(BCSKindFloat, BCSKindText) {}

void BCSConverter_FloatText::AppendOne(float value, std::string& text)
{
    // "%f" of the value, without its trailing zeros. to_chars gives the very
    // digits printf gives, far faster; printf keeps the forms of infinities
    // and NaNs.
    char number[64]; // the longest, -FLT_MAX, takes 47
    int n;
    if (std::isfinite(value)) {
        const auto result = std::to_chars(number, number + sizeof number, double(value), std::chars_format::fixed, 6);
        n = int(result.ptr - number);
    } else {
        n = std::snprintf(number, sizeof number, "%f", double(value));
        if (n < 0)
            return;
    }
    Shorten(number, n);
    text.append(number, size_t(n));
}

void BCSConverter_FloatText::Shorten(const char* number, int& n)
{
    // d: the first '.'; z: the last character that is not '0'.
    const char* dotAt = static_cast<const char*>(std::memchr(number, '.', size_t(n)));
    if (dotAt == nullptr)
        return;
    const int d = int(dotAt - number);
    int z = n - 1;
    while (z >= 0 && number[z] == '0')
        --z;
    if (d >= 1 && z > d)
        n = z + 1;
    else if (d >= 1 && z == d)
        n = d;
}

void BCSConverter_FloatText::AppendText(const uint8_t* bytes, uint64_t length, std::string& text)
{
    if (length % 4 != 0) {
        text += "internal-error";
        TDBLog::EngineWarning("BCSConverter_FloatText::Convert> invalid float array length");
        return;
    }
    for (uint64_t i = 0; i < length; i += 4) {
        float value;
        std::memcpy(&value, bytes + i, 4);
        if (i > 0)
            text += ',';
        AppendOne(value, text);
    }
}

void BCSConverter_FloatText::Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const
{
    const uint64_t length = input ? input->GetLength() : 0;
    if (length == 0) {
        out = nullptr;
        return;
    }
    std::string text;
    AppendText(input->GetBytes(), length, text);
    out = BCSRawData::CreateText(text.data(), text.size());
}
