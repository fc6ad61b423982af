/*
 * Plots the curves of attached sample buffers, with titled axes, pinned value markers and a marker
 * that follows the mouse. Changed buffer settings are only queued, and the next Draw brings the
 * affected markers up to date before painting. Drawing, hit testing and marker placement share
 * GetPlot and GetScales, which keeps a marker on its curve. Markers hold plain pointers to
 * buffers, so detaching or destroying a buffer must remove its markers too. GraphLock guards the
 * markers and the walks over the buffers.
 */
#include "display/IGraphDisplay.h"

#include "dialog/LayoutElements.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "services/TrainsText.h"
#include "units/UnitDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kTitleRoom = 25.0f;
// Factor for the colour of a stale marker, one whose samples were cut away.
constexpr float kDim = 0.75f;

// Alpha is scaled along with the colour: (1, 0.5, 0, 1) times 0.75 gives (0.75, 0.375, 0, 0.75).
void Scale4(float c[4], float f)
{
    for (int i = 0; i < 4; ++i)
        c[i] *= f;
}

void Quad(DisplayInterface& display, float x0, float y0, float x1, float y1, const float* c)
{
    display.AddVertex(x0, y0, 0, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y0, 1, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y1, 1, 1, c[0], c[1], c[2], c[3]);
    display.AddVertex(x0, y1, 0, 1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
}

// Systems 1 and 2 both show imperial units and 3 shows SI; any other value, 0 included, falls back
// to metric.
uint8_t DisplayUnitFor(uint8_t system, uint8_t unit)
{
    if (system == 1 || system == 2)
        return UnitDisplay::GetImperialDisplayUnit(unit);
    if (system == 3)
        return UnitDisplay::GetSIDisplayUnit(unit);
    return UnitDisplay::GetMetricDisplayUnit(unit);
}

TTFont* Font(const char* label) { return FontManager::Get().GetFont(Zel::PString(label)); }

} // namespace

IGraphDisplay::IGraphDisplay() : m_text(nullptr, Font("swiss12"), 1.0f, 1.0f, 1.0f, 1.0f) {}

IGraphDisplay::~IGraphDisplay()
{
    // Detached first, so that no buffer calls into the parts that go next.
    DetachAll();
}

// ---- attachment ------------------------------------------------------------------

bool IGraphDisplay::Attach(GraphSampleBuffer* buffer)
{
    CXMutex::Hold graph(GraphLock());
    const bool attached = GraphSampleBuffer::Attachment::Attach(buffer);
    if (attached) {
        float colour[4];
        // The counter does not go down on Detach, so a later buffer gets the next colour and not
        // one that a remaining curve may still use. Only DetachAll restarts the palette.
        PaletteColour(m_colourCount, colour);
        ++m_colourCount;
        buffer->SetColour(colour);
    }
    return attached;
}

bool IGraphDisplay::Detach(GraphSampleBuffer* buffer)
{
    CXMutex::Hold graph(GraphLock());
    // Markers and the change queue refer to the buffer by pointer, so both let go of it before the
    // base class detaches it.
    RemoveMarkersOf(buffer);
    m_changedBuffers.erase(buffer);
    return GraphSampleBuffer::Attachment::Detach(buffer);
}

void IGraphDisplay::DetachAll()
{
    CXMutex::Hold graph(GraphLock());
    m_markers.clear();
    m_hover = GraphMarker();
    m_changedBuffers.clear();
    m_colourCount = 0;
    GraphSampleBuffer::Attachment::DetachAll();
}

void IGraphDisplay::OnBufferDestroyed(GraphSampleBuffer* buffer)
{
    RemoveMarkersOf(buffer);
    m_changedBuffers.erase(buffer);
    GraphSampleBuffer::Attachment::OnBufferDestroyed(buffer);
}

void IGraphDisplay::OnBufferTruncated(GraphSampleBuffer* buffer, float time)
{
    for (GraphMarker& marker : m_markers) {
        // Only markers strictly later than the cut lose their samples; one exactly at the cut
        // stays valid.
        if (marker.buffer == buffer && marker.time > time) {
            Scale4(marker.colour, kDim);
            marker.stale = true;
        }
    }
}

// The queue is a set, so several changes to one buffer before the next draw cost a single update.
void IGraphDisplay::OnBufferSettingsChanged(GraphSampleBuffer* buffer) { m_changedBuffers.insert(buffer); }

