#pragma once

#include "convert/BCSConverter.h"

#include <string>

// Floats to text: each "%f" without its trailing zeros (and without the
// point when only zeros follow it), joined by ",".
class BCSConverter_FloatText : public BCSConverter
{
public:
    BCSConverter_FloatText();
    void Convert(const BCSRawDataPtr& input, BCSRawDataPtr& out) const override;

    // Appends the text of length bytes of floats. A length that is not a
    // multiple of 4 appends "internal-error" and writes the engine warning.
    static void AppendText(const uint8_t* bytes, uint64_t length, std::string& text);
    // The shortened "%f" form of one float.
    static void AppendOne(float value, std::string& text);
    // The same at out, which has room for kMaxText characters; its length.
    // readsBack, where given, says whether the text scans back (correctly
    // rounded, as BCSConvert::ScanFloat scans) as the value itself.
    static constexpr size_t kMaxText = 64;
    static size_t FormatOne(float value, char* out, bool* readsBack = nullptr);

private:
    // Cuts the trailing zeros of a "%f" text of n characters (and the point
    // when only zeros follow it).
    static void Shorten(const char* number, int& n);
};
