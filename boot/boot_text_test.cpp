// The copy rule of start-up failure texts.
#include "boot/boot_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zeljixo {
namespace {

TEST(CopyBootText, CopiesWithTheTerminatorAndCutsToTheCapacity) {
    const std::string text = "Cradle support was already started";  // 34 bytes
    // Capacity 34 is the row to watch: min(34, 35) copies the 34 text bytes, leaves no room for
    // the terminator and makes the length 33. From 35 on everything is copied and the length stays
    // at 34.
    const struct {
        std::int64_t capacity;
        std::int64_t length;  // afterwards
        std::size_t copied;   // bytes written, terminator included
    } cases[] = {
        {0, 0, 0}, {-5, 0, 0}, {1, 0, 1}, {10, 9, 10}, {34, 33, 34}, {35, 34, 35}, {36, 34, 35}, {1023, 34, 35},
    };
    for (const auto& c : cases) {
        // The 64 bytes reach past the longest copy of 35, so buffer[c.copied] lies inside the
        // array in every row.
        std::array<char, 64> buffer;
        buffer.fill('#');
        std::int64_t length = c.capacity;
        copyBootText(text, buffer.data(), &length);
        EXPECT_EQ(length, c.length) << "capacity " << c.capacity;
        const std::string withTerminator = text + '\0';
        EXPECT_EQ(std::string(buffer.data(), c.copied), withTerminator.substr(0, c.copied)) << "capacity " << c.capacity;
        EXPECT_EQ(buffer[c.copied], '#') << "capacity " << c.capacity << ": nothing beyond the copy";
    }
}

TEST(CopyBootText, AnEmptyTextIsJustTheTerminator) {
    char buffer[4] = {'#', '#', '#', '#'};
    std::int64_t length = 4;
    // min(4, 0 + 1) copies one byte, the terminator, so the length is 1 - 1 = 0 and buffer[1]
    // keeps its mark.
    copyBootText("", buffer, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
}

}  // namespace
}  // namespace zeljixo