void IGraphDisplay::RemoveMarkersOf(const GraphSampleBuffer* buffer)
{
    m_markers.erase(std::remove_if(m_markers.begin(), m_markers.end(),
                                   [buffer](const GraphMarker& m) { return m.buffer == buffer; }),
                    m_markers.end());
    if (m_hover.buffer == buffer)
        m_hover = GraphMarker();
}

std::vector<GraphMarker> IGraphDisplay::CopyMarkers() const
{
    // The copy is made under the lock, so the caller can walk it without holding the lock.
    CXMutex::Hold graph(GraphLock());
    return m_markers;
}

// The first six colours come straight from the palette. Later ones start at the neighbouring entry
// and move halfway to their base once per full round: n = 8 lies midway between entries 3 and 2,
// and n = 14 a quarter of the way from 2 to 3.
void IGraphDisplay::PaletteColour(uint32_t n, float out[4])
{
    const float* base = kPalette[n % 6];
    if (n < 6) {
        std::copy(base, base + 4, out);
        return;
    }
    const float* start = kPalette[(n + 1) % 6];
    std::copy(start, start + 4, out);
    for (uint32_t k = n / 6; k > 0; --k)
        for (int i = 0; i < 4; ++i)
            out[i] = (out[i] - base[i]) * 0.5f + base[i];
}

// ---- titles, units and markers ---------------------------------------------------

Zel::PString IGraphDisplay::UnitName(uint8_t unit) const
{
    const uint8_t shown = DisplayUnitFor(m_unitSystem, unit);
    const char* key = UnitDisplay::GetUnitName(shown);
    if (!key || !key[0])
        return Zel::PString("");
    return Zel::PString(TrainsText::Get(key).c_str());
}

void IGraphDisplay::SetAxisTitles(const Zel::PString& xTitle, uint8_t xUnit, const Zel::PString& yTitle,
                                  uint8_t yUnit)
{
    // The raw titles and units are kept because SetUnitSystem rebuilds the shown texts from them.
    m_xTitle = xTitle;
    m_xUnit = xUnit;
    m_yTitle = yTitle;
    m_yUnit = yUnit;
    // A title with a unit becomes "Speed (mph)", a unit alone shows just its name, and with
    // neither the text is empty, which makes Draw leave out that axis.
    auto shown = [this](const Zel::PString& title, uint8_t unit) {
        const char* text = title.TextOrEmpty();
        if (text[0] && unit != 0) {
            std::string s = std::string(text) + " (" + UnitName(unit).TextOrEmpty() + ")";
            return Zel::PString(s.c_str());
        }
        if (text[0])
            return title;
        return unit != 0 ? UnitName(unit) : Zel::PString("");
    };
    m_xTitleText = shown(m_xTitle, m_xUnit);
    m_yTitleText = shown(m_yTitle, m_yUnit);
}

void IGraphDisplay::SetUnitSystem(uint8_t system)
{
    if (system == m_unitSystem)
        return;
    m_unitSystem = system;
    {
        CXMutex::Hold graph(GraphLock());
        // Going through the attached buffers means that a marker's own buffer pointer is compared
        // but not followed.
        for (GraphSampleBuffer* buffer : GetBuffers()) {
            const uint8_t unit = buffer->GetUnit();
            for (GraphMarker& marker : m_markers)
                if (marker.buffer == buffer)
                    marker.label = FormatValue(buffer->SampleAt(marker.time), unit).text;
        }
    }
    if (m_xUnit != 0 || m_yUnit != 0)
        SetAxisTitles(m_xTitle, m_xUnit, m_yTitle, m_yUnit);
}

void IGraphDisplay::ClearMarkers()
{
    CXMutex::Hold graph(GraphLock());
    // The hover marker is not pinned and stays.
    m_markers.clear();
}

IGraphDisplay::Formatted IGraphDisplay::FormatValue(float value, uint8_t unit) const
{
    Formatted out{value, std::string()};
    // Unit 0 means a plain number: 3.14159 is labelled "3.14" and its value is returned
    // unconverted. For other units the value and the text both come from the conversion.
    if (unit == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", double(value));
        out.text = text;
        return out;
    }
    out.value = float(UnitDisplay::ConvertForSystem(m_unitSystem, double(value), unit, &out.text));
    return out;
}

// ---- geometry ------------------------------------------------------------------

