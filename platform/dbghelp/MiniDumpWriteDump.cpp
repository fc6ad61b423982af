/*
 * Writes a minidump of the calling process to a file descriptor and turns signals into exception
 * records. MiniDumpWriteDump first gathers the system text, memory map, modules, memory regions
 * and registers into g_state, then computes the file offset of every part, then writes the parts
 * in that same order. The Put functions collect bytes in one output buffer, while PutMemory
 * empties that buffer and lets the kernel copy process memory straight to the file. A failed write
 * clears a flag in g_state that stops further output and becomes the return value.
 * DbgExceptionRecordFromSignal stands apart: it fills the caller's record and does not touch
 * g_state.
 */
#include "DbgHelp.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <cpuid.h>
#endif

// Everything here may run in a signal handler: fixed static storage, no
// allocation, no locks, no stdio. One dump is written at a time (the crash
// filter serialises its callers).

namespace {

constexpr uint32_t kSignature = 0x504D444D; // "MDMP"
constexpr uint32_t kVersion = 0xA793;

constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kMemoryListStream = 5;
constexpr uint32_t kExceptionStream = 6;
constexpr uint32_t kSystemInfoStream = 7;
// Must equal the number of rows in the directory table of MiniDumpWriteDump; it also places the
// first stream, at 32 + 5 * 12 = 92.
constexpr uint32_t kStreamCount = 5;

// These sizes must equal the bytes the Put calls write for each record, since the offsets are
// computed from them. For the exception: 8 for the thread, 32 for the fixed fields, 15 * 8 for the
// parameters and 8 for the context's place, together 168.
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDirectoryEntrySize = 12;
constexpr uint32_t kSystemInfoSize = 56;
constexpr uint32_t kExceptionSize = 168;
constexpr uint32_t kThreadSize = 48;
constexpr uint32_t kModuleSize = 108;
constexpr uint32_t kMemoryDescriptorSize = 16;

#if defined(__x86_64__)
constexpr uint32_t kContextSize = 1232;
constexpr uint16_t kArchitecture = 9; // AMD64
#else
constexpr uint32_t kContextSize = sizeof(mcontext_t);
constexpr uint16_t kArchitecture = 0xFFFF;
#endif
constexpr uint32_t kPlatformLinux = 0x8201;

// Reaching a limit never fails the dump. Further mappings, modules and regions are left out, and a
// mapping whose name no longer fits is kept without one.
constexpr size_t kMaxMappings = 8192;
constexpr size_t kMaxModules = 1024;
constexpr size_t kNameStore = 256 * 1024;
constexpr size_t kMaxRegions = 256;
constexpr uint64_t kRegionHalf = 128;
// The stack is saved from its low end up to this size, and only its first 64 KiB are searched for
// pointers.
constexpr uint64_t kMaxStack = 1024 * 1024;
constexpr uint64_t kScannedStack = 64 * 1024;
// The x86-64 System V ABI lets a function use 128 bytes below the stack pointer without moving it,
// so live data may lie there.
constexpr uint64_t kRedZone = 128;
constexpr size_t kOutSize = 64 * 1024;
constexpr size_t kMaxText = 512;

// One line of the memory map, with end exclusive. The name is an offset into g_state.names; a
// nameLength of 0 means no name, and then the offset means nothing.
struct Mapping
{
    uint64_t start;
    uint64_t end;
    uint32_t name;
    uint32_t nameLength;
    bool readable;
    bool writable;
    bool executable;
};

// A file's mappings joined into one range. The count of UTF-16 units is kept so that the size
// computed for the name and the name written later agree.
struct Module
{
    uint64_t base;
    uint64_t end;
    uint32_t name;
    uint32_t nameLength;
    uint32_t units;
    bool executable;
};

struct Region
{
    uint64_t start;
    uint64_t size;
};

// Static because it is far too big for a signal stack: the mapping table alone takes 8192 * 32
// bytes, or 256 KiB, on a 64-bit machine.
struct State
{
    Mapping mappings[kMaxMappings];
    size_t mappingCount;
    char names[kNameStore];
    size_t nameUsed;
    Module modules[kMaxModules];
    size_t moduleCount;
    Region regions[kMaxRegions];
    size_t regionCount;
    uint8_t context[kContextSize];
    // Room for a path of 4096 bytes and the fields in front of it.
    char line[4096 + 512];
    char chunk[4096];
    char text[kMaxText];
    uint8_t out[kOutSize];
    size_t outUsed;
    int fd;
    bool ok;
};

State g_state;

// Output.

void FlushOut()
{
    size_t done = 0;
    // A short write moves on by what was taken, and an interrupted one is tried again. The buffer
    // is emptied even after a failure, so that Put always finds room and its loop ends.
    while (g_state.ok && done < g_state.outUsed) {
        const ssize_t n = write(g_state.fd, g_state.out + done, g_state.outUsed - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            g_state.ok = false;
            break;
        }
        done += size_t(n);
    }
    g_state.outUsed = 0;
}

void Put(const void* bytes, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (n > 0) {
        if (g_state.outUsed == kOutSize)
            FlushOut();
        size_t room = kOutSize - g_state.outUsed;
        if (room > n)
            room = n;
        std::memcpy(g_state.out + g_state.outUsed, p, room);
        g_state.outUsed += room;
        p += room;
        n -= room;
    }
}

void PutZeros(size_t n)
{
    static const uint8_t zeros[256] = {};
    while (n > 0) {
        const size_t step = n < sizeof zeros ? n : sizeof zeros;
        Put(zeros, step);
        n -= step;
    }
}

// This and the two below write in the machine's own byte order, which is the little-endian order
// of a minidump on x86-64.
void Put16(uint16_t v)
{
    Put(&v, 2);
}
void Put32(uint32_t v)
{
    Put(&v, 4);
}
void Put64(uint64_t v)
{
    Put(&v, 8);
}

// Process memory straight to the file; a page the kernel cannot read from
// becomes zeros, so the layout computed beforehand still holds. The raw system
// call keeps memory checkers from reading the bytes on the way.
void PutMemory(uint64_t address, uint64_t size)
{
    // The writes below bypass the buffer, so whatever is still in it has to reach the file first.
    FlushOut();
    while (g_state.ok && size > 0) {
        // Goes no further than the end of the page, so that an unreadable page costs only its own
        // bytes. An address ending in FF0 gives a first step of 16, and whole pages follow.
        uint64_t step = 4096 - (address & 4095);
        if (step > size)
            step = size;
        const ssize_t n = ssize_t(syscall(SYS_write, g_state.fd, address, size_t(step)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EFAULT) {
            PutZeros(size_t(step));
            // The zeros went into the buffer; they must be out before the next page is written
            // directly.
            FlushOut();
            address += step;
            size -= step;
            continue;
        }
        if (n <= 0) {
            g_state.ok = false;
            return;
        }
        address += uint64_t(n);
        size -= uint64_t(n);
    }
}

// Text helpers.

size_t Length(const char* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// UTF-16 units of UTF-8 text; an invalid byte is one '?'. With out set, the
// units are written.
uint32_t EncodeUTF16(const char* text, size_t n, bool write)
{
    // Called twice for the same text, first to count and then to write, so both passes must take
    // the same decisions. The bytes C3 A9 become the one unit 00E9; F0 9F 98 80 is 1F600 and
    // becomes the two units D83D DE00.
    uint32_t units = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < n) {
        uint32_t cp = s[i];
        size_t len = 1;
        // Lead bytes C0 and C1 are left out because they could only begin an overlong form of an
        // ASCII character.
        if (cp >= 0xC2 && cp <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            cp = ((cp & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if (cp >= 0xE0 && cp <= 0xEF && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
            cp = ((cp & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
            // A well-formed sequence with a forbidden value, overlong or a surrogate, is replaced
            // as a whole: three bytes give one '?'.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = '?';
        } else if (cp >= 0xF0 && cp <= 0xF4 && i + 3 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80 &&
                   (s[i + 3] & 0xC0) == 0x80) {
            cp = ((cp & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF)
                cp = '?';
        } else if (cp >= 0x80) {
            // A stray or cut-off byte uses up only itself, so decoding picks up again at the next
            // one.
            cp = '?';
        }
        i += len;
        if (cp >= 0x10000) {
            if (write) {
                Put16(uint16_t(0xD800 + ((cp - 0x10000) >> 10)));
                Put16(uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            }
            units += 2;
        } else {
            if (write)
                Put16(uint16_t(cp));
            units += 1;
        }
    }
    return units;
}

// Length field, units, terminating zero, rounded up to 4. Three units need 4 + 6 + 2 = 12 bytes
// and no padding; four need 14 and take 16.
uint32_t StringSize(uint32_t units)
{
    return (4 + units * 2 + 2 + 3) & ~3u;
}

// A MINIDUMP_STRING padded to 4 bytes.
void PutString(const char* text, size_t n, uint32_t units)
{
    // The length is in bytes and does not count the terminating zero that follows the text.
    Put32(units * 2);
    EncodeUTF16(text, n, true);
    Put16(0);
    PutZeros(StringSize(units) - (4 + units * 2 + 2));
}

// Text beyond the buffer is cut off silently; one byte is held back so that the result is always
// terminated.
void AppendText(size_t& used, const char* s)
{
    while (*s && used + 1 < kMaxText)
        g_state.text[used++] = *s++;
    g_state.text[used] = 0;
}

// Moves the caller's pointer past the digits. Without a digit the result is 0 and the pointer
// stays.
uint32_t ParseDecimal(const char*& s)
{
    uint32_t v = 0;
    while (*s >= '0' && *s <= '9')
        v = v * 10 + uint32_t(*s++ - '0');
    return v;
}

// Stops at the first character that is not a hex digit and leaves the pointer there; false means
// there was no digit at all.
bool ParseHex(const char*& s, uint64_t& v)
{
    v = 0;
    bool any = false;
    for (;; ++s) {
        const char c = *s;
        uint64_t d;
        if (c >= '0' && c <= '9')
            d = uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = uint64_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = uint64_t(c - 'A' + 10);
        else
            break;
        v = (v << 4) | d;
        any = true;
    }
    return any;
}

// The memory map.

void ParseMapLine(const char* line)
{
    if (g_state.mappingCount == kMaxMappings)
        return;
    // For "7f10a000-7f10c000 r-xp 00002000 08:01 77 /lib/x.so" start and end are the two hex
    // numbers, s then stands on "r-xp", and four skips lead to the path. A line that does not
    // begin this way is ignored.
    const char* s = line;
    Mapping m{};
    if (!ParseHex(s, m.start) || *s++ != '-' || !ParseHex(s, m.end) || *s++ != ' ')
        return;
    m.readable = s[0] == 'r';
    m.writable = s[1] == 'w';
    m.executable = s[2] == 'x';
    // Skip perms, offset, device and inode to the path.
    for (int field = 0; field < 4; ++field) {
        while (*s && *s != ' ')
            ++s;
        while (*s == ' ')
            ++s;
    }
    // The rest of the line is the name, so a path with spaces stays whole. Anonymous memory has
    // nothing here.
    const size_t n = Length(s);
    if (n > 0 && g_state.nameUsed + n + 1 <= kNameStore) {
        m.name = uint32_t(g_state.nameUsed);
        m.nameLength = uint32_t(n);
        std::memcpy(g_state.names + g_state.nameUsed, s, n + 1);
        g_state.nameUsed += n + 1;
    }
    g_state.mappings[g_state.mappingCount++] = m;
}

// If the map cannot be opened the table stays empty. The dump is still written, without modules
// and without memory.
void ReadMappings()
{
    g_state.mappingCount = 0;
    g_state.nameUsed = 0;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    size_t lineUsed = 0;
    for (;;) {
        const ssize_t n = read(fd, g_state.chunk, sizeof g_state.chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A read may end in the middle of a line, so characters are gathered in g_state.line until
        // the newline. An overlong line loses its tail.
        for (ssize_t i = 0; i < n; ++i) {
            const char c = g_state.chunk[i];
            if (c == '\n') {
                g_state.line[lineUsed] = 0;
                ParseMapLine(g_state.line);
                lineUsed = 0;
            } else if (lineUsed + 1 < sizeof g_state.line) {
                g_state.line[lineUsed++] = c;
            }
        }
    }
    if (lineUsed > 0) {
        g_state.line[lineUsed] = 0;
        ParseMapLine(g_state.line);
    }
    close(fd);
}

// A binary search, which depends on the kernel listing mappings by rising address without overlap.
// The result points into g_state and holds until the map is read again.
const Mapping* MappingAt(uint64_t address)
{
    size_t low = 0, high = g_state.mappingCount;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const Mapping& m = g_state.mappings[mid];
        if (address < m.start)
            high = mid;
        else if (address >= m.end)
            low = mid + 1;
        else
            return &m;
    }
    return nullptr;
}

// The length has to be checked, because a mapping without a name has offset 0, where the first
// stored name begins.
const char* NameOf(const Mapping& m)
{
    return m.nameLength ? g_state.names + m.name : "";
}

// Each mapping stores its own copy of the path, so the texts are compared and not the offsets.
bool SameName(const Module& module, const Mapping& m)
{
    return module.nameLength == m.nameLength &&
           std::memcmp(g_state.names + module.name, g_state.names + m.name, m.nameLength) == 0;
}

// Loaded modules: the file-backed mappings of each file that has code,
// from its lowest to its highest address.
void CollectModules()
{
    g_state.moduleCount = 0;
    for (size_t i = 0; i < g_state.mappingCount; ++i) {
        const Mapping& m = g_state.mappings[i];
        // Only names that are absolute paths count as files; this passes over anonymous memory and
        // entries such as [heap] and [stack].
        if (m.nameLength == 0 || g_state.names[m.name] != '/')
            continue;
        bool merged = false;
        // Searches backwards and gives up after nine modules, as the mappings of one file normally
        // lie close together. This keeps the work small for long maps.
        for (size_t j = g_state.moduleCount; j-- > 0;) {
            Module& module = g_state.modules[j];
            if (SameName(module, m)) {
                if (m.end > module.end)
                    module.end = m.end;
                module.executable = module.executable || m.executable;
                merged = true;
                break;
            }
            if (g_state.moduleCount - j > 8)
                break;
        }
        if (merged || g_state.moduleCount == kMaxModules)
            continue;
        Module& module = g_state.modules[g_state.moduleCount++];
        module.base = m.start;
        module.end = m.end;
        module.name = m.name;
        module.nameLength = m.nameLength;
        module.executable = m.executable;
        module.units = 0;
    }
    // Modules without code are dropped only now, since a file's first mapping is often not the
    // executable one. The list is packed in place; kept never passes i, so no unread entry is
    // overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < g_state.moduleCount; ++i) {
        Module module = g_state.modules[i];
        if (!module.executable)
            continue;
        module.units = EncodeUTF16(g_state.names + module.name, module.nameLength, false);
        g_state.modules[kept++] = module;
    }
    g_state.moduleCount = kept;
}

// Registers.

uint64_t StackPointer(const ucontext_t* context)
{
#if defined(__x86_64__)
    return uint64_t(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return uint64_t(context->uc_mcontext.sp);
#else
    (void)context;
    return 0;
#endif
}

uint64_t InstructionPointer(const ucontext_t* context)
{
#if defined(__x86_64__)
    return uint64_t(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uint64_t(context->uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

void BuildContext(const ucontext_t* context)
{
    // Without a context the zeros stay and are written at full size, so the offsets do not depend
    // on whether there is one.
    std::memset(g_state.context, 0, sizeof g_state.context);
    if (!context)
        return;
#if defined(__x86_64__)
    const greg_t* r = context->uc_mcontext.gregs;
    // The offsets used from here on are those of the fields in the Windows AMD64 CONTEXT record.
    auto at = [](uint32_t offset, const void* value, size_t n) { std::memcpy(g_state.context + offset, value, n); };
    const uint32_t flags = 0x0010000F; // AMD64: control, integer, segments, floating point
    at(0x30, &flags, 4);
    // Linux packs four 16-bit selectors into this one register slot, from the low end: cs, gs, fs,
    // ss. If ss is 0, the usual Linux user data selector 0x2B stands in.
    const uint64_t csgsfs = uint64_t(r[REG_CSGSFS]);
    const uint16_t cs = uint16_t(csgsfs), gs = uint16_t(csgsfs >> 16), fs = uint16_t(csgsfs >> 32);
    const uint16_t ss = uint16_t(csgsfs >> 48) ? uint16_t(csgsfs >> 48) : uint16_t(0x2B);
    at(0x38, &cs, 2);
    at(0x3E, &fs, 2);
    at(0x40, &gs, 2);
    at(0x42, &ss, 2);
    const uint32_t eflags = uint32_t(r[REG_EFL]);
    at(0x44, &eflags, 4);
    // The order in which the Windows record holds the registers, 8 bytes each from 0x78; it
    // differs from the order of gregs. RIP is number 16 and lands at 0x78 + 128 = 0xF8.
    const int order[] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI, REG_R8,
                         REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
    for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i) {
        const uint64_t v = uint64_t(r[order[i]]);
        at(uint32_t(0x78 + 8 * i), &v, 8);
    }
    if (context->uc_mcontext.fpregs) {
        // The FXSAVE image is the Windows FltSave area as it is.
        at(0x100, context->uc_mcontext.fpregs, 512);
        // The Windows record has MXCSR a second time, outside the floating point area.
        const uint32_t mxcsr = context->uc_mcontext.fpregs->mxcsr;
        at(0x34, &mxcsr, 4);
    }
#else
    std::memcpy(g_state.context, &context->uc_mcontext, sizeof(mcontext_t));
#endif
}

// Memory to include.

bool Overlaps(uint64_t start, uint64_t size)
{
    // Ranges are half open, so blocks that merely touch do not overlap. An empty stack region of
    // {0, 0} overlaps nothing.
    for (size_t i = 0; i < g_state.regionCount; ++i) {
        const Region& r = g_state.regions[i];
        if (start < r.start + r.size && r.start < start + size)
            return true;
    }
    return false;
}

// Reading device memory can have effects of its own, and [vvar pages belong to the kernel, so
// neither is picked up through a stray pointer.
bool IsDevice(const Mapping& m)
{
    const char* name = NameOf(m);
    return std::strncmp(name, "/dev/", 5) == 0 || std::strncmp(name, "[vvar", 5) == 0;
}

// Tries to add up to 128 bytes on each side of the pointer. Data has to be writable to be worth
// saving, which leaves out constants and code; the code flag lifts that for the instruction
// pointer. Values below 4096 are taken for small numbers, not addresses.
void AddRegionAround(uint64_t pointer, bool code)
{
    if (g_state.regionCount == kMaxRegions || pointer < 4096)
        return;
    const Mapping* m = MappingAt(pointer);
    if (!m || !m->readable || IsDevice(*m) || (!code && !m->writable))
        return;
    uint64_t start = pointer - kRegionHalf;
    uint64_t end = pointer + kRegionHalf;
    // The block is cut to the mapping that holds the pointer. The second half of each test catches
    // arithmetic that wrapped around.
    if (start < m->start || start > pointer)
        start = m->start;
    if (end > m->end || end < pointer)
        end = m->end;
    // A block that overlaps an earlier one is dropped, not merged. After 0x5000 took 0x4F80 to
    // 0x5080, a pointer to 0x5040 adds nothing, while 0x5100 starts at 0x5080 and is kept.
    if (end <= start || Overlaps(start, end - start))
        return;
    g_state.regions[g_state.regionCount++] = Region{start, end - start};
}

// Stack words are read as they are, poisoned or not.
__attribute__((no_sanitize("address", "undefined"))) uint64_t LoadWord(uint64_t address)
{
    // Reads directly, unlike PutMemory, so the address must lie in a readable mapping.
    return *reinterpret_cast<const volatile uint64_t*>(address);
}

void CollectMemory(const ucontext_t* context, bool indirect)
{
    // Slot 0 is kept for the stack even when none is found, because the thread record describes
    // regions[0] and expects its bytes first in the memory data.
    g_state.regionCount = 1;
    g_state.regions[0] = Region{0, 0};
    if (!context)
        return;
    const uint64_t sp = StackPointer(context);
    uint64_t start = sp >= kRedZone ? sp - kRedZone : sp;
    // The red zone may reach below the mapping that holds the stack pointer. The lookup then falls
    // back to the pointer itself, and start is raised to the mapping's beginning further down.
    const Mapping* m = MappingAt(start);
    if (!m || !m->readable)
        m = MappingAt(sp);
    if (!m || !m->readable) {
        // The stack pointer stands in a guard page (a stack overflow): take
        // the stack above it.
        const Mapping* above = nullptr;
        // The map is sorted, so the first match is the nearest mapping above; it must begin within
        // 64 KiB of the stack pointer.
        for (size_t i = 0; i < g_state.mappingCount; ++i) {
            const Mapping& c = g_state.mappings[i];
            if (c.start > sp && c.start - sp <= 65536 && c.readable) {
                above = &c;
                break;
            }
        }
        m = above;
        if (m)
            start = m->start;
    }
    if (m) {
        if (start < m->start)
            start = m->start;
        uint64_t end = m->end;
        // The stack grows downwards, so cutting at the high end keeps the most recent calls.
        if (end - start > kMaxStack)
            end = start + kMaxStack;
        g_state.regions[0] = Region{start, end - start};
    }
    if (!indirect)
        return;

    AddRegionAround(InstructionPointer(context), true);
#if defined(__x86_64__)
    // RIP has been handled above and RSP points into the saved stack; the flags and the packed
    // selectors are not addresses.
    for (int i = 0; i < NGREG; ++i)
        if (i != REG_RIP && i != REG_RSP && i != REG_EFL && i != REG_CSGSFS)
            AddRegionAround(uint64_t(context->uc_mcontext.gregs[i]), false);
#endif
    const Region stack = g_state.regions[0];
    uint64_t scanned = stack.size < kScannedStack ? stack.size : kScannedStack;
    // Rounds up to a multiple of 8, where pointers are stored: 0x1003 becomes 0x1008.
    const uint64_t first = (stack.start + 7) & ~uint64_t(7);
    for (uint64_t a = first; a + 8 <= stack.start + scanned && g_state.regionCount < kMaxRegions; a += 8) {
        const uint64_t word = LoadWord(a);
        // Pointers into the stack would only repeat memory that is already saved.
        if (word >= stack.start && word < stack.start + stack.size)
            continue;
        AddRegionAround(word, false);
    }
}

// System information.

uint32_t ProcessorCount()
{
    // Counts the processors the calling thread may run on, up to 1024, which can be fewer than the
    // machine has. The raw call returns the number of mask bytes filled in; when it fails the
    // answer is 1.
    uint64_t mask[16] = {};
    const long n = syscall(SYS_sched_getaffinity, 0, sizeof mask, mask);
    if (n <= 0)
        return 1;
    uint32_t count = 0;
    for (size_t i = 0; i < size_t(n) / 8 && i < 16; ++i)
        count += uint32_t(__builtin_popcountll(mask[i]));
    return count ? count : 1;
}

void PutSystemInfo(uint32_t csdRva, uint32_t major, uint32_t minor, uint32_t build)
{
    Put16(kArchitecture);
    Put16(0);
    Put16(0);
    const uint32_t cpus = ProcessorCount();
    // The field is one byte wide, so larger counts are held at 255 instead of wrapping.
    const uint8_t processors = uint8_t(cpus > 255 ? 255 : cpus);
    Put(&processors, 1);
    const uint8_t productType = 1;
    Put(&productType, 1);
    Put32(major);
    Put32(minor);
    Put32(build);
    Put32(kPlatformLinux);
    Put32(csdRva);
    Put16(0);
    Put16(0);
    // Always 24 bytes, left zero where cpuid or a leaf is not available. The vendor text of leaf 0
    // reads in the order EBX, EDX, ECX, which is why c and d change places.
    uint32_t cpu[6] = {};
#if defined(__x86_64__)
    unsigned a, b, c, d;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        cpu[0] = b;
        cpu[1] = d;
        cpu[2] = c;
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        cpu[3] = a;
        cpu[4] = d;
    }
    if (__get_cpuid(0x80000001, &a, &b, &c, &d))
        cpu[5] = d;
#endif
    Put(cpu, sizeof cpu);
}

} // namespace

// Does nothing without a record. Info and context may be null; the values taken from them are then
// zero.
void DbgExceptionRecordFromSignal(int signal, const siginfo_t* info, const ucontext_t* context,
                                  EXCEPTION_RECORD* record)
{
    if (!record)
        return;
    std::memset(record, 0, sizeof *record);
    const uint64_t address = info ? uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0;
    record->ExceptionAddress = context ? reinterpret_cast<void*>(InstructionPointer(context)) : nullptr;
    switch (signal) {
    case SIGSEGV:
    case SIGBUS: {
        record->ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        uint64_t write = 0;
#if defined(__x86_64__)
        // Bit 1 of the x86 page fault error code tells a write from a read: 6 gives 1, 4 gives 0.
        // On other processors the value stays 0.
        if (context)
            write = (uint64_t(context->uc_mcontext.gregs[REG_ERR]) >> 1) & 1;
#endif
        record->NumberParameters = 3;
        record->ExceptionInformation[0] = write;
        record->ExceptionInformation[1] = address;
        record->ExceptionInformation[2] = uint64_t(signal);
        // Returns here because the parameters are laid out differently for an access violation
        // than for the codes below.
        return;
    }
    case SIGILL:
        record->ExceptionCode = EXCEPTION_ILLEGAL_INSTRUCTION;
        break;
    case SIGFPE:
        record->ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
        break;
    case SIGTRAP:
        record->ExceptionCode = EXCEPTION_BREAKPOINT;
        break;
    default:
        record->ExceptionCode = STATUS_FATAL_APP_EXIT;
        break;
    }
    record->NumberParameters = 3;
    record->ExceptionInformation[0] = uint64_t(signal);
    // Going through 32 bits keeps a negative si_code from filling the upper half: -6 is stored as
    // FFFFFFFA.
    record->ExceptionInformation[1] = info ? uint64_t(uint32_t(info->si_code)) : 0;
    record->ExceptionInformation[2] = address;
}

bool MiniDumpWriteDump(int process, uint32_t processId, int file, MINIDUMP_TYPE dumpType,
                       const MINIDUMP_EXCEPTION_INFORMATION* exceptionParam, const void* userStreamParam,
                       const void* callbackParam)
{
    (void)process;
    (void)processId;
    // Refused before anything is written, so the file is untouched in this case.
    if (file < 0 || userStreamParam || callbackParam)
        return false;
    g_state.fd = file;
    g_state.ok = true;
    g_state.outUsed = 0;

    // Each link of this chain may be null. All five streams are still written, with zeros for what
    // is not known.
    const EXCEPTION_POINTERS* pointers = exceptionParam ? exceptionParam->ExceptionPointers : nullptr;
    const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
    const ucontext_t* context = pointers ? pointers->ContextRecord : nullptr;
    const uint32_t threadId = exceptionParam ? exceptionParam->ThreadId : GetCurrentThreadId();

    // Gather first, so that every offset is known before the first byte.
    utsname names{};
    size_t textUsed = 0;
    g_state.text[0] = 0;
    uint32_t major = 0, minor = 0, build = 0;
    if (uname(&names) == 0) {
        const char* release = names.release;
        // A release of "6.8.0-45" gives 6, 8 and 0; parsing ends at the dash. Missing parts count
        // as 0.
        major = ParseDecimal(release);
        if (*release == '.')
            ++release;
        minor = ParseDecimal(release);
        if (*release == '.')
            ++release;
        build = ParseDecimal(release);
        AppendText(textUsed, names.sysname);
        AppendText(textUsed, " ");
        AppendText(textUsed, names.release);
        AppendText(textUsed, " ");
        AppendText(textUsed, names.version);
        AppendText(textUsed, " ");
        AppendText(textUsed, names.machine);
    }
    const uint32_t csdUnits = EncodeUTF16(g_state.text, textUsed, false);
    // The map must be read first, since the modules and the memory regions are both derived from
    // it.
    ReadMappings();
    CollectModules();
    CollectMemory(context, (dumpType & MiniDumpWithIndirectlyReferencedMemory) != 0);
    BuildContext(context);

    // From here the offsets are added up in exactly the order of the writes below. A change to one
    // side must be made on the other too, or every later offset points at the wrong bytes.
    uint32_t rva = kHeaderSize + kStreamCount * kDirectoryEntrySize;
    const uint32_t systemInfoRva = rva;
    rva += kSystemInfoSize;
    const uint32_t csdRva = rva;
    rva += StringSize(csdUnits);
    const uint32_t exceptionRva = rva;
    rva += kExceptionSize;
    const uint32_t threadListRva = rva;
    rva += 4 + kThreadSize;
    const uint32_t contextRva = rva;
    rva += kContextSize;
    const uint32_t moduleListRva = rva;
    rva += 4 + kModuleSize * uint32_t(g_state.moduleCount);
    const uint32_t namesRva = rva;
    for (size_t i = 0; i < g_state.moduleCount; ++i)
        rva += StringSize(g_state.modules[i].units);
    const uint32_t memoryListRva = rva;
    rva += 4 + kMemoryDescriptorSize * uint32_t(g_state.regionCount);
    const uint32_t memoryRva = rva;

    // Header and directory.
    Put32(kSignature);
    Put32(kVersion);
    Put32(kStreamCount);
    Put32(kHeaderSize);
    Put32(0);
    Put32(0);
    Put64(dumpType);
    // Each row is type, size and offset. The version text, the registers, the module names and the
    // memory bytes have no row; they are reached through offsets inside the streams.
    const uint32_t directory[kStreamCount][3] = {
        {kSystemInfoStream, kSystemInfoSize, systemInfoRva},
        {kExceptionStream, kExceptionSize, exceptionRva},
        {kThreadListStream, 4 + kThreadSize, threadListRva},
        {kModuleListStream, 4 + kModuleSize * uint32_t(g_state.moduleCount), moduleListRva},
        {kMemoryListStream, 4 + kMemoryDescriptorSize * uint32_t(g_state.regionCount), memoryListRva},
    };
    Put(directory, sizeof directory);

    PutSystemInfo(csdRva, major, minor, build);
    PutString(g_state.text, textUsed, csdUnits);

    // Exception.
    Put32(threadId);
    Put32(0);
    Put32(record ? record->ExceptionCode : 0);
    Put32(record ? record->ExceptionFlags : 0);
    // The link to a nested record is written as zero, as nested records are not saved.
    Put64(0);
    Put64(record ? uint64_t(reinterpret_cast<uintptr_t>(record->ExceptionAddress)) : 0);
    const uint32_t parameters =
        record ? (record->NumberParameters > EXCEPTION_MAXIMUM_PARAMETERS ? EXCEPTION_MAXIMUM_PARAMETERS
                                                                          : record->NumberParameters)
               : 0;
    Put32(parameters);
    Put32(0);
    // All 15 slots are written whatever the count, to keep the record at its fixed size.
    for (uint32_t i = 0; i < EXCEPTION_MAXIMUM_PARAMETERS; ++i)
        Put64(record && i < parameters ? record->ExceptionInformation[i] : 0);
    Put32(kContextSize);
    Put32(contextRva);

    // The thread.
    const Region& stack = g_state.regions[0];
    Put32(1);
    Put32(threadId);
    Put32(0);
    Put32(0);
    Put32(0);
    Put64(0);
    // The stack shares its bytes with the first entry of the memory list, so both descriptors give
    // memoryRva. The registers are shared in the same way by the thread and the exception.
    Put64(stack.start);
    Put32(uint32_t(stack.size));
    Put32(memoryRva);
    Put32(kContextSize);
    Put32(contextRva);
    Put(g_state.context, kContextSize);

    // Modules.
    Put32(uint32_t(g_state.moduleCount));
    uint32_t nameRva = namesRva;
    for (size_t i = 0; i < g_state.moduleCount; ++i) {
        const Module& module = g_state.modules[i];
        Put64(module.base);
        const uint64_t size = module.end - module.base;
        Put32(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size));
        Put32(0);
        Put32(0);
        Put32(nameRva);
        // Version information (52 bytes), two debug record locations and two reserved fields, all
        // left empty.
        PutZeros(52 + 8 + 8 + 8 + 8);
        nameRva += StringSize(module.units);
    }
    // The names need a loop of their own because the module records must follow one another
    // without gaps. The offsets given above hold as PutString pads to the same StringSize.
    for (size_t i = 0; i < g_state.moduleCount; ++i) {
        const Module& module = g_state.modules[i];
        PutString(g_state.names + module.name, module.nameLength, module.units);
    }

    // Memory.
    Put32(uint32_t(g_state.regionCount));
    uint32_t dataRva = memoryRva;
    for (size_t i = 0; i < g_state.regionCount; ++i) {
        const Region& region = g_state.regions[i];
        Put64(region.start);
        Put32(uint32_t(region.size));
        Put32(dataRva);
        dataRva += uint32_t(region.size);
    }
    // PutMemory writes each region at its full size, with zeros where needed, so the offsets in
    // the list above stay right.
    for (size_t i = 0; i < g_state.regionCount; ++i)
        PutMemory(g_state.regions[i].start, g_state.regions[i].size);
    FlushOut();
    // False may leave a partly written file behind. The descriptor stays open for the caller.
    return g_state.ok;
}
