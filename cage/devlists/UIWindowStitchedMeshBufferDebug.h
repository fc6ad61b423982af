#pragma once

#include <memory>
#include <vector>

#include "devlists/DevWorldSeam.h"
#include "toplevel/UIWindow.h"

class UIPanorama;
class UIScrollBar;
class UIScrollFrame;
class UITreeView;

// The developer's list of the running world's stitched-mesh vertex buffers,
// one row each ("address material texture (used vertices)"), filled once when
// the window opens. Its context menu hides, shows or logs the vertices of the
// selected buffers; hiding and showing are posted to the world's queue. The
// window holds its buffer references until it closes. Main thread only.
class UIWindowStitchedMeshBufferDebug : public UIWindow
{
public:
    static constexpr int32_t kTopGap = 37;

    UIWindowStitchedMeshBufferDebug();
    ~UIWindowStitchedMeshBufferDebug() override;

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Open() override;
    void Close() override;

    UITreeView* GetTreeView() const { return m_treeView; }
    size_t GetBufferCount() const { return m_buffers.size(); }

private:
    void FillList();
    void SetSelectedEnabled(bool enabled);
    void LogSelected();

    UIScrollFrame* m_scrollFrame = nullptr;
    UIPanorama* m_panorama = nullptr;
    UIScrollBar* m_scrollBar = nullptr;
    UITreeView* m_treeView = nullptr;
    std::vector<std::shared_ptr<DevStitchedMeshBuffer>> m_buffers;
};
