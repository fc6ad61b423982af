#pragma once
// The loader's proof that a function's code keeps values and references apart.
// An abstract run over the code tracks, for every stack slot and local, whether
// it holds a plain value, zero, or a counted reference (and whether a string,
// an array or an object), merging the states where jumps meet. A function
// passes only when every instruction finds the kinds it needs, the stack depth
// agrees wherever paths join, every store to a reference local releases a
// reference and no path runs off the code's end. What depends on the object
// met at run time (the callee of a call, the kind of a member slot or of an
// array's elements) the interpreter checks against what the run recorded here.

#include <cstdint>
#include <cstddef>

namespace GSRuntime {

struct GSFunction;

struct GSCodeLimits
{
    size_t strings;   // string table entries
    size_t classRefs; // class imports
};

// True when the code verifies. Fills each call site's value-argument mask.
// why receives a short reason when it does not.
bool GSVerifyCode(GSFunction& function, const GSCodeLimits& limits, const char** why);

} // namespace GSRuntime
