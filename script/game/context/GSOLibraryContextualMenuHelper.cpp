/*
 * Listens to a menu through its pipe and turns a chosen native-command item into a router message
 * built from the item's major, minor and game-object values.
 */
#include "context/GSOLibraryContextualMenuHelper.h"

#include "bus/NuMessageData.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"

GSOLibraryContextualMenuHelper::GSOLibraryContextualMenuHelper(GSRouter* router, NuMessageRecipient* menu)
{
    if (router)
        router->AddNode(this);
    // Set before connecting, so the menu's broadcasts have a receiver as soon as the pipe is
    // linked.
    m_menu.localEnd = this;
    m_menu.ConnectTo(menu);
}

GSOLibraryContextualMenuHelper::~GSOLibraryContextualMenuHelper()
{
    m_menu.Disconnect();
}

int GSOLibraryContextualMenuHelper::HandleMessage(NuMessageData& message)
{
    auto* selected = dynamic_cast<MenuSelectMessageData*>(&message);
    // Both record type and name must match; other messages get the base handling, which forwards
    // them or answers 1.
    if (!selected || message.name != NuMessageNames::MenuItemSelected())
        return NuMessageRecipient::HandleMessage(message);
    const TagContainer& item = selected->item;
    // Items with another id still answer 0, so the selection counts as handled though nothing is
    // posted.
    if (item.GetString(Zel::PString(".id")) != Zel::PString("native-command"))
        return 0;
    const Zel::PString major = item.GetString(Zel::PString("major")), minor = item.GetString(Zel::PString("minor"));
    const uint32_t node = uint32_t(item.GetInt(Zel::PString("game-object"), 0));
    if (!router)
        return 0;
    if (GSRuntime::GSMessage* post = RequestMessageByName(major.TextOrEmpty(), minor.TextOrEmpty(), node, 0)) {
        PostMessage(post);
        post->Release();
    }
    return 0;
}
