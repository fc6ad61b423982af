#pragma once

#include "controls/HTMLProperties.h"
#include "element/IElement.h"

// The analogue clock pages embed ("holvar-object" style "clock"): a face
// (skin slot 0) and up to three hands (slots 1 seconds, 2 minutes, 3 hours),
// each image covering the clock and turned about its centre. It shows the
// values it is given and does not run by itself. A click is child event 1.
class IHTMLClock : public IElement, public HTMLPropertySource
{
public:
    IHTMLClock() = default;

    void ReleasePointer(uint64_t pointer) override;
    void OnPointerUp(uint64_t pointer) override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    void ListProperties(HolvarPropertyList& list) override;

    void SetHours(float hours) { m_hours = hours; }
    void SetMinutes(float minutes) { m_minutes = minutes; }
    void SetSeconds(float seconds) { m_seconds = seconds; }
    void SetHoursVisible(bool on) { m_hoursVisible = on; }
    void SetMinutesVisible(bool on) { m_minutesVisible = on; }
    void SetSecondsVisible(bool on) { m_secondsVisible = on; }
    float GetHours() const { return m_hours; }
    float GetMinutes() const { return m_minutes; }
    float GetSeconds() const { return m_seconds; }
    bool IsSecondsVisible() const { return m_secondsVisible; }

private:
    bool m_secondsVisible = true;
    bool m_minutesVisible = true;
    bool m_hoursVisible = true;
    float m_hours = 10.0f;
    float m_minutes = 0.0f;
    float m_seconds = 30.0f;
};
