#pragma once

#include "preview/ObjectPreviewCameraInterface.h"
#include "preview/PreviewThumbnailCapture.h"

#include "modules/HolvarInterfaceModule.h"

class CXEvent;
class VWindow;
namespace Zel {
class Bitmap;
}

// What the object preview module needs of its world: the previewed asset,
// the world's camera (through the host part), its focus, whether anything is
// still loading, the preview's fixed lighting, the thumbnail capture, and the
// host's "Close" message. The program's world binding implements it.
class ObjectPreviewWorld : public PreviewCameraHost
{
public:
    // The KUID of the preview object's spec; null when there is none.
    virtual KUID GetPreviewAsset() = 0;
    // LoadObjectPreview with the null KUID, called directly.
    virtual void ClearPreviewObject() = 0;
    // The named message "Close" to the world's host, through the kernel's post task.
    virtual void PostClose() = 0;
    virtual void SetFocus(const double position[3], const float orientation[4]) = 0;
    // Work in progress, items pending in the world's lists, objects or
    // textures still loading.
    virtual bool IsBusy() = 0;
    // The environment effects' fixed preview state with these light colours.
    virtual void SetPreviewLighting(const float first[3], const float second[4]) = 0;
    // The world renders its view into a picture and calls back with it.
    virtual void CaptureThumbnail(PreviewThumbnailCapture::PictureCallback done) = 0;
    // The preview in use by the module: its vehicles stand on the
    // alternative preview track where that is installed.
    virtual void SetAlternativeTrack(bool /*on*/) {}
};

// The interface module of a world that shows one asset on its own: a
// full-screen window holding the orbiting camera element over the world's
// camera, the world's focus kept on that camera, Esc to close, Space or Home
// (on release) to frame the asset again, and thumbnail captures that wait
// until everything has loaded (see PreviewThumbnailCapture).
//
// The world's thread runs it; no locks.
class ObjectPreviewInterface : public HolvarInterfaceModule, private PreviewCameraHost
{
public:
    ObjectPreviewInterface(W2WorldState* world, ObjectPreviewWorld& services);
    ~ObjectPreviewInterface() override;

    void UpdateInFence(float step) override;
    // One frame: the remaining capture delay while waiting, else 0.
    float Update(float dt);
    // From the world's command thread: a capture into the image, signalling
    // the event when it ends; side view for vehicles.
    void PrepareCapture(CXEvent* event, Zel::Bitmap* image, bool sideView);
    bool OnWindowKey(const UIKeyEvent& key);

    VWindow* GetWindow() const { return m_window; }
    ObjectPreviewCameraInterface* GetCamera() const { return m_camera; }
    const PreviewThumbnailCapture& GetCapture() const { return m_capture; }

private:
    bool IsPointerDown() const override;
    void SetPointerDown(bool down) override;
    void SetCameraTransform(const double position[3], const float orientation[4]) override;

    ObjectPreviewWorld& m_services;
    VWindow* m_window = nullptr;
    ObjectPreviewCameraInterface* m_camera = nullptr;
    PreviewThumbnailCapture m_capture;
};
