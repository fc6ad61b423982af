/*
 * Shows a driver's command queue as a scrolling row of 64-pixel cells and lets the user add, move
 * and remove commands. HitZone turns a point into m_zone and m_hover, which the mouse, menu, drag
 * and drop code then share, so it has to run before them. Scrolling only adds to m_pending; Draw
 * spends it through AnimateScroll, which also keeps m_offset in range. The bar holds its queue
 * weakly and observes it, and a change to the queue deletes the current drag. Messages not handled
 * here go on to the parent recipient.
 */
#include "orders/IDriverOrderBar.h"

#include "orders/IDriverOrderMenu.h"
#include "world/DriverHUDWorld.h"
#include "world/HUDDraw.h"

#include "driver/DriverScript.h"
#include "element/UIWindowSystem.h"

#include "bus/NuMessageData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The scroll and thumb arithmetic relies on IEEE comparisons of its guards.
#ifdef __FAST_MATH__
#error "The driving HUD is built without -ffast-math"
#endif

namespace DriverOrderBarDetail {

// The pointer's integer y for hit tests: the centre truncated toward zero.
int32_t MidInt(float top, float bottom)
{
    return int32_t(std::trunc((top + bottom) / 2.0f));
}

const float kStrip[4] = {0.0f, 0.0f, 0.0f, 0.43359375f};

} // namespace DriverOrderBarDetail

using namespace DriverOrderBarDetail;

// The window system holds a plain pointer to the current drag, so it is cleared here, but only if
// it still refers to this one.
DragData_IDriverOrderBar::~DragData_IDriverOrderBar()
{
    if (owner && owner->GetCurrentDrag() == this)
        owner->SetCurrentDrag(nullptr);
}

// Uses the display state saved by the bar's Draw before it clips to the strip, so the icon can
// follow the pointer outside the bar. Nothing is drawn before the first such save or once the
// position has no entry.
void DragData_IDriverOrderBar::Draw(DisplayInterface& display)
{
    const DriverScheduleEntry* entry = position.GetEntry();
    if (!entry || !hasDrawState)
        return;
    display.PushState();
    display.State() = drawState;
    bar.DrawCommandIcon(display, *entry, UIPoint{pointer.x - grab.x, pointer.y - grab.y}, 0.5f);
    display.PopState();
}

IDriverOrderBar::IDriverOrderBar(DriverHUDWorld& world) : m_world(world)
{
    SetAssetImage(KUID(kAtlasKuidUser, kAtlasKuidContent, 0));
}

IDriverOrderBar::~IDriverOrderBar()
{
    m_drag.reset();
    ReleaseMenu();
    m_flashes.clear();
    m_hover.Reset();
    if (m_observed)
        m_observed->RemoveObserver(*this);
    m_observed = nullptr;
    m_commands.reset();
}

std::vector<std::string> IDriverOrderBar::ListProperties()
{
    return {"driver-commands", "driver-character"};
}

// The member is cleared before Release, so a closing message sent during the call no longer
// matches m_orderMenu in HandleMessage and raises no "CommandEdit".
void IDriverOrderBar::ReleaseMenu()
{
    if (IDriverOrderMenu* menu = m_orderMenu) {
        m_orderMenu = nullptr;
        menu->Release();
    }
}

// An open menu was given the previous driver and vehicle, so it is closed when the driver changes.
void IDriverOrderBar::SetDriver(DriverScript* driver)
{
    if (driver == m_driver)
        return;
    ReleaseMenu();
    m_driver = driver;
}

void IDriverOrderBar::SetCommands(const std::shared_ptr<DriverCommands>& commands)
{
    // The comparison goes through the weak pointer, not m_observed: a new queue may lie at the
    // address of a destroyed one and must still be bound. With null, there is nothing to do unless
    // a queue was observed.
    if (commands ? commands.get() == m_commands.lock().get() : !m_observed)
        return;
    ReleaseMenu();
    CancelDrag();
    // The observer link of a queue that is gone was cut by its destructor.
    if (m_observed && !m_commands.expired())
        m_observed->RemoveObserver(*this);
    m_observed = commands.get();
    m_commands = commands;
    if (commands)
        commands->AddObserver(*this);
    m_hover.Reset();
}

