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
    NuMessageRecipient* GetForwardTarget() override { return forward; }
    int HandleMessage(NuMessageData& message) override
    {
        heard.push_back(std::string(message.name.TextOrEmpty()));
        sources.push_back(message.source);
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
    EXPECT_EQ(owner.pipe.Send(hello), 1);
}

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
    source.Broadcast(message);
    EXPECT_EQ(b.self.heard.size(), 1u);
    EXPECT_EQ(a.self.heard.size(), 2u);
}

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

} // namespace
