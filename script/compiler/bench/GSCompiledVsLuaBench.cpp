// Compiled GS scripts against the same programs in Lua 5.4, side by side:
// an integer loop, recursive fib, string building and a method call in a
// loop. Each GS case compiles its source once, loads the library and calls
// the function through GSCallScriptFunction; each Lua case runs in one state.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <fstream>
#include <string>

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

const char* const kScript = R"(
class Bench {
  int Loop(int n) { int i, s; i = 0; while (i < n) { s = s + i; i = i + 1; } return s; }
  int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }
  int Build(int n) { string s = ""; int i = 0; while (i < n) { s = s + "x"; i = i + 1; } return s.size(); }
  int Add(int a, int b) { return a + b; }
  int Calls(int n) { int i, s; i = 0; while (i < n) { s = Add(s, i); i = i + 1; } return s; }
};
)";

const char* const kLua = R"(
function Loop(n) local s, i = 0, 0 while i < n do s = s + i i = i + 1 end return s end
function Fib(n) if n < 2 then return n end return Fib(n - 1) + Fib(n - 2) end
function Build(n) local s, i = "", 0 while i < n do s = s .. "x" i = i + 1 end return #s end
local Bench = {}
function Bench:Add(a, b) return a + b end
function Calls(n) local s, i = 0, 0 while i < n do s = Bench:Add(s, i) i = i + 1 end return s end
)";

struct Gs
{
    Gs()
    {
        std::ofstream(folder / "bench.gs") << kScript;
        auto* accessor = new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("b"));
        GSAddSearchPath(accessor, CXString(""));
        GSCompileMessageList messages;
        const int result = GSCompileLibrary("bench.gs", (folder / "bench.gsl").c_str(), &messages);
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
        if (!object->SetScriptClass(cls, &context))
            cls = nullptr;
        // The instruction budget guards games against runaway scripts; these
        // loops are meant to be long.
        GSThread::SetBudgetLimit(uint64_t(1) << 62);
    }
    ~Gs() { delete object; }

    int32_t Call(const char* signature, int32_t n)
    {
        int32_t result = 0;
        if (!cls || !GSCallScriptFunction(cls, object->Header(), &context, signature, &result, n))
            return -1;
        return result;
    }

    vosktest::TempFolder folder{"gs-bench"};
    GSContext context;
    GSClass* cls = nullptr;
    GSObject* object = nullptr;
};

Gs& Script()
{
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
    lua_Integer Call(const char* name, lua_Integer n)
    {
        lua_getglobal(state, name);
        lua_pushinteger(state, n);
        lua_call(state, 1, 1);
        const lua_Integer r = lua_tointeger(state, -1);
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

void BM_GS(benchmark::State& state, const char* signature, int32_t n)
{
    Gs& gs = Script();
    if (!gs.cls) {
        state.SkipWithError("the script did not compile or load");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(gs.Call(signature, n));
}

void BM_Lua(benchmark::State& state, const char* name, int32_t n)
{
    Lua& lua = LuaState();
    for (auto _ : state)
        benchmark::DoNotOptimize(lua.Call(name, n));
}

BENCHMARK_CAPTURE(BM_GS, IntegerLoop10M, "$int@Bench::Loop(int)", 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, IntegerLoop10M, "Loop", 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GS, Fib27, "$int@Bench::Fib(int)", 27)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, Fib27, "Fib", 27)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GS, StringBuild20k, "$int@Bench::Build(int)", 20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, StringBuild20k, "Build", 20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GS, MethodCalls1M, "$int@Bench::Calls(int)", 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, MethodCalls1M, "Calls", 1000000)->Unit(benchmark::kMillisecond);

} // namespace
