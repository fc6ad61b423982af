#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace E2 {

class DrawListGroup;
class SceneView;

// Where dump lines of a scene dump go.
using CullDumpSink = std::function<void(const std::string& line)>;

// Carried through one cull job: the views being culled (nested ones too), the
// scene dump's state, and the guard that culls a nested view at most once a
// frame. One job, one thread: no locking.
class CullContext
{
public:
    struct ViewEntry
    {
        void* drawStateCache = nullptr;
        SceneView* view = nullptr;
        uint8_t dumpOn = 0;
        uint8_t applyToChildren = 0;
        uint8_t limitedToVisible = 0;
        int32_t dumpIndent = 0;
        void* dumpPayload = nullptr;
        std::shared_ptr<CullDumpSink> sink;
        // The lists the view's visible nodes are filed into (not held).
        DrawListGroup* drawLists = nullptr;
    };
    static constexpr size_t kMaxDumpLine = 1024;
    // Culls one view nested in the current job (the cull stage's single job).
    using NestedCull = std::function<void(CullContext& context, SceneView* view)>;

    CullContext(void* cullStage, uint8_t cameraSlot, int32_t frame, void* jobRecord);

    void BeginView(void* drawStateCache, SceneView* view, void* payload);
    void EndView();
    void OpenDumpGroup() { ++m_dumpIndent; }
    void CloseDumpGroup() { --m_dumpIndent; }
    void DumpLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void DumpDebugName(const char* label, const char* name);
    // The current view's draw lists; none: collected nodes are not filed.
    void SetDrawLists(DrawListGroup* lists)
    {
        if (!m_entries.empty())
            m_entries.back().drawLists = lists;
    }
    DrawListGroup* GetDrawLists() const { return m_entries.empty() ? nullptr : m_entries.back().drawLists; }
    void* GetDumpPayload() const { return m_entries.empty() ? nullptr : m_entries.back().dumpPayload; }
    // False when the view is already being culled in this job, or was culled
    // this frame.
    bool CullNestedView(SceneView* view);
    void SetNestedCull(NestedCull cull) { m_nestedCull = std::move(cull); }
    // The current entry's sink (none by default: dump lines go nowhere).
    void SetSink(std::shared_ptr<CullDumpSink> sink);

    bool IsDumpOn() const { return m_dumpOn != 0; }
    bool IsLimitedToVisible() const { return m_limited != 0; }
    int32_t GetDumpIndent() const { return m_dumpIndent; }
    int32_t GetFrame() const { return m_frame; }
    uint8_t GetCameraSlot() const { return m_cameraSlot; }
    void* GetCullStage() const { return m_cullStage; }
    void* GetJobRecord() const { return m_jobRecord; }
    const ViewEntry* Current() const { return m_entries.empty() ? nullptr : &m_entries.back(); }
    size_t GetEntryCount() const { return m_entries.size(); }

private:
    std::vector<SceneView*> m_nested;
    std::vector<ViewEntry> m_entries;
    void* m_cullStage;
    uint8_t m_cameraSlot;
    uint8_t m_dumpOn = 0;
    uint8_t m_limited = 0;
    int32_t m_dumpIndent = 0;
    int32_t m_frame;
    void* m_jobRecord;
    NestedCull m_nestedCull;
};

} // namespace E2
