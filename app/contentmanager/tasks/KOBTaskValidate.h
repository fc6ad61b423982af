#pragma once

#include "kuid/KUID.h"
#include "tasks/KOBTask.h"

#include <vector>

// Re-validates a list of assets and lists their findings in the task's log:
// every dependency the database does not know is an error of its own (an
// obsolete dependency is looked up as its replacement); the validations run
// on the worker pool, at most eight at a time.
class KOBTaskValidate : public KOBTaskThread
{
public:
    explicit KOBTaskValidate(std::vector<KUID> assets);
    void Run() override;

private:
    std::vector<KUID> m_assets;
};
