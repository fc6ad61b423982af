#pragma once

class CXStream;
class CXRandomGenerator;

// A slowly wandering value: a second-order random walk (random pushes change
// a drive, the drive a speed, the speed a position in [0, 1]) whose
// smoothed output, fed back into the drive, pulls it toward the middle. The
// environment's wind and weather and the vehicles use them. Only the drive,
// speed and position are saved (12 bytes); rate and wrap are the owner's.
struct RandomDrift
{
    float drive = 0.0f;    // -1 .. 1
    float speed = 0.0f;    // -1 .. 1
    float position = 0.0f; // 0 .. 1
    float rate = 0.0f;     // per second
    bool wrap = false;     // the position wraps (an angle) instead of clamping
    float output = 0.0f;

    void Reset();
    // The push drawn from the process-wide generator.
    float Step(float dt);
    // The push drawn from the owner's own generator: the walk then depends
    // on nothing but its own steps, whatever other threads draw meanwhile.
    float Step(float dt, CXRandomGenerator& random);
    // A value that cannot be read whole becomes 0.
    void Read(CXStream& stream);
    void Write(CXStream& stream) const;

private:
    float Advance(float dt, float push);
};
