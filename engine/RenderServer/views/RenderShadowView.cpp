#include "views/RenderShadowView.h"

#include "events/RenderEventNames.h"
#include "events/ZelEventThreadManager.h"
#include "scene/RenderCamera.h"
#include "scene/RenderScene.h"
#include "server/ServerInterfaceMain.h"
#include "views/RenderTarget.h"
#include "text/ZelString.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace E2 {

namespace {

constexpr const char* kSource = "engine/RenderServer/RenderView";

// Carries nothing but its target: the request pass drops the target's
// reference on the queue thread.
struct QueuedRelease : RequestHeader
{
    explicit QueuedRelease(RenderResource* target)
        : RequestHeader(&RunTypedRequest<QueuedRelease>, target, kSource, __LINE__)
    {
    }
    void Execute(uint32_t) {}
};

// The splits are as many as the shadow target has layers.
int32_t LayersOf(const RenderView& shadow, int32_t fallback)
{
    const RenderTargetFrame* target = shadow.GetOwnTarget();
    const OffscreenRenderTarget* depth = target ? target->GetDepth().target : nullptr;
    return depth && depth->GetLayers() > 0 ? depth->GetLayers() : fallback;
}

} // namespace

DependantViewCreatedEvent::DependantViewCreatedEvent(RenderView* view)
    : Zel::EventMsgBase(RenderManagerExternalEventNames::dependantViewCreated()), m_view(view)
{
    if (m_view)
        m_view->AddRef();
}

DependantViewCreatedEvent::~DependantViewCreatedEvent()
{
    RenderView* view = m_view;
    m_view = nullptr;
    if (!view)
        return;
    // Off the queue thread the reference is handed to a queued request, whose
    // own reference then outlives ours; without a running queue (tests,
    // shutdown) no queue thread can race us and it is dropped here.
    ServerInterfaceMain* server = ServerInterfaceMain::GetMain();
    if (server && !server->IsQueueThread())
        server->Send<QueuedRelease>(view);
    view->Release();
}

bool DependantViewCreatedEvent::Post(RenderView* view)
{
    // Without an event system nobody can listen: none is made for this.
    Zel::EventRegistry* registry = Zel::EventThreadManager::Existing() ? Zel::EventThreadManager::Registry() : nullptr;
    if (!registry || !view)
        return false;
    DependantViewCreatedEvent message(view);
    static const Zel::PString sender = ::EventSenderTag("RenderView.cpp", 762);
    return registry->PostMessage(message, 2, sender, nullptr, nullptr);
}

RenderShadowView::RenderShadowView(RenderView* parent, int32_t size) : RenderView(size, size, true, 0), m_parent(parent)
{
    SetViewKind(1);
    SetInSceneList(false);
}

RenderShadowView* RenderShadowView::UpdateShadowView(RenderView* main, RenderShadowView*& shadow, int32_t mapSize,
                                                     int32_t splitCount, float splitWeight, bool zeroToOneDepth)
{
    RenderCamera* camera = main ? main->GetCamera() : nullptr;
    RenderScene* scene = main ? main->GetScene() : nullptr;
    if (!camera || !scene || !(main->GetModeFlags() & 1) || !main->GetShadowViewSwitch()) {
        if (shadow) {
            shadow->ReleaseViewResources();
            shadow->Release();
            shadow = nullptr;
        }
        return nullptr;
    }
    if (!shadow) {
        auto* made = new RenderShadowView(main, mapSize);
        if (!made->CreateTargets(kOutputMode, mapSize, mapSize, splitCount)) {
            made->ReleaseViewResources();
            made->Release();
            main->SetModeFlags(main->GetModeFlags() & ~1);
            return nullptr;
        }
        made->SetEnabled(1);
        made->SetUpdateMode(kUpdateOwnTarget);
        auto* shadowCamera = new RenderCamera();
        made->SetCamera(shadowCamera);
        shadowCamera->Release();
        made->SetScene(scene);
        splitCount = LayersOf(*made, splitCount);
        if (splitCount > 1) {
            camera->UpdateProjection(0, 0, main);
            made->ComputeSplits(*camera, splitCount, splitWeight, camera->GetNear(),
                                std::min(camera->GetFar(), main->GetShadowDistance()));
        }
        shadow = made;
        DependantViewCreatedEvent::Post(made);
    } else if (shadow->GetScene() != scene) {
        // A main view pointed at another scene casts that scene's shadows.
        shadow->SetScene(scene);
    }
    shadow->UpdateShadowCamera(*camera, main->GetShadowDistance(), scene->GetSunDirection(),
                               LayersOf(*shadow, splitCount), splitWeight, zeroToOneDepth);
    return shadow;
}

