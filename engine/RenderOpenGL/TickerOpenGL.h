#pragma once

#include <cstdint>
#include <vector>

namespace E2 {

// A diagnostic overlay drawn into a window's back buffer just before it is
// presented: the last 256 draw and swap intervals as two graphs over a
// scale with the smallest and largest interval seen, and two hands, one
// turning once a second of wall-clock time and one once every 60 presented
// frames, so a steady 60 frames a second keeps them in step and a hitch
// shows as a drift. Its own GLSL 330 program, vertex array and two dynamic
// buffers; only the thread that swaps the window uses it, with its context
// current.
class TickerOpenGL
{
public:
    static constexpr int32_t kVertices = 1064;
    static constexpr int32_t kIndices = 78;
    static constexpr int32_t kSamples = 256;
    static constexpr int32_t kFirstLineVertex = 28;
    static constexpr float kFramePeriod = 1.0f / 60.0f;

    // Vertex layout: position (3 floats), colour (4 normalised bytes r g b a).
    struct Vertex
    {
        float x, y, z;
        uint8_t colour[4];
    };
    static_assert(sizeof(Vertex) == 16, "a ticker vertex is 16 bytes");

    TickerOpenGL();
    virtual ~TickerOpenGL();
    TickerOpenGL(const TickerOpenGL&) = delete;
    TickerOpenGL& operator=(const TickerOpenGL&) = delete;

    // Compiles and links the program, makes the vertex array and buffers;
    // false on a failed compile or link (with a log line).
    bool Create();
    // Updates the geometry for the time now (seconds) and draws it.
    void Draw();
    void DrawAt(double now);
    // Forgets its GL objects without deleting them: their context is gone.
    void Abandon() { m_program = m_vertexArray = m_vertexBuffer = m_indexBuffer = 0; }
    // Right after the buffers were swapped.
    void MarkSwap();
    void MarkSwapAt(double now);

    // The geometry for the time now, without drawing (the CPU side of Draw).
    void Update(double now);
    const std::vector<Vertex>& GetVertices() const { return m_vertices; }
    const std::vector<uint16_t>& GetIndices() const { return m_indices; }
    int32_t GetSampleIndex() const { return m_sample; }
    // Where an interval of t seconds is drawn, in the unit box.
    static float GraphHeight(float seconds) { return seconds / kFramePeriod * 0.4f + 0.05f; }
    // The clock the ticker reads (seconds of the performance counter).
    static double Now();
    // The process-wide count of frames that drives the second hand.
    static int32_t GetFrameCounter();
    static void SetFrameCounter(int32_t frames);

private:
    void Hand(int32_t firstVertex, int32_t firstIndex, float centreX, float centreY, double angle);

    uint32_t m_program = 0;
    uint32_t m_vertexArray = 0;
    uint32_t m_vertexBuffer = 0;
    uint32_t m_indexBuffer = 0;
    std::vector<Vertex> m_vertices;
    std::vector<uint16_t> m_indices;
    int32_t m_sample = 0;
    float m_drawIntervals[kSamples] = {};
    float m_swapIntervals[kSamples] = {};
    double m_lastDraw;
    double m_lastSwap;
};

} // namespace E2
