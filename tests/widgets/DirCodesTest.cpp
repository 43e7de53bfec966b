/*
 * Checks the two-digit directory codes: each level adds two characters, a key is the code with K
 * appended, a new child takes the number after its highest sibling, and deletes and swaps rewrite
 * the codes of a whole subtree.
 */
#include "client/common/DirCodes.h"

#include <gtest/gtest.h>

using namespace tavo::dircodes;

TEST(DirCodes, LevelsParentsAndKeys) {
    EXPECT_EQ(Level(""), 0);
    EXPECT_EQ(Level("03"), 1);
    EXPECT_EQ(Level("031"), 1);  // three characters count as level one
    EXPECT_EQ(Level("030201"), 3);
    EXPECT_EQ(ParentCode("0302"), "03");
    EXPECT_EQ(ParentCode("03"), "");
    EXPECT_EQ(KeyOf("0302"), "0302K");
    // CodeOfKey drops the K wherever it sits, so "0302KM" becomes "0302M"; a bare "K" is the
    // root's key and gives the empty code.
    EXPECT_EQ(CodeOfKey("0302KM"), "0302M");
    EXPECT_EQ(CodeOfKey("K"), "");
}

TEST(DirCodes, NextChildNumberTakesTheHighestSiblingNotTheCount) {
    const std::vector<std::string> rows{"01", "02", "05", "0501", "0503", "050301"};
    EXPECT_EQ(NextChildNumber("", rows), 6);      // gaps are not refilled
    EXPECT_EQ(NextChildNumber("05", rows), 4);    // 0501, 0503 -> 0504
    EXPECT_EQ(NextChildNumber("0503", rows), 2);  // deeper rows count for their own parent only
    EXPECT_EQ(NextChildNumber("02", rows), 1);
    EXPECT_EQ(ChildCode("05", 4), "0504");
    EXPECT_EQ(ChildCode("", 6), "06");

    std::vector<std::string> full;
    for (int i = 1; i <= 99; ++i) full.push_back(ChildCode("07", i));
    EXPECT_EQ(NextChildNumber("07", full), std::nullopt);  // no room for a hundredth
    // Two digits cap each level: after "98" comes 99, and after "99" there is none.
    EXPECT_EQ(NextChildNumber("", {"98"}), 99);
    EXPECT_EQ(NextChildNumber("", {"99"}), std::nullopt);
}

TEST(DirCodes, RowsBelowCountWhetherShownOrNot) {
    // Any deeper row under the code counts, even one many levels down; a sibling or a row of
    // another branch does not.
    EXPECT_TRUE(HasRowsBelow("03", {"03", "0301010101010101"}));
    EXPECT_FALSE(HasRowsBelow("03", {"03", "04", "0401"}));
    EXPECT_FALSE(HasRowsBelow("0301", {"03", "0302"}));
}

TEST(DirCodes, RenumberAfterDelete) {
    struct Case {
        const char* code;
        const char* deleted;
        const char* expected;
    };
    // Later siblings at the deleted code's level shift down by one with their subtrees ("0304" to
    // "0303", "030301" to "030201"). Earlier siblings, the parent and other branches keep their
    // codes. "10" after deleting "09" shows the decrement carrying across both digits.
    const Case cases[] = {
        {"03", "02", "02"},       {"0301", "02", "0201"},   {"04", "02", "03"},           {"01", "02", "01"},
        {"0303", "0302", "0302"}, {"0304", "0302", "0303"}, {"030301", "0302", "030201"}, {"0301", "0302", "0301"},
        {"04", "0302", "04"},     {"0401", "0302", "0401"}, {"03", "0302", "03"},         {"10", "09", "09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenumberAfterDelete(c.code, c.deleted), c.expected) << c.code << " after deleting " << c.deleted;
}

// SwapPrefix exchanges the two prefixes in both directions, so swapping two siblings moves each
// one's subtree under the other's code.
TEST(DirCodes, SwapPrefixAtEveryDepth) {
    EXPECT_EQ(SwapPrefix("02", "02", "01"), "01");
    EXPECT_EQ(SwapPrefix("020101", "02", "01"), "010101");
    EXPECT_EQ(SwapPrefix("0101", "02", "01"), "0201");
    EXPECT_EQ(SwapPrefix("03", "02", "01"), "03");
    EXPECT_EQ(SwapPrefix("0302", "0302", "0301"), "0301");
    EXPECT_EQ(SwapPrefix("03", "0302", "0301"), "03");  // the parent keeps its code
}
