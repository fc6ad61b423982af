/*
 * Stores a series of values in fixed time slots and keeps buffers and the plots that watch them
 * linked on both sides. A producer's sample passes the checks, is written to its slot after the
 * gap before it is filled, and may widen the shown spans; watchers hear of that once the buffer's
 * lock is given up. Truncating, recolouring and setting ranges notify with both locks held. The
 * attachment set changes only under both locks together, so holding either one is enough to read
 * it.
 */
#include "series/GraphSampleBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A sample this many slots in is refused: a stray time must not make a
// producer allocate without bound (16 M slots: 64 MB of floats).
constexpr double kMaxSlots = double(1u << 24);

CXMutex& MakeGraphLock()
{
    // A function-local static is built on first use, so the lock is ready even for a static object
    // elsewhere that attaches a buffer before main.
    static CXMutex lock;
    return lock;
}

// Made before main so that two threads never race to make it.
[[maybe_unused]] CXMutex& g_graphLockAtStart = MakeGraphLock();

} // namespace

CXMutex& GraphLock() { return MakeGraphLock(); }

// ---- Attachment --------------------------------------------------------------

GraphSampleBuffer::Attachment::~Attachment() { DetachAllBase(); }

bool GraphSampleBuffer::Attachment::IsAttached(const GraphSampleBuffer* buffer) const
{
    return std::find(m_buffers.begin(), m_buffers.end(), buffer) != m_buffers.end();
}

bool GraphSampleBuffer::Attachment::Attach(GraphSampleBuffer* buffer)
{
    if (!buffer)
        return false;
    // One hold covers the check and both insertions, so two threads attaching the same buffer
    // cannot list it twice.
    CXMutex::Hold graph(GraphLock());
    if (IsAttached(buffer))
        return false;
    m_buffers.push_back(buffer);
    CXMutex::Hold own(buffer->m_lock);
    buffer->m_attachments.insert(this);
    return true;
}

bool GraphSampleBuffer::Attachment::Detach(GraphSampleBuffer* buffer)
{
    CXMutex::Hold graph(GraphLock());
    // Until it is found in the list the pointer is only compared, so a null or already forgotten
    // buffer gives false without being dereferenced.
    auto it = std::find(m_buffers.begin(), m_buffers.end(), buffer);
    if (it == m_buffers.end())
        return false;
    {
        CXMutex::Hold own(buffer->m_lock);
        buffer->m_attachments.erase(this);
    }
    m_buffers.erase(it);
    return true;
}

void GraphSampleBuffer::Attachment::DetachAll() { DetachAllBase(); }

// Not virtual, so the destructor can rely on it. The loop erases only the buffers' side of the
// relation; the list is cleared afterwards, because erasing from it while walking it would
// invalidate the iteration.
void GraphSampleBuffer::Attachment::DetachAllBase()
{
    CXMutex::Hold graph(GraphLock());
    for (GraphSampleBuffer* buffer : m_buffers) {
        CXMutex::Hold own(buffer->m_lock);
        buffer->m_attachments.erase(this);
    }
    m_buffers.clear();
}

void GraphSampleBuffer::Attachment::OnBufferDestroyed(GraphSampleBuffer* buffer)
{
    auto it = std::find(m_buffers.begin(), m_buffers.end(), buffer);
    if (it != m_buffers.end())
        m_buffers.erase(it);
}

// ---- GraphSampleBuffer ---------------------------------------------------------

GraphSampleBuffer::GraphSampleBuffer(float step) : m_step(step) {}

GraphSampleBuffer::~GraphSampleBuffer()
{
    CXMutex::Hold graph(GraphLock());
    CXMutex::Hold own(m_lock);
    // Walks a copy of the set, so a callback that detaches an attachment does not disturb the
    // loop.
    for (Attachment* attachment : AttachmentsInOrder())
        attachment->OnBufferDestroyed(this);
    m_attachments.clear();
    m_settings.reset();
}

// Makes the settings on the first write. Callers hold m_lock, otherwise two threads could each
// make one and lose a write.
GraphDisplaySettings& GraphSampleBuffer::Settings()
{
    if (!m_settings)
        m_settings = std::make_unique<GraphDisplaySettings>();
    return *m_settings;
}