// Builds one child per entry, named "0", "1" and so on in queue order. An entry without a command
// still takes its number, with an empty child. With no queue or an empty one the container is
// returned without being created.
TagContainer IDriverOrderBar::GetCommandsSoup() const
{
    TagContainer out;
    std::shared_ptr<DriverCommands> commands = m_commands.lock();
    if (!commands)
        return out;
    static const Zel::PString kuidKey("kuid"), propertiesKey("properties");
    int32_t index = 0;
    for (const DriverScheduleEntry& entry : commands->GetEntries()) {
        out.EnsureCreated();
        TagContainer child = TagContainer::MakeNew();
        if (entry.command) {
            child.SetKUID(kuidKey, entry.command->GetCommandKUID());
            TagContainer properties = entry.command->GetProperties();
            if (!properties.IsAssigned())
                properties = TagContainer::MakeNew();
            child.SetSoup(propertiesKey, properties);
        }
        char name[16];
        std::snprintf(name, sizeof name, "%d", index++);
        out.SetSoup(Zel::PString(name), child);
    }
    return out;
}

// Outside multiplayer editing is open to the user. In multiplayer the owner of the queue decides,
// with the bar's driver as the fallback; if neither exists, editing is refused.
bool IDriverOrderBar::MayEdit() const
{
    if (!m_world.IsMultiplayerConnected())
        return true;
    std::shared_ptr<DriverCommands> commands = m_commands.lock();
    DriverScript* owner = commands ? m_world.FindDriverOfCommands(*commands) : nullptr;
    if (!owner)
        owner = m_driver;
    return owner && m_world.IsLocallyOwned(*owner);
}

// Reports an edit only in multiplayer, and only when authority over the owning driver lies
// elsewhere. The owner is looked up as in MayEdit.
void IDriverOrderBar::NoteEdit(DriverCommands& commands)
{
    if (!m_world.IsMultiplayerConnected())
        return;
    DriverScript* owner = m_world.FindDriverOfCommands(commands);
    if (!owner)
        owner = m_driver;
    if (owner && !m_world.HasAuthority(*owner))
        m_world.OnCommandsEdited(commands);
}

// The extra 72 pixels are the 8-pixel lead and one free cell at the end for the add and repeat
// marks: 3 commands give 192 + 72 = 264.
float IDriverOrderBar::ContentWidth() const
{
    std::shared_ptr<DriverCommands> commands = m_commands.lock();
    return float(commands ? commands->Count() : 0) * 64.0f + 72.0f;
}

void IDriverOrderBar::ThumbSpan(float& from, float& to) const
{
    const float content = ContentWidth();
    const float track = TrackWidth();
    // The thumb takes the same share of the track as the track takes of the content: content 712
    // and track 356 give a thumb of 178. At the largest offset, 356, it starts 178 along and ends
    // exactly at the track's end. When everything fits, it fills the track.
    if (content > track && track > 0.0f) {
        from = left + 32.0f + m_offset / content * track;
        to = from + track * track / content;
    } else {
        from = left + 32.0f;
        to = left + 32.0f + track;
    }
}

// Fills zone and hover for a point and returns whether it hit something. Both are reset first, so
// a miss leaves kNothing and an invalid position, not the previous result.
bool IDriverOrderBar::HitZone(UIPoint p, int32_t& zone, DriverCommandsPosition& hover) const
{
    zone = kNothing;
    hover.Reset();
    if (!(left <= p.x && p.x < right && top <= p.y && p.y < bottom))
        return false;
    if (p.x < left + 32.0f) {
        zone = kLeftArrow;
        return true;
    }
    if (p.x > right - 32.0f) {
        zone = kRightArrow;
        return true;
    }
    const int32_t mid = MidInt(top, bottom);
    // The scroll strip lies more than 24 pixels below the centre line; the cells take the 24
    // pixels on either side of it.
    if (p.y > float(mid + 24)) {
        float from, to;
        ThumbSpan(from, to);
        zone = p.x < from ? kStripLeft : p.x <= to ? kThumb : kStripRight;
        return true;
    }
    if (p.y < float(mid - 24))
        return false;
    std::shared_ptr<DriverCommands> commands = m_commands.lock();
    const int32_t n = commands ? int32_t(commands->Count()) : 0;
    // Position within the content, counted from the first cell: with offset 0, a point 134 pixels
    // from the left edge gives m = 94, so o = 1 and r = 30, the second command. In the 8-pixel
    // lead m is negative, but division truncates toward zero, so o is 0 and the point falls in the
    // first gap.
    const int32_t m = int32_t(std::trunc(p.x - (left + 32.0f) + m_offset - 8.0f));
    const int32_t o = m / 64;
    const int32_t r = m % 64;
    const bool nearLine = std::fabs(p.y - float(mid)) <= 16.0f;
    // The free cell after the last command is a gap over its full height and leaves hover invalid,
    // so callers test IsValid before asking for an index.
    if (o == n) {
        zone = kGap;
        return true;
    }
    if (o > n || !commands)
        return false;
    // A gap is 16 pixels wide, 8 on either side of a cell border, and counts only within 16 pixels
    // of the centre line. The last 8 pixels of a cell therefore give position o + 1.
    if (r < 8) {
        if (!nearLine)
            return false;
        zone = kGap;
        hover = DriverCommandsPosition(*commands, o);
        return true;
    }
    if (r < 56) {
        zone = kCommand;
        hover = DriverCommandsPosition(*commands, o);
        return true;
    }
    if (!nearLine)
        return false;
    zone = kGap;
    hover = DriverCommandsPosition(*commands, o + 1);
    return true;
}

