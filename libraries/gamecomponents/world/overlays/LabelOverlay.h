#pragma once

#include "state/W2WorldView.h"

#include <cstddef>
#include <cstdint>
#include <map>

class W2WorldState;

// The 2-D draw context and text renderer that labels are drawn with, set up
// by the interface for the whole view. Coordinates are pixels from the top
// left; MoveTo and Scale place the next text.
class LabelCanvas
{
public:
    virtual ~LabelCanvas() = default;
    // The context covers (x, y, width, height) of the world's view target;
    // the renderer starts with the interface's default font and colour.
    virtual void Setup(int32_t x, int32_t y, int32_t width, int32_t height, const float (&colour)[4]) = 0;
    virtual void BeginDraw() = 0;
    virtual void EndDraw() = 0;
    // Null: the interface's default font.
    virtual void SetFont(const char* font) = 0;
    virtual void MoveTo(float x, float y) = 0;
    virtual void Scale(float size) = 0;
    virtual void SetColour(const float (&colour)[4]) = 0;
    virtual float MeasureText(const char* text) = 0;
    // Draws at the current place, offset by x along the line.
    virtual void DrawText(const char* text, float x) = 0;
    // The items the current glyph set counts (each raises a label by three
    // times its size).
    virtual int32_t GetGlyphItemCount() = 0;
    // The height of one line of text at size 1, in pixels (a second line
    // goes below the first by it).
    virtual float GetLineHeight() = 0;
};

// What draws labels over the world: map objects in the editor, cab levers,
// turntables, vehicles, rulers.
class LabelProvider
{
public:
    virtual ~LabelProvider() = default;
    // cameraPosition: the camera relative to the render origin.
    virtual void DrawLabels(LabelCanvas& canvas, const W2Vec3& cameraPosition) = 0;
};

// One world's overlay of 2-D texts at the screen positions of world points.
// Once a frame (inside the render fence, on the world's thread) DrawAll takes
// the camera's projection and asks every provider to draw; providers
// project their points with ProjectToScreen and draw with DrawLabel.
//
// No lock: the world's thread only.
class LabelOverlay
{
public:
    explicit LabelOverlay(W2WorldState* world) : m_world(world) {}

    // Providers by a key of the owner's choice, drawn in key order; adding a
    // taken key replaces its provider.
    void AddProvider(int32_t key, LabelProvider* provider);
    void RemoveProvider(int32_t key);

    // Nothing without a world camera or view (or with an empty view).
    void DrawAll(LabelCanvas& canvas);
    // What DrawAll does once it has the projection, for a view the world
    // does not own (the drive's picture): the canvas covers the whole view
    // and every provider draws. Nothing for a view without pixels.
    void DrawFrom(LabelCanvas& canvas, int32_t width, int32_t height, float nearPlane, float fieldOfView,
                  const W2Vec3& cameraPosition, const W2Quaternion& orientation);
    // The projection DrawAll takes from the world, set directly; the
    // orientation is the camera's (the world's focus direction), which
    // providers project with.
    void SetProjection(int32_t width, int32_t height, float nearPlane, float fieldOfView, const W2Vec3& cameraPosition,
                       const W2Quaternion& orientation = {});
    const W2Quaternion& GetCameraOrientation() const { return m_orientation; }
    size_t CountProviders() const { return m_providers.size(); }

    // A point relative to the render origin to the view (0 to 1 across it, x
    // mirrored as DrawLabel expects, z = 1 / depth). True only for a point in
    // front of the camera with both x and y inside [0, 1).
    bool ProjectToScreen(W2ScreenPoint& out, const W2Vec3& point, const W2Quaternion& orientation) const;

    // One text centred on a projected point; a font (or null) for this text
    // only.
    void DrawLabel(LabelCanvas& canvas, const W2ScreenPoint& point, float size, const char* text,
                   const float (&colour)[4], const char* font) const;

    int32_t GetViewWidth() const { return m_width; }
    int32_t GetViewHeight() const { return m_height; }
    float GetNearPlaneWidth() const { return m_nearWidth; }
    float GetNearPlaneHeight() const { return m_nearHeight; }
    float GetFieldOfView() const { return m_fieldOfView; }
    float GetAspect() const { return m_aspect; }

private:
    W2WorldState* m_world;
    int32_t m_width = 0;
    int32_t m_height = 0;
    float m_near = 0.0f;
    float m_fieldOfView = 0.0f;
    float m_aspect = 0.0f;
    float m_nearHeight = 0.0f;
    float m_nearWidth = 0.0f;
    W2Vec3 m_cameraPosition;
    W2Quaternion m_orientation;
    std::map<int32_t, LabelProvider*> m_providers;
};