IGraphDisplay::Plot IGraphDisplay::GetPlot() const
{
    Plot p{};
    p.bottom = m_yTitleText.TextOrEmpty()[0] ? bottom - kTitleRoom : bottom;
    p.left = m_xTitleText.TextOrEmpty()[0] ? left + kTitleRoom : left;
    p.width = right - p.left;
    p.height = p.bottom - top;
    return p;
}

// Works out how much time and value one pixel covers, and how far the zero line lies above the
// plot's bottom. A time range of 100 over 400 pixels gives xStep 0.25. A value range of 50 over
// 200 pixels gives yScale 0.25, or 0.5 for a signed buffer, which has only the upper half for it.
// Drawing rounds the base down to a whole pixel; hit tests and markers do not.
IGraphDisplay::Scales IGraphDisplay::GetScales(GraphSampleBuffer& buffer, bool roundBase) const
{
    const Plot p = GetPlot();
    const GraphSampleBuffer::Range range = buffer.GetRange();
    Scales s{false, 0.0f, 0.0f, 0.0f};
    if (buffer.IsSigned())
        s.base = roundBase ? std::floor(p.height * 0.5f) : p.height * 0.5f;
    // A zero range, width or height would divide by zero: such a curve is
    // neither drawn nor hit.
    if (!(range.x > 0.0f) || !(range.y > 0.0f) || !(p.width > 0.0f) || !(p.height - s.base > 0.0f))
        return s;
    s.xStep = range.x / p.width;
    s.yScale = range.y / (p.height - s.base);
    // Even valid inputs can underflow to zero or overflow in the divisions, and callers divide by
    // both results.
    s.usable = s.xStep > 0.0f && s.yScale > 0.0f && std::isfinite(s.xStep) && std::isfinite(s.yScale);
    return s;
}

void IGraphDisplay::ComputeMarkerPosition(GraphMarker& marker, GraphSampleBuffer& buffer)
{
    const Plot p = GetPlot();
    const Scales s = GetScales(buffer, false);
    if (!s.usable) {
        // A negative position marks a marker that cannot be placed, and DrawMarker skips it.
        marker.x = marker.y = -1.0f;
        return;
    }
    const float v = buffer.SampleAt(marker.time);
    marker.x = marker.time / s.xStep + p.left;
    marker.y = p.bottom - (v / s.yScale + s.base);
    const float duration = buffer.GetExtent().duration;
    // The slope is measured one pixel to either side, kept within the recorded time. The inner max
    // is needed because std::clamp requires its lower bound not to exceed the upper one.
    const float ta = std::clamp(marker.time - s.xStep, 0.0f, std::max(duration, 0.0f));
    const float tb = std::clamp(marker.time + s.xStep, 0.0f, std::max(duration, 0.0f));
    marker.slope = 0.0f;
    if (tb > ta) {
        // Screen y grows downward, so a rising curve has a negative slope. The base is left out
        // because it would cancel.
        const float slope = ((p.bottom - buffer.SampleAt(tb) / s.yScale) - (p.bottom - buffer.SampleAt(ta) / s.yScale)) /
                            (tb - ta);
        if (std::isfinite(slope))
            marker.slope = slope;
    }
    marker.label = FormatValue(v, buffer.GetUnit()).text;
}

// Moves the marker to the time of the nearest pinned marker, whichever buffer that belongs to, but
// recomputes it on its own curve. Two curves can thus be read at the same instant. On equal
// distances the earlier pin wins.
bool IGraphDisplay::SnapToMarker(GraphMarker& marker, GraphSampleBuffer& buffer, float tolerance)
{
    if (!snapToMarkers || m_markers.empty())
        return false;
    const GraphMarker* nearest = nullptr;
    float best = 0.0f;
    for (const GraphMarker& pinned : m_markers) {
        const float d = std::fabs(pinned.time - marker.time);
        if (d < tolerance && (!nearest || d < best)) {
            nearest = &pinned;
            best = d;
        }
    }
    if (!nearest)
        return false;
    marker.time = nearest->time;
    ComputeMarkerPosition(marker, buffer);
    return true;
}

