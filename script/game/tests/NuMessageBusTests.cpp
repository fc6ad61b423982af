/*
 * Tests a message bus in which a pipe links a recipient, its local end, to a target. Send carries
 * a message from the pipe to the target, while Broadcast goes the other way, from a target to the
 * local ends of the pipes connected to it. A recipient that does not handle a message passes it to
 * its forward target; the answer is 0 once someone handled it and 1 if nobody did. Closing a pipe
 * tells the target with "pipe-closed", naming the local end as source. Listener and Reader write
 * down what reaches them, so the tests can compare exact sequences.
 */
#include "bus/NuMessageData.h"
#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A recipient that records what reaches it, optionally handling nothing.
class Listener : public NuMessageRecipient
{
public:
    explicit Listener(std::string name, NuMessageRecipient* forward = nullptr, bool handles = true)
        : name(std::move(name)), forward(forward), handles(handles)
    {
    }
    // The base HandleMessage passes unhandled messages on to this recipient. Null ends the chain.
    NuMessageRecipient* GetForwardTarget() override { return forward; }
    int HandleMessage(NuMessageData& message) override
    {
        // Recorded before deciding whether to handle it, so a Listener that handles nothing still
        // shows that the message came through. Calling the base class is what sends it further up.
        heard.push_back(std::string(message.name.TextOrEmpty()));
        sources.push_back(message.source);
        // Runs in the middle of a delivery, which lets a test change the pipes while a broadcast
        // is under way.
        if (onMessage)
            onMessage();
        return handles ? 0 : NuMessageRecipient::HandleMessage(message);
    }

    std::string name;
    NuMessageRecipient* forward;
    bool handles;
    std::vector<std::string> heard;
    std::vector<NuMessageRecipient*> sources;
    std::function<void()> onMessage;
};

// An object that listens through a pipe of its own.
struct Owner
{
    // The pipe holds the address of self, so an Owner has to stay where it was built; the test
    // that keeps several in a vector does so through unique_ptr. The pipe is declared after self
    // and so is destroyed first, while its local end still exists.
    explicit Owner(const char* name) : self(name) { pipe.localEnd = &self; }
    Listener self;
    NuMessagePipe pipe;
};

TEST(NuMessageBus, ReconnectingTellsTheFirstTargetWithTheOwnerAsSource)
{
    Listener first("first"), second("second");
    Owner owner("owner");
    owner.pipe.ConnectTo(&first);
    EXPECT_TRUE(first.HasPipes());
    owner.pipe.ConnectTo(&second);
    // Reconnecting closes the old link first. The old target hears one "pipe-closed", with the
    // owner's recipient rather than the pipe as source, and the new target is not told of its
    // connection.
    EXPECT_EQ(first.heard, (std::vector<std::string>{"pipe-closed"}));
    EXPECT_EQ(first.sources, (std::vector<NuMessageRecipient*>{&owner.self}));
    EXPECT_FALSE(first.HasPipes());
    EXPECT_TRUE(second.heard.empty());
    EXPECT_EQ(owner.pipe.GetTarget(), &second);

    NuMessageData hello(Zel::PString("clicked"), &owner.self);
    EXPECT_EQ(owner.pipe.Send(hello), 0);
    EXPECT_EQ(second.heard, (std::vector<std::string>{"clicked"}));
    // Connecting to nothing only disconnects.
    owner.pipe.ConnectTo(nullptr);
    EXPECT_EQ(second.heard, (std::vector<std::string>{"clicked", "pipe-closed"}));
    // Without a target Send answers 1, the same as for a message that nobody handled.
    EXPECT_EQ(owner.pipe.Send(hello), 1);
}

// The target dies at the end of the inner scope, before the pipes that point to it. It has to
// clear them itself, or the owners' destruction would try to notify a recipient that no longer
// exists.
TEST(NuMessageBus, ADyingRecipientCutsEveryPipeAndLaterDestructionIsSilent)
{
    auto owners = std::vector<std::unique_ptr<Owner>>();
    for (const char* name : {"a", "b", "c"})
        owners.push_back(std::make_unique<Owner>(name));
    {
        Listener log("log");
        for (auto& owner : owners)
            owner->pipe.ConnectTo(&log);
        NuMessageData updated(Zel::PString("list-updated"), &log);
        log.Broadcast(updated);
        for (auto& owner : owners)
            EXPECT_EQ(owner->self.heard, (std::vector<std::string>{"list-updated"}));
    }
    for (auto& owner : owners) {
        EXPECT_EQ(owner->pipe.GetTarget(), nullptr);
        EXPECT_FALSE(owner->pipe.IsLinked());
    }
    owners.clear(); // no target left to tell: nothing is delivered anywhere
}

