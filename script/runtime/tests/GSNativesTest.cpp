/*
 * Runs registered natives and the runtime's storage classes directly, without loading a script
 * library. The string and math tests go through a helper that builds a frame by hand, calls the
 * native and unwinds the frame, so each call leaves the stack as it found it. The frame tests pin
 * down the slot arithmetic the helper relies on. The array and tracker tests follow reference
 * counts and what a context still tracks.
 */
#include "GSRuntimeFixture.h"

#include "stack/GSStack.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <bit>
#include <climits>
#include <optional>

using namespace gstest;

namespace {

// Calls a registered native directly with a frame of the given arguments
// (string arguments are counted references the frame releases).
struct NativeCall
{
    // Empty between calls, because Call pops the one slot its return leaves behind.
    GSStack stack{64};
    // Refilled by each Call to match the number of arguments passed.
    GSFunction function;
    GSObject self;

    // Returns the raw slot the native pushed, or nullopt if the native is not found or pushed
    // nothing. The indices in referenceArgs count from self at 0, so the first argument is 1. A
    // caller that wants to keep a string after the call must add a reference first, since the
    // frame releases one.
    std::optional<uint64_t> Call(const char* cls, const char* signature, const std::vector<uint64_t>& args,
                                 const std::vector<uint32_t>& referenceArgs)
    {
        GSNativeFunction* native = GSMachine::Get().FindNative(cls, signature);
        EXPECT_NE(native, nullptr) << signature;
        if (!native)
            return std::nullopt;
        // The frame has no locals, so its record starts right after the last argument. With two
        // arguments self is slot 0 and top is 2: argumentCount is 3, localsOffset -2 leads back to
        // slot 0, the record starts at slot 3 and top moves to 6.
        function.name = signature;
        function.argumentCount = uint32_t(args.size() + 1);
        function.localsOffset = 1 - int32_t(function.argumentCount);
        function.localCount = 0;
        function.frameAdvance = 4;
        function.frameRecordOffset = 1;
        function.frameSize = 8;
        function.referenceLocals = referenceArgs;
        // The self slot stays null, so the frame has no object to release there; the native gets
        // its object through the call itself.
        stack.PushValue(0);
        for (uint64_t a : args)
            stack.PushValue(a);
        EXPECT_TRUE(stack.PushFrame(&function, 0));
        EXPECT_TRUE(native->Call(&self, &stack));
        // On entry top is frame + 3 (an advance of 4 less the record offset of 1), so anything
        // higher was pushed by the native. This has to be read before ReturnValue unwinds the
        // frame, and is needed because a missing value comes back as 0, just like a pushed zero.
        const bool pushed = stack.top > stack.frame + 3;
        EXPECT_TRUE(stack.ReturnValue(true));
        const uint64_t v = *stack.top;
        --stack.top;
        return pushed ? std::optional<uint64_t>(v) : std::nullopt;
    }
};

// The new string starts with one count, which passes to the frame when the result is used as a
// call argument.
uint64_t Str(const char* text)
{
    return (new GSString(nullptr, text))->GetInstance();
}

// A null reference gives a marker text, so a failed expectation tells it apart from an empty
// string.
std::string Text(uint64_t r)
{
    GSString* s = GSString::FromReference(r);
    return s ? std::string(s->text.Text(), s->text.Length()) : std::string("<null>");
}

} // namespace

