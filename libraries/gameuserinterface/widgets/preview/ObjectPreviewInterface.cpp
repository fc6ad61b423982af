/*
 * Runs the module of an asset preview: it makes a window as large as the window system, puts the
 * camera element inside, and passes calls between that element, the world's services and the
 * capture. Each frame UpdateInFence leads to Update, which updates the camera, hands its position
 * and orientation to the services as the focus, and then lets the capture decide whether to ask
 * for a picture. PrepareCapture only sets up a request; the picture is asked for in a later
 * Update.
 */
#include "preview/ObjectPreviewInterface.h"

#include "element/UIWindowSystem.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"
#include "window/VWindow.h"

namespace {

constexpr int32_t kVkEscape = 27;
constexpr int32_t kVkSpace = 0x20;
constexpr int32_t kVkHome = 0x24;

// The module's full-screen window: its keys go to the module first.
class PreviewWindow : public VWindow
{
public:
    PreviewWindow(UIWindowSystem* system, ObjectPreviewInterface& module) : VWindow(system), m_module(module) {}
    bool OnKey(const UIKeyEvent& key) override { return m_module.OnWindowKey(key) || VWindow::OnKey(key); }

private:
    ObjectPreviewInterface& m_module;
};

} // namespace

ObjectPreviewInterface::ObjectPreviewInterface(W2WorldState* world, ObjectPreviewWorld& services)
    : HolvarInterfaceModule(world), m_services(services)
{
    // The cast gives null when there is no window system of this type; the window then has zero
    // width and height and is attached to no parent.
    auto* system = dynamic_cast<UIWindowSystem*>(GetWindowSystem());
    auto* window = new PreviewWindow(system, *this);
    m_window = window;
    m_window->left = 0.0f;
    m_window->top = 0.0f;
    m_window->right = system ? system->right : 0.0f;
    m_window->bottom = system ? system->bottom : 0.0f;
    // The preview is in use: its vehicles stand on the alternative preview
    // track, in the world's own preview and in the binding's.
    if (W2WorldStateLoadSave* loadSave = world ? world->GetLoadSave() : nullptr)
        loadSave->GetPreviewState(true)->alternativeTrack = true;
    m_services.SetAlternativeTrack(true);
    m_window->SetResizable(false);
    m_window->SetFrame(false);
    if (system)
        IElement::AttachChild(system, m_window);

    m_camera = new ObjectPreviewCameraInterface(this);
    m_camera->SetPreviewAsset(m_services.GetPreviewAsset());
    m_camera->left = 0.0f;
    m_camera->top = 0.0f;
    m_camera->right = m_window->Width();
    m_camera->bottom = m_window->Height();
    IElement::AttachChild(m_window, m_camera);
    m_camera->TakeFocus();
}

ObjectPreviewInterface::~ObjectPreviewInterface()
{
    m_services.ClearPreviewObject();
    // The camera and the window go before the module's window system does.
    m_camera->DetachFromParent();
    // The camera is the window's child, so it is taken out and deleted first and the window is not
    // left holding a deleted child.
    delete m_camera;
    m_camera = nullptr;
    m_window->DetachFromParent();
    delete m_window;
    m_window = nullptr;
}

bool ObjectPreviewInterface::IsPointerDown() const { return HolvarInterfaceModule::IsPointerDown(0); }

void ObjectPreviewInterface::SetPointerDown(bool down) { SetPointerCaptured(0, down); }

void ObjectPreviewInterface::SetCameraTransform(const double position[3], const float orientation[4])
{
    m_services.SetCameraTransform(position, orientation);
}

void ObjectPreviewInterface::UpdateInFence(float step)
{
    HolvarInterfaceModule::UpdateInFence(step);
    Update(step);
}

float ObjectPreviewInterface::Update(float dt)
{
    m_camera->Update(dt);
    double position[3];
    float orientation[4];
    m_camera->ComputeCamera(position, orientation);
    m_services.SetFocus(position, orientation);
    // A pending reframe counts as not ready, so no picture is asked for until it is done.
    const bool ready = !m_services.IsBusy() && !m_camera->IsReframePending();
    return m_capture.Update(dt, ready, [this](PreviewThumbnailCapture::PictureCallback done) {
        m_services.CaptureThumbnail(std::move(done));
    });
}

// Sets up the request first, which ends one still running, and then the light and view for the new
// one. A side view raises the light colours from 1 to 2; the fourth value stays 1.
void ObjectPreviewInterface::PrepareCapture(CXEvent* event, Zel::Bitmap* image, bool sideView)
{
    m_capture.Prepare(event, image);
    if (sideView) {
        const float first[3] = {2, 2, 2};
        const float second[4] = {2, 2, 2, 1};
        m_services.SetPreviewLighting(first, second);
        m_camera->FrameVehicleSide();
    } else {
        const float first[3] = {1, 1, 1};
        const float second[4] = {1, 1, 1, 1};
        m_services.SetPreviewLighting(first, second);
        m_camera->StopAutoRotate();
        m_camera->Reframe();
    }
}

// Returns true for both the press and the release of a key it handles, so the window's own key
// handling gets neither. Pressing Space, for example, does nothing more than that; letting it go
// frames the asset the services name at that moment.
bool ObjectPreviewInterface::OnWindowKey(const UIKeyEvent& key)
{
    if (key.keyCode == kVkEscape) {
        if (key.down)
            m_services.PostClose();
        return true;
    }
    if (key.keyCode == kVkSpace || key.keyCode == kVkHome) {
        if (!key.down)
            m_camera->SetPreviewAsset(m_services.GetPreviewAsset());
        return true;
    }
    return false;
}
