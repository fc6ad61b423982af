/*
 * Lists vertex buffers of the current world and acts on the selected rows. Open builds the
 * controls and fills the list once, storing shared references in m_buffers; rows and references
 * then stay as they are until Close. Menu commands arrive through HandleMessage, which passes them
 * to SetSelectedEnabled or LogSelected. Both walk the rows and find each buffer by its row number,
 * so the order of the rows and of m_buffers belongs together.
 */
#include "devlists/UIWindowStitchedMeshBufferDebug.h"

#include <cstring>
#include <string>

#include "devlists/UIWindowHolvarProfiler.h"
#include "shell/CXMenu.h"
#include "system/VoskLog.h"
#include "views/UITreeView.h"

namespace {

constexpr int32_t kLogLevel = 1;

float ReadFloat(const uint8_t* at)
{
    // Copies the bytes, because a float inside a vertex may lie at an address that is not aligned
    // for it.
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

UIWindowStitchedMeshBufferDebug::UIWindowStitchedMeshBufferDebug() = default;

UIWindowStitchedMeshBufferDebug::~UIWindowStitchedMeshBufferDebug() = default;

void UIWindowStitchedMeshBufferDebug::Open()
{
    UIWindow::Open();
    SetAnchors(150, 200, 600, 450, 0, 0);
    DevBuildListLayout(this, kTopGap, m_scrollFrame, m_panorama, m_scrollBar, m_treeView);
    FillList();
}

void UIWindowStitchedMeshBufferDebug::FillList()
{
    // The world is held only for this call.
    std::shared_ptr<DevGameWorld> world = DevGameWorldRegistry::GetCurrentGameWorld();
    if (!world || !m_treeView)
        return;
    world->CollectStitchedMeshBuffers(m_buffers);
    // The rows are replaced between BeginUpdate and EndUpdate, so the two calls must stay paired
    // on each path through here.
    m_treeView->BeginUpdate();
    m_treeView->RemoveAllRows();
    for (size_t i = 0; i < m_buffers.size(); ++i) {
        const DevStitchedMeshBuffer* b = m_buffers[i].get();
        if (!b)
            continue;
        m_treeView->InsertRow(m_treeView->GetRowCount(), 0,
                              CXString::Format("%p %s %s (%d)", b->GetAddress(), b->GetMaterialName().Text(),
                                               b->GetFirstTextureName().Text(), b->GetUsedVertexCount()),
                              i, false);
    }
    m_treeView->EndUpdate();
}

// Only posts requests: when this returns, the world thread may not have acted on them yet, and the
// rows look the same as before.
void UIWindowStitchedMeshBufferDebug::SetSelectedEnabled(bool enabled)
{
    if (!m_treeView)
        return;
    // The current world is looked up anew for each command instead of being kept, so a world that
    // has ended in the meantime turns the command into nothing.
    std::shared_ptr<DevGameWorld> world = DevGameWorldRegistry::GetCurrentGameWorld();
    if (!world)
        return;
    for (int32_t row = 0; row < m_treeView->GetRowCount(); ++row) {
        if (!m_treeView->IsRowSelected(row) || static_cast<size_t>(row) >= m_buffers.size())
            continue;
        const std::shared_ptr<DevStitchedMeshBuffer>& buffer = m_buffers[static_cast<size_t>(row)];
        if (buffer && buffer->HasClientNode())
            world->PostSetBufferEnabled(buffer, enabled);
    }
}

void UIWindowStitchedMeshBufferDebug::LogSelected()
{
    if (!m_treeView)
        return;
    for (int32_t row = 0; row < m_treeView->GetRowCount(); ++row) {
        if (!m_treeView->IsRowSelected(row) || static_cast<size_t>(row) >= m_buffers.size())
            continue;
        const DevStitchedMeshBuffer* buffer = m_buffers[static_cast<size_t>(row)].get();
        DevMeshVertices vertices;
        if (!buffer || !buffer->ReadVertices(vertices))
            continue;
        const void* address = buffer->GetAddress();
        VoskLog::LogToCurrent(kLogLevel, CXString::Format("BUFFER %p", address).Text());
        // Widened to 64 bits so that the sums and products below cannot overflow. With a stride of
        // 24, a position at 12 ends at 24 and is accepted; one at 16 would end at 28 and is
        // refused.
        const uint64_t stride = vertices.stride;
        const int64_t position = vertices.positionOffset;
        const int64_t colour = vertices.colourOffset;
        // Offsets and counts come from the mesh: every read stays inside the copy.
        const bool hasPosition = position >= 0 && static_cast<uint64_t>(position) + 12 <= stride;
        const bool hasColour = colour >= 0 && static_cast<uint64_t>(colour) + 4 <= stride;
        // Without a usable position a buffer gets just its BUFFER line; without a usable colour
        // its vertex lines merely lack the last field.
        if (!hasPosition)
            continue;
        // Together with the offset checks this bounds each read: 100 vertices of 24 bytes need
        // 2400 bytes in the copy. A buffer that falls short is skipped and the loop goes on with
        // the next selected row.
        if (stride == 0 || static_cast<uint64_t>(vertices.count) * stride > vertices.bytes.size()) {
            VoskLog::LogToCurrent(3, CXString::Format("UIWindowStitchedMeshBufferDebug::LogSelected> the vertices of "
                                                      "%p do not fit their data (%u of %u bytes in %zu)",
                                                      address, vertices.count, vertices.stride, vertices.bytes.size())
                                         .Text());
            continue;
        }
        for (uint32_t j = 0; j < vertices.count; ++j) {
            const uint8_t* v = vertices.bytes.data() + static_cast<uint64_t>(j) * stride;
            std::string line = CXString::Format("%p |", address).Text();
            line += CXString::Format(" x%f y%f z%f", ReadFloat(v + position), ReadFloat(v + position + 4),
                                     ReadFloat(v + position + 8))
                        .Text();
            if (hasColour) {
                uint32_t word;
                std::memcpy(&word, v + colour, sizeof word);
                line += CXString::Format(" c%08x", word).Text();
            }
            VoskLog::LogToCurrent(kLogLevel, line.c_str());
        }
    }
}

void UIWindowStitchedMeshBufferDebug::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("prepare-contextual-menu")) {
        const CXMenuMessage* prepare = CXMenuMessage::From(message);
        if (prepare && prepare->menu && m_treeView && m_treeView->CountSelectedRows() > 0) {
            prepare->menu->AddItem(CXString("Hide Buffer"), CXString("hide-selected-buffers"));
            prepare->menu->AddItem(CXString("Show Buffer"), CXString("show-selected-buffers"));
            prepare->menu->AddItem(CXString("Log Buffer Vertices"), CXString("log-selected-buffers"));
        }
        // The base class still gets this message, and the result is left to it, unlike the three
        // commands below, which end here.
        UIWindow::HandleMessage(result, message);
        return;
    }
    if (message.Is("hide-selected-buffers") || message.Is("show-selected-buffers")) {
        // One branch serves both commands: the message name alone decides between true and false.
        SetSelectedEnabled(message.Is("show-selected-buffers"));
        result = CXResultOK;
        return;
    }
    if (message.Is("log-selected-buffers")) {
        LogSelected();
        result = CXResultOK;
        return;
    }
    UIWindow::HandleMessage(result, message);
}

void UIWindowStitchedMeshBufferDebug::Close()
{
    // Lets go of the references, which would otherwise keep vertex buffers alive that the world
    // has already dropped.
    m_buffers.clear();
    m_treeView = nullptr;
    m_scrollFrame = nullptr;
    m_panorama = nullptr;
    m_scrollBar = nullptr;
    UIWindow::Close();
    if (!UIWindow::IsAnyWindowShown())
        UIWindow::QuitApplication();
}
