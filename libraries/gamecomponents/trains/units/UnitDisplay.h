#pragma once

#include <cstdint>
#include <string>

// Physical values as display text in metric, SI or imperial units, with the
// localised unit names of the interface string tables, and the ruler's angle and
// distance texts (optionally at a model-railway scale). Unit codes: 1 mm, 2 cm,
// 3 m, 4 km, 5 in, 6 ft, 7 mi, 8 m/s, 9 km/h, 10 mph, 11 N, 12 kN, 13 g, 14 lbf,
// 15 kPa, 16 psi. Display systems: 0 metric, 1 and 2 imperial, 3 SI.
namespace UnitDisplay {

const char* GetUnitName(uint8_t code);
uint8_t GetMetricDisplayUnit(uint8_t code);
uint8_t GetSIDisplayUnit(uint8_t code);
uint8_t GetImperialDisplayUnit(uint8_t code);
uint8_t GetImperialDisplayUnit(int32_t code);

// x in unit code converted to the system's display unit; with text, "%.2f %s" of
// the value and the unit's localised name. A code outside 1..16 gives 0 and the
// text "Imperial conversion error %d".
double ConvertToMetric(double x, uint8_t code, std::string* text);
double ConvertToSI(double x, uint8_t code, std::string* text);
double ConvertToImperial(double x, uint8_t code, std::string* text);
double ConvertForSystem(int32_t system, double x, uint8_t code, std::string* text);

const char* GetScaleName(int32_t index);
float GetScaleDivisor(int32_t index);

std::string& FormatAngleText(std::string& text, float degrees);
std::string& FormatDistanceText(std::string& text, int32_t scaleIndex, bool imperial, float metres, bool withScale);

} // namespace UnitDisplay
