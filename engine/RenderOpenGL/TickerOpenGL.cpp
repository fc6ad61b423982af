/*
 * Builds and draws a small timing overlay in the lower right corner of the window. Create makes
 * the GL objects once; after that each DrawAt rebuilds all the geometry on the CPU through Update,
 * uploads it and draws the triangles, then the lines. Intervals sit in two rings that share one
 * write position: Update stores the draw interval and moves the position on, and MarkSwapAt then
 * fills the swap interval for the next draw. The frame count behind the second hand is shared by
 * all tickers of the process.
 */
#include "TickerOpenGL.h"

#include "log/ZelLogChannel.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cfloat>
#include <string>

namespace E2 {

namespace ticker {

// Positions pass through unchanged, so Update has to deliver them in clip space already. The input
// names must match those bound in Create.
constexpr const char* kVertexShader = "#version 330\nin  vec3 position;\nin  vec4 color;\nout vec4 fpColor;\nvoid "
                                      "main(void)\n{\n  gl_Position = vec4(position, 1.0);\n  fpColor = color;\n}\n";
constexpr const char* kFragmentShader = "#version 330\nin  vec4 fpColor;\nout vec4 fragColor;\nvoid main(void)\n{\n  "
                                        "fragColor = fpColor;\n}\n";

// The hand's outline before it is turned, scaled and placed.
constexpr float kHand[12][2] = {{0.0f, 0.0f},   {0.0f, 0.8f},    {-0.03f, 0.85f}, {-0.02f, 0.91f},
                                {0.02f, 0.91f}, {0.03f, 0.85f},  {0.08f, 0.05f},  {0.08f, -0.05f},
                                {0.03f, -0.13f}, {-0.03f, -0.13f}, {-0.08f, -0.05f}, {-0.08f, 0.05f}};
// Twelve triangles: a fan from the centre round the outline, and the head's
// base once more so the head is solid.
constexpr uint16_t kHandTriangles[36] = {0, 1, 2, 0, 2, 3, 0, 3, 4,  0, 4,  5,  0, 5,  6,  0, 6, 7,
                                         0, 7, 8, 0, 8, 9, 0, 9, 10, 0, 10, 11, 0, 11, 1, 1, 2, 5};

// Every Update on any ticker adds one, so two tickers drawing at once turn the second hand twice
// as fast.
std::atomic<int32_t> g_frames{0};

TickerOpenGL::Vertex At(float x, float y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return {x, y, 0.0f, {r, g, b, a}};
}

// Returns a shader the caller must delete, or 0 when creation or compilation failed, in which case
// nothing is left behind.
GLuint Compile(GLenum type, const char* text)
{
    const GLuint shader = glCreateShader(type);
    if (shader == 0)
        return 0;
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The length includes the terminating null, so 1 means an empty log. The log is written out
    // before the status is known, so warnings of a successful compile show as well.
    if (length > 1) {
        std::string log(size_t(length), '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        Zel::LogWarning("TickerOpenGL::Create> %s", log.c_str());
    }
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace ticker

double TickerOpenGL::Now()
{
    using namespace std::chrono;
    // A steady clock never steps back, so intervals cannot turn negative when the system time is
    // changed.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int32_t TickerOpenGL::GetFrameCounter()
{
    return ticker::g_frames.load();
}

void TickerOpenGL::SetFrameCounter(int32_t frames)
{
    ticker::g_frames.store(frames);
}

// Members are initialised in the order they are declared, so m_lastDraw has to stay declared
// before m_lastSwap, which copies it. The first intervals are measured from construction.
TickerOpenGL::TickerOpenGL() : m_lastDraw(Now()), m_lastSwap(m_lastDraw) {}

// The program name stands for all four objects: it is 0 after Abandon or a failed Create, and then
// nothing is deleted. glDeleteProgram is a GLEW function pointer, null until GLEW has loaded it.
TickerOpenGL::~TickerOpenGL()
{
    // GL objects go only with their context current.
    if (!glDeleteProgram || !m_program)
        return;
    glDeleteProgram(m_program);
    glDeleteVertexArrays(1, &m_vertexArray);
    const GLuint buffers[2] = {m_vertexBuffer, m_indexBuffer};
    glDeleteBuffers(2, buffers);
}

bool TickerOpenGL::Create()
{
    const GLuint vs = ticker::Compile(GL_VERTEX_SHADER, ticker::kVertexShader);
    const GLuint fs = vs ? ticker::Compile(GL_FRAGMENT_SHADER, ticker::kFragmentShader) : 0;
    if (!vs || !fs) {
        if (vs)
            glDeleteShader(vs);
        Zel::LogError("TickerOpenGL::Create> the ticker's shaders did not compile");
        return false;
    }
    m_program = glCreateProgram();
    glAttachShader(m_program, vs);
    glAttachShader(m_program, fs);
    // Attribute locations take effect only at the next link, so both are bound before it. They
    // must agree with the indices 0 and 1 set up below.
    glBindAttribLocation(m_program, 0, "position");
    glBindAttribLocation(m_program, 1, "color");
    glLinkProgram(m_program);
    // A shader that is still attached would live on until the program goes; detached, it is freed
    // by the deletes that follow.
    glDetachShader(m_program, vs);
    glDetachShader(m_program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = GL_FALSE;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        Zel::LogError("TickerOpenGL::Create> the ticker's program did not link");
        glDeleteProgram(m_program);
        // Zero makes DrawAt and the destructor skip a ticker that was not built.
        m_program = 0;
        return false;
    }
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glGenBuffers(1, &m_vertexBuffer);
    // glVertexAttribPointer records the buffer bound at that moment, so this binding has to come
    // before the attribute calls.
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, kVertices * sizeof(Vertex), nullptr, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    // The colour starts after three floats, at byte 12, and is normalised, so 255 reaches the
    // shader as 1.0.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glGenBuffers(1, &m_indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, kIndices * sizeof(uint16_t), nullptr, GL_DYNAMIC_DRAW);
    // The index buffer binding belongs to the vertex array, so the array is unbound first;
    // clearing the index buffer while it was bound would remove it from the array.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

// Writes 12 vertices and 36 indices from the given positions. Each outline point is turned, shrunk
// to a quarter and moved: at angle 0 with centre (0, 0.5), the point (0, 0.8) lands at (0.25,
// 0.95), and a quarter turn clockwise brings it to (0.45, 0.75).
void TickerOpenGL::Hand(int32_t firstVertex, int32_t firstIndex, float centreX, float centreY, double angle)
{
    const float c = float(std::cos(angle));
    const float s = float(std::sin(angle));
    for (int32_t i = 0; i < 12; ++i) {
        const float x = ticker::kHand[i][0];
        const float y = ticker::kHand[i][1];
        const float rx = (x * c - y * s) * 0.25f + centreX + 0.25f;
        const float ry = (x * s + y * c) * 0.25f + centreY + 0.25f;
        m_vertices[size_t(firstVertex + i)] = ticker::At(rx, ry, 255, 0, 0, 255);
    }
    for (int32_t i = 0; i < 36; ++i)
        m_indices[size_t(firstIndex + i)] = uint16_t(firstVertex + ticker::kHandTriangles[i]);
}

// Fills 4 background vertices, 2 x 12 for the hands, 2 x 510 for the graphs and 16 for the scale,
// together kVertices. The indices are 6 + 2 x 36 = 78.
void TickerOpenGL::Update(double now)
{
    constexpr double kTurn = -2.0 * 3.14159265358979323846;
    if (m_vertices.empty()) {
        m_vertices.resize(kVertices);
        m_indices.resize(kIndices);
    }
    // Background.
    m_vertices[0] = ticker::At(0, 0, 128, 0, 128, 128);
    m_vertices[1] = ticker::At(1, 0, 128, 0, 128, 128);
    m_vertices[2] = ticker::At(1, 1, 128, 0, 128, 128);
    m_vertices[3] = ticker::At(0, 1, 128, 0, 128, 128);
    const uint16_t background[6] = {0, 1, 2, 0, 2, 3};
    std::copy(background, background + 6, m_indices.begin());

    // Overwrites the oldest draw interval. The swap interval in the same slot was put there by
    // MarkSwapAt after the previous draw.
    m_drawIntervals[m_sample] = float(now - m_lastDraw);
    m_lastDraw = now;

    Hand(4, 6, 0.0f, 0.5f, now * kTurn);
    // Takes the count before the increment. Dividing as double keeps the fraction, so frame 15
    // stands a quarter turn from the top.
    const int32_t frames = ticker::g_frames.fetch_add(1);
    Hand(16, 42, 0.5f, 0.5f, (double(frames) / 60.0) * kTurn);

    // The graphs, newest sample at the right.
    float smallest = FLT_MAX;
    // Both graphs feed one range. Slots not yet written hold 0, so smallest stays 0 until the
    // rings have filled.
    float largest = 0.0f;
    int32_t v = kFirstLineVertex;
    for (int32_t graph = 0; graph < 2; ++graph) {
        const float* samples = graph == 0 ? m_drawIntervals : m_swapIntervals;
        const uint8_t shade = graph == 0 ? 0 : 255;
        auto point = [&](int32_t back) {
            // Adding kSamples keeps the index from going negative: with m_sample 3 and back 5 it
            // reads slot (3 - 5 + 256) % 256 = 254.
            const float t = samples[(m_sample - back + kSamples) % kSamples];
            smallest = std::min(smallest, t);
            largest = std::max(largest, t);
            return ticker::At(0.95f - (float(back) / 256.0f) * 0.9f, GraphHeight(t), shade, shade, shade, 255);
        };
        // GL_LINES needs both ends of every segment, so 256 samples become 255 segments and 510
        // vertices a graph.
        for (int32_t k = 0; k < kSamples - 1; ++k) {
            m_vertices[size_t(v++)] = point(k);
            m_vertices[size_t(v++)] = point(k + 1);
        }
    }
    // The scale.
    auto line = [&](float x0, float y0, float x1, float y1, uint8_t r, uint8_t g, uint8_t b) {
        m_vertices[size_t(v++)] = ticker::At(x0, y0, r, g, b, 255);
        m_vertices[size_t(v++)] = ticker::At(x1, y1, r, g, b, 255);
    };
    // These eight lines bring v exactly to kVertices. A further line needs a larger kVertices, as
    // the writes are not bounds-checked.
    line(0.05f, 0.05f, 0.95f, 0.05f, 160, 160, 160);
    line(0.95f, 0.05f, 0.95f, 0.95f, 160, 160, 160);
    for (const float y : {0.5f, 0.8f, 1.2f, 1.6f})
        line(0.87f, y, 0.97f, y, 160, 160, 160);
    line(0.05f, GraphHeight(smallest), 0.95f, GraphHeight(smallest), 0, 255, 0);
    line(0.05f, GraphHeight(largest), 0.95f, GraphHeight(largest), 255, 0, 0);

    // Moves on only after the graphs have read the newest slot, so the swap that follows this draw
    // is stored for the next one.
    m_sample = (m_sample + 1) % kSamples;
    // Maps the unit box to x 0.55 to 1 and y -1 to -0.5. Every vertex has been written afresh
    // above; one kept from the last call would be mapped twice.
    for (Vertex& vertex : m_vertices) {
        vertex.x = 0.45f * vertex.x + 0.55f;
        vertex.y = 0.5f * vertex.y - 1.0f;
        vertex.z = 0.0f;
    }
}

void TickerOpenGL::Draw()
{
    DrawAt(Now());
}

void TickerOpenGL::DrawAt(double now)
{
    if (!m_program)
        return;
    glUseProgram(m_program);
    glBindVertexArray(m_vertexArray);
    // Culling stays off and blending on for draw buffer 0 after the call; only the program, vertex
    // array and array buffer are unbound at the end.
    glDisable(GL_CULL_FACE);
    glBlendEquation(GL_FUNC_ADD);
    glEnablei(GL_BLEND, 0);
    glBlendFunci(0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Update(now);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    // Fresh storage of the same size lets the driver keep the old contents for a draw still in
    // flight rather than wait for it.
    glBufferData(GL_ARRAY_BUFFER, kVertices * sizeof(Vertex), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, kVertices * sizeof(Vertex), m_vertices.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, kIndices * sizeof(uint16_t), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, kIndices * sizeof(uint16_t), m_indices.data());
    glDrawElements(GL_TRIANGLES, kIndices, GL_UNSIGNED_SHORT, nullptr);
    // The lines are not indexed: everything from vertex 28 on is taken in pairs, 1036 vertices for
    // 518 lines, over the triangles already drawn.
    glDrawArrays(GL_LINES, kFirstLineVertex, kVertices - kFirstLineVertex);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}

void TickerOpenGL::MarkSwap()
{
    MarkSwapAt(Now());
}

void TickerOpenGL::MarkSwapAt(double now)
{
    // Expected once after each draw. If a draw goes by without it, the slot keeps its value from
    // 256 draws earlier.
    m_swapIntervals[m_sample] = float(now - m_lastSwap);
    m_lastSwap = now;
}

} // namespace E2
