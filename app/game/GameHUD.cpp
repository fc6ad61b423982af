/*
 * Shows a running drive on screen: driver and order bars, the overhead map, the score and lines of
 * text. GameDriverHUDWorld and GameMiniMapWorld translate the drive's views into what the bars and
 * the map ask for, and send menu picks and messages back to the drive. GameHUDPanels creates the
 * elements over these two worlds, which must outlive it, and takes them out of the window system
 * in its destructor. Pictures are decoded once and cached, with a coloured tile standing in where
 * there is none. The text windows fit themselves to the screen at each draw and give every line a
 * dark shadow.
 */
#include "GameHUD.h"
#include "GameDriving.h"

#include "DriveSessionDrivers.h"
#include "assetapi/KOBAssetData.h"
#include "clock/AppClock.h"
#include "assetapi/KOBAssetHandle.h"
#include "files/HolvarAssetAccessor.h"
#include "persistence/W2WorldFileIO.h"
#include "spec/HolvarBaseSpec.h"
#include "textures/TextureFile.h"
#include "controls/IButton.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "log/ZelLogChannel.h"
#include "map/IMiniMap.h"
#include "menu/MenuSoup.h"
#include "bus/NuMessageData.h"
#include "orders/IDriverOrderBar.h"
#include "orders/IDriverOrderMenu.h"
#include "static/IStatic.h"
#include "text/TTFontPath.h"
#include "world/HUDDraw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace game {

namespace GameHUDDetail {

constexpr float kGrey[3] = {0.45f, 0.45f, 0.45f};

// A square of a colour with a caption across its middle, shrunk to fit.
void DrawTile(DisplayInterface& display, const IRect2& rect, const float* rgb, float alpha, const std::string& caption)
{
    const float fill[4] = {rgb[0], rgb[1], rgb[2], alpha};
    // The inset of 2 on each side leaves a gap of 4 between tiles whose rectangles touch.
    HUDDraw::SolidQuad(display, rect.left + 2.0f, rect.top + 2.0f, rect.right - 2.0f, rect.bottom - 2.0f, fill);
    if (caption.empty())
        return;
    // The interface's 12-pixel font, its 8-pixel one where that does not fit.
    const float room = rect.Width() - 6.0f;
    TTFont* font = FontManager::Get().GetFont(Zel::PString("font12"));
    TTFontPath path(&display, font, 1.0f, 1.0f, 1.0f, alpha);
    // Text units are a third of a font pixel.
    if (font && float(path.MeasureString(caption.c_str(), -1)) / 3.0f > room) {
        // Without the smaller font the first one stays and is shrunk by the scale below.
        if (TTFont* small = FontManager::Get().GetFont(Zel::PString("font8"))) {
            font = small;
            path.SetFont(font);
        }
    }
    if (!font)
        return;
    const float width = float(path.MeasureString(caption.c_str(), -1)) / 3.0f;
    // Captions are only made smaller, never larger. In a tile 64 wide the room is 58: a caption of
    // 210 units is 70 pixels wide and gets the scale 58 / 70, about 0.83, while one of 40 pixels
    // keeps 1.
    const float scale = width > room && width > 0.0f ? room / width : 1.0f;
    const float height = float(font->GetHeight()) * scale;
    display.SetTextureMode(true);
    display.PushState();
    // Moved before it is scaled, so the centring is reckoned in the tile's own units. The division
    // by 3 in the scale turns text units into pixels.
    display.Translate((rect.left + rect.right - width * scale) * 0.5f, (rect.top + rect.bottom - height) * 0.5f);
    display.Scale(scale / 3.0f, scale / 3.0f);
    path.DrawString(0.0f, 0.0f, caption.c_str(), false);
    display.PopState();
}

} // namespace GameHUDDetail

using namespace GameHUDDetail;

// Returns a picture the cache owns, or null. The key joins asset and tag, so one asset can have
// several pictures. The first request loads; later ones, also for a picture that failed, are
// answered from the map.
const GameHUDPictures::Picture* GameHUDPictures::Find(const KUID& asset, const char* tag)
{
    const std::string key = std::string(asset.ToString().TextOrEmpty()) + " " + (tag ? tag : "");
    const auto known = m_pictures.find(key);
    if (known != m_pictures.end())
        return known->second ? &*known->second : nullptr;
    // The entry is made before loading, and each early return below leaves it empty. A missing
    // picture therefore costs one attempt and one warning, not one per frame.
    std::optional<Picture>& kept = m_pictures[key];
    const TagContainer config = asset.IsNull() ? TagContainer() : KOBGetAssetConfig(asset);
    if (!tag || !config.IsAssigned() || config.IsNull())
        return nullptr;
    // The name comes from the asset's own text: only a file inside the asset.
    const CXString file = HolvarBaseSpec::MakeFilePath(config.GetString(Zel::PString(tag)).Text());
    KOBAssetHandle handle;
    if (file.IsEmpty() || !KOBAssetHandle::Open(handle, asset, kKOBOpenQuiet, nullptr))
        return nullptr;
    const CXAutoReference<HolvarAssetAccessor> accessor = handle.GetAccessor();
    std::vector<uint8_t> bytes;
    Picture picture;
    if (!accessor || !W2WorldFileIO::ReadWhole(*accessor, file.Text(), bytes) ||
        !texturefile::DecodeFullLevel(bytes, picture.width, picture.height, picture.texels)) {
        Zel::LogWarning("GameHUDPictures::Find> %s: %s is no texture", asset.ToString().TextOrEmpty(),
                        file.Text());
        return nullptr;
    }
    // Stored only after both reading and decoding succeeded, so a half-filled picture never gets
    // into the cache.
    kept = std::move(picture);
    return &*kept;
}