// The recipient in the middle leaves while the broadcast is walking the connected pipes. A walk
// upset by that removal could skip c or deliver twice, hence the check for exactly one message
// each.
TEST(NuMessageBus, AHandlerThatDisconnectsItselfDoesNotStopTheBroadcast)
{
    Listener source("source");
    Owner a("a"), b("b"), c("c");
    a.pipe.ConnectTo(&source);
    b.pipe.ConnectTo(&source);
    c.pipe.ConnectTo(&source);
    b.self.onMessage = [&] { b.pipe.Disconnect(); };
    NuMessageData message(Zel::PString("global-coordinates-changed"), &source);
    source.Broadcast(message);
    EXPECT_EQ(a.self.heard.size(), 1u);
    EXPECT_EQ(b.self.heard.size(), 1u);
    EXPECT_EQ(c.self.heard.size(), 1u);
    // b's disconnect told the source, with b as the source.
    EXPECT_EQ(source.heard, (std::vector<std::string>{"pipe-closed"}));
    EXPECT_EQ(source.sources, (std::vector<NuMessageRecipient*>{&b.self}));
    // The second broadcast shows that the removal lasted: b stays at 1 while a goes to 2.
    source.Broadcast(message);
    EXPECT_EQ(b.self.heard.size(), 1u);
    EXPECT_EQ(a.self.heard.size(), 2u);
}

// The message goes from leaf to middle to top, and top has nowhere to pass it, so 1 comes back
// through the same calls. Once top handles it, its 0 comes back to the caller in the same way.
TEST(NuMessageBus, AnUnhandledMessageClimbsTheChainAndAnswersOne)
{
    Listener top("top", nullptr, false);
    Listener middle("middle", &top, false);
    Listener leaf("leaf", &middle, false);
    NuMessageData message(Zel::PString("click"), nullptr);
    EXPECT_EQ(leaf.HandleMessage(message), 1);
    EXPECT_EQ(top.heard, (std::vector<std::string>{"click"}));
    top.handles = true;
    EXPECT_EQ(leaf.HandleMessage(message), 0);
}

// Such a pipe is connected but has nobody to deliver to. Closing it still tells the target, this
// time with a null source, so a handler of "pipe-closed" cannot count on having one.
TEST(NuMessageBus, APipeWithoutALocalEndIsSkippedByBroadcasts)
{
    Listener source("source");
    NuMessagePipe bare;
    bare.ConnectTo(&source);
    NuMessageData message(Zel::PString("close"), &source);
    source.Broadcast(message);
    bare.Disconnect();
    EXPECT_EQ(source.heard, (std::vector<std::string>{"pipe-closed"}));
    EXPECT_EQ(source.sources, (std::vector<NuMessageRecipient*>{nullptr}));
}

// A recipient that tells the records apart by name, as a window handling
// its widgets' messages does, and writes down what each one carried.
class Reader : public NuMessageRecipient
{
public:
    // The name alone decides which record type the message is cast to, and static_cast does not
    // check it. Whoever sends one of these names has to build the matching record, or the fields
    // read here do not exist. Unknown names go to the base class and leave no entry in heard.
    int HandleMessage(NuMessageData& message) override
    {
        std::string line = message.name.TextOrEmpty();
        if (message.name == NuMessageNames::MenuItemSelected()) {
            auto& menu = static_cast<MenuSelectMessageData&>(message);
            line += " id=" + std::string(menu.item.GetString(Zel::PString("id")).TextOrEmpty());
        } else if (message.name == NuMessageNames::DragDrop() || message.name == NuMessageNames::DragBegin()) {
            auto& drop = static_cast<DragDropMessageData&>(message);
            pointer = drop.pointer;
            drag = drop.drag;
        } else if (message.name == NuMessageNames::Clicked()) {
            pointer = static_cast<NuMessageDataMouse&>(message).pointer;
        } else if (message.name == NuMessageNames::TargetSelected()) {
            target = static_cast<TargetSelectMessageData&>(message).target;
        } else if (message.name == NuMessageNames::BrowserLink()) {
            auto& link = static_cast<NuMessageData_Browser&>(message);
            line += std::string(" ") + link.url.Format().TextOrEmpty() + " target=" + link.target.TextOrEmpty();
        } else {
            return NuMessageRecipient::HandleMessage(message);
        }
        heard.push_back(line);
        sources.push_back(message.source);
        return 0;
    }