void RenderShadowView::ComputeSplits(const RenderCamera& mainCamera, int32_t n, float weight, float nearDistance,
                                     float farDistance)
{
    if (n < 1)
        return;
    if (n != m_splitCount) {
        m_distances.clear();
        m_depths.clear();
        m_crops.clear();
    }
    if (m_distances.empty()) {
        m_distances.assign(size_t(n) + 1, 0.0f);
        m_depths.assign(size_t(n), 0.0f);
        m_splitCount = n;
    }
    const Matrix4& p = mainCamera.GetProjectionMatrix();
    m_distances[0] = nearDistance;
    m_distances[n] = farDistance;
    // The options accept weights up to 2, but only a blend of the two split
    // schemes (0 to 1) keeps the splits rising from near to far.
    const float lambda = std::clamp(weight, 0.0f, 1.0f);
    for (int32_t i = 1; i < n; ++i) {
        const float f = float(i) / float(n);
        m_distances[i] = lambda * nearDistance * std::pow(farDistance / nearDistance, f) +
                         (1.0f - lambda) * (nearDistance + (farDistance - nearDistance) * f);
    }
    for (int32_t i = 1; i <= n; ++i) {
        const float z = -m_distances[i];
        m_depths[i - 1] = (z * p.At(2, 2) + p.At(3, 2)) / (z * p.At(2, 3) + p.At(3, 3)) * 0.5f + 0.5f;
    }
    m_nearUsed = nearDistance;
    m_farUsed = farDistance;
    m_weightUsed = weight;
    m_countUsed = n;
}

void RenderShadowView::UpdateShadowCamera(RenderCamera& mainCamera, float shadowDistance, const Vector3& sunDirection,
                                          int32_t splitCount, float splitWeight, bool zeroToOneDepth)
{
    mainCamera.GetWorldPosition(m_cameraPosition);
    mainCamera.GetViewMatrix(); // refreshes the cached rotation
    m_viewDirection = mainCamera.GetRotation().row[2] * -1.0f;
    const float nearDistance = mainCamera.GetNear();
    const float farDistance = std::min(mainCamera.GetFar(), shadowDistance);
    if (splitCount > 1 && (nearDistance != m_nearUsed || farDistance != m_farUsed || splitWeight != m_weightUsed ||
                           splitCount != m_countUsed))
        ComputeSplits(mainCamera, splitCount, splitWeight, nearDistance, farDistance);
    FitShadowCamera(mainCamera, mainCamera.GetLeft(), mainCamera.GetRight(), mainCamera.GetTop(),
                    mainCamera.GetBottom(), nearDistance, farDistance, sunDirection, zeroToOneDepth);
}