// False means nothing to draw, which the callers in GameDriverHUDWorld answer with a tile.
bool GameHUDPictures::Draw(DisplayInterface& display, const KUID& asset, const char* tag, const IRect2& rect,
                           float alpha)
{
    const Picture* picture = Find(asset, tag);
    if (!picture)
        return false;
    // The corners run from top left to top right, bottom right and bottom left. The texture
    // coordinates below follow the same order; changing one list alone would twist or mirror the
    // picture.
    const float x[4] = {rect.left, rect.right, rect.right, rect.left};
    const float y[4] = {rect.top, rect.top, rect.bottom, rect.bottom};
    const float u[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float colour[4] = {1.0f, 1.0f, 1.0f, alpha};
    return display.DrawPictureQuad(picture->texels.data(), int32_t(picture->width), int32_t(picture->height), x, y, u,
                                   v, colour);
}

// The two functions are copied, not moved, because m_drivers is given the same ones.
GameDriverHUDWorld::GameDriverHUDWorld(GameDrive& drive, GameLocaliser localise, std::function<double()> clock)
    : m_localise(localise), m_clock(clock), m_drivers(drive, localise, clock)
{
    m_drivers.Refresh();
}

// The result points at a constant array, so callers neither free nor keep a copy of it. An order
// with no colour of its own gets grey.
const float* GameDriverHUDWorld::OrderColour(const std::string& order)
{
    if (order == drive::kDriveOrderManual)
        return kDriveColour;
    if (order == drive::kDriveOrderDriveOn)
        return kDriveOnColour;
    if (order == drive::kDriveOrderStop)
        return kStopColour;
    if (order == drive::kDriveOrderDriveTo)
        return kDriveToColour;
    return kGrey;
}

KUID GameDriverHUDWorld::OrderIconAsset(const std::string& order)
{
    // The installation's order icons: <kuid:-1:990060> .. <kuid:-1:990063>.
    static const std::string orders[] = {drive::kDriveOrderManual, drive::kDriveOrderDriveOn,
                                         drive::kDriveOrderStop, drive::kDriveOrderDriveTo};
    for (int32_t i = 0; i < 4; ++i)
        if (order == orders[i])
            return KUID(-1, 990060 + i, 127);
    return KUID::Null();
}

// Takes the first character of each word, up to three, in the case it was written: "one two three
// four" gives "ott". Leading or repeated blanks add nothing, and an empty name gives an empty
// text, for which the tile stays without a caption.
std::string GameDriverHUDWorld::Initials(const std::string& name)
{
    std::string initials;
    bool start = true;
    for (const char c : name) {
        // The cast matters: isspace is undefined for negative values, which bytes outside ASCII
        // have where char is signed.
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (start && !blank && initials.size() < 3)
            initials.push_back(c);
        start = blank;
    }
    return initials;
}

DriverScript* GameDriverHUDWorld::FindDriverOfCommands(const DriverCommands& commands) const
{
    return m_drivers.FindByCommands(commands);
}

// A driver that is not a GameDriverCopy counts as having no train; for a copy, a negative vehicle
// means none.
bool GameDriverHUDWorld::DrivesOwnTrain(const DriverScript& driver) const
{
    const auto* copy = dynamic_cast<const GameDriverCopy*>(&driver);
    return copy && copy->View().vehicle >= 0;
}

// A negative current index means that no order is running, so index 0, the first order, counts as
// running.
bool GameDriverHUDWorld::IsRunningCommand(DriverScript& driver) const
{
    const auto* copy = dynamic_cast<const GameDriverCopy*>(&driver);
    return copy && copy->View().current >= 0;
}

// Fills the menu in three groups: the fixed orders, the places under "drive to", and the entries
// of the driver commands. Each pick carries a major and a minor text, by which PostScriptMessage
// tells the groups apart.
void GameDriverHUDWorld::AddDriverCommandItems(DriverScript* driver, TagContainer& items)
{
    // The drive's orders are for its drivers: a queue of nobody gets none.
    if (!dynamic_cast<GameDriverCopy*>(driver))
        return;
    for (const std::string& order : GameDrivers::MenuOrders()) {
        TagContainer item = MenuSoup::AddItem(items);
        MenuSoup::SetName(item, m_drivers.Caption(order).c_str());
        MenuSoup::SetID(item, "native-command");
        item.SetString(Zel::PString("major"), Zel::PString(GameDrivers::kOrderMessage));
        item.SetString(Zel::PString("minor"), Zel::PString(order.c_str()));
    }
    // "Drive to" and the places on the track it can go to.
    const std::vector<drive::DriveDestinationView> places = m_drivers.Destinations();
    if (!places.empty())
        AddDriveToItems(places, items);
    // The entries of the drive's driver commands, whose picks go to their scripts.
    AddCommandItems(m_drivers.CommandMenu(*static_cast<GameDriverCopy*>(driver)), items);
}

// Calls itself for entries that have entries of their own. Such a parent only opens its submenu:
// its own node, message and icon are not used.
void GameDriverHUDWorld::AddCommandItems(const std::vector<drive::DriveCommandItem>& entries, TagContainer& items)
{
    for (const drive::DriveCommandItem& entry : entries) {
        TagContainer item = MenuSoup::AddItem(items);
        MenuSoup::SetName(item, entry.label.c_str());
        if (!entry.items.empty()) {
            AddCommandItems(entry.items, item);
            continue;
        }
        // Node 0 means no receiver, so the entry stays as a plain caption without an id.
        // PostScriptMessage also reads target 0 as "not a command's entry".
        if (entry.node == 0)
            continue;
        MenuSoup::SetID(item, "native-command");
        item.SetString(Zel::PString("major"), Zel::PString(entry.major.c_str()));
        item.SetString(Zel::PString("minor"), Zel::PString(entry.minor.c_str()));
        item.SetInt(Zel::PString("game-object"), int32_t(entry.node));
        if (!entry.icon.IsNull())
            MenuSoup::SetIcon(item, entry.icon.ToString().TextOrEmpty());
    }
}

// Each place puts its numeric id into the minor text, so place 12 travels as "12" and
// PostScriptMessage turns it back into a number. The name is only for display.
void GameDriverHUDWorld::AddDriveToItems(const std::vector<drive::DriveDestinationView>& places, TagContainer& items)
{
    TagContainer to = MenuSoup::AddItem(items);
    MenuSoup::SetName(to, m_drivers.Caption(drive::kDriveOrderDriveTo).c_str());
    for (const drive::DriveDestinationView& place : places) {
        TagContainer item = MenuSoup::AddItem(to);
        MenuSoup::SetName(item, place.name.c_str());
        MenuSoup::SetID(item, "native-command");
        item.SetString(Zel::PString("major"), Zel::PString(GameDrivers::kDriveToMessage));
        item.SetString(Zel::PString("minor"), Zel::PString(std::to_string(place.id).c_str()));
    }
}

bool GameDriverHUDWorld::OffersMenuItem(const std::string& id) const
{
    return id != "get-out";
}

// Handles a pick by its target first: a nonzero one goes straight to that node, and only target 0
// is read as an order or a destination. Senders other than a GameDriverCopy, and unknown majors,
// are ignored.
void GameDriverHUDWorld::PostScriptMessage(DriverScript* from, DriverCommands*, uint32_t target, const std::string& major,
                                           const std::string& minor)
{
    auto* copy = dynamic_cast<GameDriverCopy*>(from);
    if (!copy)
        return;
    // A driver command's entry: its message goes to its node in the drive's world.
    if (target != 0) {
        m_drivers.PostCommandMessage(*copy, target, major, minor);
        return;
    }
    // An order picked in a copy's menu waits behind the driver's orders, but
    // takes over from the player's "drive", which runs until replaced.
    const std::vector<drive::DriveOrderView>& orders = copy->View().orders;
    // Worked out before an order is given, as giving one may change the list it reads. With
    // "drive" at the front a new order starts at once; with another order there, or none, the flag
    // is false.
    const bool now = !orders.empty() && orders.front().name == drive::kDriveOrderManual;
    if (major == GameDrivers::kOrderMessage) {
        m_drivers.GiveOrder(minor, now);
    } else if (major == GameDrivers::kDriveToMessage) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(minor.c_str(), &end, 10);
        // The whole text must be a number that fits 32 bits: "12" passes, while an empty text and
        // "12a" are dropped instead of going to a wrong place.
        if (!minor.empty() && end && *end == '\0' && id <= 0xFFFFFFFFul)
            m_drivers.GiveDriveTo(uint32_t(id), now);
    }
}

