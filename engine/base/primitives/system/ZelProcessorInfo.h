#pragma once

#include <cstdint>

namespace Zel {

// Indexes of ProcessorInfo::features.
enum ProcessorFeature : int32_t
{
    ProcessorFeatureMMX = 0,
    ProcessorFeature3DNow = 1,
    ProcessorFeatureSSE = 2,
    ProcessorFeatureSSE2 = 3,
    ProcessorFeatureSSE3 = 4,
    ProcessorFeatureSSSE3 = 5,
    ProcessorFeatureSSE41 = 6,
    ProcessorFeatureSSE42 = 7,
    ProcessorFeaturePOPCNT = 8,
    ProcessorFeatureCount = 9,
};

// The process-wide processor record, filled once and never changed afterwards.
struct ProcessorInfo
{
    uint32_t features[ProcessorFeatureCount] = {}; // 1 supported, 0 not
    int32_t cores = 1;
    int32_t logicalProcessors = 1; // over those cores
    int32_t usableProcessors = 1;  // the processors this process may run on
    bool detected = false;
};

// Runs the detection once (concurrent first calls run it once) and returns the record.
const ProcessorInfo& EnsureProcessorInfo();

// One CPUID query: 1 supported, 0 not, 2 for an index outside the feature table.
uint32_t QueryProcessorFeature(int32_t index);

// Whether bit counting may use the POPCNT instruction; start-up sets it from
// the POPCNT feature.
void SetUsePopcount(bool use);
bool UsePopcount();

// Set bits of a 32-bit value: POPCNT when allowed, else the bit-parallel count.
uint32_t CountBits32(uint32_t value);
uint32_t CountBits32Portable(uint32_t value);

// The low 32 bits of the process's affinity mask, or 0 when it cannot be read.
uint32_t GetProcessAffinityMask();

// Processors usable by a process with this (low 32-bit) affinity mask; an empty
// mask falls back to the hardware concurrency, at least 1.
int32_t UsableProcessorsFromMask(uint32_t mask);

} // namespace Zel
