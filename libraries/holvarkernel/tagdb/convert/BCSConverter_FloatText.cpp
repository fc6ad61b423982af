#include "convert/BCSConverter_FloatText.h"

#include "containers/BCSChunk.h"
#include "containers/BCSRawData.h"
#include "convert/BCSConvert.h"
#include "files/TDBLog.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

BCSConverter_FloatText::BCSConverter_FloatText() : BCSConverter(BCSKindFloat, BCSKindText) {}

void BCSConverter_FloatText::AppendOne(float value, std::string& text)
{
    char number[kMaxText];
    text.append(number, FormatOne(value, number));
}

namespace {

constexpr uint64_t kMillion = 1000000;

// A finite float as m * 2^-s, m below 2^24.
struct Binary
{
    uint64_t m;
    int s;
    bool negative;
};

Binary Decompose(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t fraction = bits & 0x7FFFFF;
    Binary b;
    b.negative = (bits >> 31) != 0;
    b.m = exponent ? (fraction | 0x800000u) : fraction;
    b.s = exponent ? 150 - int(exponent) : 149;
    return b;
}

} // namespace

size_t BCSConverter_FloatText::FormatOne(float value, char* out, bool* readsBack)
{
    // "%f" prints the exact binary value rounded to millionths, ties to even.
    // Below 2^43 that count of millionths is an exact integer sum, which is
    // far cheaper than the general conversion; the rest takes the library's.
    if (std::isfinite(value) && std::fabs(value) < 8796093022208.0f) {
        const Binary b = Decompose(value);
        const uint64_t scaled = b.m * kMillion; // below 2^44
        uint64_t count;
        int64_t off; // count * 2^s - scaled: the text's distance from the value, in 2^-s millionths
        if (b.s <= 0) {
            count = scaled << -b.s;
            off = 0;
        } else if (b.s >= 45) {
            // Below 2^-21, under half a millionth: the text is 0.
            count = 0;
            off = -int64_t(scaled);
        } else {
            count = scaled >> b.s;
            const uint64_t rest = scaled & ((uint64_t(1) << b.s) - 1);
            const uint64_t half = uint64_t(1) << (b.s - 1);
            if (rest > half || (rest == half && (count & 1) != 0))
                ++count;
            off = int64_t(count << b.s) - int64_t(scaled);
        }
        char* p = out;
        if (b.negative)
            *p++ = '-';
        p = std::to_chars(p, out + kMaxText, count / kMillion).ptr;
        if (uint32_t decimals = uint32_t(count % kMillion)) {
            *p++ = '.';
            for (int i = 5; i >= 0; --i) {
                p[i] = char('0' + decimals % 10);
                decimals /= 10;
            }
            p += 6;
            while (p[-1] == '0')
                --p;
        }
        // The nearest float to the text is the value while the text lies
        // within half an ulp of it. Exactly half cannot happen (the distance
        // is then a multiple of 2^6, half an ulp 2^5 times an odd number), and
        // at a power of two, whose float below is nearer, the text is exact or
        // at least 2^29 off.
        if (readsBack)
            *readsBack = uint64_t(off < 0 ? -off : off) < kMillion / 2;
        return size_t(p - out);
    }
    // to_chars gives the very digits printf gives; printf keeps the forms of
    // infinities and NaNs.
    int n;
    if (std::isfinite(value)) {
        const auto result = std::to_chars(out, out + kMaxText, double(value), std::chars_format::fixed, 6);
        n = int(result.ptr - out);
    } else {
        n = std::snprintf(out, kMaxText, "%f", double(value));
        if (n < 0)
            n = 0;
    }
    Shorten(out, n);
    if (readsBack)
        *readsBack = std::isfinite(value) && BCSConvert::ScanFloat(out, uint64_t(n)) == value;
    return size_t(n);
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
