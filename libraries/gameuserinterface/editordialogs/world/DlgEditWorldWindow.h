#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include <functional>
#include <memory>
#include <string>

class DlgEditWorld;
class TextureGroup;

// The edit world dialog's window: "planner/EditWorld.txt" with the tab
// buttons "TABT", "TABL" and "TABE" over the panes "GRPT" (date "DATE", the
// clock "TIME" on the time of day, the day cycle's toggle "DIUR", the colour
// reset "RDIU" and the keyframe colour and fog controls), "GRPL" (the origin
// buttons "WOAD", "WOED" and "WOFD") and "GRPE" (the environment and water
// lists "ENVI" and "WTER", "WIND", the snow line "SLHT" and the traffic
// toggle "CART" with its caption "CARD", and "SKYF" and "WATF", which open
// the asset search panel where the editor offers it); "TITL" shows the
// dialog's title.
// Every change reaches the world at once; the frame's close (or Escape)
// closes the dialog. The clock shows the environment's colour keyframes from
// a copy the window keeps: a keyframe picked there enables the colour and fog
// controls, whose edits of the copy go to the environment's keyframe as they
// are made. The toggles "CL_A", "CL_M" and "CL_D" choose the editor's colour
// tools, with which a press on the clock's rim adds, moves or deletes a
// keyframe of the environment (the toggle of the tool in use shows pressed).
// Behind the elements the layer draws its frame, nine-slice from the
// standard dialog textures (none without that asset).
// Calls on the dialog go through the runner (EditedWorldDialogWindow).
class DlgEditWorldWindow : public EditedWorldDialogWindow<DlgEditWorld>
{
public:
    // The frame: entry 2 of the standard dialog textures, into this
    // rectangle of the layer.
    static constexpr int32_t kFrameEntry = 2;
    static constexpr UIClipRect kFrameRect{38, 3, 268, 423};

    DlgEditWorldWindow(UIWindowSystem* system, DlgEditWorld& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgEditWorldWindow() override;

    // Where "SKYF" and "WATF" open the asset search panel (on the window's
    // thread); without one they stay hidden.
    void SetSearchOpener(std::function<void()> open);

    // Shows the dialog and the world as they now stand (but for the snow
    // line box while it is typed in); closes the window once the dialog has.
    void Sync(bool keepSnowText = false);

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;
    void DrawBehindElements(DisplayInterface& display) override;

private:
    class Keyframes;
    void FillAssetList(const char* id, const char* categories, const KUID& chosen);
    // The copy's keyframe the clock has selected goes to the environment.
    void WriteSelectedKeyframe();
    // A colour panel has the water swatch picked.
    bool WaterPicked();
    // The component sliders to the colour a panel has picked (disabled with none).
    void RebindComponents();
    int32_t SelectedKeyframe() const;

    std::unique_ptr<Keyframes> m_keyframes;
    std::function<void()> m_openSearch;
    std::unique_ptr<TextureGroup> m_frameTextures;

    // The clock's bound value: the time of day as the window last showed it.
    float m_time = 0.0f;
    // The dialog's colour refreshes the window has shown.
    int32_t m_colourRefreshesSeen = 0;
};
