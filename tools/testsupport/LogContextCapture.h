#pragma once

#include "results/VoskLogContext.h"

#include <string>
#include <vector>

namespace vosktest {

// The lines logged through the calling thread's log context while it is
// alive, each as "<level> <text>". The program links holvarkernel_operations.
class LogContextCapture : public VoskLogContext
{
public:
    LogContextCapture() : VoskLogContext(CXString("test"), KUID::Null()) {}
    void Log(int32_t level, const char* text, const KUID&) override
    {
        lines.push_back(std::to_string(level) + " " + text);
    }
    bool Has(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

} // namespace vosktest
