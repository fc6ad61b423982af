// Compiled script libraries from outside: the loader verifies and links a library
// or refuses it with one of its codes; a library it takes runs its argument-free
// functions under the instruction budget without touching memory it does not own.

#include "FuzzSupport.h"
#include "context/GSContext.h"
#include "library/GSClass.h"
#include "library/GSFunction.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "values/GSObject.h"

#include <cstring>
#include <string>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

using namespace GSRuntime;

namespace {

bool EndsWith(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    GSLibrary library(&GSMachine::Get());
    const int32_t result = library.LoadAndLink(std::vector<uint8_t>(data, data + size));
    VFUZZ_CHECK(result == 0 || result == -1 || result == -2 || result == -3);
    if (result != 0)
        return 0;
    GSContext context;
    uint32_t calls = 0;
    for (const auto& cls : library.classes) {
        for (const GSFunction& function : cls->functions) {
            const bool isVoid = std::strncmp(function.name, "$void@", 6) == 0 && EndsWith(function.name, "()");
            const bool isInt = std::strncmp(function.name, "$int@", 5) == 0 && EndsWith(function.name, "()");
            if ((!isVoid && !isInt) || ++calls > 16)
                continue;
            GSObject object;
            if (!object.SetScriptClass(cls.get(), &context))
                continue;
            if (isVoid) {
                GSCallScriptFunction(cls.get(), object.Header(), &context, function.name);
            } else {
                int32_t value = 0;
                GSCallScriptFunction(cls.get(), object.Header(), &context, function.name, &value);
            }
        }
    }
    return 0;
}
