#pragma once

#include "sync/CXMutex.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

// The display settings of one series: the unit of its values (0 none, 1 to 16
// the unit kinds of the unit display: mm, cm, m, km, in, ft, mi, m/s, km/h,
// mph, N, kN, g, lbf, kPa, psi), the spans a plot shows, how those spans grow
// when a sample leaves them (a factor of 1 or less: no growth) and its colour.
struct GraphDisplaySettings
{
    uint8_t unit = 0;
    float xRange = 0.0f;
    float yRange = 0.0f;
    float xGrowth = 0.0f;
    float yGrowth = 0.0f;
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// One series of values sampled at a fixed time step, for plotting: the value
// at time t lives in slot t / step. Producers (a running train's speeds and
// forces, an engine's effort curves) add samples on their own thread; plots
// are Attachments that hear when the buffer is truncated, changes its settings
// or dies, and read the samples when they draw. A buffer may be shown by
// several plots, and a plot shows several buffers; the relation is kept on
// both sides (a buffer is in an attachment's list exactly when the attachment
// is in the buffer's set).
//
// Samples land in their own slot; a sample beyond the end is preceded by a
// straight-line fill from the last stored value (zeros in an empty buffer).
// SampleAt interpolates between slots and reads the last sample in the last
// step; 0 before the start, past the end and in an empty buffer.
//
// Lock order: the process-wide graph lock (GraphLock()), then a buffer's own
// lock; never the reverse. Both are re-entrant for their holder. AddSample
// stores under the buffer's lock only and gives it up before it takes the
// graph lock to tell of grown ranges. SetGrowth, AllowNegative, the getters
// and SampleAt take the buffer's lock only. SetColour, SetRange, SetUnit and
// Truncate take both and notify while holding both. Attachment callbacks run
// under the graph lock (and, except after AddSample, the buffer's lock too).
class GraphSampleBuffer
{
public:
    // Observes buffers; every plot of buffers derives from it. An override of
    // Attach, Detach, DetachAll or OnBufferDestroyed calls the base behaviour.
    class Attachment
    {
    public:
        Attachment() = default;
        // Detaches from every buffer.
        virtual ~Attachment();
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;

        // False (and no change) when the buffer is already attached.
        virtual bool Attach(GraphSampleBuffer* buffer);
        // False when the buffer is not attached.
        virtual bool Detach(GraphSampleBuffer* buffer);
        virtual void DetachAll();
        // Called with the graph lock held; the base forgets the buffer.
        virtual void OnBufferDestroyed(GraphSampleBuffer* buffer);
        virtual void OnBufferTruncated(GraphSampleBuffer*, float) {}
        virtual void OnBufferSettingsChanged(GraphSampleBuffer*) {}

        // In the order of attaching; read under the graph lock.
        const std::vector<GraphSampleBuffer*>& GetBuffers() const { return m_buffers; }
        bool IsAttached(const GraphSampleBuffer* buffer) const;

    private:
        void DetachAllBase();

        std::vector<GraphSampleBuffer*> m_buffers;
    };

    explicit GraphSampleBuffer(float step);
    // Tells every attachment (under both locks) before the memory goes.
    ~GraphSampleBuffer();
    GraphSampleBuffer(const GraphSampleBuffer&) = delete;
    GraphSampleBuffer& operator=(const GraphSampleBuffer&) = delete;

    // Nothing for a negative time, or a negative value unless allowed.
    void AddSample(float time, float value);
    // Drops the samples from slot time / step on; 0 clears the buffer.
    void Truncate(float time);
    // Only while the buffer holds no samples.
    void AllowNegative();
    float SampleAt(float time);

    struct Extent
    {
        float duration;
        float peak;
    };
    Extent GetExtent();
    struct Range
    {
        float x;
        float y;
    };
    Range GetRange();
    struct Colour
    {
        float rgba[4];
    };
    Colour GetColour();
    uint8_t GetUnit();
    bool IsSigned();
    float GetStep() const { return m_step; }
    size_t GetSampleCount();
    std::vector<float> CopySamples();

    void SetColour(const float colour[4]);
    // fitToData raises the spans to the current duration and peak first;
    // reserve makes room for the slots the time span needs.
    void SetRange(Range range, bool fitToData, bool reserve);
    void SetGrowth(float xGrowth, float yGrowth);
    void SetUnit(uint8_t unit);

private:
    GraphDisplaySettings& Settings();
    std::vector<Attachment*> AttachmentsInOrder() const { return {m_attachments.begin(), m_attachments.end()}; }

    CXMutex m_lock;
    std::vector<float> m_samples;
    const float m_step;
    float m_peak = 0.0f;
    bool m_allowNegative = false;
    std::unique_ptr<GraphDisplaySettings> m_settings;
    std::set<Attachment*> m_attachments;
};

// The one lock of every buffer's attachment set, every attachment's buffer
// list and what plots read from their buffers.
CXMutex& GraphLock();
