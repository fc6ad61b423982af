// Compiled GS scripts against the same programs in Lua 5.4, side by side:
// an integer loop, recursive fib, string building, a method call in a loop
// and float arithmetic, and two of our own: a member of self updated in a
// loop, a loop of chained branches and a counted for loop. Each GS case compiles its source once, loads the
// library and calls the function through GSCallScriptFunction; each Lua case
// runs in one state. Each GS row first checks that both give the same result
// (the float sums stay exact in both float widths), so a wrong or failed call
// cannot pass for a fast one.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <fstream>
#include <string>
#include <type_traits>

#include "TestSupport.h"
#include "context/GSContext.h"
#include "driver/GSCLibrary.h"
#include "files/HolvarAssetAccessorFolder.h"
#include "interp/GSThread.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "values/GSObject.h"

namespace {

using namespace GSRuntime;

// Each function has a twin of the same name in the Lua text below, and the two must stay in step
// because their results are compared before timing. Loop, Calls and For never set s, so they count
// on locals starting at 0 as the Lua versions do explicitly.
const char* const kScript = R"(
class Bench {
  int Loop(int n) { int i, s; i = 0; while (i < n) { s = s + i; i = i + 1; } return s; }
  int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }
  int Build(int n) { string s = ""; int i = 0; while (i < n) { s = s + "x"; i = i + 1; } return s.size(); }
  int Add(int a, int b) { return a + b; }
  int Calls(int n) { int i, s; i = 0; while (i < n) { s = Add(s, i); i = i + 1; } return s; }
  float Floats(int n) {
    float x = 0.0; float y = 0.0; int i = 0;
    while (i < n) { x = x + 0.25; y = y * 0.5 + 1.0; i = i + 1; }
    return x + y;
  }
  int m;
  int Members(int n) { int i = 0; m = 0; while (i < n) { m = m + i; i = i + 1; } return m; }
  int Branches(int n) {
    int i = 0; int s = 0;
    while (i < n) { if (i % 3 == 0) s = s + 1; else if (i % 3 == 1) s = s - 1; else s = s + 2; i = i + 1; }
    return s;
  }
  int For(int n) { int i, s; for (i = 0; i < n; i++) s = s + i; return s; }
  int Strings(int n) {
    int i = 0; int hits = 0; int total = 0; string s; string t;
    while (i < n) {
      s = "item" + i;
      if (s == "item77") hits = hits + 1;
      t = s + "/" + s;
      total = total + t.size();
      i = i + 1;
    }
    return hits + total;
  }
};
)";

// Calls goes through a method on a table and Members through a table field, to match the script's
// method call and member of self.
const char* const kLua = R"(
function Loop(n) local s, i = 0, 0 while i < n do s = s + i i = i + 1 end return s end
function Fib(n) if n < 2 then return n end return Fib(n - 1) + Fib(n - 2) end
function Build(n) local s, i = "", 0 while i < n do s = s .. "x" i = i + 1 end return #s end
local Bench = {}
function Bench:Add(a, b) return a + b end
function Calls(n) local s, i = 0, 0 while i < n do s = Bench:Add(s, i) i = i + 1 end return s end
function Floats(n)
  local x, y, i = 0.0, 0.0, 0
  while i < n do x = x + 0.25 y = y * 0.5 + 1.0 i = i + 1 end
  return x + y
end
local Obj = {m = 0}
function Members(n) Obj.m = 0 local i = 0 while i < n do Obj.m = Obj.m + i i = i + 1 end return Obj.m end
function Branches(n)
  local s, i = 0, 0
  while i < n do
    if i % 3 == 0 then s = s + 1 elseif i % 3 == 1 then s = s - 1 else s = s + 2 end
    i = i + 1
  end
  return s
end
function For(n) local s = 0 for i = 0, n - 1 do s = s + i end return s end
function Strings(n)
  local i, same, size = 0, 0, 0
  while i < n do
    local s = "item" .. i
    if s == "item77" then same = same + 1 end
    local t = s .. "/" .. s
    size = size + #t
    i = i + 1
  end
  return same + size
end
)";

// Builds everything the script rows share: writes the source, compiles it, registers the library
// and binds one object to the class. Any failure leaves cls null, which Call turns into false, so
// the rows report an error and do not crash.
struct Gs
{
    Gs()
    {
        // The temporary stream closes at the end of this statement, so the source is completely
        // written before the compiler opens it.
        std::ofstream(folder / "bench.gs") << kScript;
        auto* accessor = new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("b"));
        GSAddSearchPath(accessor, CXString(""));
        GSCompileMessageList messages;
        const int result = GSCompileLibrary("bench.gs", (folder / "bench.gsl").c_str(), &messages);
        // The search path is needed only while compiling; it is cleared before this function drops
        // its reference to the accessor.
        GSClearSearchPath();
        accessor->Release();
        GSLibraryIdentity id;
        if (result != 0 || !GSMachine::Get().RegisterLibraryFile(Zel::PString(), CXString(folder.Path().c_str()),
                                                                 CXString("bench.gsl"), &id))
            return;
        GSLibrary* library = GSMachine::Get().GetLibrary(id);
        cls = library ? library->FindClass("Bench") : nullptr;
        if (!cls)
            return;
        object = new GSObject();
        // The object stays allocated if binding fails; only cls is cleared, and the destructor
        // still deletes the object.
        if (!object->SetScriptClass(cls, &context))
            cls = nullptr;
        // The instruction budget guards games against runaway scripts; these
        // loops are meant to be long.
        GSThread::SetBudgetLimit(uint64_t(1) << 62);
    }
    // Runs before the members are destroyed, so the context the object was bound with still exists
    // here.
    ~Gs() { delete object; }

    template <typename R>
    bool Call(const char* signature, int32_t n, R* result)
    {
        // R has to agree with the return type at the front of the signature: int32_t for $int,
        // float for $float.
        return cls && GSCallScriptFunction(cls, object->Header(), &context, signature, result, n);
    }

    vosktest::TempFolder folder{"gs-bench"};
    GSContext context;
    GSClass* cls = nullptr;
    GSObject* object = nullptr;
};

