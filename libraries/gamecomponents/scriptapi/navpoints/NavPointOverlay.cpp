/*
 * Picks which navigation points get a marker in this frame, works out where each one sits on the
 * screen, and draws them. UpdateNavMarkers resolves targets through the host, fills in distances
 * and opacity, sorts the choices and has PlaceNavMarker write position and size into the points.
 * DrawNavMarkers then reads those fields through the displayed-marker list, so it has to run after
 * the update and before the sets change. Positions are worked out in double-precision metres and
 * stored as float pixels.
 */
#include "navpoints/NavPointOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace NavPointOverlayLocal {

// Doubles, because world positions in metres can be large and floats would lose the small
// differences between them.
struct V3
{
    double x = 0, y = 0, z = 0;
};

V3 Sub(const V3& a, const V3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 Add(const V3& a, const V3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 Scale(const V3& a, double k)
{
    return {a.x * k, a.y * k, a.z * k};
}
double Dot(const V3& a, const V3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Length(const V3& a)
{
    return std::sqrt(Dot(a, a));
}
V3 FromArray(const std::array<float, 3>& a)
{
    return {a[0], a[1], a[2]};
}
// Joins cell index and offset into one position, so two points in different cells can be
// subtracted directly. Height has no cell part.
V3 Metres(const WorldCoordinate& c)
{
    return {double(c.cellX) * WorldCoordinate::kCellSize + c.x, double(c.cellY) * WorldCoordinate::kCellSize + c.y,
            c.z};
}

double Clamp(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}

using Projection = NavProjection;

// Perspective projection to screen fractions, with 0.5 as the centre. With a 90 degree field and a
// square screen, a point 10 m ahead and 5 m along axisX gives 0.5 * 5 / 10 + 0.5 = 0.75. The near
// distance cancels out but must be positive.
Projection Project(const V3& offset, const NavOverlayFrame& f)
{
    const double viewHeight = 2.0 * std::tan(f.fieldOfView / 2.0) * f.nearDistance;
    const double viewWidth = viewHeight * (f.height > 0 ? f.width / f.height : 1.0);
    const double cx = Dot(offset, FromArray(f.axisX)), cy = Dot(offset, FromArray(f.axisY));
    const double cz = Dot(offset, FromArray(f.forward));
    Projection p;
    // A point level with or behind the camera would divide by zero or come out mirrored, so the
    // default is returned: 0, 0 and not on screen.
    if (cz <= 0.0 || viewWidth <= 0.0 || viewHeight <= 0.0)
        return p;
    p.x = (f.nearDistance / viewWidth) * cx / cz + 0.5;
    p.y = (f.nearDistance / viewHeight) * cy / cz + 0.5;
    // Both axes must fall inside the screen.
    p.onScreen = p.x >= 0.0 && p.x < 1.0 && p.y >= 0.0 && p.y < 1.0;
    return p;
}

void ComputeDistances(NavPoints& points, NavigationPoint& p, const NavOverlayFrame& frame, NavOverlayTrack& track,
                      NavTarget& target)
{
    // The straight-line distance comes first because the track lookup takes it as an argument.
    p.cameraDistance = float(Length(Sub(Metres(target.position), Metres(frame.cameraPosition))));
    p.trackDistance = track.TrackDistanceTo(target, p.cameraDistance);
    (void)points;
}

} // namespace NavPointOverlayLocal

NavProjection ProjectNavOffset(double dx, double dy, double dz, const NavOverlayFrame& frame)
{
    return NavPointOverlayLocal::Project({dx, dy, dz}, frame);
}

// Reads point.cameraDistance for the size and the lift, so the distances must be computed before
// this is called.
void PlaceNavMarker(NavigationPoint& point, bool vehicleTarget, const WorldCoordinate& anchor, const NavOverlayFrame& f)
{
    using namespace NavPointOverlayLocal;
    const double b = f.interfaceScaleMode != 0 ? 1.0 : 0.8;
    double x = 0.0, y = 0.0;
    const V3 a = Metres(anchor);
    if (f.mapView) {
        const double in[4] = {a.x, a.y, a.z, 1.0};
        double out[4] = {0, 0, 0, 0};
        // Row vector times row-major matrix, so the translation sits in elements 12 to 14.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                out[c] += in[r] * f.mapMatrix[size_t(r * 4 + c)];
        if (out[3] != 0.0) {
            x = out[0] / out[3];
            y = out[1] / out[3];
        }
    } else {
        const V3 camera = Metres(f.cameraPosition);
        const V3 toAnchor = Sub(a, camera);
        const double len = Length(toAnchor);
        // With the camera exactly at the anchor there is no direction to normalise, so the view
        // direction is used. Project then rejects the zero offset, and the turning step below
        // yields the screen centre.
        const V3 dir = len > 0 ? Scale(toAnchor, 1.0 / len) : FromArray(f.forward);
        const V3 fwd = FromArray(f.forward);
        // Rounding can push the dot product of two unit vectors just past 1, where acos returns
        // NaN.
        const double d = Clamp(Dot(fwd, dir), -1.0, 1.0);
        Projection p;
        if (d >= std::cos(f.fieldOfView))
            p = Project(toAnchor, f);
        if (!p.onScreen) {
            // Almost straight behind, the sideways part vanishes and gives no direction to turn
            // in, so a fixed spot beyond the edge is used.
            if (d <= -0.99999) {
                p.x = -1.0;
                p.y = 0.0;
            } else {
                // Turn the view toward the target, at most by the field of view.
                V3 side = Sub(dir, Scale(fwd, d));
                const double sideLength = Length(side);
                side = sideLength > 0 ? Scale(side, 1.0 / sideLength) : side;
                // On a 4:3 screen with a field of 1 radian, a target 2 radians off is projected as
                // if it were 1 radian off. That is still beyond the screen's edge, so the clamping
                // below pins it there on the correct side.
                const double angle = std::min(std::acos(d), double(f.fieldOfView));
                const V3 turned = Add(Scale(fwd, std::cos(angle)), Scale(side, std::sin(angle)));
                // The length of 100 does not matter, since the projection divides by depth.
                p = Project(Scale(turned, 100.0), f);
            }
        }
        x = p.x;
        y = p.y;
    }
    const double dc = Clamp(point.cameraDistance, 10.0, 1000.0);
    const double k = 1.0 - dc / 1000.0;
    // At full scale the half size falls from 31.84 pixels at 10 m or less to 16 at 1000 m or more.
    double half = 16.0 * k * b + 16.0 * b;
    const double v = f.viewingDistance;
    // Zooming out shrinks the marker further: half size at 25000, nothing from 50000 on.
    half *= 1.0 - std::min(v, 50000.0) / 50000.0;
    if (v < 500.0) {
        // Vehicles get extra lift when close: 192 at 10 m, falling to 32 from 35 m on, the value
        // other targets use throughout.
        const double h = vehicleTarget ? 256.0 * Clamp(1.0 - dc / 40.0, 0.125, 1.0) : 32.0;
        if (f.height > 0)
            y -= (64.0 * k * b + h * b) * (1.0 - v / 500.0) / f.height;
    }
    if (!f.mapView) {
        // Fractions become pixels here, and anything outside 0 to 1 lands on the edge.
        x = f.width * Clamp(1.0 - x, 0.0, 1.0);
        y = f.height * Clamp(y, 0.0, 1.0);
    }
    const double reserved = f.interfaceScaleMode == 2 ? 0.0 : f.menuBarReservedHeight;
    // Keeps the whole icon visible, below the reserved menu strip too. The upper limit is applied
    // last, so it wins if the icon does not fit.
    x = std::min(std::max(x, half), f.width - half);
    y = std::min(std::max(y, half + reserved), f.height - half);
    point.screenX = float(x);
    point.screenY = float(y);
    point.halfSize = float(half);
}

void UpdateNavMarkers(NavPoints& points, const NavTrain* train, const NavOverlayFrame& frame, NavOverlayTrack& track)
{
    using NavPointOverlayLocal::ComputeDistances;
    std::vector<NavPoints::Marker>& list = points.DisplayedMarkers();
    // The entries point into the sets by address and index, so the list is rebuilt on each call.
    list.clear();
    NavPointsHost& host = points.Host();
    struct Placed
    {
        NavPoints::Marker marker;
        NavTarget target;
    };
    std::vector<Placed> chosen;
    // A point with a target that still exists, its target in out.
    auto live = [&host](const NavigationPoint& p, NavTarget& out) {
        // The host is asked only about points that are unfinished and name a target.
        return !p.complete && p.targetId != kNavNoTarget && host.FindTarget(p.targetId, out);
    };
    for (const auto& owned : points.GetSets()) {
        NavigationPointSet& set = *owned;
        if (!set.visible || !set.AcceptsTrain(train))
            continue;
        // Mode 0 goes through the points in order: the first live one is shown, and the next live
        // one fades in as the first comes near.
        if (set.mode == 0) {
            NavTarget first;
            size_t i = 0;
            while (i < set.points.size() && !live(set.points[i], first))
                ++i;
            if (i == set.points.size())
                continue;
            NavigationPoint& p = set.points[i];
            p.markerAlpha = 1.0f;
            ComputeDistances(points, p, frame, track, first);
            chosen.push_back({{&set, i}, first});
            if (std::fabs(p.trackDistance) < 400.0f) {
                NavTarget next;
                size_t j = i + 1;
                while (j < set.points.size() && !live(set.points[j], next))
                    ++j;
                if (j < set.points.size()) {
                    NavigationPoint& q = set.points[j];
                    ComputeDistances(points, q, frame, track, next);
                    // A following point with the same target, or one no farther along the track,
                    // gets no second marker.
                    if (q.targetId != p.targetId && std::fabs(q.trackDistance) > std::fabs(p.trackDistance)) {
                        // The second marker's opacity is 0 at 400 m from the first target, 0.25 at
                        // 200 m and 0.5 on reaching it.
                        q.markerAlpha = 0.5f - 0.5f * std::fabs(p.trackDistance) / 400.0f;
                        chosen.push_back({{&set, j}, next});
                    }
                }
            }
        } else if (set.mode == 1) {
            bool have = false;
            Placed best{{&set, 0}, {}};
            for (size_t i = 0; i < set.points.size(); ++i) {
                NavTarget t;
                if (!live(set.points[i], t))
                    continue;
                NavigationPoint& p = set.points[i];
                ComputeDistances(points, p, frame, track, t);
                const NavigationPoint& b = set.points[best.marker.index];
                // The first live point is taken wherever it lies; after that only a point ahead
                // can replace it, if it is nearer or the current one is behind. Distances of -50,
                // 300, 120 and -10 pick 120. If all are behind, the first stays.
                if (!have ||
                    (p.trackDistance > 0.0f && (p.trackDistance < b.trackDistance || b.trackDistance < 0.0f))) {
                    best = {{&set, i}, t};
                    have = true;
                }
            }
            if (have) {
                set.points[best.marker.index].markerAlpha = 1.0f;
                chosen.push_back(best);
            }
        } else {
            // Any other mode shows each live point at full opacity.
            for (size_t i = 0; i < set.points.size(); ++i) {
                NavTarget t;
                if (!live(set.points[i], t))
                    continue;
                set.points[i].markerAlpha = 1.0f;
                ComputeDistances(points, set.points[i], frame, track, t);
                chosen.push_back({{&set, i}, t});
            }
        }
    }
    // Farthest first, so nearer icons are painted over distant ones. The stable sort keeps equal
    // distances in the order chosen, so they do not swap between frames.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Placed& a, const Placed& b) {
        return a.marker.Point().cameraDistance > b.marker.Point().cameraDistance;
    });
    for (const Placed& p : chosen) {
        NavTarget anchor = p.target;
        PlaceNavMarker(p.marker.Point(), anchor.isVehicle, anchor.position, frame);
        list.push_back(p.marker);
    }
}