// Keeps one record per gap; hovering again restarts its time instead of adding a second mark.
void IDriverOrderBar::FlashGap(int32_t gap)
{
    const double now = m_world.Now();
    for (auto& flash : m_flashes)
        if (flash.first == gap) {
            flash.second = now;
            return;
        }
    m_flashes.emplace_back(gap, now);
}

// Full opacity lasts 0.15 s and the mark is gone after 0.65 s; at 0.4 s the result is 1.3 - 0.8 =
// 0.5. Draw repeats this formula for its marks, so the two have to change together.
float IDriverOrderBar::FlashOpacity(int32_t gap) const
{
    for (const auto& flash : m_flashes)
        if (flash.first == gap)
            return std::max(0.0f, std::min(1.0f, float(1.3 - 2.0 * (m_world.Now() - flash.second))));
    return 0.0f;
}

// Called repeatedly while an arrow is held, so a further cell is requested only when fewer than 16
// pixels of the last one remain. From -64 at 2.5 pixels a draw, that is after 20 draws, at -14.
void IDriverOrderBar::ArrowStep(int32_t zone)
{
    m_speed = 250.0f;
    if (zone == kLeftArrow && m_pending > -16.0f)
        m_pending -= 64.0f;
    else if (zone == kRightArrow && m_pending < 16.0f)
        m_pending += 64.0f;
}

// Moves by one track width at 10 pixels a draw. Further clicks in the same direction count only
// once less than a quarter of a page is left.
void IDriverOrderBar::PageStep(int32_t zone)
{
    m_speed = 1000.0f;
    const float track = TrackWidth();
    if (zone == kStripLeft && m_pending > -track / 4.0f)
        m_pending -= track;
    else if (zone == kStripRight && m_pending < track / 4.0f)
        m_pending += track;
}

// Pending scrolling is dropped so that it does not pull against the hand. Pointer travel is scaled
// by content over track: with 712 and 356, 10 pixels move the content by 20. The range is enforced
// by AnimateScroll at the next draw.
void IDriverOrderBar::ThumbDrag(UIPoint point)
{
    m_pending = 0.0f;
    const float track = TrackWidth();
    // A bar narrower than its caps has no track to drag along.
    if (track > 0.0f)
        m_offset += (point.x - float(m_thumbAnchor)) * ContentWidth() / track;
    m_thumbAnchor = int32_t(std::trunc(point.x));
}

// The step limit is per draw, not per elapsed time. The upper bound is recomputed here, so the
// offset also comes back into range after commands were removed or the bar was resized.
void IDriverOrderBar::AnimateScroll()
{
    const float limit = m_speed * 0.01f;
    const float step = std::max(-limit, std::min(limit, m_pending));
    m_offset += step;
    m_pending -= step;
    const float max = std::max(0.0f, ContentWidth() - TrackWidth());
    if (m_offset < 0.0f) {
        m_offset = 0.0f;
        m_pending = 0.0f;
    } else if (m_offset > max) {
        m_offset = max;
        m_pending = 0.0f;
    }
}

void IDriverOrderBar::ShowToolTip(const std::string& text, UIPoint point)
{
    if (UIWindowSystem* system = GetWindowSystem())
        system->ShowToolTip(Zel::PString(text.c_str()), ToScreen(point), nullptr);
}

void IDriverOrderBar::CancelDrag()
{
    m_drag.reset();
}