Gs& Script()
{
    // Built on the first call and shared by all rows, so compiling and loading happen once.
    static Gs gs;
    return gs;
}

struct Lua
{
    Lua() : state(luaL_newstate())
    {
        luaL_openlibs(state);
        luaL_dostring(state, kLua);
    }
    ~Lua() { lua_close(state); }
    double Call(const char* name, lua_Integer n)
    {
        // The stack ends as it began: function and argument are pushed, the call replaces both
        // with one result, and the pop removes it. Without that, millions of iterations would make
        // the stack grow.
        lua_getglobal(state, name);
        lua_pushinteger(state, n);
        lua_call(state, 1, 1);
        const double r = lua_tonumber(state, -1);
        lua_pop(state, 1);
        return r;
    }
    lua_State* state;
};

Lua& LuaState()
{
    static Lua lua;
    return lua;
}

// GS integers are 32 bits wide: the long sums wrap there, Lua's do not.
template <typename R>
bool SameResult(R gs, double lua)
{
    // Goes through 64 bits because converting an out-of-range double straight to 32 bits is
    // undefined. Loop(10000000) is 49999995000000 in Lua, and its low 32 bits read as -2014260032,
    // which is what the script returns.
    if constexpr (std::is_integral_v<R>)
        return gs == static_cast<R>(static_cast<int64_t>(lua));
    else
        return double(gs) == lua;
}

template <typename R>
void BM_GS(benchmark::State& state, const char* signature, const char* luaName, int32_t n)
{
    Gs& gs = Script();
    R first{};
    // This first call runs before the timed loop, so building the shared state and comparing the
    // results are not measured.
    if (!gs.Call(signature, n, &first)) {
        state.SkipWithError("the script did not compile, load or run");
        return;
    }
    if (!SameResult(first, LuaState().Call(luaName, n))) {
        state.SkipWithError("GS and Lua gave different results");
        return;
    }
    for (auto _ : state) {
        R result{};
        // Both the success flag and the result are kept alive, so the compiler cannot drop the
        // call as unused.
        benchmark::DoNotOptimize(gs.Call(signature, n, &result));
        benchmark::DoNotOptimize(result);
    }
}

// Fixes R for the registrations below; the $int signatures must use this one and the $float
// signature the next.
void BM_GSInt(benchmark::State& state, const char* signature, const char* luaName, int32_t n)
{
    BM_GS<int32_t>(state, signature, luaName, n);
}

void BM_GSFloat(benchmark::State& state, const char* signature, const char* luaName, int32_t n)
{
    BM_GS<float>(state, signature, luaName, n);
}

void BM_Lua(benchmark::State& state, const char* name, int32_t n)
{
    // Fetched before the loop, so creating the state is not timed. Nothing is compared here; the
    // GS row of the same case does that.
    Lua& lua = LuaState();
    for (auto _ : state)
        benchmark::DoNotOptimize(lua.Call(name, n));
}

// Rows come in pairs with the same case name and count. The count given to a GS row also drives
// its comparison with Lua, so a change must be made in both lines to keep the timings comparable.
BENCHMARK_CAPTURE(BM_GSInt, IntegerLoop10M, "$int@Bench::Loop(int)", "Loop", 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, IntegerLoop10M, "Loop", 10000000)->Unit(benchmark::kMillisecond);
// Both sides return 196418 for 27; the cost is almost all calls.
BENCHMARK_CAPTURE(BM_GSInt, Fib27, "$int@Bench::Fib(int)", "Fib", 27)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, Fib27, "Fib", 27)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GSInt, StringBuild20k, "$int@Bench::Build(int)", "Build", 20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, StringBuild20k, "Build", 20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GSInt, MethodCalls1M, "$int@Bench::Calls(int)", "Calls", 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, MethodCalls1M, "Calls", 1000000)->Unit(benchmark::kMillisecond);
// The quarters add up to 250000 and y settles at 2, so both sides give exactly 250002.
BENCHMARK_CAPTURE(BM_GSFloat, Floats1M, "$float@Bench::Floats(int)", "Floats", 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, Floats1M, "Floats", 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GSInt, Members1M, "$int@Bench::Members(int)", "Members", 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, Members1M, "Members", 1000000)->Unit(benchmark::kMillisecond);
// Each run of three adds 1 - 1 + 2 = 2, so 1000000 steps give 666666 and one last 1, 666667.
BENCHMARK_CAPTURE(BM_GSInt, Branches1M, "$int@Bench::Branches(int)", "Branches", 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, Branches1M, "Branches", 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GSInt, ForLoop10M, "$int@Bench::For(int)", "For", 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, ForLoop10M, "For", 10000000)->Unit(benchmark::kMillisecond);
// Texts made from numbers, compared and joined: "item" + i, ==, and +.
BENCHMARK_CAPTURE(BM_GSInt, Strings1M, "$int@Bench::Strings(int)", "Strings", 1000000)->Unit(benchmark::kMillisecond);
// Only i = 77 matches the compared text, so hits ends at 1; that step's joined text,
// "item77/item77", adds 13 to the total.
BENCHMARK_CAPTURE(BM_Lua, Strings1M, "Strings", 1000000)->Unit(benchmark::kMillisecond);

} // namespace
