/*
 * Takes a jump label table through one round: ids are handed out, one label is placed, references
 * into a byte buffer are recorded, and then all are resolved. A placed label's position is patched
 * into the code, while an unplaced one becomes a compile message on the translation unit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "codegen/GSJumpLabelTable.h"
#include "driver/GSTranslationUnit.h"
#include "pools/GSByteBuffer.h"

namespace {

using GSCompiler::GSJumpLabelTable;

TEST(GSJumpLabelTableTest, LabelsArePlacedOnceAndNamesKeepTheirIds)
{
    GSJumpLabelTable table;
    const int32_t a = table.LabelIdByName("a");
    EXPECT_EQ(table.LabelIdByName("a"), a);
    const int32_t b = table.NewLabel();
    EXPECT_NE(a, b);
    EXPECT_TRUE(table.PlaceLabel(a, 8));
    EXPECT_FALSE(table.PlaceLabel(a, 12)); // the first position stays
    EXPECT_FALSE(table.PlaceLabel(99, 0));

    GSByteBuffer code;
    code.Init(64);
    for (int i = 0; i < 16; ++i)
        code.WriteU8(0);
    // The references point at offsets 1, 6 and 11, and a four-byte slot at 11 still ends inside
    // the 16 bytes. Label b is never placed, so its two references make up the count of 2.
    table.AddReference(1, a, "Break", 3);
    table.AddReference(6, b, "no matching label", 4);
    table.AddReference(11, b, "no matching label", 5);
    GSCompileMessageList messages;
    GSTranslationUnit unit(nullptr, &messages, true);
    unit.SetSourceName("f.gs");
    EXPECT_EQ(table.ResolveReferences(code, &unit), 2);
    EXPECT_EQ(code.Position(), 16u);
    uint32_t written = 0;
    std::memcpy(&written, code.Data() + 1, 4);
    EXPECT_EQ(written, 8u);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_STREQ(messages[0].text.Text(), "f.gs(4) : no matching label, line 4");
    EXPECT_STREQ(messages[1].text.Text(), "f.gs(5) : no matching label, line 5");

    table.Clear();
    EXPECT_EQ(table.NewLabel(), 0);
}

} // namespace
