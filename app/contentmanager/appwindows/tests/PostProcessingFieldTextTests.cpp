/*
 * Checks how typed text becomes a number, with a fallback for text that is refused, and how
 * numbers are written back.
 */
#include "PostProcessingFieldText.h"

#include <gtest/gtest.h>


namespace postprocessingfieldtexttests {

TEST(PostProcessingFieldText, DecimalsAndIntegersFollowTheBoxRules)
{
    // 7 is the fallback: signs and a bare point are read, while exponents, spaces and a second
    // point are refused.
    const std::pair<const char*, float> decimals[] = {
        {"25", 25.0f}, {"-0.5", -0.5f}, {".5", 0.5f}, {"3.", 3.0f}, {"", 7.0f}, {"a", 7.0f},
        {"1.2.3", 7.0f}, {"-", 7.0f}, {"1e3", 7.0f}, {" 2", 7.0f},
    };
    for (const auto& [text, value] : decimals)
        EXPECT_FLOAT_EQ(value, PostProcessingFieldText::ReadDecimal(text, 7.0f)) << text;
    // Empty text gives 0 here, not the fallback 9; a number too large for 32 bits gives the
    // fallback.
    const std::pair<const char*, int32_t> integers[] = {
        {"-3", -3}, {"12", 12}, {"", 0}, {"x", 9}, {"1.5", 9}, {"-", 9}, {"99999999999", 9},
    };
    for (const auto& [text, value] : integers)
        EXPECT_EQ(value, PostProcessingFieldText::ReadInteger(text, 9)) << text;
}

TEST(PostProcessingFieldText, ValuesAreShownWithSixDecimalsOrAsIntegers)
{
    EXPECT_EQ("12.000000", PostProcessingFieldText::ShowDecimal(12.0f));
    EXPECT_EQ("0.040000", PostProcessingFieldText::ShowDecimal(0.04f));
    EXPECT_EQ("-3", PostProcessingFieldText::ShowInteger(-3));
}

} // namespace postprocessingfieldtexttests
