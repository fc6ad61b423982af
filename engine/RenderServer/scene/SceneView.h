#pragma once

#include "text/ZelPString.h"

#include <cstdint>

namespace E2 {

class RenderSceneNode;

// What the scene, its nodes and its cameras need of a view: its masks and
// layer, its size and depth conventions, and word of members coming and
// going (views keep per-node data by scene index).
class SceneView
{
public:
    // A scene dump asked for one frame (-1 none).
    struct DumpRequest
    {
        int32_t frame = -1;
        uint8_t applyToChildren = 0;
        uint8_t limitedToVisible = 0;
    };

    virtual ~SceneView() = default;
    virtual DumpRequest GetDumpRequest() const { return {}; }
    // The client's tag of the dump request: the dump is written to the dump
    // folder's file of that name (nowhere without a tag).
    virtual Zel::PString GetDumpLabel() const { return {}; }
    // The frame the view was last added to a cull (nested culls test it).
    int32_t GetLastAddedFrame() const { return m_lastAddedFrame; }
    void SetLastAddedFrame(int32_t frame) { m_lastAddedFrame = frame; }
    virtual uint32_t GetMaskA() const = 0;
    virtual uint32_t GetMaskB() const = 0;
    // 0 main, 1 and 2 the extra layers.
    virtual int32_t GetLayer() const = 0;
    // 0 a main view, 1 a shadow view.
    virtual int32_t GetViewKind() const { return 0; }
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // Flip Y for a back end whose window origin is at the top.
    virtual bool IsD3D() const { return false; }
    virtual bool UsesFloatDepth() const { return false; }
    // Radians added to the feedback cull's field of view.
    virtual float GetFeedbackMarginH() const { return 0.0f; }
    virtual float GetFeedbackMarginV() const { return 0.0f; }
    virtual void OnSceneNodeAdded(RenderSceneNode* node, int32_t index)
    {
        (void)node;
        (void)index;
    }
    // The last member moved into index (as the scene did).
    virtual void OnSceneNodeRemoved(int32_t index) { (void)index; }

private:
    int32_t m_lastAddedFrame = -1;
};

} // namespace E2
