#include "dialog/IDialog.h"

#include "clock/AppClock.h"
#include "controls/IButton.h"
#include "dialog/IGroup.h"
#include "element/UIWindowSystem.h"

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
    const float e = m_lastUpdateTime < 0.0 ? 1.0f : float(std::min(1.0, (now - m_lastUpdateTime) * 5.0));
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
    SlideGroups(W, H, e, now);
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

void IDialog::SlideGroups(float W, float H, float e, double now)
{
    const UIWindowSystem* system = GetWindowSystem();
    const UIPoint pointer = system ? FromScreen(system->GetPointerPosition()) : UIPoint{-1e9f, -1e9f};
    auto moveChildren = [](IGroup* group, float x) {
        for (IGroup* child : group->childGroups)
            child->MoveBy(x - child->left, 0.0f);
    };
    for (IGroup* g : groups) {
        if (!g)
            continue;
        const float h = g->Height();
        const float w = g->Width();
        if (g->mode == IGroup::kTab) {
            const bool inBand = pointer.y < h && (!g->fixedWidth || (pointer.x >= g->left && pointer.x < g->right));
            if (g->keepOpen || inBand) {
                tabRevealTime = float(now);
                if (W >= 600.0f)
                    g->expanded = true;
            } else if (!g->holdOpen && (pointer.y > h || now - double(tabRevealTime) > 3.0)) {
                g->expanded = false;
            }
            const float target = g->expanded ? 0.0f : -1.0f - h - 32.0f;
            g->slideOffset += (target - g->slideOffset) * e;
            g->MoveBy(0.0f, std::floor(g->slideOffset) - g->top);
            if (!g->fixedWidth)
                g->right = W;
            g->holdOpen = false;
            if (g->slideOffset <= -h - 32.0f)
                g->SetVisible(false);
        } else if (g->mode == IGroup::kExpandable) {
            if (g->expanded && g->parentGroup && g->parentGroup->mode == IGroup::kTab)
                g->parentGroup->holdOpen = true;
            const float target = g->expanded ? 1.0f : -0.01f;
            g->slideOffset += (target - g->slideOffset) * e;
            const float v = g->slideOffset * h;
            if (!g->parentGroup) {
                g->MoveBy(0.0f, std::floor(v + 32.0f - h) - g->top);
            } else {
                const bool upwards = h + g->parentGroup->Height() > H - 10.0f;
                if (upwards != g->flip) {
                    if (!g->expanded && g->slideOffset < 0.001f)
                        g->flip = upwards;
                    else
                        g->flipPending = true;
                }
                const float y = g->flip ? g->parentGroup->bottom - v : g->parentGroup->bottom + v - h;
                g->MoveBy(0.0f, std::floor(y) - g->top);
            }
            if (g->slideOffset < 0.001f) {
                g->SetVisible(false);
                g->flipPending = false;
            }
        } else {
            if (g->expanded && g->parentGroup && g->parentGroup->mode == IGroup::kTab)
                g->parentGroup->holdOpen = true;
            if (g->slides) {
                if (g->closing) {
                    g->slideOffset += (64.0f - g->slideOffset) * e;
                    if (g->slideOffset > 32.0f) {
                        g->closing = false;
                        g->BringToFront();
                    }
                } else {
                    const float target = g->expanded ? -w : 1.0f;
                    g->slideOffset += (target - g->slideOffset) * e;
                    if (g->expanded && g->slideOffset < 1.0f - w)
                        g->slideOffset = -w;
                }
                const float x = W + g->slideOffset;
                g->MoveBy(x - g->left, 0.0f);
                moveChildren(g, x);
                if (g->slideOffset >= 0.0f) {
                    g->SetVisible(false);
                    for (IGroup* child : g->childGroups)
                        child->SetVisible(false);
                }
            } else {
                const float change = (g->slideOffset + w) * e;
                g->slideOffset = std::clamp(g->slideOffset + (g->expanded ? change : -change), 0.0f, w);
                const float x = left + g->slideOffset - w;
                g->MoveBy(x - g->left, 0.0f);
                moveChildren(g, x);
                if (g->right <= 0.0f) {
                    g->SetVisible(false);
                    for (IGroup* child : g->childGroups)
                        child->SetVisible(false);
                }
            }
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
