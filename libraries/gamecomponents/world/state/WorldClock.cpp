/*
 * Adds each step to real time, and to game time and the frame count only while running.
 */
#include "state/WorldClock.h"

double WorldClock::Advance(float step)
{
    if (IsRunning()) {
        ++m_frameCount;
        m_gameTime += step;
    }
    m_lastStep = step;
    m_realTime += step;
    return m_realTime;
}
