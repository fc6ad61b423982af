#include "dialog/IDialog.h"

#include "clock/AppClock.h"
#include "controls/IButton.h"
#include "dialog/IGroup.h"

#include <algorithm>
#include <cmath>

IDialog::IDialog() { SetCanTakeFocus(true); }

IDialog::~IDialog()
{
    // The dialog owns its content; embedded members belong to their hosts.
    for (;;) {
        IElement* child = FirstChild();
        while (child && child->IsEmbedded())
            child = child->NextSibling();
        if (!child)
            break;
        delete child;
    }
}

void IDialog::GetInfoText(uint32_t, std::string& text) { text = "Base Called !"; }

IDialog* IDialog::FindDialog(IElement* element)
{
    for (IElement* e = element; e; e = e->GetParent())
        if (e->IsDialog())
            return static_cast<IDialog*>(e);
    return nullptr;
}

void IDialog::SetPositionRule(IElement* element, float scale, float offset, bool yAxis)
{
    for (PositionRule& rule : m_positionRules) {
        if (rule.element == element && rule.yAxis == yAxis) {
            rule.scale = scale;
            rule.offset = offset;
            return;
        }
    }
    if (int32_t(m_positionRules.size()) >= kMaxPositionRules)
        return;
    m_positionRules.push_back(PositionRule{yAxis, element, scale, offset});
}

void IDialog::MarkGroupsChanged()
{
    for (IGroup* group : groups)
        if (group)
            group->changed = true;
}

void IDialog::UpdateDialog(IElement* shown)
{
    const float W = std::trunc(right - left);
    const float H = std::trunc(bottom - top);
    const double now = AppClock::Get();
    if (m_lastUpdateTime < 0.0) {
        for (IGroup* group : groups) {
            if (!group)
                continue;
            group->slideOffset = 0.0f;
            group->expanded = false;
            group->holdOpen = false;
        }
    }
    m_lastUpdateTime = now;

    for (const PositionRule& rule : m_positionRules) {
        if (!rule.element)
            continue;
        if (rule.yAxis)
            rule.element->MoveBy(0.0f, std::floor(H * rule.scale + rule.offset) - rule.element->top);
        else
            rule.element->MoveBy(std::floor(W * rule.scale + rule.offset) - rule.element->left, 0.0f);
    }
    OnLayoutUpdated();

    bool anyChanged = false;
    for (IGroup* group : groups) {
        if (group && group->changed) {
            anyChanged = true;
            group->changed = false;
        }
    }
    if (anyChanged || W < 600.0f) {
        for (int32_t slot = 0; slot < kGroupSlots; ++slot) {
            IGroup* group = groups[slot];
            if (!group || (slot == 5 && W >= 600.0f))
                continue;
            group->expanded = false;
            group->pending = false;
            if (W < 600.0f)
                group->closing = true;
        }
    }
    for (IGroup* group : groups) {
        if (!group || !group->pending || group->mode == IGroup::kTab)
            continue;
        group->expanded = true;
        group->pending = false;
    }
    for (IGroup* group : groups)
        if (group)
            group->SetVisible(true);
    if (shown) {
        shown->SetVisible(true);
        for (IGroup* group : groups)
            if (group && group->parentGroup == shown && group->expanded)
                group->SetVisible(true);
    }

    for (const InfoField& field : m_infoFields) {
        if (!field.element)
            continue;
        if (auto* button = dynamic_cast<IButton*>(field.element)) {
            std::string text;
            GetInfoText(field.id, text);
            if (text.size() > 511)
                text.resize(511);
            button->SetText(Zel::PString(text.c_str()));
        }
    }
}

bool IDialog::DescribeKeyBinding(const IElement* element, Zel::PString& keyText, uint32_t& mask) const
{
    if (!m_keyCommands)
        return false;
    for (const KeyBinding& binding : m_keyBindings)
        if (binding.element == element && m_keyCommands->DescribeCommand(binding.command, keyText, mask))
            return true;
    return false;
}

bool IDialog::FireKeyBindings(const std::vector<Zel::PString>& commands)
{
    for (const KeyBinding& binding : m_keyBindings) {
        if (std::find(commands.begin(), commands.end(), binding.command) == commands.end())
            continue;
        IGroup* group = binding.group;
        const bool groupOpen = !group || group == m_activeGroup ||
                               (group->expanded && (!group->parentGroup || group->parentGroup->expanded));
        if (!groupOpen)
            continue;
        IElement* element = binding.element;
        if (!element)
            continue;
        if (element->IsEnabled() && element->IsVisible()) {
            if (binding.primary) {
                element->ActivatePrimary();
                element->AfterActivate();
            } else {
                element->ActivateSecondary();
            }
        }
        return true;
    }
    return false;
}

bool IDialog::OnShortcut(const UIKeyEvent& key)
{
    if (m_keyCommands && key.down && !m_keyBindings.empty() && FireKeyBindings(m_keyCommands->ResolveKey(key)))
        return true;
    return IElement::OnShortcut(key);
}