// Takes the first step of 1, 2, 5, 10, 25 or 50 times a power of ten that puts ticks more than 25
// and less than 100 pixels apart. A span of 100 over 400 pixels rejects 1, 2 and 5 (4, 8 and 20
// pixels) and settles on 10, at 40. A span of 2 over the same length finds none, since step 1 is
// already 200 pixels.
IGraphDisplay::Ticks IGraphDisplay::ChooseTicks(float span, float length)
{
    static constexpr float kDigits[6] = {1, 2, 5, 10, 25, 50};
    if (!(span > 0.0f) || !(length > 0.0f) || !std::isfinite(span))
        return Ticks{false, 0.0f, 0.0f};
    for (float m = 1.0f; m <= 1000000.0f; m *= 10.0f) {
        for (float d : kDigits) {
            const float step = d * m;
            const float spacing = length / (span / step);
            if (spacing > 25.0f && spacing < 100.0f)
                return Ticks{true, step, spacing};
        }
    }
    return Ticks{false, 0.0f, 0.0f};
}

// ---- drawing ------------------------------------------------------------------

void IGraphDisplay::HandleChangedBuffers()
{
    while (!m_changedBuffers.empty()) {
        GraphSampleBuffer* buffer = *m_changedBuffers.begin();
        // Removed before it is handled, so a change reported in the meantime would be queued again
        // and not lost.
        m_changedBuffers.erase(m_changedBuffers.begin());
        if (!IsAttached(buffer))
            continue;
        const GraphSampleBuffer::Colour colour = buffer->GetColour();
        for (GraphMarker& marker : m_markers) {
            if (marker.buffer != buffer)
                continue;
            // A stale marker keeps its old place and label, as the samples behind them are gone.
            if (!marker.stale)
                ComputeMarkerPosition(marker, *buffer);
            // Dimming starts from the buffer's fresh colour, so repeated updates do not darken the
            // marker further.
            std::copy(colour.rgba, colour.rgba + 4, marker.colour);
            if (marker.stale)
                Scale4(marker.colour, kDim);
        }
    }
}

void IGraphDisplay::DrawText(DisplayInterface& display, float x, float y, const char* text)
{
    display.SetTextureMode(true);
    display.PushState();
    display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
    // Text is drawn at a third of the font's size. The position is tripled to cancel the scaling,
    // so x = 30 is passed as 90 and lands at 30 again.
    m_text.DrawString(x * 3.0f, y * 3.0f, text, true);
    display.PopState();
    display.SetTextureMode(false);
}

void IGraphDisplay::DrawMarker(DisplayInterface& display, const GraphMarker& marker)
{
    if (marker.x < 0.0f || marker.y < 0.0f)
        return;
    display.SetTextureMode(false);
    Quad(display, marker.x - 4.0f, marker.y - 4.0f, marker.x + 4.0f, marker.y + 4.0f, marker.colour);
    m_text.SetColour(marker.colour[0], marker.colour[1], marker.colour[2], marker.colour[3]);
    // On a rising curve the label goes to the lower right, otherwise to the upper right, which
    // keeps it clear of the line.
    if (marker.slope < 0.0f)
        DrawText(display, marker.x + 8.0f, marker.y + 5.0f, marker.label.c_str());
    else
        DrawText(display, marker.x + 5.0f, marker.y - 8.0f, marker.label.c_str());
}

