// Long derivation chains: what the loader would refuse is refused by the
// compiler, with its message and no library written, and quickly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "context/GSContext.h"
#include "driver/GSCLibrary.h"
#include "files/HolvarAssetAccessorFolder.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSLibraryFormat.h"
#include "library/GSMachine.h"
#include "symbols/GSSymbolTable.h"
#include "values/GSObject.h"

namespace {

using namespace GSRuntime;

// C0 .. C(n-1), each derived from the one before and overriding Depth; the
// root's Twice calls it, so a call through the deepest class walks the rows.
std::string Chain(size_t n, size_t leaves = 0)
{
    std::string text = "class C0 { int Depth() { return 0; } public int Twice() { return Depth() * 2; } };\n";
    for (size_t i = 1; i < n; ++i)
        text += "class C" + std::to_string(i) + " isclass C" + std::to_string(i - 1) + " { int Depth() { return " +
                std::to_string(i) + "; } };\n";
    // Leaves on the deepest class add the most ancestor records a class may have.
    for (size_t i = 0; i < leaves; ++i)
        text += "class L" + std::to_string(i) + " isclass C" + std::to_string(n - 1) + " { };\n";
    return text;
}

struct Compiled
{
    int result = -1;
    std::string messages;
    double seconds = 0.0;
};

Compiled Compile(const vosktest::TempFolder& temp, const std::string& source)
{
    std::ofstream(temp / "chain.gs") << source;
    std::filesystem::remove(temp / "chain.gsl");
    auto* accessor = new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString("t"));
    GSAddSearchPath(accessor, CXString(""));
    GSCompileMessageList messages;
    Compiled out;
    const auto start = std::chrono::steady_clock::now();
    out.result = GSCompileLibrary("chain.gs", (temp / "chain.gsl").c_str(), &messages);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    GSClearSearchPath();
    accessor->Release();
    for (const GSCompileMessage& m : messages)
        out.messages += std::string(m.text.Text()) + "\n";
    return out;
}

TEST(GSClassChainTest, AChainUpToTheBoundCompilesLoadsAndRuns)
{
    vosktest::TempFolder temp{"gs-chain"};
    const size_t n = GSCompiler::GSSymbolTable::kMaxAncestors + 1; // the last has the most ancestors allowed
    const Compiled c = Compile(temp, Chain(n));
    ASSERT_EQ(c.result, 0) << c.messages;
    const uintmax_t size = std::filesystem::file_size(temp / "chain.gsl");
    EXPECT_LT(size, uintmax_t(GSLibraryFormat::kMaxLibraryBytes));
    GSLibraryIdentity id;
    ASSERT_TRUE(GSMachine::Get().RegisterLibraryFile(Zel::PString(), CXString(temp.Path().c_str()),
                                                     CXString("chain.gsl"), &id));
    GSLibrary* library = GSMachine::Get().GetLibrary(id);
    ASSERT_NE(library, nullptr);
    const std::string deepest = "C" + std::to_string(n - 1);
    GSClass* cls = library->FindClass(deepest.c_str());
    ASSERT_NE(cls, nullptr);
    GSContext context;
    std::unique_ptr<GSObject> object(new GSObject());
    ASSERT_TRUE(object->SetScriptClass(cls, &context));
    int32_t twice = -1;
    EXPECT_TRUE(GSCallScriptFunction(cls, object->Header(), &context, "$int@C0::Twice()", &twice));
    EXPECT_EQ(twice, int32_t(2 * (n - 1)));
}

// A refused compile says why, writes no library and leaves no part of one;
// with a time bound it is refused within it.
void ExpectRefused(const char* name, const std::string& source, const std::string& message, double maxSeconds = 0.0)
{
    vosktest::TempFolder temp{"gs-chain"};
    const Compiled out = Compile(temp, source);
    EXPECT_NE(out.result, 0) << name;
    EXPECT_NE(out.messages.find(message), std::string::npos) << name << "\n" << out.messages.substr(0, 2000);
    EXPECT_FALSE(std::filesystem::exists(temp / "chain.gsl")) << name;
    EXPECT_FALSE(std::filesystem::exists(temp / "chain.gsl.tmp")) << name;
    if (maxSeconds > 0.0) {
        EXPECT_LT(out.seconds, maxSeconds) << name;
    }
}

TEST(GSClassChainTest, LongerChainsAreRefusedWithoutALibrary)
{
    const size_t bound = GSCompiler::GSSymbolTable::kMaxAncestors;
    const std::string tooDeep = "derives from more than " + std::to_string(bound) + " classes";
    // Refused before the time goes: a chain past the bound costs no more than
    // one at it (well under a second alone; the bound leaves room for a busy
    // machine and a sanitized build).
    ExpectRefused("one class past the bound", Chain(bound + 2), "Class C" + std::to_string(bound + 1) + " " + tooDeep,
                  30.0);
    ExpectRefused("a chain of 3,000 classes", Chain(3000), tooDeep, 30.0);
}

TEST(GSClassChainTest, ALibraryLargerThanTheLoaderReadsIsRefusedWithoutALibrary)
{
    // Every class within the bound, but their ancestor records together make
    // more than a library may hold. The compile up to the size is real work
    // (seconds), so no time bound here.
    ExpectRefused("too many deep classes", Chain(GSCompiler::GSSymbolTable::kMaxAncestors, 3000),
                  "would be larger than");
}

} // namespace
