#include "GameHUD.h"

#include "controls/IButton.h"
#include "element/UIWindowSystem.h"
#include "map/IMiniMap.h"
#include "orders/IDriverOrderBar.h"

#include <algorithm>
#include <cmath>

namespace game {

void GameMiniMapVehicle::Set(const drive::DriveVehicleView& view, bool engine, const void* train)
{
    const MiniMapPoint front = GameMiniMapWorld::ToMap(view.front), rear = GameMiniMapWorld::ToMap(view.rear);
    m_middle = MiniMapPoint{(front.x + rear.x) / 2.0, (front.y + rear.y) / 2.0, (front.z + rear.z) / 2.0};
    const double dx = front.x - rear.x, dy = front.y - rear.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A vehicle without length keeps the facing it had.
    if (length > 1e-6)
        m_facing = MiniMapPoint{dx / length, dy / length, 0.0};
    m_half = float(length / 2.0);
    m_engine = engine;
    m_train = train;
}

GameMiniMapWorld::GameMiniMapWorld(GameDrive& drive, GameLocaliser localise, std::function<double()> clock,
                                   std::function<float()> menuBarHeight)
    : m_drive(drive), m_localise(std::move(localise)), m_clock(std::move(clock)),
      m_menuBarHeight(std::move(menuBarHeight))
{
    // The route's track does not change while driving: read once.
    for (const GameTrackPiece& piece : m_drive.TrackPieces()) {
        MiniMapStretch stretch;
        stretch.segment = piece.curve;
        stretch.cellX = piece.cellX;
        stretch.cellY = piece.cellY;
        const double ox = double(piece.cellX) * double(WorldCoordinate::kCellSize);
        const double oy = double(piece.cellY) * double(WorldCoordinate::kCellSize);
        for (int i = 0; i <= 8; ++i) {
            const Zel::Vector3 p = piece.curve.Evaluate(float(i) / 8.0f);
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            stretch.bounds.Extend(ox + double(p.x), oy + double(p.y));
            m_trackBounds.Extend(ox + double(p.x), oy + double(p.y));
        }
        if (stretch.bounds.IsEmpty())
            continue;
        m_stretches.push_back(stretch);
    }
    Refresh();
}

MiniMapPoint GameMiniMapWorld::ToMap(const WorldCoordinate& at)
{
    return MiniMapPoint{double(at.cellX) * double(WorldCoordinate::kCellSize) + double(at.x),
                        double(at.cellY) * double(WorldCoordinate::kCellSize) + double(at.y), double(at.z)};
}

void GameMiniMapWorld::Refresh()
{
    const std::vector<drive::DriveVehicleView> views = m_drive.Vehicles();
    m_vehicles.resize(views.size());
    MiniMapBox train;
    for (size_t i = 0; i < views.size(); ++i) {
        if (!m_vehicles[i])
            m_vehicles[i] = std::make_unique<GameMiniMapVehicle>();
        // The front vehicle is the engine; every vehicle is of the one train.
        m_vehicles[i]->Set(views[i], i == 0, this);
        const MiniMapPoint p = m_vehicles[i]->GetPosition();
        train.Extend(p.x, p.y);
    }
    if (!train.IsEmpty())
        m_trainMiddle = MiniMapPoint{(train.x0 + train.x1) / 2.0, (train.y0 + train.y1) / 2.0, 0.0};
    else if (!m_trackBounds.IsEmpty())
        m_trainMiddle = MiniMapPoint{(m_trackBounds.x0 + m_trackBounds.x1) / 2.0,
                                     (m_trackBounds.y0 + m_trackBounds.y1) / 2.0, 0.0};
}

MiniMapBox GameMiniMapWorld::GetGroundBounds() const
{
    MiniMapBox bounds = m_trackBounds;
    if (bounds.IsEmpty())
        bounds.Extend(m_trainMiddle.x, m_trainMiddle.y);
    bounds.x0 -= kGroundMargin;
    bounds.y0 -= kGroundMargin;
    bounds.x1 += kGroundMargin;
    bounds.y1 += kGroundMargin;
    bounds.z0 = 0.0;
    bounds.z1 = 0.0;
    return bounds;
}

std::vector<MiniMapVehicle*> GameMiniMapWorld::GetVehicles()
{
    std::vector<MiniMapVehicle*> out;
    for (auto& vehicle : m_vehicles)
        out.push_back(vehicle.get());
    return out;
}

std::vector<MiniMapTrain> GameMiniMapWorld::GetTrains()
{
    if (m_vehicles.empty())
        return {};
    return {MiniMapTrain{m_localise("$gamewindow_map_train"), m_trainMiddle}};
}

GameHUDPanels::GameHUDPanels(UIWindowSystem& system, DriverHUDWorld& hudWorld, GameMiniMapWorld& mapWorld)
    : m_system(system), m_mapWorld(mapWorld)
{
    // The map under the bars: hidden until map view, then over the whole view.
    m_map = new IMiniMap();
    m_map->m_viewFollowsCamera = true;
    m_map->SetVisible(false);
    IElement::AttachChild(&m_system, m_map);
    m_map->BindWorld(&m_mapWorld);

    m_orderBar = new IDriverOrderBar(hudWorld);
    IElement::AttachChild(&m_system, m_orderBar);
    m_scrollUp = new IButton();
    m_scrollDown = new IButton();
    for (IButton* button : {m_scrollUp, m_scrollDown}) {
        button->SetVisible(false);
        IElement::AttachChild(&m_system, button);
    }
    m_driverBar = new IDriverBar(*this, hudWorld);
    IElement::AttachChild(&m_system, m_driverBar);
    Layout(m_system.IElement::Width(), m_system.IElement::Height());
}

GameHUDPanels::~GameHUDPanels()
{
    // The map lets go of its world first; the elements leave the window system at once,
    // since the worlds they read go with the drive.
    m_map->BindWorld(nullptr);
    for (IElement* element : std::initializer_list<IElement*>{m_driverBar, m_scrollUp, m_scrollDown, m_orderBar, m_map}) {
        element->DetachFromParent();
        delete element;
    }
}

void GameHUDPanels::SetBarsVisible(bool on)
{
    m_barsVisible = on;
    m_driverBar->SetVisible(on);
    m_orderBar->SetVisible(on);
    if (!on) {
        m_scrollUp->SetVisible(false);
        m_scrollDown->SetVisible(false);
    }
}

void GameHUDPanels::SelectDriverId(int32_t id)
{
    // Drivers are listed in the world's order; an id past them selects none.
    if (id >= 0 && id < m_driverBar->CountListedDrivers()) {
        m_driverBar->SelectDriverByIndex(id);
        m_selectedDriver = id;
    } else {
        m_driverBar->SelectDriver(nullptr, false);
        m_selectedDriver = -1;
    }
}

void GameHUDPanels::ScrollDriverBar(float delta) { m_driverBar->ScrollBy(delta); }

float GameHUDPanels::GetDriverBarScroll() const { return m_driverBar->GetListIndex(); }

void GameHUDPanels::Layout(float width, float height)
{
    auto place = [](IElement* e, float x0, float y0, float x1, float y1) {
        e->left = x0;
        e->top = y0;
        e->right = std::max(x0, x1);
        e->bottom = std::max(y0, y1);
        e->UpdateLayout();
    };
    place(m_driverBar, 0.0f, 0.0f, width, height);
    place(m_orderBar, 73.0f, height - 80.0f, width - 220.0f, height);
    place(m_map, 0.0f, 0.0f, width, height);
}

float GameHUDPanels::GetMapScale() const { return m_map->m_scale; }

void GameHUDPanels::SetMapScale(float scale)
{
    if (std::isfinite(scale) && scale > 0.0f)
        m_map->m_scale = scale;
}

float GameHUDPanels::ConvertScale(float value) const
{
    // A scale to a camera distance and back: a zero or nonsense value converts to nothing.
    if (!(value > 0.0f) || !std::isfinite(value))
        return 0.0f;
    return float(int32_t(m_map->Height())) * kScaleFactor / value;
}

void GameHUDPanels::SetMapHeading(float radians)
{
    if (std::isfinite(radians))
        m_map->m_heading = radians;
}

bool GameHUDPanels::MapTurnsWithView() const { return m_map->m_viewFollowsCameraRoll; }

void GameHUDPanels::SetMapVisible(bool on)
{
    if (on != m_map->IsVisible())
        m_map->SetVisible(on);
}

bool GameHUDPanels::IsMapVisible() const { return m_map->IsVisible(); }

void GameHUDPanels::FocusMap() { m_map->TakeFocus(); }

void GameHUDPanels::SetMapFollowTarget(DrivingTrain* train)
{
    // The drive has one train: the map follows its front vehicle.
    if (train)
        m_map->SetFollowedVehicle(m_mapWorld.GetFrontVehicle());
}

IElement* GameHUDPanels::GetScrollUpButton() { return m_scrollUp; }

IElement* GameHUDPanels::GetScrollDownButton() { return m_scrollDown; }

} // namespace game