void GraphSampleBuffer::AddSample(float time, float value)
{
    if (!std::isfinite(time) || !std::isfinite(value) || time < 0.0f || !(m_step > 0.0f))
        return;
    bool grew = false;
    {
        CXMutex::Hold own(m_lock);
        if (value < 0.0f && !m_allowNegative)
            return;
        const double slotValue = double(time) / double(m_step);
        // Compared as a double before the cast, since converting a value too large for size_t is
        // undefined. With a step of 0.1 a time of 1e9 asks for about 1e10 slots, far above
        // 16777216.
        if (slotValue >= kMaxSlots) {
            std::fprintf(stderr, "GraphSampleBuffer::AddSample> time %g lies beyond the buffer's %g slots\n",
                         double(time), kMaxSlots);
            return;
        }
        const size_t slot = size_t(slotValue);
        if (slot > m_samples.capacity() && m_samples.capacity() > 0)
            m_samples.reserve(m_samples.capacity() * 2);
        // Only rises here: overwriting the largest sample with a smaller one keeps the old peak
        // until Truncate recomputes it.
        m_peak = std::max(m_peak, std::fabs(value));
        if (slot < m_samples.size()) {
            m_samples[slot] = value;
        } else if (m_samples.empty()) {
            m_samples.assign(slot, 0.0f);
            m_samples.push_back(value);
        } else {
            // A straight line from the last stored slot to this one.
            const float last = m_samples.back();
            const size_t from = m_samples.size() - 1;
            const float span = float(slot - from);
            // With {1, 2} stored and 10 arriving for slot 5, from is 1 and span is 4, so slots 2
            // to 4 get 4, 6 and 8 before the 10 is appended.
            for (size_t j = 1; m_samples.size() < slot; ++j)
                m_samples.push_back(last + (value - last) * float(j) / span);
            m_samples.push_back(value);
        }
        if (m_settings) {
            GraphDisplaySettings& s = *m_settings;
            bool grewX = false;
            bool grewY = false;
            if (s.xGrowth > 1.0f && time > s.xRange) {
                // One multiplication per sample, however far out it lies: a span of 100 with
                // growth 1.2 becomes 120 for a time of 101 and for a time of 500 alike.
                s.xRange *= s.xGrowth;
                grewX = true;
            }
            if (s.yGrowth > 1.0f && value > s.yRange) {
                s.yRange *= s.yGrowth;
                grewY = true;
            }
            // A negative value can't pass the test above against a positive span, so its magnitude
            // is compared here: -15 against 10 with growth 2 gives 20.
            if (!grewX && !grewY && m_allowNegative && value < 0.0f && s.yGrowth > 1.0f &&
                std::fabs(value) > s.yRange) {
                s.yRange *= s.yGrowth;
                grewY = true;
            }
            grew = grewX || grewY;
        }
    }
    // The buffer's lock is released by now. Taking the graph lock while still holding it would
    // reverse the lock order and could deadlock with a thread that is drawing.
    if (grew) {
        CXMutex::Hold graph(GraphLock());
        for (Attachment* attachment : AttachmentsInOrder())
            attachment->OnBufferSettingsChanged(this);
    }
}

void GraphSampleBuffer::Truncate(float time)
{
    CXMutex::Hold graph(GraphLock());
    CXMutex::Hold own(m_lock);
    if (!(time > 0.0f) || !(m_step > 0.0f)) {
        // Zero, a negative time or a NaN clears the buffer.
        m_samples.clear();
        m_peak = 0.0f;
    } else {
        const double slot = double(time) / double(m_step);
        // The slot at the cut goes too: time 3 with step 1 keeps slots 0, 1 and 2. A cut beyond
        // the end changes no sample but is still announced below.
        if (slot < double(m_samples.size()))
            m_samples.resize(size_t(slot));
        float peak = 0.0f;
        for (float v : m_samples)
            peak = std::max(peak, std::fabs(v));
        m_peak = peak;
    }
    for (Attachment* attachment : AttachmentsInOrder())
        attachment->OnBufferTruncated(this, time);
}

void GraphSampleBuffer::AllowNegative()
{
    CXMutex::Hold own(m_lock);
    // Samples already refused for their sign can't be recovered, so the permission must come
    // first. It survives a later Truncate.
    if (m_samples.empty())
        m_allowNegative = true;
}