    std::vector<std::string> heard;
    std::vector<NuMessageRecipient*> sources;
    const NuPointerEvent* pointer = nullptr;
    DragData* drag = nullptr;
    MapObject* target = nullptr;
};

TEST(NuMessageBus, InterfaceRecordsCarryTheirDataUpTheForwardChain)
{
    // Opaque to the bus: only their addresses travel.
    alignas(8) char pointerEvent[8] = {}, dragged[8] = {}, mapObject[8] = {};
    auto* pointer = reinterpret_cast<const NuPointerEvent*>(pointerEvent);
    auto* drag = reinterpret_cast<DragData*>(dragged);
    auto* object = reinterpret_cast<MapObject*>(mapObject);

    Reader window;
    // The chain runs from cell to list to window. The two listeners handle nothing, so what the
    // window reads has passed through both.
    Listener list("list", &window, false);
    Listener cell("cell", &list, false);

    NuMessageDataMouse clicked(NuMessageNames::Clicked(), &cell, pointer);
    EXPECT_EQ(cell.HandleMessage(clicked), 0);
    EXPECT_EQ(window.pointer, pointer);

    // The source is list although the message enters at cell, which shows that forwarding leaves
    // the source as the sender set it.
    DragDropMessageData dropped(NuMessageNames::DragDrop(), &list, nullptr, drag);
    EXPECT_EQ(cell.HandleMessage(dropped), 0);
    // This drop carries no pointer event, and its null replaces the one left by the click.
    EXPECT_EQ(window.pointer, nullptr);
    EXPECT_EQ(window.drag, drag);

    TargetSelectMessageData chosen(NuMessageNames::TargetSelected(), &cell, object);
    EXPECT_EQ(cell.HandleMessage(chosen), 0);
    EXPECT_EQ(window.target, object);

    // A name the window does not know goes past it and is not handled.
    NuMessageData other(NuMessageNames::ListUpdated(), &cell);
    EXPECT_EQ(cell.HandleMessage(other), 1);

    EXPECT_EQ(window.heard, (std::vector<std::string>{"clicked", "drag-drop", "target-selected"}));
    EXPECT_EQ(window.sources, (std::vector<NuMessageRecipient*>{&cell, &list, &cell}));
    // Four, against three entries in the window: the list update went up the chain as well, but
    // the window does not record names it does not know.
    EXPECT_EQ(cell.heard.size(), 4u);
}

TEST(NuMessageBus, MenuAndLinkRecordsKeepTheirOwnCopiesPastTheSender)
{
    Reader first, second;
    NuMessagePipe a, b;
    a.localEnd = &first;
    b.localEnd = &second;
    Listener menu("menu");
    a.ConnectTo(&menu);
    b.ConnectTo(&menu);
    {
        TagContainer item = TagContainer::MakeNew();
        item.SetString(Zel::PString("id"), Zel::PString("native-command"));
        MenuSelectMessageData selected(NuMessageNames::MenuItemSelected(), &menu, item);
        // The menu lets go of its item before the broadcast: the record's
        // own reference keeps the soup readable.
        item.Reset();
        menu.Broadcast(selected);
    }
    EXPECT_EQ(first.heard, (std::vector<std::string>{"menu-item-selected id=native-command"}));
    // Both readers are given the same record, and reading the item in the first does not use it up
    // for the second.
    EXPECT_EQ(second.heard, first.heard);

    CXURL url;
    url.Parse("https://example.org/help?page=2");
    Owner box("box");
    // The first reader is now the target of this pipe while still being the local end of another,
    // so one recipient can be on both sides of the bus.
    box.pipe.ConnectTo(&first);
    NuMessageData_Browser link(NuMessageNames::BrowserLink(), &box.self, url, Zel::PString("_blank"));
    // Cleared before sending, so the full address can only come from the copy inside the record.
    url.Clear();
    EXPECT_EQ(box.pipe.Send(link), 0);
    EXPECT_EQ(first.heard.back(), "browser-link https://example.org/help?page=2 target=_blank");
    EXPECT_EQ(first.sources.back(), &box.self);

    // The names are interned once: the same handle as any later spelling.
    EXPECT_TRUE(NuMessageNames::DragDrop() == Zel::PString("drag-drop"));
    EXPECT_TRUE(NuMessageNames::GlobalCoordinatesChanged() == Zel::PString("global-coordinates-changed"));
    EXPECT_FALSE(NuMessageNames::DragAccepted() == NuMessageNames::DragRejected());
}

} // namespace