// False for a command that is not one of the drive's orders, with nothing drawn. For an order the
// result is true with either the icon or the tile.
bool GameDriverHUDWorld::DrawCommandIcon(DisplayInterface& display, DriverScheduleCommand& command, const IRect2& rect,
                                         float alpha)
{
    const auto* order = dynamic_cast<const GameDriveOrder*>(&command);
    if (!order)
        return false;
    if (!m_pictures.Draw(display, OrderIconAsset(order->View().name), "texture", rect, alpha))
        DrawTile(display, rect, OrderColour(order->View().name), alpha, order->Caption());
    return true;
}

bool GameDriverHUDWorld::DrawPortrait(DisplayInterface& display, DriverScript& driver, const IRect2& rect)
{
    if (!dynamic_cast<const GameDriverCopy*>(&driver))
        return false;
    // The face comes from the driver's own asset; without one the tile shows the initials of the
    // localised name.
    if (!m_pictures.Draw(display, driver.GetAssetKUID(), "face-texture", rect, 1.0f))
        DrawTile(display, rect, kPortraitColour, 1.0f, Initials(driver.GetLocalisedName()));
    return true;
}

// Derives the map's values from the two ends of the vehicle. With the front at (10, 0) and the
// rear at (4, 8), the middle is (7, 4), the length 10, the facing (0.6, -0.8) and the half length
// 5. Height counts in the middle only, not in length or facing.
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
        // The curve stays in the coordinates of its cell, while the bounds are in map coordinates;
        // the cell's numbers are kept along so that the curve can be placed.
        MiniMapStretch stretch;
        stretch.segment = piece.curve;
        stretch.cellX = piece.cellX;
        stretch.cellY = piece.cellY;
        const double ox = double(piece.cellX) * double(WorldCoordinate::kCellSize);
        const double oy = double(piece.cellY) * double(WorldCoordinate::kCellSize);
        // Nine points, from 0 to 1 in steps of an eighth, stand for the curve when its bounds are
        // measured. Points that are not finite are left out, as one of them would spoil the bounds
        // of the whole track.
        for (int i = 0; i <= 8; ++i) {
            const Zel::Vector3 p = piece.curve.Evaluate(float(i) / 8.0f);
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            stretch.bounds.Extend(ox + double(p.x), oy + double(p.y));
            m_trackBounds.Extend(ox + double(p.x), oy + double(p.y));
        }
        // No usable point was found, so there is nothing that could be placed on the map.
        if (stretch.bounds.IsEmpty())
            continue;
        m_stretches.push_back(stretch);
    }
    Refresh();
}