float GraphSampleBuffer::SampleAt(float time)
{
    // Written as a negated comparison so that a NaN time also returns 0.
    if (!(time >= 0.0f) || !(m_step > 0.0f))
        return 0.0f;
    CXMutex::Hold own(m_lock);
    const double index = double(time) / double(m_step);
    const size_t count = m_samples.size();
    if (index >= double(count))
        return 0.0f;
    const size_t i = size_t(index);
    if (i + 1 >= count)
        return m_samples[i];
    const float a = m_samples[i];
    const float b = m_samples[i + 1];
    // With step 0.1 and samples 0 and 1, time 0.05 gives 0 + 1 * 0.05 / 0.1 = 0.5.
    return a + (b - a) * (time - float(i) * m_step) / m_step;
}

GraphSampleBuffer::Extent GraphSampleBuffer::GetExtent()
{
    CXMutex::Hold own(m_lock);
    // Each sample counts for a whole step, so two samples at step 1 last 2, not 1.
    return Extent{float(m_samples.size()) * m_step, m_peak};
}

GraphSampleBuffer::Range GraphSampleBuffer::GetRange()
{
    CXMutex::Hold own(m_lock);
    if (!m_settings)
        return Range{0.0f, 0.0f};
    return Range{m_settings->xRange, m_settings->yRange};
}

GraphSampleBuffer::Colour GraphSampleBuffer::GetColour()
{
    CXMutex::Hold own(m_lock);
    Colour c{{0.0f, 0.0f, 0.0f, 0.0f}};
    if (m_settings)
        std::copy(m_settings->colour, m_settings->colour + 4, c.rgba);
    return c;
}

uint8_t GraphSampleBuffer::GetUnit()
{
    CXMutex::Hold own(m_lock);
    return m_settings ? m_settings->unit : 0;
}

bool GraphSampleBuffer::IsSigned()
{
    CXMutex::Hold own(m_lock);
    return m_allowNegative;
}

size_t GraphSampleBuffer::GetSampleCount()
{
    CXMutex::Hold own(m_lock);
    return m_samples.size();
}

std::vector<float> GraphSampleBuffer::CopySamples()
{
    CXMutex::Hold own(m_lock);
    return m_samples;
}

void GraphSampleBuffer::SetColour(const float colour[4])
{
    CXMutex::Hold graph(GraphLock());
    CXMutex::Hold own(m_lock);
    std::copy(colour, colour + 4, Settings().colour);
    for (Attachment* attachment : AttachmentsInOrder())
        attachment->OnBufferSettingsChanged(this);
}

void GraphSampleBuffer::SetRange(Range range, bool fitToData, bool reserve)
{
    CXMutex::Hold graph(GraphLock());
    CXMutex::Hold own(m_lock);
    GraphDisplaySettings& s = Settings();
    if (fitToData) {
        // Fitting only raises the requested spans: ten samples at step 0.5 lift a request of 1 to
        // 5, while a request of 100 stays.
        range.x = std::max(range.x, float(m_samples.size()) * m_step);
        range.y = std::max(range.y, m_peak);
    }
    s.xRange = range.x;
    s.yRange = range.y;
    if (reserve && range.x > 0.0f && m_step > 0.0f) {
        // As many slots as the span holds, within the buffer's bound.
        const double slots = std::min(double(range.x) / double(m_step), kMaxSlots);
        // Reserving changes the capacity and not the sample count; a span of 100 at step 0.5 makes
        // room for 200 slots.
        if (size_t(slots) > m_samples.capacity())
            m_samples.reserve(size_t(slots));
    }
    for (Attachment* attachment : AttachmentsInOrder())
        attachment->OnBufferSettingsChanged(this);
}

void GraphSampleBuffer::SetGrowth(float xGrowth, float yGrowth)
{
    CXMutex::Hold own(m_lock);
    GraphDisplaySettings& s = Settings();
    s.xGrowth = xGrowth;
    s.yGrowth = yGrowth;
}

void GraphSampleBuffer::SetUnit(uint8_t unit)
{
    CXMutex::Hold graph(GraphLock());
    CXMutex::Hold own(m_lock);
    Settings().unit = unit;
}
