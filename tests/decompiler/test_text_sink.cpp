// The line buffer of the source writer: pieces in order, growth that keeps what was written, and
// the hand-over to the output.
#include "decompiler/textsink.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextSink, PiecesGoOutInOrderAndTheBufferEmptiesIntoTheOutput) {
    CTextSink sink;
    EXPECT_EQ(sink.Size(), 0u);
    std::string out = "head;";
    sink.MoveTo(out);  // nothing written: the output stays as it is
    EXPECT_EQ(out, "head;");

    sink.Put("    ", "x = 1", ";", "\r\n");
    sink.Put('}');
    sink.Put("", "", "", "");
    sink.Put("\r\n");
    EXPECT_EQ(sink.View(), "    x = 1;\r\n}\r\n");
    sink.MoveTo(out);
    EXPECT_EQ(out, "head;    x = 1;\r\n}\r\n");
    EXPECT_EQ(sink.Size(), 0u);

    // The buffer is used again after the hand-over.
    sink.Put("next");
    sink.MoveTo(out);
    EXPECT_EQ(out, "head;    x = 1;\r\n}\r\nnext");
}

TEST(TextSink, GrowingKeepsEveryByteWritten) {
    // Lines of every length up to past the first storage, single bytes and one line larger than
    // all of it before: the text is the same as appending each piece to a string.
    CTextSink sink;
    std::string expected;
    for (size_t n = 0; n < 300; ++n) {
        const std::string line(n * 7 % 97, static_cast<char>('a' + n % 26));
        sink.Put(line, ";", std::string(n % 5, ' '), "\r\n");
        expected += line + ";" + std::string(n % 5, ' ') + "\r\n";
        sink.Put(static_cast<char>('0' + n % 10));
        expected += static_cast<char>('0' + n % 10);
    }
    const std::string big(100000, 'z');
    sink.Put(big, big);
    expected += big + big;
    ASSERT_EQ(sink.Size(), expected.size());
    EXPECT_TRUE(sink.View() == expected);
    std::string out;
    sink.MoveTo(out);
    EXPECT_TRUE(out == expected);
}
