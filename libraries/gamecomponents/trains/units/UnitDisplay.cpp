/*
 * Converts values given with a unit code into metric, SI or imperial display units, and builds
 * angle and scaled distance texts. The public conversions all pass through ConvertWithText, which
 * has Convert choose the number and its display code and then, if a text is wanted, fetches that
 * code's name from TrainsText. The display-unit lookups use tables of their own and convert
 * nothing. Apart from constant tables no state is kept, so calls may come in any order.
 */
#include "units/UnitDisplay.h"

#include <cstdio>

#include "controls/BrakeUnits.h"
#include "services/TrainsText.h"

namespace {

// The position in this table is the unit code used by Convert and the display-unit maps, so
// reordering entries would change the meaning of those numbers.
const char* const kUnitNames[17] = {
    "",
    "$generic_units_millimetres",
    "$generic_units_centimetres",
    "$generic_units_metres",
    "$generic_units_kilometres",
    "$generic_units_inches",
    "$generic_units_feet",
    "$generic_units_miles",
    "$generic_units_metres_per_second",
    "$generic_units_kilometres_per_hour",
    "$generic_units_miles_per_hour",
    "$generic_units_newtons",
    "$generic_units_kilonewtons",
    "$generic_units_gforce",
    "$generic_units_poundsforce",
    "$generic_units_kilopascals",
    "$generic_units_pounds_per_sq_in",
};

struct Scale
{
    const char* key;
    float divisor;
};

// Callers select a scale by its position here; entry 0 is full size and doubles as the fallback
// for a bad index.
const Scale kScales[] = {
    {"$conv_scale_real", 1.0f}, {"$conv_scale_g", 22.5f},  {"$conv_scale_half", 24.0f}, {"$conv_scale_#1", 32.0f},
    {"$conv_scale_o", 48.0f},   {"$conv_scale_s", 64.5f},  {"$conv_scale_oo", 76.2f},   {"$conv_scale_ho", 87.1f},
    {"$conv_scale_tt", 120.0f}, {"$conv_scale_n", 160.0f}, {"$conv_scale_z", 220.0f},
};

// These values are not the integers ConvertForSystem takes: there 1 means imperial, while here 1
// is SI, so a plain cast between the two would pick the wrong system.
enum System
{
    Metric,
    SI,
    Imperial
};

// The converted value and its display unit; false for an unknown code.
bool Convert(System system, double x, uint8_t code, double& out, uint8_t& unit)
{
    // Codes 1 to 7 are lengths, 8 to 10 speeds, 11 to 14 forces and 15 to 16 pressures. Each
    // handled case sets both out and unit; an unknown code leaves them untouched.
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
        if (system != Imperial) {
            out = x;
            unit = code;
            return true;
        }
        // Millimetres and centimetres both end in inches, whatever the size: 254 mm and 25.4 cm
        // each give 10 with unit 5.
        if (code == 1) {
            out = x / 25.4;
            unit = 5;
        } else if (code == 2) {
            out = x / 2.54;
            unit = 5;
        } else if (code == 3) {
            out = x / 0.3048;
            unit = 6;
        } else {
            out = x / 1.609344;
            unit = 7;
        }
        return true;
    case 5:
    case 6:
    case 7:
        if (system == Imperial) {
            out = x;
            unit = code;
            return true;
        }
        if (code == 5) {
            out = x * 2.54;
            unit = 2;
        } else if (code == 6) {
            out = x * 0.3048;
            unit = 3;
        } else {
            out = x * 1.609344;
            unit = 4;
        }
        return true;
    case 8:
        // Speed is where metric and SI part: 10 m/s becomes 36 km/h in metric, stays 10 m/s in SI
        // and becomes 22.37 mph in imperial.
        if (system == Metric) {
            out = x * 3.6;
            unit = 9;
        } else if (system == SI) {
            out = x;
            unit = 8;
        } else {
            out = x * 2.237;
            unit = 10;
        }
        return true;
    case 9:
        if (system == Metric) {
            out = x;
            unit = 9;
        } else if (system == SI) {
            out = x / 3.6;
            unit = 8;
        } else {
            out = x / 1.609344;
            unit = 10;
        }
        return true;
    case 10:
        if (system == Metric) {
            out = x * 1.609344;
            unit = 9;
        } else if (system == SI) {
            out = MphToMs(x);
            unit = 8;
        } else {
            out = x;
            unit = 10;
        }
        return true;
    case 11:
        if (system == Imperial) {
            out = x * 0.224808943;
            unit = 14;
        } else {
            out = x;
            unit = 11;
        }
        return true;
    case 12:
        if (system == Imperial) {
            // The factor is 1000 times that of code 11 because the input is in kilonewtons: 2 kN
            // and 2000 N both give about 449.62 pounds-force.
            out = x * 224.808943;
            unit = 14;
        } else {
            out = x;
            unit = 12;
        }
        return true;
    case 13:
        if (system == SI) {
            out = x * double(9.80665f);
            unit = 11;
        } else {
            out = x;
            unit = 13;
        }
        return true;
    case 14:
        if (system == Metric) {
            out = x * 4.44822162;
            unit = 11;
        } else if (system == SI) {
            out = x * 0.00444822162;
            unit = 12;
        } else {
            out = x;
            unit = 14;
        }
        return true;
    case 15:
        // Metric and SI both keep kilopascals; in imperial 100 kPa becomes about 14.50 pounds per
        // square inch.
        if (system == Imperial) {
            out = x * 0.145037738;
            unit = 16;
        } else {
            out = x;
            unit = 15;
        }
        return true;
    case 16:
        if (system == Imperial) {
            out = x;
            unit = 16;
        } else {
            out = x * 6.89475729;
            unit = 15;
        }
        return true;
    default:
        return false;
    }
}

