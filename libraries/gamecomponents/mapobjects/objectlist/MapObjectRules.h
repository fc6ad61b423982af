#pragma once

#include "containers/TagContainer.h"
#include "objects/MapKindProfile.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CXStream;

// Rules of full map objects that need no object to state: the next automatic
// name and the stepped roll. The "pfx" switches, the thinning rules
// (MapKindBase.h) and the session profile record (MapKindProfile.h) are
// every placed object's.

// The next automatic name "base n": one more than the largest number that
// follows base (prefix match ignoring ASCII case, '?' in base matching any
// character) in the names given, at least 1.
std::string NextAutoName(const std::string& base, const std::vector<std::string>& names);

// The roll a map object takes: rounded to the nearest multiple of step (no
// rounding for a step that is not above 0, where the division would have no
// result), then kept within [minimum, maximum], the lower bound tested first.
float SteppedRoll(float value, float step, float minimum, float maximum);

// The rectangle a placed object covers in the visibility grid's 20 m units:
// radius 16000 m for a backdrop, 2 m for a small object, else 20 m.
struct MapObjectGridRect
{
    int32_t minX, maxX, minY, maxY;
};
MapObjectGridRect GridRectOf(int16_t cellX, int16_t cellY, float x, float y, bool backdrop, bool small);
