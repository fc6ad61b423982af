#pragma once
// Shared pieces of the content manager's tests: an empty asset index with its
// user settings started, the source tree's interface texts, and a message
// target that counts what reaches it.

#include "index/AssetIndex.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "tasks/CXMessageTarget.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace cmtest {

class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
    }
    void TearDown() override
    {
        AssetIndex::Global().Reset();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
    }
};

// Counts messages by name.
class CountingTarget : public CXMessageTarget
{
public:
    ~CountingTarget() override { ClearSafePointers(); }
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        ++counts[std::string(message.Name().View())];
        result = CXResultOK;
    }
    int Count(const char* name) const
    {
        auto found = counts.find(name);
        return found == counts.end() ? 0 : found->second;
    }
    std::map<std::string, int> counts;
};

// Delivers the posted messages that are due.
inline void DeliverPosted()
{
    CXMessagePostTask::Get().Step();
}

} // namespace cmtest
