/*
 * Chooses the ground's water asset, holds its material and colour, edits water by position, and
 * fits a plane to the water surface near the camera. m_waterLock guards the active asset, the
 * colour and the material pointer, while calls on the material itself are made after its release.
 * The surface points that sections hand in are kept per section under m_waterSurfaceLock, and
 * EstimateWaterPlane reads them from there.
 */
#include "ground/Ground.h"

#include "log/ZelLogChannel.h"
#include "sections/GSECTION.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const KUID Ground::kDefaultWater = KUID(-1, 6342, 127);

void Ground::SelectWater()
{
    // The stored water comes first, then the session's, each only if installed. If neither serves,
    // a null goes to SetWaterAsset, which puts kDefaultWater in place of an asset that does not
    // exist.
    KUID k = StoredWaterKUID();
    if (!k.IsNull() && !m_host.WaterAssetExists(k))
        k = KUID::Null();
    if (k.IsNull()) {
        k = m_host.SessionWaterKUID();
        if (!k.IsNull() && !m_host.WaterAssetExists(k))
            k = KUID::Null();
    }
    SetWaterAsset(k);
    std::shared_ptr<GroundWaterMaterial> material = WaterMaterial();
    // SetWaterAsset returns early when the asset is unchanged, so the colour is passed to the
    // material here for that case too.
    if (material) {
        float colour[4];
        GetWaterColour(colour);
        material->SetParameter("waterColor", colour);
    }
}

void Ground::SetWaterAsset(const KUID& kuid)
{
    KUID active;
    float colour[4];
    {
        std::lock_guard<std::mutex> hold(m_waterLock);
        // A null never counts as unchanged, so it goes on to the choice of the default.
        if (kuid == m_activeWater && !kuid.IsNull())
            return;
        m_activeWater = kuid;
        if (!m_host.WaterAssetExists(m_activeWater))
            m_activeWater = kDefaultWater;
        active = m_activeWater;
        // Copied under the lock for use on the new material once the lock is released.
        std::memcpy(colour, m_waterColour, sizeof(colour));
    }
    // The default may itself not be installed, and then the former material stays. A host that
    // makes no material for an installed asset does clear it.
    if (!active.IsNull() && m_host.WaterAssetExists(active)) {
        std::shared_ptr<GroundWaterMaterial> material = m_host.MakeWaterMaterial(active);
        if (material) {
            material->SetParameter("waterColor", colour);
            material->SetReflectionTexture("texture0");
        }
        std::lock_guard<std::mutex> hold(m_waterLock);
        m_waterMaterial = std::move(material);
    }
    // An empty box stands for the whole ground, so every loaded section is marked and takes up the
    // new water.
    RefreshWaterInBox(WorldBox(), true);
}

std::shared_ptr<GroundWaterMaterial> Ground::WaterMaterial() const
{
    std::lock_guard<std::mutex> hold(m_waterLock);
    return m_waterMaterial;
}

KUID Ground::ActiveWaterKUID() const
{
    std::lock_guard<std::mutex> hold(m_waterLock);
    return m_activeWater;
}

void Ground::SetWaterColour(const float colour[4])
{
    std::shared_ptr<GroundWaterMaterial> material;
    {
        std::lock_guard<std::mutex> hold(m_waterLock);
        for (int i = 0; i < 4; ++i)
            m_waterColour[i] = colour[i];
        // The shared pointer keeps the material alive for the call below, even if another thread
        // swaps it meanwhile.
        material = m_waterMaterial;
    }
    if (material)
        material->SetParameter("waterColor", colour);
}

