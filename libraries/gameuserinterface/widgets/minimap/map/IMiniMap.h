#pragma once

#include "map/MiniMapLabelList.h"
#include "world/MiniMapWorld.h"

#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"
#include "element/IElement.h"
#include "keys/KeyBindingTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IButton;
class IRadio;

// One named setting of the mini map, bound to its field.
struct MiniMapProperty
{
    enum class Type
    {
        Bool,
        Int,
        Float,
        Text
    };
    const char* name;
    Type type;
    void* field;
};

// One projected quad of a layer buffer: four corners and a colour.
struct MiniMapQuad
{
    float x[4];
    float y[4];
    float colour[4];
};

// The top-down map of a world: a rotatable, zoomable plan view of the ground
// sections, the track (bands coloured by priority, gradients), trackside
// symbols, scenery squares and trains, with labels moved apart where they
// overlap, a compass, scroll and zoom controls and an options menu of its
// layers. The view centre glides toward its target (the first five updates
// jump); a named object, the camera or a followed train may drive it.
//
// At zoom 1 and view scale 0.25 a 720 m cell is 180 pixels wide. The track
// buffer holds at most 9216 quads a frame; later ones are dropped.
//
// Interface thread only; no lock.
class IMiniMap : public IElement, public NuMessageRecipient
{
public:
    static constexpr size_t kQuadStep = 1024;
    static constexpr size_t kQuadFullAbove = 8195;

    IMiniMap();
    ~IMiniMap() override;

    // Binds a world (null: none); a new world or route spec re-arms the
    // initial centring.
    void BindWorld(MiniMapWorld* world);
    MiniMapWorld* GetWorld() const { return m_world; }
    void SetViewCentre(const MiniMapPoint& centre, bool snap);
    void SetFollowedVehicle(MiniMapVehicle* vehicle);
    // Window-system height x 1.55 pi / distance; the closest zoom for a
    // distance of 0 or less.
    float ScaleForDistance(float distance) const;
    void RefreshBounds();
    virtual void ResetToWorld();
    virtual void DrawOverlay(DisplayInterface&) {}
    virtual void OnWorldUnbind() {}

    using IElement::ListProperties; // the element list beside this one
    std::vector<MiniMapProperty> ListProperties();
    // Sets a named property from text ("true"/"1", numbers, text); false
    // for an unknown name.
    bool SetProperty(const std::string& name, const std::string& value);

    // The frame's parts.
    void Update();
    void UpdateViewTransform();
    UIPoint Project(const MiniMapPoint& p) const;
    MiniMapPoint ElementToWorld(UIPoint point) const;
    MiniMapPoint PointerToWorld(UIPoint point) const;
    void DrawBody(DisplayInterface& display, bool withBackground);
    void DrawGround(DisplayInterface& display, bool textured);
    void DrawSectionGrid(DisplayInterface& display, float ax, float ay);
    void DrawControls(DisplayInterface& display, bool scrollButtons, bool compass, bool extra, int32_t zoomMode,
                      bool optionsMenu);
    void DrawTrack(DisplayInterface& display);
    void AddStretchGeometry(const MiniMapStretch& stretch, const float (&colour)[4]);
    void FlushTrackLines(DisplayInterface& display);
    void DrawTracksideSymbols(DisplayInterface& display);
    void CollectObjectLabels(DisplayInterface& display);
    void DrawConsists(DisplayInterface& display);
    void Scroll(float dx, float dy, float dt);
    void ToggleOptionsMenu();
    // The options menu's items: ".name" with the bound keys, ".id", a tick or a cross.
    TagContainer BuildOptionsSoup();
    void OnKeyEvent(const std::string& event);
    // The corners of a junction's symbol and whether a point is inside.
    void JunctionQuad(const MiniMapObject& junction, float size, UIPoint (&corners)[4]) const;
    static bool InsideQuad(const UIPoint (&corners)[4], UIPoint p);

    // IElement.
    void SetVisible(bool visible) override;
    void OnPointerUp(uint64_t pointer) override;
    bool OnMouseWheel(float delta) override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnKey(const UIKeyEvent& key) override;
    bool OnShortcut(const UIKeyEvent& key) override;
    void OnChildEvent(IElement* source, int32_t code) override;

    int HandleMessage(NuMessageData& message) override;

    // Settings (the named properties).
    bool m_displayScrollButtons = true;
    int32_t m_displayZoomButtons = 1;
    bool m_viewFollowsCamera = false;
    bool m_viewFollowsCameraRoll = false;
    float m_scale = 1.0f;
    float m_viewScale = 0.25f;
    std::string m_minimapTarget;
    std::string m_viewTarget;
    bool m_displayCompass = true;
    bool m_displayOptionsMenu = true;
    bool m_displayTrackmarks = false;
    bool m_displaySignals = false;
    bool m_displayJunctions = false;
    bool m_displayTriggers = false;
    bool m_displayGradients = false;
    bool m_displayIndustryNames = true;
    bool m_displayObjectLabels = true;
    bool m_displayNamedObjects = true;
    bool m_displayTerrainObjects = false;
    bool m_displayMapBackground = true;
    bool m_displayConsist = false;
    bool m_displayTracksideLabels = true;

