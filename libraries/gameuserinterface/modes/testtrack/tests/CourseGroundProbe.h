#pragma once

#include <cstdint>
#include <memory>

class Ground;

// An empty ground (its one section at cell (0, 0)) for tests whose units
// cannot name the terrain's types beside the effects' (their grid rectangles
// share a name).
class CourseGroundProbe
{
public:
    CourseGroundProbe();
    ~CourseGroundProbe();
    Ground* Get();
    int32_t Sections() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