// Joins cell and offset into one flat position. The sum is made in double, because far from the
// origin a float would lose the small offsets within a cell.
MiniMapPoint GameMiniMapWorld::ToMap(const WorldCoordinate& at)
{
    return MiniMapPoint{double(at.cellX) * double(WorldCoordinate::kCellSize) + double(at.x),
                        double(at.cellY) * double(WorldCoordinate::kCellSize) + double(at.y), double(at.z)};
}

// Takes over an object's state, or returns false for scenery the map does not show, leaving this
// object unchanged. The class is tested before the marks, so a signal that also has a track mark
// stays a signal.
bool GameMiniMapObject::Set(const drive::DriveSceneryView& view)
{
    if (view.classId == drive::kDriveSignalClass)
        m_kind = Kind::Signal;
    else if (view.classId == drive::kDriveLeverClass)
        m_kind = Kind::Junction;
    else if (view.trackMark)
        m_kind = Kind::TrackMark;
    else if (view.trigger)
        m_kind = Kind::Trigger;
    else
        return false;
    m_at = GameMiniMapWorld::ToMap(view.position);
    // Brought into 0 to 2 whatever the drive reports: 5 becomes 2 and -1 becomes 0.
    m_state = std::clamp(m_kind == Kind::Signal ? view.signalState : view.junctionDirection, 0, 2);
    m_yaw = view.yaw;
    const bool marked = m_kind == Kind::TrackMark || m_kind == Kind::Trigger;
    m_name = marked ? view.name : std::string();
    // Kinds without a name have no direction of their own here and get the x axis, so the tangent
    // is never a zero vector for them.
    m_tangent = marked ? MiniMapPoint{double(view.tangent[0]), double(view.tangent[1]), 0.0} : MiniMapPoint{1.0, 0.0, 0.0};
    return true;
}

// An empty area means no limit and returns everything shown. Otherwise an object counts by its
// position alone, edges included, not by its size. The pointers still belong to this world.
std::vector<MiniMapObject*> GameMiniMapWorld::QueryObjects(const MiniMapBox& area)
{
    std::vector<MiniMapObject*> out;
    const auto add = [&](MiniMapObject* object) {
        const MiniMapPoint p = object->GetPosition();
        if (area.IsEmpty() || (p.x >= area.x0 && p.x <= area.x1 && p.y >= area.y0 && p.y <= area.y1))
            out.push_back(object);
    };
    for (size_t i = 0; i < m_shownObjects && i < m_objects.size(); ++i)
        add(m_objects[i].get());
    for (size_t i = 0; i < m_shownVehicles; ++i)
        add(m_vehicles[i].get());
    return out;
}

// Without a view size from the driver the rectangle is the unit square, in which fractions of the
// view pass through unchanged.
void GameMiniMapWorld::GetDriverViewRect(float& x0, float& y0, float& x1, float& y1) const
{
    x0 = y0 = 0.0f;
    x1 = y1 = 1.0f;
    if (m_driver.viewSize)
        m_driver.viewSize(x1, y1);
}

bool GameMiniMapWorld::OpenVehicleMenu(int32_t place, float nx, float ny)
{
    if (!m_driver.openVehicleMenu || !std::isfinite(nx) || !std::isfinite(ny))
        return false;
    float x0, y0, x1, y1;
    GetDriverViewRect(x0, y0, x1, y1);
    if (!m_driver.openVehicleMenu(place, x0 + nx * (x1 - x0), y0 + ny * (y1 - y0)))
        return false;
    m_menuOpened = true;
    m_menuOpenedAt = AppClock::Get();
    return true;
}

// True only while the clock still shows the reading at which the menu opened, so an old opening
// cannot swallow a later click. Asking clears the note: a second call gives false.
bool GameMiniMapWorld::WasClickConsumed() const
{
    const bool taken = m_menuOpened && m_menuOpenedAt == AppClock::Get();
    m_menuOpened = false;
    return taken;
}