// The drag refers to a position in the queue, so a change ends it. Code that edits the queue must
// expect m_drag to be gone afterwards.
void IDriverOrderBar::OnChanged(DriverCommands&)
{
    CancelDrag();
}

// Relies on m_hover from a HitZone call that returned kCommand.
void IDriverOrderBar::BeginCommandDrag(UIPoint point, DriverCommands& commands)
{
    if (!MayEdit())
        return;
    const int32_t index = m_hover.GetIndex();
    auto drag = std::make_unique<DragData_IDriverOrderBar>(*this, commands, index);
    // The distance from the icon's centre to the pointer, kept so the icon does not jump when
    // picked up: with left and offset 0, command 1 is centred at 32 + 96 + 8 = 136, so a press at
    // 140 gives 4. The formula must agree with the cell positions in Draw.
    drag->grab = UIPoint{point.x - (left + 32.0f - m_offset + (float(index) + 0.5f) * 64.0f + 8.0f),
                         point.y - (top + bottom) * 0.5f};
    drag->pointer = point;
    drag->source = this;
    UIWindowSystem* system = GetWindowSystem();
    drag->owner = system;
    m_drag = std::move(drag);
    // The bar owns its drag record: a queue change deletes it at once.
    if (system)
        system->SetCurrentDrag(m_drag.get());
}

// One menu at a time: while m_orderMenu is set, further requests are ignored. The place for the
// new command is the m_hover left by HitZone.
void IDriverOrderBar::OpenOrderMenu(UIPoint point, const std::shared_ptr<DriverCommands>& commands)
{
    if (!MayEdit() || m_orderMenu)
        return;
    IDriverOrderMenu* menu = IDriverOrderMenu::Create(GetWindowSystem(), m_world, commands, m_hover);
    menu->SetDriver(m_driver);
    menu->SetVehicle(m_driver ? m_driver->GetVehicle() : nullptr);
    m_orderMenu = menu;
    // A menu with nothing to offer ends inside Show and clears m_orderMenu.
    menu->Show(ToScreen(point), &m_recipient);
}

// Searches depth first from the last child back, so children are tried before their parent and
// later siblings before earlier ones. An invisible element rules out its whole subtree.
IDriverOrderBar* IDriverOrderBar::FindBarAt(IElement* root, UIPoint screen)
{
    if (!root || !root->IsVisible())
        return nullptr;
    for (IElement* c = root->LastChild(); c; c = c->PreviousSibling())
        if (IDriverOrderBar* found = FindBarAt(c, screen))
            return found;
    auto* bar = dynamic_cast<IDriverOrderBar*>(root);
    if (bar && bar->HitTest(bar->FromScreen(screen)))
        return bar;
    return nullptr;
}

// Runs on the bar under the pointer, which may not be the one that owns the drag. It updates that
// bar's own m_zone and m_hover, which its drop handling reads later. A bar without a queue does
// not become a target; over an arrow the bar keeps scrolling.
bool IDriverOrderBar::DragOver(UIPoint point, DragData_IDriverOrderBar& drag)
{
    std::shared_ptr<DriverCommands> commands = m_commands.lock();
    if (!commands)
        return false;
    HitZone(point, m_zone, m_hover);
    if (m_zone == kLeftArrow || m_zone == kRightArrow)
        ArrowStep(m_zone);
    else if (m_zone == kGap && m_hover.IsValid())
        FlashGap(m_hover.GetIndex());
    drag.target = this;
    return true;
}

