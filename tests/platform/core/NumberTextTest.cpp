/*
 * Compares the text made from doubles and floats with expected decimal digits, from zero up to the
 * largest finite values.
 */
#include "platform/core/NumberText.h"

#include <cfloat>
#include <gtest/gtest.h>
#include <string>

using eng::numberText;

TEST(NumberText, WholeAndFractionalValues) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{100, "100"}, {-1, "-1"}, {9.5, "9.5"}, {0, "0"}, {-0.0, "0"}, {0.1, "0.1"}};
    for (const Case& c : cases)
        EXPECT_EQ(numberText(c.value), c.text) << c.value;
    EXPECT_EQ(numberText(100.0f), "100");
}

// Large amounts keep every digit instead of collapsing to "0".
TEST(NumberText, AmountsOfSixtyFiveDigitsAndMore) {
    // 1e64 has no exact double, so the zeros show that the significant digits are padded rather
    // than the binary value printed in full.
    EXPECT_EQ(numberText(1e64), "1" + std::string(64, '0'));
    EXPECT_EQ(numberText(-1e64), "-1" + std::string(64, '0'));
    EXPECT_EQ(numberText(1e100), "1" + std::string(100, '0'));
    EXPECT_EQ(numberText(1234567890123456.5), "1234567890123456.5");
    EXPECT_EQ(numberText(1e15), "1000000000000000");
    std::string biggest = numberText(DBL_MAX);
    // DBL_MAX is about 1.797e308, hence 309 digits; FLT_MAX is about 3.4e38, hence 39.
    EXPECT_EQ(biggest.size(), 309u);
    EXPECT_EQ(biggest.substr(0, 5), "17976");
    std::string biggestFloat = numberText(FLT_MAX);
    EXPECT_EQ(biggestFloat.size(), 39u);
    EXPECT_EQ(biggestFloat.substr(0, 4), "3402");
}
