#pragma once

#include "list/DisplayListX.h"
#include "listdraw/ListDrawing.h"

#include <cstdint>
#include <memory>
#include <string>

class IScrollBar;
class TextureGroup;

// Where the screenshot list reads the upload progress of a file (the upload
// thread's, through its own lock); installed by the program. Without one
// nothing is uploading.
class ScreenshotUploads
{
public:
    virtual ~ScreenshotUploads() = default;
    virtual float GetProgress(const std::string& path) = 0;
    static ScreenshotUploads* Get();
    static void Set(ScreenshotUploads* uploads);
};

// One saved screenshot: its thumbnail (the picture in the top-left corner of
// a texture padded to powers of two), its file's path, the upload progress
// and the upload result (-1 not ended, 0 success, other values failure).
struct ScreenshotListEntry
{
    // A picture of the size in a texture (none: the picture has no data).
    ScreenshotListEntry(const std::string& path, int32_t pictureWidth, int32_t pictureHeight, TextureGroup* texture);

    static int32_t PaddedSize(int32_t size);

    std::string path;
    TextureGroup* texture = nullptr;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    float uMax = 1.0f;
    float vMax = 1.0f;
    float progress = -1.0f;
    int32_t result = -1;
};

// The tiles of the screenshot review dialog: one 100-pixel square per saved
// screenshot with its thumbnail, the selection highlight, a spinner while it
// uploads and the result word once the upload ended. The path shows as a
// tooltip on a press; event 111 reports a change of a row's selection. The
// list owns its entries; the owner inserts the newest first.
class IScreenshotList : public DisplayListX<ScreenshotListEntry>
{
public:
    explicit IScreenshotList(IElement* parent);
    ~IScreenshotList() override;

    void Close() override;
    void Draw(DisplayInterface& display) override;
    bool DrawCell(DisplayInterface& display, bool forDragImage, const ListCell& cell) override;
    void OnCellPressed(uint64_t pointer, UIPoint point, const ListCell& hit, uint32_t flags) override;
    void SetSelected(int32_t row, bool select) override;
    void RemoveAt(int32_t row) override;

    // Where a tile at (x, y) draws its entry's picture.
    static IRect2 PictureRect(const ScreenshotListEntry& entry, float x, float y);
    // The word a finished upload shows.
    static const char* ResultKey(int32_t result) { return result == 0 ? "$screenshot_list_success" : "$screenshot_list_failure"; }
    IScrollBar& GetOwnScrollBar() const { return *m_scrollBar; }

private:
    void DetachScrollBar();

    IElement* m_parent;
    std::unique_ptr<IScrollBar> m_scrollBar;
    ListDrawing::AssetTextures m_background;
    ListDrawing::AssetTextures m_spinner;
    double m_refreshTime;
};

// The layout keyword "screenshotlist": a screenshot list in the current group.
void RegisterScreenshotLayoutElements();