bool IDriverOrderBar::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    std::shared_ptr<DriverCommands> commands = m_commands.lock();
    if (!commands)
        return false;
    // A press is a button down with neither button down before; later events of the same hold go
    // to the third branch.
    const bool wasDown = flags & (UIMouse::kLeftWasDown | UIMouse::kRightWasDown);
    if ((flags & UIMouse::kLeftDown) && !wasDown) {
        if (HitZone(point, m_zone, m_hover)) {
            switch (m_zone) {
            case kLeftArrow:
            case kRightArrow:
                ArrowStep(m_zone);
                break;
            case kStripLeft:
            case kStripRight:
                PageStep(m_zone);
                break;
            case kThumb:
                m_thumbAnchor = int32_t(std::trunc(point.x));
                break;
            case kGap:
                OpenOrderMenu(point, commands);
                break;
            case kCommand:
                BeginCommandDrag(point, *commands);
                break;
            default:
                break;
            }
        }
    } else if ((flags & UIMouse::kRightDown) && !wasDown) {
        if (HitZone(point, m_zone, m_hover) && m_zone == kGap)
            OpenOrderMenu(point, commands);
    } else if (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) {
        if (m_drag) {
            m_drag->pointer = point;
            // The target is found afresh on each move, so releasing outside a bar leaves it null.
            m_drag->target = nullptr;
            const UIPoint screen = ToScreen(point);
            IElement* root = this;
            // The search starts at the topmost parent so that other order bars can be found as
            // well.
            while (root->GetParent())
                root = root->GetParent();
            if (IDriverOrderBar* bar = FindBarAt(root, screen))
                bar->DragOver(bar->FromScreen(screen), *m_drag);
        } else if (m_thumbAnchor >= 0) {
            ThumbDrag(point);
        } else if (m_zone == kLeftArrow || m_zone == kRightArrow) {
            ArrowStep(m_zone);
        }
    } else {
        // With no button down the event only hovers: gaps light up and commands show their tool
        // tip.
        HitZone(point, m_zone, m_hover);
        if (m_zone == kGap && m_hover.IsValid()) {
            FlashGap(m_hover.GetIndex());
        } else if (m_zone == kCommand && m_hover.IsValid()) {
            std::string text;
            DriverScheduleEntry* entry = m_hover.GetEntry();
            if (entry && entry->command && entry->command->GetTooltip(text))
                ShowToolTip(text, point);
        }
    }
    return true;
}

// Passes the bar's own message through HandleMessage, which forwards names it does not handle to
// the parent.
void IDriverOrderBar::Send(const char* name)
{
    NuMessageData message(Zel::PString(name), &m_recipient);
    HandleMessage(message);
}

void IDriverOrderBar::OnPointerUp(uint64_t pointer)
{
    if (!m_drag) {
        m_thumbAnchor = -1;
        IElement::OnPointerUp(pointer);
        return;
    }
    // Copied first because the handlers of the messages below may change the queue and so delete
    // the drag; m_drag is tested again before the drop for the same reason.
    DriverCommandsPosition kept = m_drag->position;
    IDriverOrderBar* target = m_drag->target;
    Send(target ? "drag-accepted" : "drag-rejected");
    if (target && m_drag) {
        DragDropMessageData drop(NuMessageNames::DragDrop(), &m_recipient, nullptr, m_drag.get());
        target->GetRecipient().HandleMessage(drop);
    }
    // A drop that was not on a gap of this bar leaves the command removed.
    if (std::shared_ptr<DriverCommands> commands = m_commands.lock()) {
        // A move is made of two edits: the drop inserts a copy, then the original is removed here.
        // With no target nothing was inserted, so dragging a command off the bar deletes it. The
        // queue is compared because the bar may have been bound to another one meanwhile.
        if (kept.IsValid() && kept.GetQueue() == commands.get()) {
            commands->RemoveCommand(kept);
            NoteEdit(*commands);
        }
    }
    CancelDrag();
    m_thumbAnchor = -1;
}

int IDriverOrderBar::HandleMessage(NuMessageData& message)
{
    // Only a drop sent by this same bar is handled; one from another bar goes on to the parent
    // recipient.
    if (message.name == NuMessageNames::DragDrop() && message.source == &m_recipient) {
        std::shared_ptr<DriverCommands> commands = m_commands.lock();
        auto* drop = dynamic_cast<DragDropMessageData*>(&message);
        auto* drag = drop ? dynamic_cast<DragData_IDriverOrderBar*>(drop->drag) : nullptr;
        if (commands && drag) {
            const DriverScheduleEntry* entry = drag->position.GetEntry();
            if (entry && drag->position.GetQueue() == commands.get()) {
                // Entry and position are copied by value, since both are reached through the drag
                // and the queue that the insertion changes.
                const DriverScheduleEntry moved = *entry;
                const DriverCommandsPosition at = m_zone == kGap ? m_hover : drag->position;
                // The insertion tells the observers, which deletes the drag.
                commands->InsertCommand(moved, at);
            }
        }
        return 0;
    }
    if (message.name == NuMessageNames::PipeClosed() && m_orderMenu &&
        message.source == static_cast<NuMessageRecipient*>(m_orderMenu)) {
        // The edited flag is read while the menu is still known, and the pointer is cleared before
        // "CommandEdit" goes out, so handlers of that message already find the bar without a menu.
        const bool edited = m_orderMenu->IsEdited();
        m_orderMenu = nullptr;
        if (edited)
            Send("CommandEdit");
        return 0;
    }
    if (m_parentRecipient)
        return m_parentRecipient->HandleMessage(message);
    return 0;
}

