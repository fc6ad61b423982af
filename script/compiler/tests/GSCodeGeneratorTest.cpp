/*
 * Compiles short scripts and compares the generated bytecode, the messages and the bytes of a
 * written library with exact expectations. A Compiler object owns a temporary folder, puts it on
 * the compiler's search path and turns script text into files there. Disassemble renders a
 * function's code as one line of text in which jump targets are byte offsets from the start of
 * that function, so a changed instruction length shows in the later numbers. The tests of big
 * tables and of the library header read raw bytes instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "codegen/GSCClass.h"
#include "codegen/GSCodeBuffer.h"
#include "driver/GSCLibrary.h"
#include "files/TagFolderAccessor.h"
#include "library/GSLibraryFormat.h"
#include "symbols/GSSymbolTable.h"
#include "interp/GSOpcodes.h"

namespace {

using namespace GSCompiler;

// The table's name without its "OP_" prefix.
const char* NameOf(uint8_t op)
{
    // The range check keeps an unknown byte from indexing past the name table; such a byte prints
    // as "?".
    return op < OP_Count ? GSOpcodeName(op) + 3 : "?";
}

uint16_t U16(const uint8_t* p)
{
    // Operands are little-endian and may sit at odd offsets, so they are put together byte by
    // byte: 18 00 gives 24.
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before it is shifted: as a plain int, a top byte of 0x80 or more would
    // be shifted into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Readable code: "Name operand; ..." with offsets of jump targets as numbers.
// Instructions are stepped over by the runtime's own length rule; only the
// operands that are not one plain 16- or 32-bit value are spelt out here.
std::string Disassemble(const GSCodeBuffer& code)
{
    const uint8_t* p = code.bytes.Data();
    const uint32_t n = code.bytes.Size();
    std::ostringstream out;
    for (uint32_t at = 0; at < n;) {
        const uint8_t op = p[at];
        const uint32_t length = GSInstructionLength(p + at, n - at);
        if (at)
            out << "; ";
        out << NameOf(op);
        const uint8_t* operands = p + at + 1;
        // An opcode outside the table is treated as None, so kGSInstructions is not indexed with
        // it and the default branch takes over.
        switch (op < OP_Count ? kGSInstructions[op].operands : GSOperands::None) {
        case GSOperands::Call:
            // The first operand is signed, so FFFF prints as -1, as in "Call -1 0"; the second is
            // the slot of the called function.
            out << " " << int16_t(U16(operands)) << " " << U16(operands + 2);
            break;
        case GSOperands::Self:
            out << " " << int16_t(U16(operands));
            break;
        case GSOperands::Switch: {
            // After the 16-bit count come all the case values, then all their targets, then the
            // default target, 4 bytes each. Three cases take 1 + 2 + 12 + 12 + 4 = 31 bytes, so a
            // switch at offset 3 is followed by code at 34.
            const int count = int16_t(U16(operands));
            const uint8_t* table = operands + 2;
            out << " " << count << " [";
            for (int i = 0; i < count; ++i)
                out << (i ? "," : "") << int32_t(U32(table + 4 * i)) << ":" << U32(table + 4 * (count + i));
            out << "] default:" << U32(table + 8 * count);
            break;
        }
        case GSOperands::Wait: {
            // After the count come the message entries, two 16-bit numbers each, then one 32-bit
            // target per entry. Two messages take 1 + 2 + 8 + 8 = 19 bytes, which is why the first
            // handler in the golden case starts at 19.
            const int count = int16_t(U16(operands));
            const uint8_t* table = operands + 2;
            out << " " << count << " [";
            for (int i = 0; i < count; ++i)
                out << (i ? "," : "") << U16(table + 4 * i) << "/" << U16(table + 4 * i + 2) << ":"
                    << U32(table + 4 * count + 4 * i);
            out << "]";
            break;
        }
        default:
            // The length includes the opcode byte, so 3 means a 16-bit operand and 5 a 32-bit one.
            // The wide form prints as signed, which shows PushInt -1 as written; a float constant
            // appears as its bit pattern.
            if (length == 3)
                out << " " << U16(operands);
            else if (length == 5)
                out << " " << int32_t(U32(operands));
            break;
        }
        // Adding a length of 0 would decode the same instruction for ever.
        if (length == 0)
            break; // cut short or unknown: nothing further can be read
        at += length;
    }
    return out.str();
}

class Compiler
{
public:
    // The search path is set through free functions, not through the library member, so it is
    // shared state: two Compiler objects alive at once would disturb each other.
    Compiler() : m_accessor(new TagFolderAccessor(CXString(folder.Path().c_str()), CXString("t")))
    {
        GSAddSearchPath(m_accessor, CXString(""));
    }
    ~Compiler()
    {
        // The path is cleared before the accessor's reference is given up, so no lookup can reach
        // it afterwards.
        GSClearSearchPath();
        m_accessor->Release();
    }
    void Write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before a compile reads it. Binary mode keeps line ends as given.
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    int Compile(const std::string& text)
    {
        Write("main.gs", text);
        // Messages left from an earlier call would otherwise be mixed with those of this one.
        messages.clear();
        return library.CompileTranslation("main.gs", &messages);
    }
    // The code of a function of the first class, by its position.
    std::string Code(size_t function) const
    {
        const auto& classes = library.Classes();
        // A missing class or function gives a text that matches no expected code, so the
        // comparison fails with a readable value instead of reading out of range.
        if (classes.empty() || function >= classes[0]->functions.size())
            return "<none>";
        return Disassemble(classes[0]->functions[function]->code);
    }
    std::string Messages() const
    {
        // Each message is closed by a bar, the last one too, so expected texts end in "|" and no
        // messages at all give an empty string.
        std::string all;
        for (const GSCompileMessage& m : messages)
            all += std::string(m.text.Text()) + "|";
        return all;
    }

    // Declared ahead of m_accessor because members are built in declaration order and the
    // accessor's initialiser reads this path. It also outlives the destructor body, which still
    // uses the accessor.
    vosktest::TempFolder folder{"gscodegen"};
    GSCLibrary library;
    GSCompileMessageList messages;

private:
    TagFolderAccessor* m_accessor;
};

TEST(GSCodeGeneratorTest, GoldenBytecodeOfStatements)
{
    struct Case
    {
        const char* body;
        const char* code;
    };
    // The targets can be checked by adding lengths. In the first case LoadLocal (3), PushInt (5),
    // Compare, IsLess, JumpIfFalse (5), PushOne, StoreLocal (3) and Jump (5) make 24, the start of
    // the else branch. Parameters and locals are numbered from 1, since 0 is the object itself.
    // 1056964608 is 0x3F000000, the bits of 0.5f.
    const Case cases[] = {
        {"void f(int x) { if (x < 3) x = 1; else x = 2; }",
         "LoadLocal 1; PushInt 3; Compare; IsLess; JumpIfFalse 24; PushOne; StoreLocal 1; Jump 32; PushInt 2; "
         "StoreLocal 1; Return"},
        {"void f() { int i; while (i < 10) i++; }",
         "LoadLocal 1; PushInt 10; Compare; IsLess; JumpIfFalse 29; LoadLocal 1; Dup; Inc; StoreLocal 1; Pop; Jump 0; "
         "Return"},
        {"void f() { int i; for (i = 0; i < 3; i++) ; }",
         "PushZero; StoreLocal 1; LoadLocal 1; PushInt 3; Compare; IsLess; JumpIfFalse 33; LoadLocal 1; Dup; Inc; "
         "StoreLocal 1; Pop; Jump 4; Return"},
        {"void f() { for (;;) break; }", "PushOne; JumpIfFalse 16; Jump 16; Jump 0; Return"},
        {"void f(int x) { switch (x) { case 9: x = 1; break; case 1: case 5: break; default: x = 2; } }",
         "LoadLocal 1; Switch 3 [1:43,5:43,9:34] default:48; PushOne; StoreLocal 1; Jump 56; Jump 56; PushInt 2; "
         "StoreLocal 1; Return"},
        {"void f() { object m; wait() { on \"A\", \"B\": break; on \"C\", \"\", m: { } } }",
         "Wait 2 [0/1:19,2/3:30]; PopRef; Jump 33; Jump 33; StoreLocalRef 1; Return"},
        {"int m; int f(A a) { return a.m++; }",
         "LoadLocalRef 1; DupRef; GetMember 2; StoreLocalKeep 2; Inc; SetMember 2; LoadLocal 2; ReturnValue"},
        {"int m; void f(A a) { a.m++; }", "LoadLocalRef 1; DupRef; GetMember 2; Inc; SetMember 2; Return"},
        {"void f(int a, int b) { bool c = a != b; }",
         "LoadLocal 1; LoadLocal 2; Compare; ToBool; StoreLocal 3; Return"},
        {"void f(string s) { bool c = s == 5; }",
         "LoadLocalRef 1; PushInt 5; IntToString; StringCompare; Not; StoreLocal 2; Return"},
        {"void f(int[] a) { int[] b = a[2,]; }",
         "LoadLocalRef 1; PushInt -1; PushInt 2; ArrayRange; StoreLocalRef 2; Return"},
        {"float f(int a) { return a + 0.5; }", "LoadLocal 1; IntToFloat; PushInt 1056964608; FAdd; ReturnValue"},
        {"string f(string s, int n) { return s + n; }",
         "LoadLocalRef 1; LoadLocal 2; IntToString; StringConcat; ReturnRef"},
        {"void g(float v) {} void f() { g(2); }", "LoadLocalRef 0; PushInt 2; IntToFloat; Call -1 0; Return"},
        {"bool f(int a, int b) { return a and b; }", "LoadLocal 1; JumpIfFalseKeep 12; Pop; LoadLocal 2; ReturnValue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Compiler compiler;
        ASSERT_EQ(compiler.Compile(std::string("class A { ") + c.body + " };"), 0) << compiler.Messages();
        const auto& functions = compiler.library.Classes()[0]->functions;
        // The function under test is the last one in its body, after any helper such as g.
        EXPECT_EQ(compiler.Code(functions.size() - 1), c.code);
    }
}

TEST(GSCodeGeneratorTest, GenerationFailuresAreReported)
{
    struct Case
    {
        const char* source;
        const char* messages;
    };
    // The closing "Internal Code Generation Error..." comes once per compile, however many errors
    // precede it: two bad gotos give two messages and one closing line. The last source is valid
    // and must produce nothing.
    const Case cases[] = {
        {"class A { void f() { goto a; goto a; } };",
         "main.gs(1) : no matching label, line 1|main.gs(1) : no matching label, line 1|\n"
         "Internal Code Generation Error...|"},
        {"class A { void f(int x) { switch (x) { case 1: case 1: default: break; } } };",
         "main.gs(1) : case has duplicate value, line 1|\nInternal Code Generation Error...|"},
        {"class A { void f(); };", "Function $void@A::f() not implemented|\nInternal Code Generation Error...|"},
        {"class A {\n void f() { int i; i = i + 1; }\n};", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Compiler compiler;
        // The result is not checked here because the table mixes failing sources with a valid one;
        // the messages tell them apart.
        compiler.Compile(c.source);
        EXPECT_EQ(compiler.Messages(), c.messages);
    }
}

std::vector<char> ReadAll(const std::string& path)
{
    // Stream buffer iterators copy every byte, whitespace included. A file that cannot be opened
    // gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST(GSCodeGeneratorTest, TheSameSourcesGiveByteIdenticalLibraries)
{
    Compiler compiler;
    compiler.Write("base.gs", "class Base { public int v; public int Get() { return v; } };\n");
    compiler.Write("main.gs", "include \"base.gs\"\n"
                              "class Thing isclass Base {\n  string name = \"thing\";\n"
                              "  public int Get() { return inherited() + 1; }\n"
                              "  void Run() { int i; for (i = 0; i < 3; i++) name = name + i; }\n};\n");
    GSCompileMessageList messages;
    const std::string first = compiler.folder / "one.gsl";
    const std::string second = compiler.folder / "two.gsl";
    // GSCompileLibrary finds main.gs through the search path that the Compiler object set up, so
    // that object must stay alive over both calls.
    ASSERT_EQ(GSCompileLibrary("main.gs", first.c_str(), &messages), 0);
    ASSERT_EQ(GSCompileLibrary("main.gs", second.c_str(), &messages), 0);
    const std::vector<char> a = ReadAll(first);
    const std::vector<char> b = ReadAll(second);
    // Two empty reads would compare equal, and the header checks below read up to offset 48, so
    // the size is tested first.
    ASSERT_GT(a.size(), 64u);
    EXPECT_EQ(a, b);
    const auto* bytes = reinterpret_cast<const uint8_t*>(a.data());
    // The first word holds the length of the whole file.
    EXPECT_EQ(U32(bytes), a.size());
    EXPECT_EQ(U32(bytes + 4), GSLibraryFormat::kMagic);
    // The name's length stands at 20 and its text at 24, so these 8 bytes end at 32. The fixed
    // offsets after it hold only for a source name of this length.
    EXPECT_EQ(U32(bytes + 20), 8u); // "main.gs" and its terminator
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 24), "main.gs");
    EXPECT_EQ(U32(bytes + 36), GSLibraryFormat::kTagLibraryImports);
    EXPECT_EQ(U32(bytes + 40), 2u); // itself and base.gs
    EXPECT_EQ(U32(bytes + 44), U32(bytes + 12));
}

TEST(GSCodeGeneratorTest, OverridesTakeTheirParentsRowsAndKeepTheirOwn)
{
    Compiler compiler;
    ASSERT_EQ(compiler.Compile("class P { void f() {} void g() {} };\n"
                               "class C isclass P { void f() {} void h() { f(); h(); } };\n"),
              0)
        << compiler.Messages();
    auto* c = static_cast<GSClassSymbol*>(compiler.library.FindGlobal("C", false));
    ASSERT_NE(c, nullptr);
    // h calls its own f at slot 2 and itself at slot 3: both rows must exist.
    EXPECT_EQ(Disassemble(compiler.library.Classes()[1]->functions[1]->code),
              "LoadLocalRef 0; Call 0 2; LoadLocalRef 0; Call 0 3; Return");
    EXPECT_EQ(GSSymbolTable::FunctionSlot(compiler.library.FindMember(c, "::h()", true)), 3);
}

} // namespace

namespace {

// A switch of n cases (values 3 apart, written in descending order) or a wait
// of n messages, on one line.
std::string BigSwitch(int n)
{
    std::string cases;
    // i is tested before it is lowered, so it runs from n - 1 down to 0: n = 3 writes the cases 6,
    // 3, 0.
    for (int i = n; i-- > 0;)
        cases += "case " + std::to_string(3 * i) + ": x = " + std::to_string(i) + "; break; ";
    return "class A { int f(int y) { int x = 0; switch (y) { " + cases + "default: x = -1; } return x; } };";
}

std::string BigWait(int n)
{
    std::string ons;
    // Each message has a major name of its own, so no two entries are duplicates.
    for (int i = 0; i < n; ++i)
        ons += "on \"M" + std::to_string(i) + "\", \"\": break; ";
    return "class A { void f() { wait() { " + ons + "} } };";
}

} // namespace

// Tables count their entries in a signed 16-bit operand: what it cannot
// encode is refused, and a large table is built in order without a rescan.
TEST(GSCodeGeneratorTest, SwitchAndWaitTablesAreBoundedAndBuiltInOrder)
{
    {
        Compiler compiler;
        // One more than 32767, the largest count a signed 16-bit operand holds; stored anyway,
        // 32768 would read back as -32768.
        EXPECT_EQ(compiler.Compile(BigSwitch(32768)), 1);
        EXPECT_EQ(compiler.Messages(),
                  "main.gs(1) : switch has more than 32767 cases, line 1|\nInternal Code Generation Error...|");
    }
    {
        Compiler compiler;
        EXPECT_EQ(compiler.Compile(BigWait(32768)), 1);
        EXPECT_EQ(compiler.Messages(),
                  "main.gs(1) : wait has more than 32767 messages, line 1|\nInternal Code Generation Error...|");
    }
    {
        Compiler compiler;
        const int n = 20000;
        ASSERT_EQ(compiler.Compile(BigSwitch(n)), 0) << compiler.Messages();
        const GSCodeBuffer& code = compiler.library.Classes()[0]->functions[0]->code;
        const uint8_t* p = code.bytes.Data();
        // "PushZero; StoreLocal 2; LoadLocal 1;" then the switch.
        const uint32_t at = 1 + 3 + 3;
        // If the code before the switch changes, this stops the test before other bytes are taken
        // for a table.
        ASSERT_EQ(p[at], OP_Switch);
        int16_t count;
        std::memcpy(&count, p + at + 1, 2);
        ASSERT_EQ(count, n);
        int32_t previous = -1;
        for (int i = 0; i < n; ++i) {
            int32_t value;
            // The values start after the opcode and the 2-byte count. They are copied out because
            // their addresses need not be aligned for a 32-bit read.
            std::memcpy(&value, p + at + 3 + 4 * i, 4);
            // The source lists the cases from high to low, so finding 0, 3, 6 and so on shows that
            // the table was sorted.
            EXPECT_EQ(value, 3 * i);
            ASSERT_GT(value, previous);
            previous = value;
        }
    }
}
