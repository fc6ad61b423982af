/*
 * Advances a random walk in which a push alters the drive, the drive the speed and the speed the
 * position, which is then smoothed into the output. Both Step overloads share Advance and differ
 * only in the source of the push. Read and Write must keep the same field order.
 */
#include "drift/RandomDrift.h"

#include "streams/CXStream.h"
#include "system/CXRandomGenerator.h"

namespace randomdrift {

float Clamp(float v, float low, float high)
{
    return v < low ? low : v > high ? high : v;
}

float ReadFloat(CXStream& stream)
{
    float value = 0.0f;
    // A short read may have filled some of the bytes, so the value is cleared again.
    if (stream.ReadBytes(&value, 4) != 4)
        value = 0.0f;
    return value;
}

} // namespace randomdrift

void RandomDrift::Reset()
{
    *this = RandomDrift();
}

float RandomDrift::Step(float dt)
{
    return Advance(dt, CXRandomFloat(-0.5f, 0.5f));
}

float RandomDrift::Step(float dt, CXRandomGenerator& random)
{
    return Advance(dt, random.NextFloat(-0.5f, 0.5f));
}

float RandomDrift::Advance(float dt, float push)
{
    const float k = dt * rate;
    // The push and feedback count per call; only the speed and position changes scale with dt.
    drive = randomdrift::Clamp(drive + push - output, -1.0f, 1.0f);
    speed = randomdrift::Clamp(speed + k * drive, -1.0f, 1.0f);
    position += k * speed;
    if (wrap) {
        // Bounded: a step moves the position by at most |k|.
        for (int turns = 0; position < 0.0f && turns < 1024; ++turns)
            position += 1.0f;
        // 1.2 becomes 0.2, while exactly 1.0 stays.
        for (int turns = 0; position > 1.0f && turns < 1024; ++turns)
            position -= 1.0f;
    } else {
        position = randomdrift::Clamp(position, 0.0f, 1.0f);
    }
    // Each call moves the output 0.5 % of the way to the position's offset from the middle:
    // position 1 and output 0 give 0.0025.
    output = (position - 0.5f) * 0.005f + output * 0.995f;
    return output;
}

void RandomDrift::Read(CXStream& stream)
{
    // The output is not in the stream and keeps its earlier value.
    drive = randomdrift::ReadFloat(stream);
    speed = randomdrift::ReadFloat(stream);
    position = randomdrift::ReadFloat(stream);
}

void RandomDrift::Write(CXStream& stream) const
{
    stream.Write(&drive, 4);
    stream.Write(&speed, 4);
    stream.Write(&position, 4);
}