bool NavMarkerShowsCaption(const NavigationPoint& point, bool mapView)
{
    return !point.caption.empty() && std::fabs(point.trackDistance) < 500.0f && !mapView;
}

// Digits are cut off, not rounded: 45678 m in metric gives "45.6". The value must not be negative,
// so NavDistanceLine passes the absolute distance.
std::string FormatNavDistance(float metres, bool metric)
{
    const double v = metric ? double(metres) * 0.001 : double(metres) * 0.000621371204;
    const int n = int(v);
    char text[32];
    if (v >= 100.0)
        std::snprintf(text, sizeof text, "%d", n);
    else if (v >= 10.0)
        std::snprintf(text, sizeof text, "%d.%d", n, int(10.0 * v) - 10 * n);
    else {
        const int hd = int(100.0 * v) - 100 * n;
        // Hundredths below ten need their leading zero: 1056 m gives n = 1 and hd = 5, written
        // "1.05".
        std::snprintf(text, sizeof text, hd < 10 ? "%d.0%d" : "%d.%d", n, hd);
    }
    return text;
}

std::string NavDistanceLine(NavPointsHost& host, float trackDistance, bool metric)
{
    std::string line = host.GetInterfaceText(metric ? "$drvr_dist_km" : "$drvr_dist_miles");
    const std::string value = FormatNavDistance(std::fabs(trackDistance), metric);
    const std::string field = "$(DIST)";
    // The search resumes after the inserted value, so replaced text is not scanned again.
    for (size_t at = line.find(field); at != std::string::npos; at = line.find(field, at + value.size()))
        line.replace(at, field.size(), value);
    return line;
}

