#pragma once

#include "element/IElement.h"
#include "series/GraphSampleBuffer.h"
#include "text/TTFontPath.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// One value pinned on (or hovered over) a curve of a graph.
struct GraphMarker
{
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float slope = 0.0f; // pixels per time unit; only picks the label's side
    float x = -1.0f;
    float y = -1.0f;
    std::string label;
    float time = 0.0f;
    GraphSampleBuffer* buffer = nullptr; // not owned
    bool stale = false;                  // its buffer was cut before its time
};

// A plot of GraphSampleBuffers as curves over time, with optional labelled
// axes, and value markers that the user pins by clicking a curve (at most 20;
// clicking a pinned one takes it off). Made by the layout keyword "graph"
// (RegisterGraphLayoutElements) or directly by its owner, which attaches the
// buffers, sets the axis titles and units and the unit system values are shown
// in (0 metric, 1 and 2 imperial, 3 metric with m/s).
//
// A newly attached buffer takes the next colour of a six-colour palette; from
// the seventh on, colours move halfway toward the palette's colours.
//
// Threads: producers may add samples, truncate and change settings on their
// own threads. Every read of the attached buffers, the markers and the set of
// changed buffers happens under the graph lock (GraphLock()), taken before any
// buffer's lock; buffer callbacks (which arrive with the graph lock held, maybe
// on a producer's thread) only record what changed, and Draw does the work.
// Everything else is the interface thread's.
class IGraphDisplay : public IElement, public GraphSampleBuffer::Attachment
{
public:
    static constexpr size_t kMaxMarkers = 20;
    static constexpr float kPalette[6][4] = {{1, 1, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 1},
                                             {0, 1, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}};

    IGraphDisplay();
    ~IGraphDisplay() override;

    // IElement
    void ReleasePointer(uint64_t pointer) override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;

    // GraphSampleBuffer::Attachment
    bool Attach(GraphSampleBuffer* buffer) override;
    bool Detach(GraphSampleBuffer* buffer) override;
    void DetachAll() override;
    void OnBufferDestroyed(GraphSampleBuffer* buffer) override;
    void OnBufferTruncated(GraphSampleBuffer* buffer, float time) override;
    void OnBufferSettingsChanged(GraphSampleBuffer* buffer) override;

    // A title with a unit shows "title (unit)"; an empty title shows the
    // unit's name; unit 0 shows the title alone.
    void SetAxisTitles(const Zel::PString& xTitle, uint8_t xUnit, const Zel::PString& yTitle, uint8_t yUnit);
    // Rewrites every marker's label and the titles' unit names.
    void SetUnitSystem(uint8_t system);
    void ClearMarkers();

    struct Formatted
    {
        float value;
        std::string text;
    };
    // The value in the current system's unit and "%.2f unit" of it; a unitless
    // value stays as it is, as "%.2f".
    Formatted FormatValue(float value, uint8_t unit) const;

    // Colours of the axes, their labels and the cursor; owners may write it.
    float axisColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool snapToMarkers = true;

    // Read-outs (the interface thread, or a caller holding the graph lock).
    const Zel::PString& GetXTitleText() const { return m_xTitleText; }
    const Zel::PString& GetYTitleText() const { return m_yTitleText; }
    uint8_t GetUnitSystem() const { return m_unitSystem; }
    uint32_t GetColourCount() const { return m_colourCount; }
    float GetCursorX() const { return m_cursorX; }
    const std::string& GetCursorText() const { return m_cursorText; }
    const GraphMarker& GetHover() const { return m_hover; }
    std::vector<GraphMarker> CopyMarkers() const;

    // The plot area inside the element, and a buffer's scales in it.
    struct Plot
    {
        float left;   // L
        float bottom; // B
        float width;  // W
        float height; // H
    };
    Plot GetPlot() const;
    struct Scales
    {
        bool usable; // false when a range, the width or the height is 0 or less
        float xStep; // time per pixel
        float yScale; // value per pixel
        float base;  // pixels from the bottom to the value 0
    };
    Scales GetScales(GraphSampleBuffer& buffer, bool roundBase) const;

    // The colour the n-th newly attached buffer gets.
    static void PaletteColour(uint32_t n, float out[4]);

    // Places the marker on its curve (position, slope, label).
    void ComputeMarkerPosition(GraphMarker& marker, GraphSampleBuffer& buffer);
    // Moves the marker onto the time of the nearest pinned marker closer than
    // the tolerance; true when one was.
    bool SnapToMarker(GraphMarker& marker, GraphSampleBuffer& buffer, float tolerance);

    // The tick step of an axis of the given pixel length showing span units:
    // the first step whose spacing lies strictly between 25 and 100 pixels.
    struct Ticks
    {
        bool found;
        float step;
        float spacing;
    };
    static Ticks ChooseTicks(float span, float length);

private:
    void HandleChangedBuffers();
    void DrawMarker(DisplayInterface& display, const GraphMarker& marker);
    void DrawText(DisplayInterface& display, float x, float y, const char* text);
    void RemoveMarkersOf(const GraphSampleBuffer* buffer);
    void Refuse();
    Zel::PString UnitName(uint8_t unit) const;

    TTFontPath m_text;
    uint8_t m_xUnit = 0;
    Zel::PString m_xTitle;
    Zel::PString m_xTitleText;
    uint8_t m_yUnit = 0;
    Zel::PString m_yTitle;
    Zel::PString m_yTitleText;
    uint8_t m_unitSystem = 0;
    uint32_t m_colourCount = 0;
    float m_cursorX = -1.0f;
    std::string m_cursorText;
    GraphMarker m_hover;
    std::vector<GraphMarker> m_markers;
    std::set<GraphSampleBuffer*> m_changedBuffers;
};

// Registers the layout keyword "graph" with the dialog layout reader.
void RegisterGraphLayoutElements();