void Ground::RefreshWaterInBox(const WorldBox& box, bool loadedOnly)
{
    std::vector<GSECTION*> marked;
    {
        std::shared_lock<std::shared_mutex> list(m_listLock);
        if (box.IsEmpty()) {
            for (GSECTION* s : m_sections) {
                if (s != nullptr && (!loadedOnly || s->IsLoaded()))
                    marked.push_back(s);
            }
        } else {
            int16_t minX = 0;
            int16_t minY = 0;
            int16_t maxX = 0;
            int16_t maxY = 0;
            box.CellRange(minX, minY, maxX, maxY);
            // Bounded: a box wider than the cell range the world can hold is refused.
            if (int(maxX) - int(minX) > 4096 || int(maxY) - int(minY) > 4096)
                return;
            // The counters are int because an int16_t could never pass a maximum of 32767, and the
            // loop would not end.
            for (int cy = minY; cy <= maxY; ++cy) {
                for (int cx = minX; cx <= maxX; ++cx) {
                    GSECTION* s = FindByCellListLocked(PackedCellKey(int16_t(cx), int16_t(cy)));
                    if (s != nullptr && s->IsLoaded())
                        marked.push_back(s);
                }
            }
        }
    }
    // Sections are marked after the list lock is released.
    for (GSECTION* s : marked)
        s->MarkModified();
}

// Normalises the caller's position in place, so that the square indices and the section found
// belong to the same cell. Without a loaded section it returns null and leaves the indices alone;
// setting and clearing water then do nothing.
GSECTION* Ground::WaterSectionAt(WorldCoordinate& position, int& ix, int& iy)
{
    position.NormaliseIfNeeded();
    GSECTION* s = FindSection(position, false, nullptr);
    if (s == nullptr)
        return nullptr;
    ix = int(std::floor(position.x / 20.0f));
    iy = int(std::floor(position.y / 20.0f));
    return s;
}

GWATER* Ground::SetWaterHeightAt(WorldCoordinate position, float height)
{
    int ix = 0;
    int iy = 0;
    GSECTION* s = WaterSectionAt(position, ix, iy);
    return s != nullptr ? s->SetWaterHeight(ix, iy, height) : nullptr;
}

bool Ground::ClearWaterAt(WorldCoordinate position)
{
    int ix = 0;
    int iy = 0;
    GSECTION* s = WaterSectionAt(position, ix, iy);
    return s != nullptr && s->ClearWater(ix, iy);
}

void Ground::SetSectionWaterSurface(const GSECTION* section, const void* vertices, size_t count)
{
    if (section == nullptr)
        return;
    if (vertices == nullptr || count == 0) {
        ForgetSectionWaterSurface(section);
        return;
    }
    // Checked before anything is allocated; a refused mesh leaves the section's earlier points in
    // place.
    if (count > kMaxWaterSurfacePoints) {
        Zel::LogWarning("Ground::SetSectionWaterSurface> %zu water-mesh vertices is more than a section holds; ignored",
                        count);
        return;
    }
    std::vector<WaterSurfacePoint> points(count);
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* v = bytes + i * kWaterMeshVertexBytes;
        float f[7];
        // Takes the position from bytes 0 to 11 and the normal from bytes 16 to 27. Copying avoids
        // any demand on the buffer's alignment.
        std::memcpy(f, v, 12);
        std::memcpy(f + 3, v + 16, 12);
        // The mesh's normals face its viewers; the surface keeps them turned.
        points[i] = WaterSurfacePoint{f[0], f[1], f[2], -f[3], -f[4], -f[5]};
    }
    // The points are converted before locking, so the lock covers only the move into the map.
    std::lock_guard<std::mutex> hold(m_waterSurfaceLock);
    m_waterSurface[section] = std::move(points);
}

// EstimateWaterPlane reads the cell through the section pointers that key this map, so a section
// must be forgotten before it is destroyed.
void Ground::ForgetSectionWaterSurface(const GSECTION* section)
{
    std::lock_guard<std::mutex> hold(m_waterSurfaceLock);
    m_waterSurface.erase(section);
}

size_t Ground::WaterSurfacePointCount()
{
    std::lock_guard<std::mutex> hold(m_waterSurfaceLock);
    size_t n = 0;
    for (const auto& [section, points] : m_waterSurface)
        n += points.size();
    return n;
}