TEST(StrNatives, TrimSplitUnpackConvertAndFind)
{
    NativeCall call;
    // Trimming with the default set leaves form feeds alone.
    uint64_t s = Str(" \t\v\r\n\fx ");
    // The natives below change the string in place, so each call works on what the last one left.
    // The added reference is the one the frame releases; without it the string would be gone
    // before its text is read.
    GSAddReference(s);
    call.Call("Str", "$void@Str::TrimLeft(string,string)", {s, 0}, {1});
    EXPECT_EQ(Text(s), "\fx ");
    GSAddReference(s);
    call.Call("Str", "$void@Str::TrimRight(string,string)", {s, Str("")}, {1, 2});
    EXPECT_EQ(Text(s), "\fx");
    GSReleaseReference(s);
    s = Str("   ");
    GSAddReference(s);
    call.Call("Str", "$void@Str::TrimRight(string,string)", {s, 0}, {1});
    EXPECT_EQ(Text(s), "");
    GSReleaseReference(s);

    // Empty pieces between or after separators are dropped: "a,,b," gives two tokens, not four.
    // The returned array carries a count that the test releases after reading the items.
    auto tokens = call.Call("Str", "$string[]@Str::Tokens(string,string)", {Str("a,,b,"), Str(",")}, {1, 2});
    ASSERT_TRUE(tokens);
    GSArray* array = static_cast<GSArray*>(GSOwnerOf(*tokens));
    ASSERT_EQ(array->length, 2);
    EXPECT_EQ(Text(array->items[0]), "a");
    EXPECT_EQ(Text(array->items[1]), "b");
    GSReleaseReference(*tokens);
    // A null text still gives an array, with length 0, rather than a null reference.
    tokens = call.Call("Str", "$string[]@Str::Tokens(string,string)", {0, Str(",")}, {1, 2});
    ASSERT_TRUE(tokens);
    EXPECT_EQ(static_cast<GSArray*>(GSOwnerOf(*tokens))->length, 0);
    GSReleaseReference(*tokens);

    s = Str("12 34");
    GSAddReference(s);
    // Each unpack removes what it read from the front: "12 34" gives 12 and leaves " 34", then the
    // space is skipped and 34 is read.
    EXPECT_EQ(call.Call("Str", "$int@Str::UnpackInt(string)", {s}, {1}), std::optional<uint64_t>(12));
    EXPECT_EQ(Text(s), " 34");
    GSAddReference(s);
    EXPECT_EQ(call.Call("Str", "$int@Str::UnpackInt(string)", {s}, {1}), std::optional<uint64_t>(34));
    EXPECT_EQ(Text(s), "");
    GSAddReference(s);
    EXPECT_EQ(call.Call("Str", "$int@Str::UnpackInt(string)", {s}, {1}), std::nullopt); // empty: nothing pushed
    GSReleaseReference(s);

    struct IntCase
    {
        const char* text;
        // Parsing stops at the first character that is not part of the number, and values outside
        // 32 bits clamp to the nearest end. The whole slot is compared, so a negative result must
        // arrive sign-extended to 64 bits.
        int32_t value;
    } ints[] = {{"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
    for (const IntCase& c : ints)
        EXPECT_EQ(call.Call("Str", "$int@Str::ToInt(string)", {Str(c.text)}, {1}),
                  std::optional<uint64_t>(uint64_t(int64_t(c.value))))
            << c.text;
    auto f = call.Call("Str", "$float@Str::ToFloat(string)", {Str("1.5e1")}, {1});
    ASSERT_TRUE(f);
    // A float travels as its bit pattern in the low 32 bits of the slot.
    EXPECT_EQ(std::bit_cast<float>(uint32_t(*f)), 15.0f);

    struct FindCase
    {
        const char* text;
        const char* pattern;
        int32_t start;
        // The result is an index into the whole text, not relative to start: searching "hello" for
        // "l" from 3 gives 3. A start beyond the text or below zero finds nothing.
        int64_t result;
    } finds[] = {{"hello", "l", 0, 2}, {"hello", "l", 3, 3},  {"hello", "x", 0, -1},
                 {"hello", "", 2, 2},  {"hello", "o", 6, -1}, {"hello", "h", -1, -1}};
    for (const FindCase& c : finds)
        EXPECT_EQ(call.Call("Str", "$int@Str::Find(string,string,int)",
                            {Str(c.text), Str(c.pattern), uint64_t(int64_t(c.start))}, {1, 2}),
                  std::optional<uint64_t>(uint64_t(c.result)))
            << c.text << " " << c.pattern << " " << c.start;

    // Case changes make the text private first.
    GSString* a = new GSString(nullptr, "MiXed");
    // Built from the other string's text, this one shows whether the case change leaks into it.
    GSString* b = new GSString(nullptr, a->text);
    GSAddReference(a->GetInstance());
    call.Call("Str", "$void@Str::ToUpper(string)", {a->GetInstance()}, {1});
    EXPECT_EQ(Text(a->GetInstance()), "MIXED");
    EXPECT_EQ(Text(b->GetInstance()), "MiXed");
    GSReleaseReference(a->GetInstance());
    GSReleaseReference(b->GetInstance());
}

TEST(MathNatives, RangesOfTheGenerator)
{
    NativeCall call;
    // Repeated because the results are random: if the upper bound were included, a single draw
    // from 0 to 1 would still give 0 about half the time.
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(call.Call("Math", "$int@Math::Rand(int,int)", {5, 5}, {}), std::optional<uint64_t>(5));
        EXPECT_EQ(call.Call("Math", "$int@Math::Rand(int,int)", {0, 1}, {}), std::optional<uint64_t>(0));
        auto r = call.Call("Math", "$float@Math::Rand(float,float)", {0, std::bit_cast<uint32_t>(1.0f)}, {});
        ASSERT_TRUE(r);
        EXPECT_LT(std::bit_cast<float>(uint32_t(*r)), 1.0f);
        // The width of this range, 4294967295, does not fit a signed 32-bit integer. Only the
        // arrival of a value is checked.
        auto wide =
            call.Call("Math", "$int@Math::Rand(int,int)", {uint64_t(int64_t(INT32_MIN)), uint64_t(INT32_MAX)}, {});
        ASSERT_TRUE(wide);
    }
    auto root = call.Call("Math", "$float@Math::Sqrt(float)", {std::bit_cast<uint32_t>(16.0f)}, {});
    ASSERT_TRUE(root);
    EXPECT_EQ(std::bit_cast<float>(uint32_t(*root)), 4.0f);
}

TEST(GSStackFrames, LayoutOverflowAndReturns)
{
    ScriptLog log;
    GSStack stack(1024);
    GSFunction f;
    f.name = "$void@T::F(int,int)";
    f.argumentCount = 3;
    f.localCount = 2;
    f.frameAdvance = 6;
    f.localsOffset = -2;
    f.frameRecordOffset = 3;
    f.frameSize = 11;
    // Eleven values fill slots 0 to 10, so self and the two arguments of f are slots 8 to 10.
    for (int i = 0; i <= 10; ++i)
        stack.PushValue(uint64_t(i == 8 ? 0 : 1000 + i)); // self (slot 8) null: nothing to release
    // Marks two slots above the arguments with junk to show that pushing the frame clears them.
    stack.base[11] = stack.base[20] = 77;
    ASSERT_TRUE(stack.PushFrame(&f, 9));
    // Everything is counted from the old top, slot 10: advance 6 gives 16, record offset 3 gives
    // 13 and locals offset -2 gives 8.
    EXPECT_EQ(stack.top - stack.base, 16);
    EXPECT_EQ(stack.frame - stack.base, 13);
    EXPECT_EQ(stack.Locals() - stack.base, 8);
    EXPECT_EQ(stack.base[11], 0u);
    EXPECT_EQ(stack.base[20], 0u);
    EXPECT_FALSE(stack.ReturnValue(false));
    // The difference is top less frame, 16 - 13: nothing was pushed above the record.
    EXPECT_TRUE(ScriptLog::Contains(ScriptLog::Take(), "GSStack::ReturnValue> diff=3"));
    stack.Clear();

    // With self in slot 0 of 1024, a frame of size 1024 fits and 1025 does not.
    GSFunction big = f;
    big.argumentCount = 1;
    big.localsOffset = 0;
    big.frameSize = 1024;
    stack.PushValue(0);
    EXPECT_TRUE(stack.PushFrame(&big, 0));
    stack.Clear();
    big.frameSize = 1025;
    stack.PushValue(0);
    EXPECT_FALSE(stack.PushFrame(&big, 0));
    EXPECT_TRUE(ScriptLog::Contains(ScriptLog::Take(), "GSStack overflow..."));
    stack.Clear();

    // Missing value allowed: null where self was; a void return drops self and the arguments.
    stack.PushValue(0);
    stack.PushValue(1);
    stack.PushValue(2);
    ASSERT_TRUE(stack.PushFrame(&f, 0));
    ASSERT_TRUE(stack.ReturnValue(true));
    // Three slots went in and one remains, the result in place of self.
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(*stack.top, 0u);
    const uint32_t before = stack.Depth();
    stack.PushValue(0);
    stack.PushValue(1);
    stack.PushValue(2);
    ASSERT_TRUE(stack.PushFrame(&f, 0));
    ASSERT_TRUE(stack.ReturnVoid());
    EXPECT_EQ(stack.Depth(), before);
}

TEST(GSStackFrames, AFrameWithoutExpressionSlotsKeepsItsRecordInsideTheStack)
{
    ScriptLog log;
    // Self only, no locals, no expression slots: the frame is its four-slot record.
    GSFunction f;
    f.name = "$void@T::F()";
    f.argumentCount = 1;
    f.localCount = 0;
    f.frameAdvance = 4;
    f.localsOffset = 0;
    f.frameRecordOffset = 1;
    f.frameSize = 4;
    struct Case
    {
        int values; // pushed before the frame, self last
        bool fits;
    };
    // In a stack of 8, four values put self in slot 3 and the record in slots 4 to 7, the last
    // ones. A fifth value would push the record's end to slot 8, although 4 plus the frame size of
    // 4 is still only 8.
    const Case cases[] = {{1, true}, {4, true}, {5, false}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        GSStack stack(8);
        for (int i = 0; i < c.values; ++i)
            stack.PushValue(0);
        EXPECT_EQ(stack.PushFrame(&f, 0), c.fits);
        if (c.fits) {
            // Self is at values - 1 and the frame advances top by 4.
            EXPECT_EQ(stack.top - stack.base, c.values + 3);
            EXPECT_TRUE(stack.ReturnVoid());
            EXPECT_EQ(stack.Depth(), uint32_t(c.values - 1));
        } else {
            EXPECT_TRUE(ScriptLog::Contains(ScriptLog::Take(), "GSStack overflow..."));
            // A refused frame leaves the pushed values where they were.
            EXPECT_EQ(stack.Depth(), uint32_t(c.values));
        }
        stack.Clear();
    }
}

TEST(GSArrayStorage, GrowthRangesAndTheContextRule)
{
    GSContext a, b;
    GSArray* array = new GSArray(&a, false);
    EXPECT_EQ(GSArray::CapacityFor(16), 16u);
    EXPECT_EQ(GSArray::CapacityFor(17), 32u);
    ASSERT_TRUE(array->Resize(5));
    EXPECT_EQ(array->length, 5);
    // A smaller size other than 0 does not shrink the array; Resize(0) further down empties it and
    // drops its storage.
    array->Resize(3);
    EXPECT_EQ(array->length, 5);
    for (int i = 0; i < 5; ++i)
        array->SetValue(i, uint64_t(i + 1));
    GSArray* two = new GSArray(&a, false);
    two->SetValue(1, 9);
    // Writing past the end pads with zeros: the length was 5, so slots 5 and 6 become 0, the two
    // new items land in 7 and 8, and the length is 9.
    ASSERT_TRUE(array->ReplaceRange(7, 7, two));
    ASSERT_EQ(array->length, 9);
    EXPECT_EQ(array->items[5], 0u);
    EXPECT_EQ(array->items[6], 0u);
    EXPECT_EQ(array->items[8], 9u);
    GSArray* tail = new GSArray(&a, false);
    // An end of -1 means up to the last item: 9 - 3 gives six items, the first being the 4 stored
    // at index 3.
    ASSERT_TRUE(array->CopyRange(3, -1, tail));
    EXPECT_EQ(tail->length, 6);
    EXPECT_EQ(tail->items[0], 4u);
    EXPECT_FALSE(array->CopyRange(4, 2, tail));
    EXPECT_FALSE(array->SetValue(GSArray::kMaxLength, 1)); // beyond the cap: a failure, not an allocation
    array->Resize(0);
    EXPECT_EQ(array->length, 0);
    EXPECT_EQ(array->items, nullptr);

    // References do not cross contexts unless the other context is shared.
    GSArray* refs = new GSArray(&a, true);
    GSString* foreign = new GSString(&b, "b");
    // The store reports success and grows the array to 11, but puts null in the slot instead of
    // the foreign string.
    EXPECT_TRUE(refs->SetReference(10, foreign->GetInstance(), true, nullptr));
    EXPECT_EQ(refs->length, 11);
    EXPECT_EQ(refs->items[10], 0u);
    b.sharedAcrossContexts = true;
    EXPECT_TRUE(refs->SetReference(1, foreign->GetInstance(), true, nullptr));
    EXPECT_EQ(refs->items[1], foreign->GetInstance());
    // One count from creation and one from the element just stored; the refused store above added
    // none.
    EXPECT_EQ(foreign->header.referenceCount, 2);
    EXPECT_FALSE(refs->SetReference(-1, foreign->GetInstance(), true, nullptr));
    GSReleaseReference(foreign->GetInstance());
    GSReleaseReference(refs->GetInstance()); // releases its element: the string goes too
    for (GSArray* x : {array, two, tail})
        GSReleaseReference(x->GetInstance());
    EXPECT_EQ(a.objectTracker.TrackedCount(), 0u);
    EXPECT_EQ(b.objectTracker.TrackedCount(), 0u);
}

TEST(GSObjectTracker, TeardownDestroysWhatIsLeft)
{
    GSContext* context = new GSContext();
    GSArray* keep = new GSArray(context, true);
    keep->SetReference(0, (new GSString(context, "kept"))->GetInstance(), false, nullptr);
    GSArray* cycle = new GSArray(context, true);
    // This count stands for the array's reference to itself, which releasing from outside would
    // never clear.
    GSAddReference(cycle->GetInstance());
    cycle->SetReference(0, cycle->GetInstance(), false, nullptr); // holds itself
    EXPECT_EQ(context->objectTracker.TrackedCount(), 3u);
    delete context; // no count reaches the objects: the tracker frees them all
}