    // Fields of the kinds.
    bool m_moveEditorCamera = true;
    bool m_allowRotation = true;
    bool m_hoverTesting = true;
    bool m_drawBackground = true;
    bool m_offerMapBackgroundItem = true;
    int32_t m_upButtonOffset = 0;
    int32_t m_lowerButtonOffset = 0;
    int32_t m_optionsButtonOffset = 0;
    float m_gridCellOffset[2] = {0.0f, 0.0f};
    float m_buttonUnit = 12.0f;
    float m_heading = 3.14159265f;
    float m_labelScale = 1.0f;
    float m_trackOpacity = 1.0f;
    float m_backgroundOpacity = 1.0f;

    // State tests and kinds read.
    MiniMapPoint m_target;
    MiniMapPoint m_centre;
    MiniMapPoint m_pointerWorld;
    MiniMapBox m_worldBounds;
    MiniMapBox m_visibleArea;
    bool m_initialViewPending = true;
    int32_t m_snapCount = 5;
    float m_frameTime = 0.0f;
    double m_menuClosedTime = -1.0;
    UIPoint m_pointerPos{-1.0f, -1.0f};
    uint32_t m_mouseFlags = 0;
    MiniMapObject* m_hoverCandidate = nullptr;
    MiniMapObject* m_hovered = nullptr;
    MiniMapObject* m_entered = nullptr;
    MiniMapVehicle* m_nearestVehicle = nullptr;
    MiniMapVehicle* m_followedVehicle = nullptr;
    MiniMapVehicle* m_driverVehicle = nullptr;
    uint8_t m_segmentsPerStretch = 8;
    std::vector<MiniMapQuad> m_lineQuads;
    size_t m_lineQuadCount = 0;
    std::vector<size_t> m_stretchStarts;
    std::vector<MiniMapQuad> m_objectSquares;
    size_t m_objectSquareCount = 0;
    int32_t m_groundCursor = 0;
    int32_t m_groundQuadsDrawn = 0;
    int32_t m_gridEdgesDrawn = 0;
    int32_t m_symbolsDrawn = 0;
    MiniMapLabelList m_labels;
    KeyBindingTable m_keyMap;
    NuMessagePipe m_menuPipe;
    IElement* m_optionsMenu = nullptr;
    TextureGroup* m_driverSkin = nullptr;
    TextureGroup* m_trackIcons = nullptr;

    IButton* GetScrollButton(int32_t i) const { return m_scrollButtons[i]; }
    IRadio* GetZoomIn() const { return m_zoomIn; }
    IRadio* GetZoomOut() const { return m_zoomOut; }
    IButton* GetOptionsButton() const { return m_optionsButton; }
    const float* GetViewMatrix() const { return m_viewMatrix; }

    enum Key
    {
        kKeyLeft,
        kKeyRight,
        kKeyUp,
        kKeyDown,
        kKeyPageUp,
        kKeyPageDown,
        kKeyControl,
        kKeyCount
    };
    bool m_keys[kKeyCount] = {};

private:
    void Layout();
    bool AddQuad(std::vector<MiniMapQuad>& buffer, size_t& count, const MiniMapQuad& quad);
    void FlushObjectSquares(DisplayInterface& display);
    void DrawJunctionIcon(DisplayInterface& display, MiniMapObject& junction, const float* colour, float size);
    void DrawCentredIcon(DisplayInterface& display, TextureGroup* group, int32_t entry, UIPoint at, float half);
    void DrawTrackMarkIcon(DisplayInterface& display, const MiniMapObject& mark, float size);
    void AddObjectSquare(const MiniMapPoint& at, float yaw, const float* colour);
    void CloseMenu();
    bool HoverTestSquare(MiniMapObject& object, UIPoint centre, UIPoint direction, float g);

    MiniMapWorld* m_world = nullptr;
    const void* m_routeSpec = nullptr;
    double m_lastClock = 0.0;
    float m_viewMatrix[16] = {};
    float m_inverseViewMatrix[16] = {};
    IButton* m_scrollButtons[4] = {};
    IRadio* m_zoomIn = nullptr;
    IRadio* m_zoomOut = nullptr;
    IButton* m_optionsButton = nullptr;
    // The two texture groups resolve their assets as skins of elements that
    // are never shown.
    std::unique_ptr<IElement> m_driverSkinHolder;
    std::unique_ptr<IElement> m_trackIconsHolder;
};