void GameMiniMapWorld::PostVehicleMessage(int32_t place, const char* major, const char* minor)
{
    m_drive.PostObjectMessage(place, 0, major ? major : "", minor ? minor : "");
}

void GameMiniMapVehicle::PostMessage(const char* major, const char* minor)
{
    m_world.PostVehicleMessage(m_place, major, minor);
}

void GameMiniMapVehicle::OpenContextMenu(float nx, float ny) { m_world.OpenVehicleMenu(m_place, nx, ny); }

// Brings objects and vehicles up to date in place. Both lists only grow, and the two shown counts
// tell how many entries at the front are in use; the readers go by these counts, not by the list
// sizes.
void GameMiniMapWorld::Refresh()
{
    // The route's objects do not come or go while driving: each keeps its
    // object (the map may hold one it hovers over) and takes its new state.
    size_t shown = 0;
    for (const drive::DriveSceneryView& view : m_drive.Scenery()) {
        if (shown == m_objects.size())
            m_objects.push_back(std::make_unique<GameMiniMapObject>());
        // The place moves on only when the view was taken. Of three views with the second refused,
        // the first fills place 0 and the third place 1.
        shown += m_objects[shown]->Set(view) ? 1 : 0;
    }
    // Never fewer than before: one the map still holds stays whole.
    for (size_t i = shown; i < m_objects.size(); ++i)
        m_objects[i]->Hide();
    m_shownObjects = shown;
    const std::vector<drive::DriveVehicleView> views = m_drive.Vehicles();
    // A vehicle gets its index as its place when it is made and keeps it, since nothing is removed
    // or reordered. That place is what its messages and menus are addressed with.
    while (m_vehicles.size() < views.size())
        m_vehicles.push_back(std::make_unique<GameMiniMapVehicle>(*this, int32_t(m_vehicles.size())));
    m_shownVehicles = views.size();
    MiniMapBox train;
    for (size_t i = 0; i < views.size(); ++i) {
        // The front vehicle is the engine; every vehicle is of the one train.
        m_vehicles[i]->Set(views[i], i == 0, this);
        const MiniMapPoint p = m_vehicles[i]->GetPosition();
        train.Extend(p.x, p.y);
    }
    // The middle of the box around the vehicles' middles, not their average, so many short
    // vehicles at one end do not pull it there. Without vehicles the middle of the track serves,
    // and without track the last value stays.
    if (!train.IsEmpty())
        m_trainMiddle = MiniMapPoint{(train.x0 + train.x1) / 2.0, (train.y0 + train.y1) / 2.0, 0.0};
    else if (!m_trackBounds.IsEmpty())
        m_trainMiddle = MiniMapPoint{(m_trackBounds.x0 + m_trackBounds.x1) / 2.0,
                                     (m_trackBounds.y0 + m_trackBounds.y1) / 2.0, 0.0};
}

MiniMapBox GameMiniMapWorld::GetGroundBounds() const
{
    MiniMapBox bounds = m_trackBounds;
    // With no track the box starts as a single point, so the margins below have something to
    // widen.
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
    for (size_t i = 0; i < m_shownVehicles; ++i)
        out.push_back(m_vehicles[i].get());
    return out;
}

// One entry at most, since every vehicle belongs to the same train; none while no vehicle is
// shown.
std::vector<MiniMapTrain> GameMiniMapWorld::GetTrains()
{
    if (m_shownVehicles == 0)
        return {};
    return {MiniMapTrain{m_localise("$gamewindow_map_train"), m_trainMiddle}};
}

namespace GameHUDDetail {

// The map of driving: over the whole view, under the window's menu bar, so
// its scroll-up button stands below the bar as its options button does.
class DrivingMiniMap final : public IMiniMap
{
public:
    explicit DrivingMiniMap(const MiniMapWorld& world) : m_world(world) {}
    void Draw(DisplayInterface& display) override
    {
        // Set anew before each draw, because the base class places its buttons while drawing and
        // the bar's height can change in between.
        m_upButtonOffset = m_world.GetMenuBarHeight();
        IMiniMap::Draw(display);
    }

private:
    const MiniMapWorld& m_world;
};

} // namespace GameHUDDetail

