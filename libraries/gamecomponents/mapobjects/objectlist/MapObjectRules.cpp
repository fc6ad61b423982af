/*
 * Works out automatic names, stepped rolls and grid rectangles from plain values, with no shared
 * state and no required order of calls.
 */
#include "MapObjectRules.h"

#include "files/TagDatabaseFile.h"
#include "streams/CXStream.h"
#include "results/VoskLogContext.h"
#include "text/CXString.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>

std::string NextAutoName(const std::string& base, const std::vector<std::string>& names)
{
    int64_t n = 1;
    for (const std::string& name : names) {
        if (name.empty() || name.size() < base.size())
            continue;
        bool match = true;
        for (size_t i = 0; i < base.size() && match; ++i)
            match = base[i] == '?' || std::tolower(uint8_t(base[i])) == std::tolower(uint8_t(name[i]));
        if (!match)
            continue;
        // " %d": spaces, then a signed decimal number.
        const char* p = name.c_str() + base.size();
        while (*p && std::isspace(uint8_t(*p)))
            ++p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        if (*p < '0' || *p > '9')
            continue;
        int64_t m = 0;
        // Digits stop being taken once m reaches INT_MAX, so m stays below 22 thousand million and
        // fits 64 bits. The cap below then keeps the next number within INT_MAX.
        while (*p >= '0' && *p <= '9' && m < INT_MAX)
            m = m * 10 + (*p++ - '0');
        if (m > INT_MAX - 1)
            m = INT_MAX - 1;
        if (negative)
            m = -m;
        // For the base "Tree", the names "Tree 3" and "tree 7b" give 3 and 7, so the result is
        // "Tree 8". Zero and negative numbers leave n at 1.
        if (m >= n)
            n = m + 1;
    }
    return base + " " + std::to_string(n);
}

float SteppedRoll(float value, float step, float minimum, float maximum)
{
    float roll = value;
    // With a step of 5, 7 becomes 5 and -7 becomes -5. Halves go up: 7.5 becomes 10 and -7.5
    // becomes -5.
    if (step > 0.0f && std::isfinite(step))
        roll = std::floor(value / step + 0.5f) * step;
    if (roll < minimum)
        roll = minimum;
    else if (roll > maximum)
        roll = maximum;
    return roll;
}

MapObjectGridRect GridRectOf(int16_t cellX, int16_t cellY, float x, float y, bool backdrop, bool small)
{
    const float r = backdrop ? 16000.0f : small ? 2.0f : 20.0f;
    // A cell is 36 units wide and the cast cuts toward zero, so cell 1 with x = 30 gives 36 + 1 =
    // 37.
    const int32_t gx = 36 * int32_t(cellX) - int32_t(-0.05f * x);
    const int32_t gy = 36 * int32_t(cellY) - int32_t(-0.05f * y);
    // Rounds the radius up to whole units: 2 m and 20 m both reach 1 unit, 16000 m reaches 800.
    const int32_t e = int32_t(0.05f * r + 0.999f);
    return MapObjectGridRect{gx - e, gx + e, gy - e, gy + e};
}