// The text may be null when only the number is wanted. An unknown code returns 0, which a caller
// without a text cannot tell from a converted zero.
double ConvertWithText(System system, double x, uint8_t code, std::string* text)
{
    double out = 0.0;
    uint8_t unit = 0;
    char buffer[128];
    if (!Convert(system, x, code, out, unit)) {
        if (text) {
            std::snprintf(buffer, sizeof buffer, "Imperial conversion error %d", int(code));
            *text = buffer;
        }
        return 0.0;
    }
    if (text) {
        const std::string name = TrainsText::Get(UnitDisplay::GetUnitName(unit));
        // Only the text is narrowed to float and rounded to two decimals; the returned value keeps
        // double precision. A name too long for the buffer is cut off, not overrun.
        std::snprintf(buffer, sizeof buffer, "%.2f %s", double(float(out)), name.c_str());
        *text = buffer;
    }
    return out;
}

} // namespace

namespace UnitDisplay {

const char* GetUnitName(uint8_t code)
{
    return code <= 16 ? kUnitNames[code] : "";
}

// Gives the display code without needing a value: inches (5) yield centimetres (2), and all three
// speed codes yield 9. Codes above 16 yield 0.
uint8_t GetMetricDisplayUnit(uint8_t code)
{
    static constexpr uint8_t kMap[17] = {0, 1, 2, 3, 4, 2, 3, 4, 9, 9, 9, 11, 12, 13, 12, 15, 15};
    return code <= 16 ? kMap[code] : 0;
}

uint8_t GetSIDisplayUnit(uint8_t code)
{
    static constexpr uint8_t kMap[17] = {0, 1, 2, 3, 4, 2, 3, 4, 8, 8, 8, 11, 12, 11, 12, 15, 15};
    return code <= 16 ? kMap[code] : 0;
}

uint8_t GetImperialDisplayUnit(uint8_t code)
{
    static constexpr uint8_t kMap[17] = {0, 5, 5, 6, 7, 5, 6, 7, 10, 10, 10, 14, 14, 14, 14, 16, 16};
    return code <= 16 ? kMap[code] : 0;
}

uint8_t GetImperialDisplayUnit(int32_t code)
{
    // The range is tested before narrowing, since 261 cast to uint8_t would become 5 and be taken
    // for inches.
    return code >= 0 && code <= 16 ? GetImperialDisplayUnit(uint8_t(code)) : 0;
}

double ConvertToMetric(double x, uint8_t code, std::string* text)
{
    return ConvertWithText(Metric, x, code, text);
}

double ConvertToSI(double x, uint8_t code, std::string* text)
{
    return ConvertWithText(SI, x, code, text);
}

double ConvertToImperial(double x, uint8_t code, std::string* text)
{
    return ConvertWithText(Imperial, x, code, text);
}

double ConvertForSystem(int32_t system, double x, uint8_t code, std::string* text)
{
    // System 3 is SI, 1 and 2 are both imperial, and every other value, 0 and negatives included,
    // falls through to metric.
    if (system == 3)
        return ConvertToSI(x, code, text);
    if (system == 1 || system == 2)
        return ConvertToImperial(x, code, text);
    return ConvertToMetric(x, code, text);
}

const char* GetScaleName(int32_t index)
{
    return index >= 0 && index < int32_t(std::size(kScales)) ? kScales[index].key : kScales[0].key;
}

float GetScaleDivisor(int32_t index)
{
    // The fallback of 1 equals entry 0's divisor, so a bad index gets a name and a divisor that
    // belong together.
    return index >= 0 && index < int32_t(std::size(kScales)) ? kScales[index].divisor : 1.0f;
}

std::string& FormatAngleText(std::string& text, float degrees)
{
    std::string result = TrainsText::Get("$conv_fmt_text_angle");
    char number[32];
    // The cast drops the fraction towards zero, so 89.9 shows as 89 and -0.5 as 0.
    std::snprintf(number, sizeof number, "%d", int(degrees));
    TrainsText::ReplaceAll(result, "$(ANGLE)", number);
    text = result;
    return text;
}

std::string& FormatDistanceText(std::string& text, int32_t scaleIndex, bool imperial, float metres, bool withScale)
{
    // The amount is divided by the scale whatever withScale says; that flag only selects the
    // template. At index 7 (87.1), 87.1 metres shows as 1.0 in metres or 3.3 in feet.
    const float divisor = GetScaleDivisor(scaleIndex);
    std::string result;
    char amount[64];
    if (imperial) {
        result = TrainsText::Get(withScale ? "$conv_fmt_scale_text_feet" : "$conv_fmt_text_feet");
        std::snprintf(amount, sizeof amount, "%0.1f", double(metres / divisor * 3.28084f));
    } else {
        result = TrainsText::Get(withScale ? "$conv_fmt_scale_text_metres" : "$conv_fmt_text_metres");
        std::snprintf(amount, sizeof amount, "%0.1f", double(metres / divisor));
    }
    TrainsText::ReplaceAll(result, "$(AMOUNT)", amount);
    TrainsText::ReplaceAll(result, "$(SCALE)", TrainsText::Get(GetScaleName(scaleIndex)));
    text = result;
    return text;
}

} // namespace UnitDisplay