// Draws a 48-pixel icon around the centre, which leaves an 8-pixel margin in a 64-pixel cell. An
// entry without a command leaves its cell blank.
void IDriverOrderBar::DrawCommandIcon(DisplayInterface& display, const DriverScheduleEntry& entry, UIPoint centre,
                                      float alpha)
{
    if (entry.command)
        m_world.DrawCommandIcon(display, *entry.command,
                                IRect2(centre.x - 24.0f, centre.y - 24.0f, centre.x + 24.0f, centre.y + 24.0f), alpha);
}

void IDriverOrderBar::Draw(DisplayInterface& display)
{
    std::shared_ptr<DriverCommands> commands = m_commands.lock();
    if (!commands)
        return;
    // Layout comes first because the edges, the track width and the scroll limits used below
    // depend on it.
    UpdateLayout();
    if (m_drag) {
        // Saved before the clip below, so the dragged icon is not cut off at the strip.
        m_drag->drawState = display.State();
        m_drag->hasDrawState = true;
    }
    AnimateScroll();
    const float x0 = left, y0 = top, x1 = right, y1 = bottom;
    const float mid = (y0 + y1) * 0.5f;
    TextureGroup& skin = GetSkin();
    HUDDraw::SkinQuad(display, skin, 0, x0, y0, x0 + 32.0f, y1, 0.0f, 0.390625f, 0.5f, 0.984375f, HUDDraw::kWhite);
    HUDDraw::SkinQuad(display, skin, 0, x1 - 32.0f, y0, x1, y1, 0.5f, 0.390625f, 1.0f, 0.984375f, HUDDraw::kWhite);
    HUDDraw::SolidQuad(display, x0 + 32.0f, y0 + 2.0f, x1 - 32.0f, y1 - 2.0f, kStrip);
    float from, to;
    ThumbSpan(from, to);
    HUDDraw::SolidQuad(display, from, y1 - 14.0f, to, y1 - 6.0f, kStrip);

    display.PushState();
    // When clipping fails nothing inside the strip is drawn, but the pushed state must still be
    // popped.
    if (!display.ClipToRect(x0 + 32.0f, y0, x1 - 32.0f, y1)) {
        display.PopState();
        return;
    }
    // Left edge of cell i; the scroll offset shifts cells, marks and flashes alike, and HitZone
    // does the same sum in reverse.
    const auto cell = [&](size_t i) { return x0 + 32.0f - m_offset + 8.0f + 64.0f * float(i); };
    const std::vector<DriverScheduleEntry>& entries = commands->GetEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        DrawCommandIcon(display, entries[i], UIPoint{cell(i) + 32.0f, mid}, 1.0f);
    const float cn = cell(entries.size());
    if (commands->GetRepeat())
        HUDDraw::SkinQuad(display, skin, 1, cn + 48.0f, mid - 8.0f, cn + 64.0f, mid + 8.0f, 0, 0, 1, 1,
                          HUDDraw::kWhite);
    // The add mark and the gap flashes appear only to a user who may edit.
    if (MayEdit()) {
        HUDDraw::SkinQuad(display, skin, 0, cn + 8.0f, mid - 8.0f, cn + 24.0f, mid + 8.0f, 0.53125f, 0.015625f, 0.75f,
                          0.140625f, HUDDraw::kWhite);
        const double now = m_world.Now();
        for (auto it = m_flashes.begin(); it != m_flashes.end();) {
            const float opacity = std::min(1.0f, float(1.3 - 2.0 * (now - it->second)));
            // Faded marks are removed while drawing; the loop goes on from the iterator that erase
            // returns, since the old one is no longer valid.
            if (opacity <= 0.0f) {
                it = m_flashes.erase(it);
                continue;
            }
            const float cx = x0 + 40.0f - m_offset + 64.0f * float(it->first);
            const float c[4] = {1.0f, 1.0f, 1.0f, opacity};
            HUDDraw::SkinQuad(display, skin, 0, cx - 8.0f, mid - 8.0f, cx + 8.0f, mid + 8.0f, 0.03125f, 0.015625f,
                              0.28125f, 0.140625f, c);
            ++it;
        }
    }
    display.PopState();
}