// Builds the elements from the bottom up: the map first, then the bars, the score last. The hooks
// given to the drivers capture this object, so the destructor must take them back.
GameHUDPanels::GameHUDPanels(UIWindowSystem& system, GameDriverHUDWorld& hudWorld, GameMiniMapWorld& mapWorld)
    : m_system(system), m_hudWorld(hudWorld), m_mapWorld(mapWorld)
{
    // The map under the bars: hidden until map view, then over the whole view.
    m_map = new GameHUDDetail::DrivingMiniMap(m_mapWorld);
    m_map->m_viewFollowsCamera = true;
    // What a driver steers by shows from the start (ticked in the map's options menu).
    m_map->m_displaySignals = true;
    m_map->m_displayJunctions = true;
    m_map->m_displayTriggers = true;
    m_map->m_displayTrackmarks = true;
    m_map->SetVisible(false);
    IElement::AttachChild(&m_system, m_map);
    // Bound after the map is attached and its options are set; the destructor undoes the binding
    // before it deletes the map.
    m_map->BindWorld(&m_mapWorld);

    m_orderBar = new IDriverOrderBar(hudWorld);
    IElement::AttachChild(&m_system, m_orderBar);
    m_scrollUp = new IButton();
    m_scrollDown = new IButton();
    // The interface skin of the bar's scroll buttons: an arrow up, turned over for down.
    m_scrollDown->SetImageAngle(3.14159265f);
    for (IButton* button : {m_scrollUp, m_scrollDown}) {
        button->SetAssetImage(kScrollButtonSkin);
        button->SetVisible(false);
        IElement::AttachChild(&m_system, button);
    }
    m_driverBar = new IDriverBar(*this, hudWorld);
    // It covers the screen: what its column and tab leave goes on to what lies below.
    m_driverBar->SetClickThrough(true);
    IElement::AttachChild(&m_system, m_driverBar);
    // Over the bars: a score stays readable whatever the bar shows.
    m_score = new IStatic();
    m_score->SetFont(FontManager::Get().GetFont(Zel::PString(kScoreFont)), 1.0f);
    m_score->SetJustify('r');
    m_score->SetFill(true);
    m_score->SetImageColour(kScoreBand[0], kScoreBand[1], kScoreBand[2], kScoreBand[3]);
    m_score->SetVisible(false);
    IElement::AttachChild(&m_system, m_score);
    // The sizes are set here once, so later changes of the window need another Layout call.
    Layout(m_system.IElement::Width(), m_system.IElement::Height());
    // A driver that goes is let go of first.
    m_hudWorld.Drivers().SetRemovingHook([this](DriverScript& driver) { m_driverBar->OnDriverRemoved(&driver); });
    m_hudWorld.Drivers().SetMenuHooks(
        [this](DriverScript& driver, int32_t x, int32_t y) { return OpenDriverMenu(driver, x, y); },
        [this](const void* menu) { CancelDriverMenu(menu); });
    // Comes last, as it selects a driver in the bar created above.
    Refresh();
}

// Opens a driver's order menu and returns a token for it, or null when the menu ended while being
// shown. The token serves only for comparison in CancelDriverMenu.
const void* GameHUDPanels::OpenDriverMenu(DriverScript& driver, int32_t x, int32_t y)
{
    IDriverOrderMenu* menu = IDriverOrderMenu::Create(&m_system, m_hudWorld, driver.GetDriverCommandsRef(),
                                                      DriverCommandsPosition());
    menu->SetDriver(&driver);
    auto listener = std::make_unique<MenuListener>(*this, driver);
    MenuListener* hears = listener.get();
    // Entered before Show, so that a menu closing inside it finds its entry and can remove it.
    m_menus[menu] = std::move(listener);
    // Held across Show: a menu with nothing to offer ends inside it.
    menu->AddReference();
    menu->Show(UIPoint{float(x), float(y)}, hears);
    // Read while the extra reference still holds the menu; after Release it may be gone.
    const bool shown = menu->IsShown();
    menu->Release();
    if (!shown)
        return nullptr;
    // Cast to the recipient base first, since a base can lie at another address than the whole
    // object. CancelDriverMenu makes the same cast, and without it the two pointers might not
    // match.
    return static_cast<const void*>(static_cast<NuMessageRecipient*>(menu));
}

void GameHUDPanels::CancelDriverMenu(const void* menu)
{
    for (const auto& [open, listener] : m_menus)
        if (static_cast<const void*>(static_cast<NuMessageRecipient*>(open)) == menu) {
            // Returns straight after the release: the closing menu can erase its entry, which
            // would leave the loop's iterator dangling. An unknown token does nothing.
            open->Release();
            return;
        }
}

// Passes each message of a menu on to its driver, after removing the menu from the open ones if it
// is closing.
int GameHUDPanels::MenuListener::HandleMessage(NuMessageData& message)
{
    if (message.name == NuMessageNames::PipeClosed()) {
        // The menu ends: its listener is kept until the panels go, as the menu is still telling it.
        for (auto it = m_panels.m_menus.begin(); it != m_panels.m_menus.end(); ++it)
            if (static_cast<NuMessageRecipient*>(it->first) == message.source) {
                // Moved rather than destroyed, because the listener being moved is the one whose
                // method is running; the last line still reads its m_driver.
                m_panels.m_spentListeners.push_back(std::move(it->second));
                m_panels.m_menus.erase(it);
                break;
            }
    }
    // The driver hears the closing as well. Whatever nonzero result it gives is passed on as 1.
    return m_driver.HandleMessage(message.name.TextOrEmpty(), message.source, nullptr) == 0 ? 0 : 1;
}

// Keeps the selection while that driver is still in the list. Otherwise it picks the first driver,
// with index 0, or none, with -1. The old pointer is only compared, so it need not point at a
// living driver.
void GameHUDPanels::Refresh()
{
    const std::vector<DriverScript*> drivers = m_hudWorld.GetDrivers();
    DriverScript* selected = m_driverBar->GetSelectedDriver();
    if (selected && std::find(drivers.begin(), drivers.end(), selected) != drivers.end())
        return;
    m_driverBar->SelectDriver(drivers.empty() ? nullptr : drivers.front(), false);
    m_selectedDriver = drivers.empty() ? -1 : 0;
}