void IGraphDisplay::Draw(DisplayInterface& display)
{
    {
        CXMutex::Hold graph(GraphLock());
        HandleChangedBuffers();
    }
    const Plot p = GetPlot();
    m_text.SetDisplay(&display);
    display.SetTextureMode(false);
    TTFont* font = m_text.GetFont();
    const float fontHeight = font ? float(font->GetHeight()) : 0.0f;

    if (m_cursorX >= 0.0f) {
        const float c[4] = {axisColour[0], axisColour[1], axisColour[2], axisColour[3] * 0.25f};
        Quad(display, m_cursorX, top, m_cursorX + 1.0f, p.bottom + 20.0f, c);
        m_text.SetColour(c[0], c[1], c[2], c[3]);
        DrawText(display, m_cursorX + 2.0f, top + 1.5f * fontHeight, m_cursorText.c_str());
    }

    float xSpan = 0.0f;
    float ySpan = 0.0f;
    {
        CXMutex::Hold graph(GraphLock());
        display.PushState();
        // The origin moves to the plot's lower left corner, so heights above it are drawn as
        // negative y.
        display.Translate(p.left + 1.0f, p.bottom - 1.0f);
        for (GraphSampleBuffer* buffer : GetBuffers()) {
            const GraphSampleBuffer::Range range = buffer->GetRange();
            // The axes cover the largest range, while each curve is scaled to its own. Curves too
            // degenerate to draw still count here.
            xSpan = std::max(xSpan, range.x);
            ySpan = std::max(ySpan, range.y);
            const Scales s = GetScales(*buffer, true);
            if (!s.usable)
                continue;
            const GraphSampleBuffer::Colour colour = buffer->GetColour();
            const float duration = buffer->GetExtent().duration;
            float previous = 0.0f;
            const int32_t columns = int32_t(p.width);
            for (int32_t i = 0; i < columns; ++i) {
                const float t = float(i) * s.xStep;
                const float v = buffer->SampleAt(t) / s.yScale + s.base;
                // Columns 0 and 1 only supply a previous height. A value outside the plot is not
                // drawn but is still remembered for the next column.
                if (i >= 2 && v >= 0.0f && v <= p.height) {
                    // Each column spans from the previous height to this one plus a pixel at both
                    // ends, so steep parts stay joined and flat ones are two pixels thick. Heights
                    // 40 and 50 give a bar from 39 to 51.
                    const float lo = std::min(v, previous) - 1.0f;
                    const float hi = std::max(v, previous) + 1.0f;
                    Quad(display, float(i - 1), -hi, float(i), -lo, colour.rgba);
                }
                previous = v;
                if (float(i + 1) * s.xStep >= duration - 1.0f)
                    break;
            }
        }
        display.PopState();
        // The axis code further down can leave swiss10 selected from the last frame.
        m_text.SetFont(Font("swiss12"));
        for (const GraphMarker& marker : m_markers)
            DrawMarker(display, marker);
        if (m_hover.x >= 0.0f)
            DrawMarker(display, m_hover);
    }

    display.SetTextureMode(false);
    m_text.SetColour(axisColour[0], axisColour[1], axisColour[2], axisColour[3]);
    if (m_xTitleText.TextOrEmpty()[0]) {
        Quad(display, p.left, p.bottom, right, p.bottom + 2.0f, axisColour);
        // The span is converted to the shown unit first, so the whole-number steps are whole in
        // that unit, while the spacing stays in pixels.
        const Ticks ticks = ChooseTicks(FormatValue(xSpan, m_xUnit).value, p.width);
        if (ticks.found) {
            m_text.SetFont(Font("swiss10"));
            int32_t k = 0;
            for (float x = p.left; x <= right; x += ticks.spacing, ++k) {
                Quad(display, x, p.bottom + 2.0f, x + 2.0f, p.bottom + 6.0f, axisColour);
                char label[32];
                std::snprintf(label, sizeof label, "%d", int32_t(float(k) * ticks.step));
                // Divided by 3 to match the reduced size in DrawText; the label is then centred on
                // the two pixel wide tick.
                const float w = float(m_text.MeasureString(label, -1)) / 3.0f;
                DrawText(display, x + 1.0f - w / 2.0f, p.bottom + 12.0f, label);
            }
        }
        font = m_text.GetFont();
        const float h = font ? float(font->GetHeight()) : 0.0f;
        DrawText(display, (right - p.left) * 0.25f + p.left, p.bottom + 10.0f + h, m_xTitleText.TextOrEmpty());
    }
    if (m_yTitleText.TextOrEmpty()[0]) {
        Quad(display, p.left, top, p.left + 2.0f, p.bottom, axisColour);
        const Ticks ticks = ChooseTicks(FormatValue(ySpan, m_yUnit).value, p.height);
        float widest = 0.0f;
        if (ticks.found) {
            m_text.SetFont(Font("swiss10"));
            int32_t k = 0;
            for (float y = p.bottom; y >= top; y -= ticks.spacing, ++k) {
                Quad(display, p.left - 4.0f, y, p.left, y + 2.0f, axisColour);
                char label[32];
                std::snprintf(label, sizeof label, "%d", int32_t(float(k) * ticks.step));
                const float w = float(m_text.MeasureString(label, -1)) / 3.0f;
                // The widest label decides how far left the axis title has to move.
                widest = std::max(widest, w);
                DrawText(display, p.left - 6.0f - w, y, label);
            }
        }
        font = m_text.GetFont();
        const float h = font ? float(font->GetHeight()) : 0.0f;
        display.PushState();
        display.Translate(p.left - widest - 2.0f - h, p.bottom - p.height * 0.25f);
        // A quarter turn makes the title read upward. It turns about the origin, so the
        // translation above sets its place and the text is drawn at 0, 0.
        display.Rotate(-1.570795f);
        DrawText(display, 0.0f, 0.0f, m_yTitleText.TextOrEmpty());
        display.PopState();
    }
    display.SetTextureMode(true);
    IElement::Draw(display);
}

