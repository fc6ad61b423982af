#pragma once

#include "methods/DrawMethod.h"

#include <cstdint>
#include <memory>

namespace E2 {

// The 22 numbered draw methods every material program is keyed by (the
// number is the program index). Built once on first use, in index order,
// and kept for the process. The material manager reconfigures the registry's
// methods before each prebuild record and each cached program; that runs on
// one thread at a time.
class DrawMethodRegistry
{
public:
    static constexpr int32_t kCount = DrawMethod::kPrograms;

    // Main generator, main receiver, spot generator, spot receiver.
    struct ShadowRoles
    {
        uint8_t mainGenerator = 0, mainReceiver = 0, spotGenerator = 0, spotReceiver = 0;
    };
    struct Entry
    {
        const char* name = "noName";
        DrawMethod* method = nullptr;
        int32_t lightType = DrawMethod::kLightNone;
        ShadowRoles roles;
        bool debugReplaceable = false;
    };

    // An index above 21 gives an empty entry with no method.
    static const Entry& GetEntry(int32_t index);
    // Matched without case; -1 when absent.
    static int32_t IndexOf(const char* name);
    static const char* NameOf(int32_t index);
    // Entry 0's above 21.
    static ShadowRoles RolesOf(int32_t index);
    static bool IsEnabled(int32_t index);
    static bool IsDebugReplaceable(int32_t index);
    static DrawMethod* ConfigureRegistryMethod(int32_t index, const DrawMethodOptions& options, int32_t materialMask);
    static DrawMethod* ConfigureRegistryMethodFromDescription(int32_t index, const ProgramDescription& description);
};

} // namespace E2
