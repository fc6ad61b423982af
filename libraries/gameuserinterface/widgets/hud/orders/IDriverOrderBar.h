#pragma once

#include "commands/DriverCommands.h"

#include "bus/NuMessageRecipient.h"
#include "element/IElement.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DriverHUDWorld;
class DriverScript;
class IDriverOrderBar;
class IDriverOrderMenu;

// A command being dragged off an order bar: its tracked position, the pointer
// and the grab offset, and the bar's draw state, copied while the bar draws,
// so that the icon follows the pointer in the bar's coordinates.
class DragData_IDriverOrderBar : public DragData
{
public:
    DragData_IDriverOrderBar(IDriverOrderBar& bar, DriverCommands& commands, int32_t index)
        : bar(bar), position(commands, index)
    {
    }
    ~DragData_IDriverOrderBar() override;
    // The dragged icon at half opacity under the pointer, in the bar's
    // coordinates; nothing before the bar has copied its draw state.
    virtual void Draw(DisplayInterface& display);

    IDriverOrderBar& bar;
    DriverCommandsPosition position;
    UIPoint pointer{};
    UIPoint grab{};
    DrawState drawState{};
    bool hasDrawState = false;
    // The bar under the pointer that takes the drop; none: dropped off bars.
    IDriverOrderBar* target = nullptr;
};

// The strip of one driver's command queue on the driving HUD: an icon per
// queued command between arrow caps, a scroll strip with a thumb below. A
// command is moved by dragging its icon to another gap, deleted by dragging
// it off the bar, and commands are added through the driver order menu that
// opens on a gap. The bar observes its queue and cancels a drag whenever the
// queue changes.
//
// Edit permission: outside multiplayer always; in a multiplayer game only
// when the queue's own driver (or, for a queue of no driver, the bound one)
// is the local player's; a queue of nobody in a multiplayer game is not
// editable. An edit made here without authority over that driver goes to the
// server (DriverHUDWorld::OnCommandsEdited).
//
// The queue is held weakly; the bar unregisters from it (observer, tracked
// positions) when rebound and when destroyed. Interface thread only; no lock.
class IDriverOrderBar : public IElement, public DriverCommandsObserver
{
public:
    // Zones of the hit test.
    enum Zone : int32_t
    {
        kNothing = 0,
        kLeftArrow = 1,
        kRightArrow = 2,
        kCommand = 3,
        kGap = 4,
        kStripLeft = 5,
        kStripRight = 6,
        kThumb = 7
    };
    static constexpr uint32_t kAtlasKuidUser = 30501;
    static constexpr uint32_t kAtlasKuidContent = 237761;

    explicit IDriverOrderBar(DriverHUDWorld& world);
    ~IDriverOrderBar() override;

    void SetDriver(DriverScript* driver);
    void SetCommands(const std::shared_ptr<DriverCommands>& commands);
    DriverScript* GetDriver() const { return m_driver; }
    std::shared_ptr<DriverCommands> GetCommands() const { return m_commands.lock(); }
    // The script properties: "driver-commands" takes a queue (anything else
    // unbinds), "driver-character" a driver (anything else: none).
    static std::vector<std::string> ListProperties();
    void SetDriverCommandsProperty(const std::shared_ptr<DriverCommands>& commands) { SetCommands(commands); }
    void SetDriverCharacterProperty(DriverScript* driver) { SetDriver(driver); }
    // The queue as containers "0", "1", ... each with "kuid" and
    // "properties"; unassigned when there are no commands.
    TagContainer GetCommandsSoup() const;

    bool MayEdit() const;
    // Fills zone and hover; false where nothing is hit.
    bool HitZone(UIPoint point, int32_t& zone, DriverCommandsPosition& hover) const;
    void FlashGap(int32_t gap);
    // Opacity of a gap's flash now; 0 when it has none.
    float FlashOpacity(int32_t gap) const;
    size_t FlashCount() const { return m_flashes.size(); }
    // The thumb's ends along the strip.
    void ThumbSpan(float& from, float& to) const;
    float ContentWidth() const;
    float TrackWidth() const { return (right - left) - 64.0f; }
    // One frame's scroll step and clamp (done by every draw).
    void AnimateScroll();

    float GetOffset() const { return m_offset; }
    float GetPending() const { return m_pending; }
    void SetOffset(float offset) { m_offset = offset; }
    int32_t GetZone() const { return m_zone; }
    IDriverOrderMenu* GetOrderMenu() const { return m_orderMenu; }
    DragData_IDriverOrderBar* GetDrag() const { return m_drag.get(); }
    NuMessageRecipient& GetRecipient() { return m_recipient; }
    // Where "CommandEdit", "drag-accepted" and "drag-rejected" go (the
    // parent element's recipient); none: they count as handled.
    void SetParentRecipient(NuMessageRecipient* parent) { m_parentRecipient = parent; }

    // The drop side of a drag over this bar: an arrow scrolls, a gap flashes,
    // the bar becomes the target. False without a queue.
    bool DragOver(UIPoint point, DragData_IDriverOrderBar& drag);
    // The topmost visible order bar under a screen point in a tree.
    static IDriverOrderBar* FindBarAt(IElement* root, UIPoint screen);

    // IElement.
    void OnPointerUp(uint64_t pointer) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    void Draw(DisplayInterface& display) override;
    bool IsInputControl(UIPoint) const override { return true; }

    // DriverCommandsObserver: a change cancels a drag.
    void OnChanged(DriverCommands& queue) override;

    int HandleMessage(NuMessageData& message);
    // A command's icon over its 48 x 48 square centred on a point.
    void DrawCommandIcon(DisplayInterface& display, const DriverScheduleEntry& entry, UIPoint centre, float alpha);

private:
    class Recipient : public NuMessageRecipient
    {
    public:
        explicit Recipient(IDriverOrderBar& bar) : m_bar(bar) {}
        int HandleMessage(NuMessageData& message) override { return m_bar.HandleMessage(message); }

    private:
        IDriverOrderBar& m_bar;
    };

    void ReleaseMenu();
    void ArrowStep(int32_t zone);
    void PageStep(int32_t zone);
    void ThumbDrag(UIPoint point);
    void BeginCommandDrag(UIPoint point, DriverCommands& commands);
    void OpenOrderMenu(UIPoint point, const std::shared_ptr<DriverCommands>& commands);
    void ShowToolTip(const std::string& text, UIPoint point);
    void CancelDrag();
    void NoteEdit(DriverCommands& commands);
    void Send(const char* name);

    DriverHUDWorld& m_world;
    DriverScript* m_driver = nullptr;
    std::weak_ptr<DriverCommands> m_commands;
    DriverCommands* m_observed = nullptr;
    IDriverOrderMenu* m_orderMenu = nullptr;
    int32_t m_zone = kNothing;
    DriverCommandsPosition m_hover;
    int32_t m_thumbAnchor = -1;
    float m_offset = 0.0f;
    float m_pending = 0.0f;
    float m_speed = 250.0f;
    std::deque<std::pair<int32_t, double>> m_flashes;
    std::unique_ptr<DragData_IDriverOrderBar> m_drag;
    Recipient m_recipient{*this};
    NuMessageRecipient* m_parentRecipient = nullptr;
};