void RenderShadowView::SliceBounds(const Matrix4& m, float l, float r, float t, float b, float n, float d1, float d2,
                                   Vector3& min, Vector3& max)
{
    min = Vector3{FLT_MAX, FLT_MAX, FLT_MAX};
    max = Vector3{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (float d : {d1, d2})
        for (float x : {l * d / n, r * d / n})
            for (float y : {t * d / n, b * d / n}) {
                const float in[4] = {x, y, -d, 1.0f};
                float out[4];
                TransformRow(m, in, out);
                min = Vector3{std::min(min.x, out[0]), std::min(min.y, out[1]), std::min(min.z, out[2])};
                max = Vector3{std::max(max.x, out[0]), std::max(max.y, out[1]), std::max(max.z, out[2])};
            }
}

void RenderShadowView::FitShadowCamera(RenderCamera& c, float l, float r, float t, float b, float n, float f,
                                       const Vector3& sun, bool zeroToOneDepth)
{
    RenderCamera* s = GetCamera();
    if (!s)
        return;
    if (m_crops.size() != size_t(std::max(m_splitCount, 1)))
        m_crops.assign(size_t(std::max(m_splitCount, 1)), Matrix4{});
    s->SetPosition({0, 0, 0});
    s->LookAt(sun, {0, 0, 1});
    Matrix4 inverseMain = c.GetViewMatrix();
    inverseMain.Invert();
    const Matrix4 shadowView = s->GetViewMatrix();
    const Matrix4 m = Multiply(inverseMain, shadowView);
    Vector3 lo, hi;
    SliceBounds(m, l, r, t, b, n, n, f, lo, hi);
    const float depth = hi.z - lo.z;
    const float width = hi.x - lo.x;
    const float height = hi.y - lo.y;
    // The centre of the near face, from the shadow camera's view space to the world.
    Matrix4 toWorld = shadowView;
    toWorld.Invert();
    const float centre[4] = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, hi.z, 1.0f};
    float world[4];
    TransformRow(toWorld, centre, world);
    const Vector3 at{world[0], world[1], world[2]};
    s->SetPosition(at);
    s->LookAt(at + sun, {0, 0, 1});
    s->SetFrustum(RenderCamera::kOrthographic, -width / 2, width / 2, height / 2, -height / 2, 0.0f, depth);
    // The depth pass and the receivers project through this matrix: it is
    // made here, as the splits are, and not left to a view's projection pass.
    s->UpdateProjection(0, 0, nullptr);
    // The crop takes a slice's depth, in the shadow camera's clip space
    // (always -1..1), into the device's depth range: -1..1, or 0..1 with
    // zero-to-one depth. zNear and zFar are the slice's ends in that clip
    // space (the camera stands on the slice's near face, at hi.z).
    const Matrix4& projection = s->GetProjectionMatrix();
    auto clipZ = [&](float shadowZ) { return (shadowZ - hi.z) * projection.m[10] + projection.m[14]; };
    auto cropDepth = [&](float zNear, float zFar, float& sz, float& oz) {
        const float a = std::min(zNear, zFar), c = std::max(zNear, zFar);
        const float span = c - a > 1e-6f ? c - a : 1e-6f;
        sz = (zeroToOneDepth ? 1.0f : 2.0f) / span;
        oz = zeroToOneDepth ? -a / span : -(a + c) / span;
    };
    if (m_splitCount < 2) {
        m_crops[0] = Matrix4{};
        if (zeroToOneDepth)
            cropDepth(clipZ(hi.z), clipZ(lo.z), m_crops[0].m[10], m_crops[0].m[14]);
        return;
    }
    if (m_distances.empty())
        return;
    const float cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2;
    for (int32_t i = 0; i < m_splitCount; ++i) {
        Vector3 smin, smax;
        SliceBounds(m, l, r, t, b, n, m_distances[i], m_distances[i + 1], smin, smax);
        const float xmin = (smin.x - cx) / (width / 2), xmax = (smax.x - cx) / (width / 2);
        const float ymin = (smin.y - cy) / (height / 2), ymax = (smax.y - cy) / (height / 2);
        const float sx = 2.0f / (xmax - xmin), sy = 2.0f / (ymax - ymin);
        const float ox = -(xmin + xmax) / 2 * sx, oy = -(ymin + ymax) / 2 * sy;
        float sz = 1.0f, oz = 0.0f;
        cropDepth(clipZ(smax.z), clipZ(smin.z), sz, oz);
        Matrix4 crop;
        crop.m[0] = sx;
        crop.m[5] = sy;
        crop.m[10] = sz;
        crop.m[12] = ox;
        crop.m[13] = oy;
        crop.m[14] = oz;
        m_crops[i] = crop;
    }
}

} // namespace E2