std::array<float, 4> Ground::EstimateWaterPlane()
{
    return EstimateWaterPlane(m_host.ViewState());
}

// Returns a normal n and a distance, the plane being the points p with n · p = distance, in the
// frame of the render-origin cell. Points are first filtered and weighted, then a normal is
// settled, then the distance is averaged over the points that agree with it.
std::array<float, 4> Ground::EstimateWaterPlane(const GroundViewState& view)
{
    struct Point
    {
        double p[3];
        double n[3];
        double w;
    };
    // Brings a coordinate into the origin cell's frame, so that points from different cells can be
    // compared.
    auto relative = [&](const WorldCoordinate& c, double out[3]) {
        out[0] = double(CellDifferenceMetres(c.cellX, view.originCellX)) + double(c.x);
        out[1] = double(CellDifferenceMetres(c.cellY, view.originCellY)) + double(c.y);
        out[2] = double(c.z);
    };
    double f[3];
    double cam[3];
    relative(view.focus, f);
    relative(view.camera, cam);
    const double d[3] = {double(view.direction[0]), double(view.direction[1]), double(view.direction[2])};
    std::vector<Point> used;
    {
        std::lock_guard<std::mutex> hold(m_waterSurfaceLock);
        for (const auto& [section, points] : m_waterSurface) {
            const double ox = double(CellDifferenceMetres(section->CellX(), view.originCellX));
            const double oy = double(CellDifferenceMetres(section->CellY(), view.originCellY));
            for (const WaterSurfacePoint& s : points) {
                Point q{{ox + s.x, oy + s.y, double(s.z)}, {s.nx, s.ny, s.nz}, 0.0};
                const double ahead = (q.p[0] - f[0]) * d[0] + (q.p[1] - f[1]) * d[1] + (q.p[2] - f[2]) * d[2];
                // Keeps only points whose offset from the focus runs against the view direction. A
                // zero direction, as in a default view state, keeps none and the result is (0, 0,
                // -1, 0).
                if (!(ahead < 0.0))
                    continue;
                const double dx = q.p[0] - cam[0];
                const double dy = q.p[1] - cam[1];
                const double d2 = dx * dx + dy * dy;
                // The weight falls with the fourth power of the horizontal distance. The floor of
                // 1e7 makes all points within about 56 units equal and prevents a division by
                // zero; at 100 units a point weighs a tenth of that.
                q.w = 1.0 / std::max(d2 * d2, 1.0e7);
                used.push_back(q);
            }
        }
    }
    double sum[3] = {0.0, 0.0, 0.0};
    for (const Point& q : used) {
        for (int i = 0; i < 3; ++i)
            sum[i] += q.w * q.n[i];
    }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    double n[3] = {0.0, 0.0, -1.0};
    // A shorter sum, as with no points at all, has no usable direction, and the normal stays (0,
    // 0, -1).
    if (length >= 0.001) {
        for (int i = 0; i < 3; ++i)
            n[i] = sum[i] / length;
    }
    double weighted = 0.0;
    double total = 0.0;
    for (const Point& q : used) {
        const double agree = n[0] * q.n[0] + n[1] * q.n[1] + n[2] * q.n[2];
        if (!(agree >= 0.95))
            continue;
        // The factor rises from 0 at an agreement of 0.95 to 1 at full agreement, so 0.975 counts
        // half. Points on differently tilted water thus fade out without a jump.
        const double g = q.w * (agree - 0.95) / 0.05;
        weighted += g * (n[0] * q.p[0] + n[1] * q.p[1] + n[2] * q.p[2]);
        total += g;
    }
    // With no agreeing point the distance is 0, which avoids dividing by zero.
    const double distance = total > 0.0 ? weighted / total : 0.0;
    return {float(n[0]), float(n[1]), float(n[2]), float(distance)};
}
