// The interpreter against Lua 5.4 on the same three programs: an integer sum
// to 10,000,000, a recursive fib(27) and 20,000 string appends. Lua runs in
// process with the chunk compiled once, so only the runs are timed.
#include "tests/GSTestLibrary.h"

#include "TestSupport.h"
#include "context/GSContext.h"
#include "interp/GSThread.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "values/GSObject.h"

#include <benchmark/benchmark.h>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <climits>
#include <memory>

using namespace gstest;

namespace {

// The GS and Lua versions read the same three limits. The sum and the append count are baked into
// the GS bytecode, while fib's argument is passed with each call.
constexpr int32_t kSumTo = 10000000;
constexpr int32_t kFib = 27;
constexpr int32_t kAppends = 20000;

// Builds class B once, with one hand-assembled method per program, and keeps the object that the
// GS benchmarks call it on.
struct Programs
{
    vosktest::TempFolder temp{"gs-bench"};
    GSLibrary* library = nullptr;
    GSClass* cls = nullptr;
    GSContext context;
    GSObject* object = nullptr;

    Programs()
    {
        // Raised before any script runs, because the sum loop alone makes ten million passes in a
        // single call.
        GSThread::SetBudgetLimit(UINT64_MAX);
        Lib lib("bench.gsl");
        const uint16_t x = lib.Str("x");
        Class c;
        c.name = "B";
        {
            Asm a;
            int loop = a.Label(), done = a.Label();
            a.Op(OP_PushZero).Op16(OP_StoreLocal, 1).Op(OP_PushZero).Op16(OP_StoreLocal, 2);
            // Local 1 is the counter and local 2 the total. The test comes before the body, so the
            // last number added is 9,999,999 and the loop leaves when the counter reaches
            // 10,000,000.
            a.Bind(loop).Op16(OP_LoadLocal, 1).PushInt(kSumTo).Op(OP_Compare).Jump(OP_JumpIfGreaterEqual, done);
            a.Op16(OP_LoadLocal, 2).Op16(OP_LoadLocal, 1).Op(OP_Add).Op16(OP_StoreLocal, 2);
            a.Op16(OP_LoadLocal, 1).Op(OP_Inc).Op16(OP_StoreLocal, 1).Jump(OP_Jump, loop);
            a.Bind(done).Op16(OP_LoadLocal, 2).Op(OP_ReturnValue);
            Func& f = lib.Method(c, "$int@B::Sum()", a.Finish(), 1, 2, 2);
            f.depth = 2;
        }
        {
            Asm a;
            int recurse = a.Label();
            // Local 0 is the object itself and local 1 is n. For n below 2 the method returns n;
            // otherwise it pushes itself and n - 1, calls, does the same with n - 2 and adds the
            // two results. Fib(27) gives 196,418 and takes 635,621 calls in all.
            a.Op16(OP_LoadLocal, 1).PushInt(2).Op(OP_Compare).Jump(OP_JumpIfGreaterEqual, recurse);
            a.Op16(OP_LoadLocal, 1).Op(OP_ReturnValue);
            a.Bind(recurse).Op16(OP_LoadLocalRef, 0).Op16(OP_LoadLocal, 1).Op(OP_PushOne).Op(OP_Sub);
            a.Call(OP_Call, -1, 1);
            a.Op16(OP_LoadLocalRef, 0).Op16(OP_LoadLocal, 1).PushInt(2).Op(OP_Sub).Call(OP_Call, -1, 1);
            a.Op(OP_Add).Op(OP_ReturnValue);
            Func& f = lib.Method(c, "$int@B::Fib(int)", a.Finish(), 2, 0, 2);
            f.depth = 5; // what the compiler counts for this body
            f.calls = VoidCallSites(f.code);
            for (auto& site : f.calls)
                site.second = 1; // both calls leave an int
        }
        {
            Asm a;
            int loop = a.Label(), done = a.Label();
            a.Op(OP_NewString).Op16(OP_StoreLocalRef, 1).Op(OP_PushZero).Op16(OP_StoreLocal, 2);
            a.Bind(loop).Op16(OP_LoadLocal, 2).PushInt(kAppends).Op(OP_Compare).Jump(OP_JumpIfGreaterEqual, done);
            // Local 1 holds the string and local 2 the counter. Each pass stores the concatenated
            // string back into local 1, and the method returns the final size, 20,000.
            a.Op16(OP_LoadLocalRef, 1).Op16(OP_PushString, x).Op(OP_StringConcat).Op16(OP_StoreLocalRef, 1);
            a.Op16(OP_LoadLocal, 2).Op(OP_Inc).Op16(OP_StoreLocal, 2).Jump(OP_Jump, loop);
            a.Bind(done).Op16(OP_LoadLocalRef, 1).Op(OP_StringSize).Op(OP_ReturnValue);
            Func& f = lib.Method(c, "$int@B::Append()", a.Finish(), 1, 2, 2);
            // Local 1 is the one local here that holds a reference; the counter in local 2 is a
            // plain integer.
            f.refLocals = {1};
            f.depth = 2;
        }
        // push_back copies the class, so it has to follow all three Method calls, and the library
        // must be complete before it is written out and registered from the folder.
        lib.classes.push_back(c);
        lib.WriteTo(temp / lib.name);
        GSLibraryIdentity id;
        GSMachine::Get().RegisterLibraryFile(Zel::PString(), CXString(temp.Path().c_str()), CXString("bench.gsl"), &id);
        library = GSMachine::Get().GetLibrary(id);
        cls = library ? library->FindClass("B") : nullptr;
        object = new GSObject();
        if (cls)
            object->SetScriptClass(cls, &context);
    }
    ~Programs() { delete object; }
};

// Built on the first call, which each GS benchmark makes before its timing loop, so assembling and
// registering stay out of the measured time.
Programs& Shared()
{
    static Programs* programs = new Programs();
    return *programs;
}

struct Lua
{
    lua_State* L = luaL_newstate();
    explicit Lua(const char* chunk)
    {
        luaL_openlibs(L);
        luaL_loadstring(L, chunk);
        lua_pcall(L, 0, 1, 0); // leaves the function to time on the stack
    }
    ~Lua() { lua_close(L); }
    // lua_pcall consumes the function and its argument, so a copy of the function is called. The
    // stack goes from f to f f n, then f r, and back to f, which lets Run be repeated without
    // growth.
    lua_Integer Run(lua_Integer argument)
    {
        lua_pushvalue(L, -1);
        lua_pushinteger(L, argument);
        lua_pcall(L, 1, 1, 0);
        const lua_Integer r = lua_tointeger(L, -1);
        lua_pop(L, 1);
        return r;
    }
};

void GS_IntegerSum(benchmark::State& state)
{
    Programs& p = Shared();
    for (auto _ : state) {
        uint64_t r = 0;
        GSCallScriptFunction(p.cls, p.object->Header(), &p.context, "$int@B::Sum()", &r);
        benchmark::DoNotOptimize(r);
    }
}

void Lua_IntegerSum(benchmark::State& state)
{
    // A while loop rather than Lua's numeric for, so that each pass does the same compare, add and
    // increment as the GS bytecode.
    Lua lua("return function(n) local i, s = 0, 0 while i < n do s = s + i i = i + 1 end return s end");
    for (auto _ : state)
        benchmark::DoNotOptimize(lua.Run(kSumTo));
}

void GS_Fib27(benchmark::State& state)
{
    Programs& p = Shared();
    for (auto _ : state) {
        int32_t r = 0;
        GSCallScriptFunction(p.cls, p.object->Header(), &p.context, "$int@B::Fib(int)", &r, kFib);
        benchmark::DoNotOptimize(r);
    }
}

void Lua_Fib27(benchmark::State& state)
{
    Lua lua("local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib");
    for (auto _ : state)
        benchmark::DoNotOptimize(lua.Run(kFib));
}

void GS_StringAppends(benchmark::State& state)
{
    Programs& p = Shared();
    for (auto _ : state) {
        uint64_t r = 0;
        GSCallScriptFunction(p.cls, p.object->Header(), &p.context, "$int@B::Append()", &r);
        benchmark::DoNotOptimize(r);
    }
}

void Lua_StringAppends(benchmark::State& state)
{
    // Lua strings are immutable, so each append builds a new one, and the work grows with the
    // square of the count.
    Lua lua("return function(n) local s, i = '', 0 while i < n do s = s .. 'x' i = i + 1 end return #s end");
    for (auto _ : state)
        benchmark::DoNotOptimize(lua.Run(kAppends));
}

} // namespace

// Each GS program is registered right before its Lua counterpart, which puts the two times next to
// each other in the report.
BENCHMARK(GS_IntegerSum)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_IntegerSum)->Unit(benchmark::kMillisecond);
BENCHMARK(GS_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(GS_StringAppends)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_StringAppends)->Unit(benchmark::kMillisecond);
