#pragma once

#include "ILayerList.h"
#include "IRuleList.h"

class UIWindowSystem;

// The layer list's and the rule list's warnings as warning windows of a
// window system: the layer list's rename error (mode 1) is a notice with an
// accept button only, its move warning (mode 0) a warning whose "don't show
// again" is offered when the list may remember it (under the warning's id);
// the rule list's deletion question is a plain warning. Every answer reaches
// the list, cancelled ones as false; a warning the user silenced is answered
// accepted at once and opens no window (Show returns false). The window
// system owns the windows.
class ListWarningWindows final : public LayerListWarnings, public RuleListWarnings
{
public:
    explicit ListWarningWindows(UIWindowSystem* system) : m_system(system) {}

    bool Show(int32_t mode, const std::string& message, const std::string& warningId, bool mayRemember,
              std::function<void(bool accepted)> answer) override;
    bool Confirm(const std::string& message, std::function<void(bool accepted)> answer) override;

private:
    bool Open(const std::string& message, bool noticeOnly, const std::string& suppressId,
              std::function<void(bool accepted)> answer);

    UIWindowSystem* m_system;
};
