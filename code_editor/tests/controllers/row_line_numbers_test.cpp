#include "code_editor/controllers/row_line_numbers.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace code_editor;

// Rows told line by line and in stretches, fillers at the start, the end
// and between: each row's number is what counting the lines above it
// gives, and a filler has none.
TEST(RowLineNumbers, EachRowGetsTheNumberOfItsLineAndFillersNone)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        RowLineNumbers numbers;
        std::vector<int> expected; // 0 for a filler
        int line = 0;
        for (int step = 0; step < 60; ++step) {
            const int count = int(rng() % 40);
            if (rng() % 3 == 0) {
                numbers.addFillers(count);
                expected.insert(expected.end(), size_t(count), 0);
            } else if (rng() % 2 == 0) {
                numbers.addLines(count);
                for (int k = 0; k < count; ++k)
                    expected.push_back(++line);
            } else {
                for (int k = 0; k < count; ++k) {
                    numbers.addLines(1);
                    expected.push_back(++line);
                }
            }
        }
        ASSERT_EQ(numbers.rows(), int(expected.size()));
        for (int row = -1; row <= int(expected.size()); ++row) {
            const bool inside = row >= 0 && row < int(expected.size());
            const int want = inside ? expected[size_t(row)] : 0;
            if (want == 0)
                EXPECT_EQ(numbers.at(row), std::nullopt) << "round " << round << ", row " << row;
            else
                EXPECT_EQ(numbers.at(row), want) << "round " << round << ", row " << row;
        }
    }
}
