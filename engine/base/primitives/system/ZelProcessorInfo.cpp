/*
 * Finds out what the processor supports and how many cores and processors there are, and keeps the
 * answer in one record. The first call to EnsureProcessorInfo runs the detection: features come
 * from CPUID, core counts from the kernel's topology files or else from CPUID, and the usable
 * count from the affinity mask. The choice between the two bit counters is a separate flag that
 * detection does not set; both counters give the same result.
 */
#include "system/ZelProcessorInfo.h"

#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <mutex>
#include <sched.h>
#include <set>
#include <string>
#include <thread>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define ZEL_HAVE_CPUID 1
#endif

namespace Zel {

namespace {

ProcessorInfo g_info;
std::once_flag g_detectOnce;
std::atomic<bool> g_usePopcount{false};

struct CpuidRegisters
{
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// A leaf the processor does not offer returns false without filling the registers, so callers pass
// zeroed ones and read unsupported bits as 0.
bool Cpuid(uint32_t leaf, CpuidRegisters& r)
{
#ifdef ZEL_HAVE_CPUID
    return __get_cpuid(leaf, &r.eax, &r.ebx, &r.ecx, &r.edx) != 0;
#else
    (void)leaf;
    r = CpuidRegisters{};
    return false;
#endif
}

bool CpuidCount(uint32_t leaf, uint32_t subleaf, CpuidRegisters& r)
{
#ifdef ZEL_HAVE_CPUID
    return __get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx) != 0;
#else
    (void)leaf;
    (void)subleaf;
    r = CpuidRegisters{};
    return false;
#endif
}

uint32_t Bit(uint32_t reg, int bit)
{
    return (reg >> bit) & 1u;
}

bool ReadSmallNumber(const std::string& path, long& value)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    const bool ok = std::fscanf(f, "%ld", &value) == 1;
    std::fclose(f);
    return ok;
}

// Cores and logical processors from the kernel's CPU topology; false when it is not readable.
bool TopologyFromSystem(int32_t& cores, int32_t& logical)
{
    DIR* dir = opendir("/sys/devices/system/cpu");
    if (!dir)
        return false;
    std::set<std::pair<long, long>> coreIds;
    int32_t count = 0;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Takes cpu0, cpu1 and so on, and passes over names such as cpufreq.
        if (name[0] != 'c' || name[1] != 'p' || name[2] != 'u' || name[3] < '0' || name[3] > '9')
            continue;
        const std::string base = std::string("/sys/devices/system/cpu/") + name;
        // This value stands when the "online" file cannot be read, so such a processor counts as
        // online.
        long online = 1;
        if (ReadSmallNumber(base + "/online", online) && online == 0)
            continue;
        long core = -1;
        long package = -1;
        if (!ReadSmallNumber(base + "/topology/core_id", core) ||
            !ReadSmallNumber(base + "/topology/physical_package_id", package))
            continue;
        // Core numbers can repeat between packages, so the pair identifies a core. Hardware
        // threads of one core insert the same pair: 4 cores with 2 threads each leave 4 pairs and
        // a count of 8.
        coreIds.insert({package, core});
        ++count;
    }
    closedir(dir);
    if (count == 0)
        return false;
    cores = int32_t(coreIds.size());
    logical = count;
    return true;
}

void TopologyFromCpuid(int32_t& cores, int32_t& logical)
{
    CpuidRegisters r;
    if (Cpuid(0, r) && r.eax >= 4) {
        CpuidRegisters leaf4;
        // The field holds the number less one: 3 means 4 cores.
        if (CpuidCount(4, 0, leaf4))
            cores = int32_t((leaf4.eax >> 26) & 0x3F) + 1;
    }
    CpuidRegisters leaf1;
    if (Cpuid(1, leaf1) && Bit(leaf1.edx, 28))
        logical = int32_t((leaf1.ebx >> 16) & 0xFF);
}

#ifdef ZEL_HAVE_CPUID
// Allows the instruction in this function alone. A processor without POPCNT cannot execute it,
// hence the flag test in CountBits32.
__attribute__((target("popcnt")))
#endif
uint32_t
CountBits32Popcnt(uint32_t value)
{
    return uint32_t(__builtin_popcount(value));
}

void Detect()
{
    for (int32_t i = 0; i < ProcessorFeatureCount; ++i)
        g_info.features[i] = QueryProcessorFeature(i);

    int32_t cores = 1;
    int32_t logical = 1;
    if (!TopologyFromSystem(cores, logical)) {
        cores = 1;
        logical = 1;
        TopologyFromCpuid(cores, logical);
    }
    g_info.cores = cores > 0 ? cores : 1;
    g_info.logicalProcessors = logical > 0 ? logical : 1;
    g_info.usableProcessors = UsableProcessorsFromMask(GetProcessAffinityMask());
    g_info.detected = true;
}

} // namespace

uint32_t GetProcessAffinityMask()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    uint32_t mask = 0;
    // Processors from 32 up do not fit the mask and are left out. A process limited to those
    // yields 0, which UsableProcessorsFromMask treats like an unreadable mask.
    for (int cpu = 0; cpu < 32; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            mask |= 1u << cpu;
    }
    return mask;
}

uint32_t QueryProcessorFeature(int32_t index)
{
    if (index < 0 || index >= ProcessorFeatureCount)
        return 2;
    CpuidRegisters leaf1;
    Cpuid(1, leaf1);
    CpuidRegisters extended;
    CpuidRegisters top;
    // The highest extended leaf is asked for first; if the needed one is absent, extended stays
    // zero and 3DNow reads as 0.
    if (Cpuid(0x80000000u, top) && top.eax > 0x80000000u)
        Cpuid(0x80000001u, extended);
    switch (index) {
    case ProcessorFeatureMMX:
        return Bit(leaf1.edx, 23);
    case ProcessorFeature3DNow:
        return Bit(extended.edx, 31);
    case ProcessorFeatureSSE:
        return Bit(leaf1.edx, 25);
    case ProcessorFeatureSSE2:
        return Bit(leaf1.edx, 26);
    case ProcessorFeatureSSE3:
        return Bit(leaf1.ecx, 0);
    case ProcessorFeatureSSSE3:
        return Bit(leaf1.ecx, 9);
    case ProcessorFeatureSSE41:
        return Bit(leaf1.ecx, 19);
    case ProcessorFeatureSSE42:
        return Bit(leaf1.ecx, 20);
    default:
        return Bit(leaf1.ecx, 23);
    }
}

const ProcessorInfo& EnsureProcessorInfo()
{
    std::call_once(g_detectOnce, Detect);
    return g_info;
}

void SetUsePopcount(bool use)
{
    // Relaxed order is enough because the flag publishes no other data.
    g_usePopcount.store(use, std::memory_order_relaxed);
}

bool UsePopcount()
{
    return g_usePopcount.load(std::memory_order_relaxed);
}

// Sums neighbouring fields into 2, 4 and 8 bits, then the multiplication adds the four bytes into
// the top one. For 0xFF the steps give 0xAA, 0x44, 0x08 and finally 8.
uint32_t CountBits32Portable(uint32_t v)
{
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return (v * 0x01010101u) >> 24;
}

uint32_t CountBits32(uint32_t value)
{
    return UsePopcount() ? CountBits32Popcnt(value) : CountBits32Portable(value);
}

int32_t UsableProcessorsFromMask(uint32_t mask)
{
    if (mask == 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        return hardware > 0 ? int32_t(hardware) : 1;
    }
    return int32_t(CountBits32(mask));
}

} // namespace Zel