GameHUDPanels::~GameHUDPanels()
{
    // The map lets go of its world first; the elements leave the window system at once,
    // since the worlds they read go with the drive.
    m_hudWorld.Drivers().SetRemovingHook(nullptr);
    m_hudWorld.Drivers().SetMenuHooks(nullptr, nullptr);
    // The drivers' menus read the HUD's world: they end now.
    std::vector<IDriverOrderMenu*> open;
    // Copied first, since each Release can erase entries from m_menus through MenuListener and
    // break a loop over the map itself.
    for (const auto& [menu, listener] : m_menus)
        open.push_back(menu);
    // Ending one menu may already have removed another, so each is looked up again before its
    // release.
    for (IDriverOrderMenu* menu : open)
        if (m_menus.count(menu))
            menu->Release();
    m_map->BindWorld(nullptr);
    for (IElement* element :
         std::initializer_list<IElement*>{m_score, m_driverBar, m_scrollUp, m_scrollDown, m_orderBar, m_map}) {
        element->DetachFromParent();
        delete element;
    }
}

// Showing the bars leaves the scroll buttons as they are; only hiding touches them.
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

// With three drivers the ids 0 to 2 select one; 3 or -1 clears the selection and is remembered as
// -1.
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

// Places the elements for a view of the given size. At 1024 by 768 the order bar runs from 73 to
// 804 across and from 688 to 768 down. The driver bar and the map take the whole view.
void GameHUDPanels::Layout(float width, float height)
{
    auto place = [](IElement* e, float x0, float y0, float x1, float y1) {
        e->left = x0;
        e->top = y0;
        // In a very narrow view the right edge would fall left of the left one: at width 200 the
        // order bar's would be -20. It is held at 73, giving width 0 instead of a negative one.
        e->right = std::max(x0, x1);
        e->bottom = std::max(y0, y1);
        e->UpdateLayout();
    };
    place(m_driverBar, 0.0f, 0.0f, width, height);
    place(m_orderBar, 73.0f, height - 80.0f, width - 220.0f, height);
    place(m_map, 0.0f, 0.0f, width, height);
    place(m_score, width - kScoreMargin - kScoreWidth, kScoreTop, width - kScoreMargin, kScoreTop + kScoreHeight);
}

void GameHUDPanels::SetScore(const std::string& text)
{
    m_score->SetText(Zel::PString(text.c_str()));
    // The text is kept even while the interface is hidden, so SetInterfaceVisible can bring it
    // back. An empty text hides the band as well.
    m_score->SetVisible(m_interfaceVisible && !text.empty());
}

void GameHUDPanels::SetInterfaceVisible(bool on)
{
    m_interfaceVisible = on;
    m_score->SetVisible(on && !GetScore().empty());
}

// The element is the only place the score is stored; there is no second copy to keep in step.
std::string GameHUDPanels::GetScore() const { return m_score->GetText().TextOrEmpty(); }

float GameHUDPanels::GetMapScale() const { return m_map->m_scale; }

void GameHUDPanels::SetMapScale(float scale)
{
    // Zero, negative and non-finite scales are ignored and the old one stays.
    if (std::isfinite(scale) && scale > 0.0f)
        m_map->m_scale = scale;
}

float GameHUDPanels::ConvertScale(float value) const
{
    // A scale to a camera distance and back: a zero or nonsense value converts to nothing.
    if (!(value > 0.0f) || !std::isfinite(value))
        return 0.0f;
    // The same formula works both ways: if height times factor is 600, a value of 3 gives 200, and
    // 200 gives 3 again. This holds only while the map keeps its height, which is cut to whole
    // units.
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
    // Calls the map only on a real change, so repeated requests do not set off its visibility
    // handling again.
    if (on != m_map->IsVisible())
        m_map->SetVisible(on);
}

bool GameHUDPanels::IsMapVisible() const { return m_map->IsVisible(); }

// The lower edge of the map's options button, or 0 when the map or its options menu is not shown
// and nothing needs to be kept clear.
float GameHUDPanels::MapControlsBottom() const
{
    if (!m_map->IsVisible() || !m_map->m_displayOptionsMenu)
        return 0.0f;
    // Where the options button stands this frame: the menu bar's height is measured as the map draws.
    return m_map->top + 1.5f * m_map->m_buttonUnit + float(m_mapWorld.GetMenuBarHeight());
}

void GameHUDPanels::FocusMap() { m_map->TakeFocus(); }

// The train serves only as a yes or no. Null changes nothing, so it does not end a following
// already set.
void GameHUDPanels::SetMapFollowTarget(DrivingTrain* train)
{
    // The drive has one train: the map follows its front vehicle.
    if (train)
        m_map->SetFollowedVehicle(m_mapWorld.GetFrontVehicle());
}

IElement* GameHUDPanels::GetScrollUpButton() { return m_scrollUp; }

IElement* GameHUDPanels::GetScrollDownButton() { return m_scrollDown; }

GameScreenWindow::GameScreenWindow(UIWindowSystem& system, int32_t zLevel) : VWindow(&system), m_system(system)
{
    SetFrame(false);
    SetCanTakeFocus(false);
    SetZLevel(zLevel);
    FitScreen();
}

