// Trace-header expressions: "H", "N", "L", the sticky error flag, copies and
// assignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <QMap>
#include <QString>

#include "seistrexpr.h"

namespace {

// Length in bytes of the header bound in most tests; "H" positions are 1-based, so the last
// readable byte is at position 240.
const int HdrLen = 240;

// Byte i holds i, except for a few typed fields written byte by byte.
struct Header {
    unsigned char b[HdrLen];
    Header()
    {
        // The byte at 1-based position p holds p - 1. So H(1,2) reads 0x00 0x01, which is 1, and
        // H(240,1) reads 239, which as a signed byte is 239 - 256 = -17.
        for (int i = 0; i < HdrLen; ++i)
            b[i] = static_cast<unsigned char>(i);
        const unsigned char f4[] = {0x3F, 0xC0, 0x00, 0x00};                          // 1.5f big-endian at 181
        const unsigned char f8[] = {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A};  // 0.1 big-endian at 189
        const unsigned char ibm[] = {0x42, 0x64, 0x00, 0x00};                         // IBM 100.0 at 201
        const unsigned char neg[] = {0xFF, 0xFF, 0xFF, 0xFE};                         // -2 big-endian at 211
        // Offsets into b are 0-based, one less than the 1-based positions named above.
        std::memcpy(b + 180, f4, 4);
        std::memcpy(b + 188, f8, 8);
        std::memcpy(b + 200, ibm, 4);
        std::memcpy(b + 210, neg, 4);
    }
    // The 32-bit integer at 1-based pos, assembled here byte by byte.
    double BigInt4(int pos) const
    {
        // Reads four bytes from 1-based pos, most significant first; for pos 9 that is bytes 8, 9,
        // 10 and 11, giving 0x08090A0B.
        const std::uint32_t u = std::uint32_t(b[pos - 1]) << 24 | std::uint32_t(b[pos]) << 16 |
                                std::uint32_t(b[pos + 1]) << 8 | std::uint32_t(b[pos + 2]);
        // Going through int32 keeps the sign, so a set top bit yields a negative value, as in the
        // -2 field.
        return static_cast<std::int32_t>(u);
    }
    // Eight bytes from 1-based pos, most significant first, with their bit pattern copied into a
    // double.
    double BigDouble(int pos) const
    {
        std::uint64_t u = 0;
        for (int i = 0; i < 8; ++i)
            u = u << 8 | b[pos - 1 + i];
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    // The same four bytes as BigInt4 in reverse order; for pos 9 that is 0x0B0A0908, what a read
    // with byte-order flag 0 must give.
    double LittleInt4(int pos) const
    {
        const std::uint32_t u = std::uint32_t(b[pos + 2]) << 24 | std::uint32_t(b[pos + 1]) << 16 |
                                std::uint32_t(b[pos]) << 8 | std::uint32_t(b[pos - 1]);
        return static_cast<std::int32_t>(u);
    }
};

const std::string Inf(400, '9');  // a literal too long for a double

// One "H" case: the text, whether evaluation should succeed, and the value Evaluate must return,
// which is 0 on failure.
struct HCase {
    std::string text;
    bool ok;
    double value;
};

TEST(SeisTrExpr, HeaderReads)
{
    const Header h;
    // A read fails when it would reach past byte 240. H(238,4) needs bytes 238 to 241 and
    // H(234,18) eight bytes from 234, while H(233,18) ends on 240. Positions below 1, beyond int
    // range or NaN also fail, as do huge codes, wrong argument counts and a lower-case "h".
    const HCase cases[] = {
        {"H(9,4)*2", true, 2 * h.BigInt4(9)},
        {"H(237,4)", true, h.BigInt4(237)},
        {"H(240,1)", true, double(239 - 256)},
        {"H(129,1)", true, -128},
        {"H(1,2)", true, 1},
        {"H(255/2,12)", true, double(126 * 256 + 127)},  // position truncated toward zero
        {"H(9,4.9)", true, h.BigInt4(9)},
        {"H(181,14)", true, 1.5},
        {"H(189,18)", true, 0.1},
        {"H(233,18)", true, h.BigDouble(233)},  // the last eight bytes
        {"H(201,24)", true, 100.0},
        {"H(211,4)", true, -2},
        {"H(241,0)", true, 0},  // a code without a value reads nothing
        {"H(5,3)", true, 0},
        {"H(238,4)", false, 0},
        {"H(234,18)", false, 0},
        {"H(0,1)", false, 0},
        {"H(-5,2)", false, 0},
        {"H(241,1)", false, 0},
        {"H(2147483647,4)", false, 0},
        {"H(2147483648,1)", false, 0},
        {"H(-2147483649,1)", false, 0},
        {"H(" + Inf + ",1)", false, 0},
        {"H(clamp(" + Inf + ",0,1),1)", false, 0},  // NaN position
        {"H(1,10000000000)", false, 0},
        {"H(1)", false, 0},
        {"H(1,2,3)", false, 0},
        {"H(&x, 1)", false, 0},
        {"h(1,1)", false, 0},
    };
    // Each case gets a fresh expression, so an error from one cannot carry into the next.
    for (const HCase& c : cases) {
        SeisTrExpr e(QString::fromStdString(c.text));
        // The arguments after the length are the byte-order flag, N and L; flag 1 reads
        // big-endian, as ByteOrderAndLength shows.
        e.setHdr(h.b, HdrLen, 1, 1, 100);
        // The value is checked even in failing cases, since a failed evaluation must return 0.
        const double v = e.Evaluate();
        EXPECT_EQ(e.Error(), !c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(SeisTrExpr, ByteOrderAndLength)
{
    const Header h;
    SeisTrExpr e("H(9,4)");
    e.setHdr(h.b, HdrLen, 0, 1, 1);
    EXPECT_EQ(e.Evaluate(), h.LittleInt4(9));
    e.setHdr(h.b, HdrLen, 1, 1, 1);
    EXPECT_EQ(e.Evaluate(), h.BigInt4(9));
    ASSERT_FALSE(e.Error());
    // A shorter bound header moves the limit.
    e.setHdr(h.b, 12, 1, 1, 1);
    EXPECT_EQ(e.Evaluate(), h.BigInt4(9));
    e.setExprString("H(10,4)");
    e.setHdr(h.b, 12, 1, 1, 1);
    EXPECT_EQ(e.Evaluate(), 0.0);
    EXPECT_TRUE(e.Error());
}

TEST(SeisTrExpr, EmptyAndUnparsableTexts)
{
    // Each text fails for its own reason: nothing to evaluate, a dangling operator, a wrong
    // argument count, a non-ASCII character outside a comment, assignment to a constant, or an
    // unknown function.
    const char* bad[] = {"", "   ", "# only a comment", "1 +", "sin(1,2)", "1 \xC3\xA9", "PI = 1", "unknown(1)"};
    for (const char* t : bad) {
        SeisTrExpr e(QString::fromUtf8(t));
        EXPECT_TRUE(e.Error()) << t;
        EXPECT_EQ(e.Evaluate(), 0.0) << t;
        EXPECT_EQ(e.ExprString(), QString::fromUtf8(t));
        // A successful re-parse clears the error on the same object.
        e.setExprString("1+1");
        EXPECT_FALSE(e.Error()) << t;
        EXPECT_EQ(e.Evaluate(), 2.0) << t;
    }
    // A default-constructed expression has an empty text, so it starts in error.
    SeisTrExpr def;
    EXPECT_TRUE(def.Error());
    EXPECT_EQ(def.Evaluate(), 0.0);
    EXPECT_EQ(def.oldValue, 0.0);
    EXPECT_TRUE(def.ExprString().isEmpty());

    // A non-ASCII character is fine inside a comment.
    SeisTrExpr c(QString::fromUtf8("1 # \xC3\xA9t\xC3\xA9"));
    EXPECT_FALSE(c.Error());
    EXPECT_EQ(c.Evaluate(), 1.0);

    // The text ends at its first NUL.
    SeisTrExpr nul(QString::fromUtf8("1+1\0$$", 6));
    EXPECT_FALSE(nul.Error());
    EXPECT_EQ(nul.Evaluate(), 2.0);
    SeisTrExpr onlyNul(QString(QChar(0)));
    EXPECT_TRUE(onlyNul.Error());
}

TEST(SeisTrExpr, ErrorIsStickyUntilTheNextParse)
{
    const Header h;
    SeisTrExpr e("H(1,1) + 1");
    EXPECT_FALSE(e.Error());
    // Before any header is bound "H" fails.
    EXPECT_EQ(e.Evaluate(), 0.0);
    EXPECT_TRUE(e.Error());
    // Binding a valid header does not clear the flag, so every evaluation keeps returning 0.
    for (int n = 1; n <= 3; ++n) {
        e.setHdr(h.b, HdrLen, 1, n, 3);
        EXPECT_EQ(e.Evaluate(), 0.0);
        EXPECT_TRUE(e.Error());
    }
    // Re-parsing the same text clears the flag and keeps the header bound in the loop, so H(1,1)
    // reads byte 0 and the result is 0 + 1.
    e.setExprString(e.ExprString());
    EXPECT_FALSE(e.Error());
    EXPECT_EQ(e.Evaluate(), 1.0);

    // H(211,4) is -2, so the square root fails at evaluation.
    SeisTrExpr neg("sqrt(H(211,4))");
    neg.setHdr(h.b, HdrLen, 1, 1, 1);
    EXPECT_EQ(neg.Evaluate(), 0.0);
    EXPECT_TRUE(neg.Error());
}

TEST(SeisTrExpr, TraceNumberAndCount)
{
    const Header h;
    SeisTrExpr e("N/L");
    e.setHdr(h.b, HdrLen, 1, 5, 10);
    EXPECT_EQ(e.Evaluate(), 0.5);

    // Assigning to N lasts only until the next setHdr sets N back to 3, so both evaluations give 3
    // + 10.
    SeisTrExpr a("N = N + 10");
    a.setHdr(h.b, HdrLen, 1, 3, 10);
    EXPECT_EQ(a.Evaluate(), 13.0);
    a.setHdr(h.b, HdrLen, 1, 3, 10);
    EXPECT_EQ(a.Evaluate(), 13.0);  // setHdr put N back

    SeisTrExpr big("L");
    big.setHdr(h.b, HdrLen, 1, 1, 5000000000LL);
    EXPECT_EQ(big.Evaluate(), 5e9);
}

TEST(SeisTrExpr, VariablesAndCopies)
{
    const Header h;
    // s is an unset variable starting at 0 that keeps its value between evaluations: 0 + 1, 1 + 2,
    // 3 + 3.
    SeisTrExpr e("s = s + N");
    const double want[] = {1, 3, 6};
    for (int n = 1; n <= 3; ++n) {
        e.setHdr(h.b, HdrLen, 1, n, 3);
        EXPECT_EQ(e.Evaluate(), want[n - 1]);
    }
    // oldValue is a plain field that Evaluate leaves alone; the copy below does not take it.
    e.oldValue = 42;

    // A copy takes the text and parses it afresh, with fresh variables, oldValue 0 and no header.
    SeisTrExpr copy(e);
    EXPECT_EQ(copy.ExprString(), e.ExprString());
    EXPECT_FALSE(copy.Error());
    EXPECT_EQ(copy.oldValue, 0.0);
    copy.setHdr(h.b, HdrLen, 1, 1, 3);
    EXPECT_EQ(copy.Evaluate(), 1.0);  // starts again from s = 0
    // Each goes on independently.
    e.setHdr(h.b, HdrLen, 1, 4, 4);
    EXPECT_EQ(e.Evaluate(), 10.0);
    copy.setHdr(h.b, HdrLen, 1, 2, 3);
    EXPECT_EQ(copy.Evaluate(), 3.0);
    EXPECT_EQ(e.oldValue, 42.0);

    // Re-parsing keeps the variables.
    e.setExprString("s");
    EXPECT_EQ(e.Evaluate(), 10.0);

    // A copy has no header bound, whatever the original had.
    SeisTrExpr reader("H(1,2)");
    reader.setHdr(h.b, HdrLen, 1, 1, 1);
    EXPECT_EQ(reader.Evaluate(), 1.0);
    SeisTrExpr readerCopy(reader);
    EXPECT_EQ(readerCopy.Evaluate(), 0.0);
    EXPECT_TRUE(readerCopy.Error());
    EXPECT_FALSE(reader.Error());
    // And an evaluation error does not carry over to a copy.
    SeisTrExpr again(readerCopy);
    EXPECT_FALSE(again.Error());
}

TEST(SeisTrExpr, AssignmentKeepsOwnState)
{
    const Header h;
    // a ends up with s = 5, a bound header with N = 7 and L = 9, and oldValue 3.
    SeisTrExpr a("s = 5");
    a.setHdr(h.b, HdrLen, 1, 7, 9);
    EXPECT_EQ(a.Evaluate(), 5.0);
    a.oldValue = 3;

    const SeisTrExpr b("s + H(1,2) + N + L");
    // b has no header, so the expected 5 + 1 + 7 + 9 shows that a kept its own variables and
    // header and took only b's text.
    a = b;
    EXPECT_EQ(a.ExprString(), b.ExprString());
    EXPECT_FALSE(a.Error());
    EXPECT_EQ(a.Evaluate(), 5.0 + 1 + 7 + 9);
    EXPECT_EQ(a.oldValue, 3.0);

    // Assignment re-parses, which clears an evaluation error.
    SeisTrExpr failing("1/0");
    EXPECT_EQ(failing.Evaluate(), 0.0);
    EXPECT_TRUE(failing.Error());
    failing = b;
    EXPECT_FALSE(failing.Error());

    SeisTrExpr& self = a;
    a = self;
    EXPECT_EQ(a.Evaluate(), 5.0 + 1 + 7 + 9);
}

TEST(SeisTrExpr, HeaderContextIsNotAVariable)
{
    const Header h;
    // These names resolve to ordinary unset variables, each 0, not to the bound header's fields.
    SeisTrExpr e("hdr + hdrLen + swap + oldValue");
    e.setHdr(h.b, HdrLen, 1, 1, 1);
    EXPECT_EQ(e.Evaluate(), 0.0);
    EXPECT_FALSE(e.Error());
    SeisTrExpr c("E + PI");
    EXPECT_EQ(c.Evaluate(), 2.718281828459045 + 3.141592653589793);
    // Constants cannot be assigned, so this fails when parsed.
    SeisTrExpr k("PI = 3");
    EXPECT_TRUE(k.Error());
}

TEST(SeisTrExpr, InMaps)
{
    const Header h;
    // operator[] on a missing key inserts a default-constructed entry, which is in error.
    QMap<QString, SeisTrExpr> map;
    map["CDP"] = SeisTrExpr("H(21,4) + 1");
    map.insert("FFID", SeisTrExpr("n = n + 1"));
    // Binding headers through this copy's iterator leaves the entries of map without a header, as
    // the last check shows.
    QMap<QString, SeisTrExpr> copy = map;  // shared, then detached on write
    for (auto it = copy.begin(); it != copy.end(); ++it)
        it.value().setHdr(h.b, HdrLen, 1, 1, 1);
    EXPECT_EQ(copy["CDP"].Evaluate(), h.BigInt4(21) + 1);
    // n counts up across evaluations of the same entry.
    EXPECT_EQ(copy["FFID"].Evaluate(), 1.0);
    EXPECT_EQ(copy["FFID"].Evaluate(), 2.0);
    EXPECT_TRUE(copy["missing"].Error());
    EXPECT_EQ(map["CDP"].Evaluate(), 0.0);  // the original map's entry has no header
}

} // namespace
