#pragma once

#include "text/ZelPString.h"

#include <cstdint>

// The names of the render interface's enumerations, in value order. Value to
// text gives null outside the table; text to value ignores case and takes the
// first match.
namespace RenderEnumNames {

// A fixed table with its entry count and whether it was built out of order.
struct Table
{
    const char* const* names;
    int32_t size;
    int32_t count;
    bool mismatch;
    const char* Name(int32_t value) const { return value >= 0 && value < size ? names[value] : nullptr; }
    // The first value whose name equals the text ignoring case, or -1.
    int32_t Find(const char* text) const;
};

const Table& ClientObjectKinds(); // 23
const Table& AlphaClasses();      // 4
const Table& BlendGroups();       // 6
const Table& SlotOrigins();       // 4
const Table& SlotTypes();         // 3
const Table& SupportStatuses();   // 4
const Table& Filters();           // 3
const Table& WrapModes();         // 5
const Table& ShadowGenerationModes();
const Table& ShadowFilterOffsetModes();
const Table& DebugRenderModes();
const Table& FenceInputs();
const Table& FenceStates();
const Table& EventJobStates();
// The render thread manager's modes: "Unconfigured", "IdleThreadMode",
// "SingleThreadMode", "MultiThreadMode".
const Table& ThreadModes();
// The asset load manager's priorities: "Immediate", "HighPri", "MedPri",
// "LowPri".
const Table& LoadPriorities();

} // namespace RenderEnumNames

// 0 for null, the value, or -1.
int32_t BlendGroupFromName(const char* text);
const char* BlendGroupName(int32_t value);
int32_t SlotTypeFromName(const char* text);
// 0 for null, the value, or 0 ("Undefined") when nothing matches.
int32_t FilterFromName(const char* text);
// 0 for null, the value, or 255.
uint8_t AlphaClassFromName(const char* text);

struct MaterialSlot
{
    MaterialSlot(const Zel::PString& name, int32_t type, int32_t source, int32_t reg, int32_t extra)
        : name(name), slotType(type), slotSource(source), registerIndex(reg), extra(extra)
    {
    }
    Zel::PString name;
    int32_t slotType;
    int32_t slotSource;
    int32_t registerIndex;
    int32_t extra;
};
// The value or -1; the text must not be null.
int32_t SlotOriginFromName(const char* text);
const char* SlotOriginName(const MaterialSlot& slot);

// How far a requested material is supported: 0 unknown, 1 supported, 2
// unsupported, 3 a fallback.
class MaterialSupport
{
public:
    explicit MaterialSupport(const Zel::PString& name);
    void SetStatus(int32_t status, const Zel::PString& fallback);
    const Zel::PString& RequestedName() const { return m_requested; }
    const Zel::PString& EffectiveName() const { return m_effective; }
    int32_t Status() const { return m_status; }

private:
    Zel::PString m_requested;
    Zel::PString m_effective;
    int32_t m_status = 0;
};
const char* SupportStatusName(const MaterialSupport& support);