void DrawNavMarkers(NavPoints& points, NavMarkerCanvas& canvas, const NavOverlayFrame& frame, float fadeAlpha,
                    bool metric)
{
    NavPointsHost& host = points.Host();
    // Returns before the first PushState, so the canvas stack stays balanced.
    if (points.DisplayedMarkers().empty() || !host.IsDriverModuleRunning() || !host.IsInterfaceDisplayOn())
        return;
    static const float kUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    canvas.PushState();
    for (const NavPoints::Marker& marker : points.DisplayedMarkers()) {
        const NavigationPoint& p = marker.Point();
        const float x = p.screenX, y = p.screenY, s = p.halfSize;
        // The screen fade and the marker's own opacity multiply: a fade of 0.25 on a marker at 0.5
        // leaves 0.375.
        const float alpha = (1.0f - fadeAlpha) * p.markerAlpha;
        canvas.PushState();
        canvas.SetIcon(p.icon);
        const float corners[4][2] = {{x - s, y - s}, {x + s, y - s}, {x + s, y + s}, {x - s, y + s}};
        canvas.Polygon(corners, kUV, alpha);
        // Text scales with the icon: a half size of 32 gives a scale of one third.
        const float t = s * 0.03125f / 3.0f;
        const float line = canvas.LineHeight();
        float originY = y + s + 1.5f * line * t;
        // Centred under the marker, kept inside the screen (offsets in text units).
        const auto drawCentred = [&](const std::string& text) {
            // A marker shrunk to nothing has no text, and the divisions by t below need it above
            // zero.
            if (t <= 0.0f)
                return;
            const float w = canvas.TextWidth(text);
            // Starts half the width to the left, then shifts to stay on screen. With x = 10, t =
            // 0.5 and w = 100, -50 is raised to -20, so the text begins at pixel 0. Text wider
            // than the screen keeps its right end visible.
            const float offset = std::min(std::max(-w / 2.0f, -x / t), (frame.width - x) / t - w);
            canvas.Text(text, x + offset * t, originY, t, alpha);
        };
        if (NavMarkerShowsCaption(p, frame.mapView)) {
            drawCentred(p.caption);
            // The lambda holds originY by reference, so this moves the distance line below the
            // caption; without a caption it takes the caption's place.
            originY += 3.0f * line * t;
        }
        drawCentred(NavDistanceLine(host, p.trackDistance, metric));
        canvas.PopState();
    }
    canvas.PopState();
}