// Covers the whole system from its origin. Lower and upper size limits are the same, which pins
// the window to that size; the drawing windows call this each frame and so follow a resized
// screen.
void GameScreenWindow::FitScreen()
{
    const float width = m_system.right - m_system.left, height = m_system.bottom - m_system.top;
    left = 0.0f;
    top = 0.0f;
    right = width;
    bottom = height;
    SetSizeLimits(width, height, width, height);
}

GameReadOutWindow::GameReadOutWindow(UIWindowSystem& system, GameReadOutWindow** ownerSlot)
    : GameScreenWindow(system, kZLevel), m_ownerSlot(ownerSlot)
{
    // Tells the owner where the window is; the destructor takes that back, so the owner is not
    // left with a dangling pointer when the window system ends the window.
    if (m_ownerSlot)
        *m_ownerSlot = this;
}

GameReadOutWindow::~GameReadOutWindow()
{
    // Cleared only if the slot still names this window: a newer one may have entered itself before
    // this one goes.
    if (m_ownerSlot && *m_ownerSlot == this)
        *m_ownerSlot = nullptr;
}

void GameReadOutWindow::Draw(DisplayInterface& display)
{
    // Comes before the early return, so the window follows the screen even with no lines to show.
    FitScreen();
    TTFont* font = FontManager::Get().GetFont(Zel::PString(kFont));
    if (!font || font->GetHeight() <= 0 || m_lines.empty())
        return;
    TTFontPath path(&display, font, 1.0f, 1.0f, 1.0f, 1.0f);
    display.SetTextureMode(true);
    for (const GameTextLine& line : m_lines) {
        // Text units are a third of a font pixel.
        const float scale = float(line.size) / float(font->GetHeight());
        const float rgb[3] = {float((line.rgb >> 16) & 0xFF) / 255.0f, float((line.rgb >> 8) & 0xFF) / 255.0f,
                              float(line.rgb & 0xFF) / 255.0f};
        // Two passes: first black, one unit to the right and down, then the colour on top. The
        // offset goes into the translation, before the scaling, so the shadow stays one unit away
        // at any text size.
        for (int32_t pass = 0; pass < 2; ++pass) {
            const float offset = pass == 0 ? 1.0f : 0.0f;
            if (pass == 0)
                path.SetColour(0.0f, 0.0f, 0.0f, 1.0f);
            else
                path.SetColour(rgb[0], rgb[1], rgb[2], 1.0f);
            display.PushState();
            display.Translate(float(line.x) + offset, float(line.y) + offset);
            display.Scale(scale / 3.0f, scale / 3.0f);
            path.DrawString(0.0f, 0.0f, line.text.c_str(), false);
            display.PopState();
        }
    }
}

} // namespace game

namespace game {

GameHUDTextWindow::GameHUDTextWindow(UIWindowSystem& system, GameHUDTextWindow** ownerSlot)
    : GameScreenWindow(system, kZLevel), m_ownerSlot(ownerSlot)
{
    if (m_ownerSlot)
        *m_ownerSlot = this;
}

GameHUDTextWindow::~GameHUDTextWindow()
{
    if (m_ownerSlot && *m_ownerSlot == this)
        *m_ownerSlot = nullptr;
}

// Gives a width in unscaled text units. Measuring needs no display, so it works outside a draw as
// well.
float GameHUDTextWindow::MeasureText(const std::string& font, const std::string& text)
{
    if (TTFont* installed = FontManager::Get().GetFont(Zel::PString(font.c_str())))
        return float(TTFontPath(nullptr, installed).MeasureString(text.c_str(), -1));
    // An estimate for a font that is not installed. It counts bytes, not characters: 10 bytes with
    // FontUnits of 12 give 10 * 12 * 3 * 0.55 = 198.
    return float(text.size()) * GameHUDCanvas::FontUnits(font) * 3.0f * 0.55f;
}

void GameHUDTextWindow::Draw(DisplayInterface& display)
{
    FitScreen();
    if (m_texts.empty())
        return;
    display.SetTextureMode(true);
    for (const GameHUDText& text : m_texts) {
        TTFont* font = FontManager::Get().GetFont(Zel::PString(text.font.c_str()));
        // Two opacities multiply: a colour of 0.8 at an alpha of 0.5 draws at 0.4. The clamp also
        // catches products outside 0 to 1, and a text at 0 is skipped.
        const float a = std::clamp(text.rgba[3] * text.alpha, 0.0f, 1.0f);
        if (!font || a <= 0.0f || text.text.empty())
            continue;
        TTFontPath path(&display, font);
        // The shadow uses the text's own opacity, so both fade together.
        for (int32_t pass = 0; pass < 2; ++pass) {
            const float offset = pass == 0 ? 1.0f : 0.0f;
            if (pass == 0)
                path.SetColour(0.0f, 0.0f, 0.0f, a);
            else
                path.SetColour(text.rgba[0], text.rgba[1], text.rgba[2], a);
            display.PushState();
            display.Translate(text.x + offset, text.y + offset);
            // Used as it is, without the division by 3 made in GameReadOutWindow::Draw: the scale
            // stored with the text must already allow for text units.
            display.Scale(text.scale, text.scale);
            path.DrawString(0.0f, 0.0f, text.text.c_str(), true);
            display.PopState();
        }
    }
}

} // namespace game