// ---- pointer -------------------------------------------------------------------

void IGraphDisplay::ReleasePointer(uint64_t pointer)
{
    m_cursorX = -1.0f;
    m_hover.x = m_hover.y = -1.0f;
    IElement::ReleasePointer(pointer);
}

void IGraphDisplay::Refuse()
{
    if (UIWindowSystem* system = GetWindowSystem())
        system->TriggerSoundEvent("cancel");
}

bool IGraphDisplay::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    // The hover state is rebuilt from nothing on each mouse event, so it vanishes as soon as the
    // pointer leaves a curve.
    m_cursorX = -1.0f;
    m_hover.x = m_hover.y = -1.0f;
    // Only the change from up to down counts, so holding the button does not pin or remove
    // repeatedly.
    const bool press = (flags & UIMouse::kLeftDown) && !(flags & UIMouse::kLeftWasDown);
    bool refused = false;
    {
        CXMutex::Hold graph(GraphLock());
        bool hitMarker = false;
        // Pinned markers are tried before curves, so a press on one removes it and does not pin
        // another on top.
        for (auto it = m_markers.begin(); it != m_markers.end(); ++it) {
            if (std::fabs(it->x - point.x) <= 5.0f && std::fabs(it->y - point.y) <= 5.0f) {
                // Copied before the erase, which invalidates the iterator; the loop ends right
                // after for the same reason.
                m_hover = *it;
                if (press)
                    m_markers.erase(it);
                hitMarker = true;
                break;
            }
        }
        const Plot p = GetPlot();
        for (GraphSampleBuffer* buffer : GetBuffers()) {
            if (hitMarker)
                break;
            const Scales s = GetScales(*buffer, false);
            if (!s.usable)
                continue;
            float t = (point.x - p.left) * s.xStep;
            if (t < 0.0f || t > buffer->GetExtent().duration)
                continue;
            // Times snap down to tenths when a pixel covers less than one unit of time, otherwise
            // to whole units. At 0.25 per pixel, pixel 37 is 9.25 and becomes 9.2.
            t = s.xStep < 1.0f ? std::floor(t * 10.0f) / 10.0f : std::floor(t);
            const float v = buffer->SampleAt(t);
            // A hit lies within a thirty-fifth of the plot height, 10 pixels for a height of 350.
            // The first buffer that matches wins.
            if (!(std::fabs(p.bottom - (v / s.yScale + s.base) - point.y) < p.height / 35.0f))
                continue;
            m_hover = GraphMarker();
            m_hover.time = t;
            m_hover.buffer = buffer;
            const GraphSampleBuffer::Colour colour = buffer->GetColour();
            std::copy(colour.rgba, colour.rgba + 4, m_hover.colour);
            // The tolerance is a hundredth of the plot width expressed as time: 400 pixels at 0.25
            // per pixel give 1 unit.
            if (SnapToMarker(m_hover, *buffer, p.width / 100.0f * s.xStep)) {
                m_cursorX = m_hover.x;
                char text[32];
                std::snprintf(text, sizeof text, "%.1f", double(m_hover.time));
                m_cursorText = text;
            } else {
                ComputeMarkerPosition(m_hover, *buffer);
            }
            if (press) {
                if (m_markers.size() < kMaxMarkers) {
                    m_markers.push_back(m_hover);
                    // The pinned copy is drawn from now on, so the hover marker is hidden to avoid
                    // drawing it twice.
                    m_hover.x = m_hover.y = -1.0f;
                } else {
                    refused = true;
                }
            }
            break;
        }
    }
    // The sound waits until the graph lock has been released.
    if (refused)
        Refuse();
    return IElement::OnMouseButton(pointer, point, flags);
}

// ---- layout ----------------------------------------------------------------------

namespace {

IElement* MakeGraph(const LayoutElementRequest&) { return new IGraphDisplay(); }

} // namespace

// Lets a layout create this widget by the name "graph"; each request gets a new element.
void RegisterGraphLayoutElements() { RegisterLayoutElement("graph", MakeGraph); }
