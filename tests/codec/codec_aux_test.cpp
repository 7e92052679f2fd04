// Auxiliary utilities of the codec library: geometry, text scanning, hex and
// BCD, record-framed files, SEG-D probes, colour ramps and directories.
#include "util2.h"
#include "util2qt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

// A buffer whose bytes past `size` must stay untouched.
struct Guarded {
    // The buffer holds size bytes for the code under test plus eight guard bytes, all filled with
    // 'Z', so any write past size changes a guard byte.
    explicit Guarded(int size) : size(size), buf(size_t(size) + 8, 'Z') {}
    char* data() { return buf.data(); }
    // Only the eight guard bytes from index size onward are checked; bytes inside size may hold
    // anything.
    bool tailIntact() const
    {
        for (size_t i = size_t(size); i < buf.size(); ++i)
            if (buf[i] != 'Z') return false;
        return true;
    }
    int size;
    std::vector<char> buf;
};

// ---- geometry ---------------------------------------------------------------

TEST(AuxGeometry, PointInRange)
{
    // Each case is bounds a and b, the point x and the expected answer. The bounds may come in
    // either order and both ends are inclusive. A range of width zero such as 2..2 holds only x
    // equal to 2.
    struct C { double a, b, x; bool in; } cases[] = {
        {5, 1, 3, true}, {1, 5, 5, true}, {1, 5, 1, true}, {2, 2, 2.0001, false},
        {2, 2, 2, true}, {1, 5, 0.999, false}, {5, 1, 5.001, false}, {-1, -3, -2, true},
    };
    for (const C& c : cases) EXPECT_EQ(PointInRange(c.a, c.b, c.x), c.in) << c.a << " " << c.b << " " << c.x;
    // hypot2 gives the squared length, 3*3 + (-4)*(-4) = 25, with no square root taken.
    EXPECT_EQ(hypot2(3, -4), 25.0);
}

TEST(AuxGeometry, RectIntersection)
{
    // Each case gives two rectangles as corner pairs, with the corners in any order. The output is
    // the larger of the low edges and the smaller of the high edges. A shared corner still counts
    // as a hit, with x1 = x2. For the disjoint boxes {0,0,1,1} and {2,2,3,3} the call returns
    // false yet still writes 2, 2, 1, 1.
    struct C { int r[8]; bool hit; int out[4]; } cases[] = {
        {{0, 0, 10, 10, 12, 0, 5, 3}, true, {5, 0, 10, 3}},
        {{10, 10, 0, 0, 5, 3, 12, 0}, true, {5, 0, 10, 3}},
        {{0, 0, 1, 1, 1, 1, 2, 2}, true, {1, 1, 1, 1}},
        {{0, 0, 1, 1, 2, 2, 3, 3}, false, {2, 2, 1, 1}},
        {{0, 0, 10, 1, 3, -5, 4, 5}, true, {3, 0, 4, 1}},
    };
    for (const C& c : cases) {
        int x1, y1, x2, y2;
        const int* r = c.r;
        EXPECT_EQ(RectIntersection(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], x1, y1, x2, y2), c.hit);
        // All four outputs are compared in every case, so they must be written even on a miss.
        EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>(c.out, c.out + 4)));
    }
}

TEST(AuxGeometry, VertPtDist)
{
    // Each case is segment x1 y1 x2 y2, point, distance, foot of the perpendicular and where. The
    // foot lies on the infinite line, but the distance is to the nearest point of the segment. For
    // (-3,4) against (0,0)-(10,0) the foot is (-3,0), yet the distance is 5, to the endpoint
    // (0,0). where is 0 inside the segment, 1 before the first endpoint and 2 past the second, so
    // reversing the segment turns 1 into 2.
    struct C { double seg[4], p[2], dist, fx, fy; int where; } cases[] = {
        {{0, 0, 10, 0}, {5, 3}, 3, 5, 0, 0},
        {{0, 0, 10, 0}, {-3, 4}, 5, -3, 0, 1},
        {{10, 0, 0, 0}, {-3, 4}, 5, -3, 0, 2},
        {{0, 0, 10, 0}, {13, -4}, 5, 13, 0, 2},
        {{0, 0, 0, 10}, {2, 12}, std::sqrt(8.0), 0, 12, 2},
        {{0, 0, 4, 4}, {0, 4}, std::sqrt(8.0), 2, 2, 0},
    };
    for (const C& c : cases) {
        double fx = 99, fy = 99;
        int where = 99;
        const double d = VertPtDist(c.seg[0], c.seg[1], c.seg[2], c.seg[3], c.p[0], c.p[1], fx, fy, where);
        EXPECT_NEAR(d, c.dist, 1e-12);
        EXPECT_NEAR(fx, c.fx, 1e-12);
        EXPECT_NEAR(fy, c.fy, 1e-12);
        EXPECT_EQ(where, c.where);
        // The overload without outputs must return exactly the same distance.
        EXPECT_EQ(VertPtDist(c.seg[0], c.seg[1], c.seg[2], c.seg[3], c.p[0], c.p[1]), d);
    }
    // The sentinels 99, 98 and 97 show whether the outputs get written.
    double fx = 99, fy = 98;
    int where = 97;
    // Both ends at (1,1) define no line, so the call returns the distance to that point, sqrt(3*3
    // + 4*4) = 5, and leaves the outputs alone.
    EXPECT_EQ(VertPtDist(1, 1, 1, 1, 4, 5, fx, fy, where), 5.0);
    EXPECT_EQ(fx, 99);
    EXPECT_EQ(fy, 98);
    EXPECT_EQ(where, 97);
}

// ---- text -------------------------------------------------------------------

TEST(AuxText, Classes)
{
    // isnumeric accepts only decimal digits, so a minus sign fails, and the empty string counts as
    // numeric. is_str_empty holds for empty or whitespace-only text.
    struct C { const char* s; bool numeric, empty; } cases[] = {
        {"123", true, false}, {"", true, true}, {"12a", false, false},
        {"-1", false, false}, {" \t\r\n", false, true}, {" a ", false, false},
    };
    for (const C& c : cases) {
        EXPECT_EQ(isnumeric(c.s), c.numeric) << c.s;
        EXPECT_EQ(is_str_empty(c.s), c.empty) << c.s;
    }
}

TEST(AuxText, SkipAndGetto)
{
    // skipws returns the index of the first non-blank character at or after k. It returns -1 when
    // only blanks remain or when k lies outside the string. skipto returns the index just past the
    // next delimiter, so "a,b" gives 2, and -1 when none follows.
    EXPECT_EQ(skipws(0, "  \tab"), 3);
    EXPECT_EQ(skipws(2, "ab \r\n"), -1);
    EXPECT_EQ(skipws(5, "ab"), -1);
    EXPECT_EQ(skipws(-1, "ab"), -1);
    EXPECT_EQ(skipto(0, "a,b", ','), 2);
    EXPECT_EQ(skipto(2, "a,b", ','), -1);

    // Each case is start k, text, buffer size max, return value and copied text. getto returns the
    // index after the delimiter, or -1 when the text ends first; the rest is still copied, as with
    // "cd". It returns -2 when the field needs more than max-1 characters, keeping only what fits,
    // so "abcdef" in 4 bytes leaves "abc". With max 1 only the terminator fits, so even "a" gives
    // -2.
    struct C { int k; const char* s; int max, ret; const char* out; } cases[] = {
        {0, "abcdef,g", 4, -2, "abc"}, {0, "abc,", 4, 4, "abc"}, {0, "ab,cd", 8, 3, "ab"},
        {3, "ab,cd", 8, -1, "cd"},     {5, "ab,cd", 8, -1, ""},  {0, ",x", 8, 1, ""},
        {0, "abcdef", 3, -2, "ab"},    {0, "a,", 1, -2, ""},
    };
    for (const C& c : cases) {
        // The guard sits right after max bytes, so a copy that ignores max is caught by
        // tailIntact.
        Guarded g(c.max);
        EXPECT_EQ(getto(c.k, c.s, ',', g.data(), c.max), c.ret) << c.s << " k " << c.k;
        EXPECT_STREQ(g.data(), c.out);
        EXPECT_TRUE(g.tailIntact());
    }
}

TEST(AuxText, Tokens)
{
    using F = int (*)(int, const char*, char*, int);
    // Each case is tokenizer, start, text, buffer size, return value and token. The return is the
    // index just past the token, or -1 when no token remains. A token longer than the buffer is
    // cut to len-1 characters while the return still passes the whole token: "abcdef" in 4 bytes
    // gives "abc" and 6. gettokennm takes runs of digits. gettokenan passes blanks and commas and
    // stops at a semicolon. gettokenap passes "12 ", keeps "(" and stops at ")".
    struct C { F f; int k; const char* s; int len, ret; const char* out; } cases[] = {
        {gettoken, 0, "  ab cd", 16, 4, "ab"},   {gettoken, 4, "  ab cd", 16, 7, "cd"},
        {gettoken, 7, "  ab cd", 16, -1, ""},    {gettoken, 0, " \t ", 16, -1, ""},
        {gettoken, 0, "abcdef", 4, 6, "abc"},    {gettokennm, 0, "ab12c34", 16, 4, "12"},
        {gettokennm, 4, "ab12c34", 16, 7, "34"}, {gettokennm, 0, "abc", 16, -1, ""},
        {gettokenan, 0, " ,x1;y", 16, 4, "x1"},  {gettokenap, 0, "12 sin(x)", 16, 8, "sin(x"},
        {gettokenap, 6, "12 sin (x)", 16, 9, "(x"},
    };
    for (const C& c : cases) {
        Guarded g(c.len);
        EXPECT_EQ(c.f(c.k, c.s, g.data(), c.len), c.ret) << c.s << " k " << c.k;
        EXPECT_STREQ(g.data(), c.out);
        EXPECT_TRUE(g.tailIntact());
    }
}

TEST(AuxText, Substr)
{
    // Each case is text, start, count, buffer size and the results of the two overloads. The
    // overload taking the destination first counts start from 0 and returns the destination. The
    // overload taking it last counts start from 1, so start 0 or below yields "", and it returns 5
    // in every case here. Both stop at size-1 characters and give "" for a count of 0.
    struct C { const char* s; int start, count, size; const char* out0, *out1; } cases[] = {
        {"hello", 1, 3, 16, "ell", "hel"}, {"hello", 3, 10, 16, "lo", "llo"}, {"hello", 5, 2, 16, "", "o"},
        {"hello", 0, 5, 3, "he", ""},      {"hello", -1, 2, 16, "", ""},      {"hello", 2, 0, 16, "", ""},
        // A count below 0 stands for the string's length: the rest of s.
        {"hello", 2, -1, 16, "llo", "ello"}, {"hello", 1, -5, 3, "el", "he"},
    };
    for (const C& c : cases) {
        Guarded g(c.size);
        EXPECT_EQ(substr(g.data(), c.s, c.start, c.count, c.size), g.data());
        EXPECT_STREQ(g.data(), c.out0) << c.start << " " << c.count;
        EXPECT_TRUE(g.tailIntact());
        Guarded h(c.size);
        EXPECT_EQ(substr(c.s, c.start, c.count, h.data(), c.size), 5);
        EXPECT_STREQ(h.data(), c.out1) << c.start << " " << c.count;
        EXPECT_TRUE(h.tailIntact());
    }
}

TEST(AuxText, Numbers)
{
    int err = 0;
    // getlng and getdbl parse count characters from index start: "ab123cd" from 2 for 3 gives 123.
    // A count of INT_MAX reads to the end.
    EXPECT_EQ(getlng("ab123cd", 2, 3, &err), 123);
    EXPECT_EQ(getlng("  42", 0, INT_MAX, &err), 42);
    EXPECT_EQ(getdbl("x2.5e1y", 1, 5, &err), 25.0);
    EXPECT_EQ(err, 0);
    // A failed parse returns 0 and adds 1 to err rather than setting it, so err counts failures: 0
    // becomes 1 here and 4 becomes 5 below.
    EXPECT_EQ(getlng("abc", 0, 3, &err), 0);
    EXPECT_EQ(err, 1);
    err = 4;
    // Start 3 is the end of "1.5", so nothing is left to parse.
    EXPECT_EQ(getdbl("1.5", 3, 2, &err), 0.0);
    EXPECT_EQ(err, 5);
    // A count below 0 reads to the end of the string.
    err = 0;
    EXPECT_EQ(getlng("ab1234", 2, -1, &err), 1234);
    EXPECT_EQ(getdbl("x-0.25", 1, -3, &err), -0.25);
    EXPECT_EQ(err, 0);
}

TEST(AuxText, TrimCopyCompareSearch)
{
    // trim works in place and returns the trimmed text; carriage returns and newlines count as
    // whitespace.
    struct T { const char* in, *out; } trims[] = {
        {"\tab  ", "ab"}, {"   ", ""}, {"  a b \r\n", "a b"}, {"", ""}, {"x", "x"},
    };
    for (const T& t : trims) {
        std::string s = t.in;
        EXPECT_STREQ(trim(s.data()), t.out);
    }

    Guarded g(3);
    // strncpy1 copies at most n characters and at most size-1, then terminates, so with n 3 and
    // size 3 only "ab" fits.
    strncpy1(g.data(), "abcdef", 3, 3);
    EXPECT_STREQ(g.data(), "ab");
    EXPECT_TRUE(g.tailIntact());
    char d[8];
    strncpy1(d, "abcdef", 3, sizeof d);
    EXPECT_STREQ(d, "abc");
    // n below 0: the whole string, still within the destination.
    strncpy1(d, "abc", -1, sizeof d);
    EXPECT_STREQ(d, "abc");
    Guarded g2(4);
    strncpy1(g2.data(), "abcdef", -1, 4);
    EXPECT_STREQ(g2.data(), "abc");
    EXPECT_TRUE(g2.tailIntact());

    const char a[] = "abcd", b[] = "abxd";
    // The void-pointer overload compares only the first n bytes. The strings first differ at index
    // 2, so n 2 gives 0 and n 3 gives a negative result.
    EXPECT_EQ(strncmp(static_cast<const void*>(a), static_cast<const void*>(b), 2), 0);
    EXPECT_LT(strncmp(static_cast<const void*>(a), static_cast<const void*>(b), 3), 0);

    // buf has a zero byte at index 3, so a search that stopped there would miss "abc" at index 4.
    const char buf[] = {'x', 'x', 'a', 0, 'a', 'b', 'c'};
    // Each case is byte count n, pattern and expected offset, with -1 for none. With n 7 the
    // search runs past the zero byte. With n 6 it misses "abc", which would end at byte 7. An
    // empty pattern matches at 0. With n below 0, "abc" is never reached.
    struct M { int n; const char* str; int at; } ms[] = {
        {7, "abc", 4}, {6, "abc", -1}, {7, "abd", -1}, {7, "a", 2}, {7, "", 0}, {2, "xxa", -1},
        // n below 0: the text of buf up to its first zero byte.
        {-1, "xxa", 0}, {-1, "a", 2}, {-1, "abc", -1},
    };
    for (const M& m : ms) {
        const char* p = memstr(buf, m.n, m.str);
        EXPECT_EQ(p ? int(p - buf) : -1, m.at) << m.str << " n " << m.n;
        // strmem takes the same arguments in the other order and must return the same pointer.
        EXPECT_EQ(strmem(m.str, buf, m.n), p);
    }

    // is_month returns a month number from the first three letters, matched with case: "Dec" gives
    // 12 and "Jan" gives 1. "dec" and "Ja" give 0, while "Sept" still matches 9.
    struct Mo { const char* s; int m; } mons[] = {
        {"Dec 25", 12}, {"dec 25", 0}, {"Jan", 1}, {"Ja", 0}, {"", 0}, {"Sept", 9},
    };
    for (const Mo& m : mons) EXPECT_EQ(is_month(reinterpret_cast<const unsigned char*>(m.s)), m.m) << m.s;
    // month is zero-based, so index 4 is the fifth month.
    EXPECT_STREQ(month[4], "May");

    EXPECT_EQ(Sprintf("%d-%s", 3, "x"), "3-x");
    // The result is capped at 4095 characters, though "%5000d" would print 5000.
    EXPECT_EQ(Sprintf("%5000d", 1).size(), 4095u);
}

// ---- hex and BCD ------------------------------------------------------------

TEST(AuxHex, Digits)
{
    // hexc returns the i-th hex digit of the bytes, counted from 1 and upper case, so 0xAB gives
    // 'A' then 'B'. hexs takes count digits starting at digit from, so digits 2 to 4 are "BCD".
    const unsigned char b[] = {0xAB, 0xCD, 0x0f};
    EXPECT_EQ(std::string({hexc(b, 1), hexc(b, 2), hexc(b, 3), hexc(b, 4), hexc(b, 5), hexc(b, 6)}), "ABCD0F");
    char out[8];
    EXPECT_STREQ(hexs(b, 2, 3, out, sizeof out), "BCD");
    Guarded g(3);
    // A buffer of 3 holds only two digits and the terminator.
    EXPECT_STREQ(hexs(b, 1, 6, g.data(), 3), "AB");
    EXPECT_TRUE(g.tailIntact());

    // Both letter cases are accepted, and any other character maps to 0.
    struct D { char c; int v; } ds[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', 0}, {' ', 0}};
    for (const D& d : ds) EXPECT_EQ(hexc2byte(d.c), d.v) << d.c;
}

TEST(AuxHex, Numbers)
{
    // Each case is hex text, unsigned value and signed value. hex2uint reads at most 8 digits and
    // stops at the first non-hex character, so "123456789" keeps 0x12345678 and "1g2" gives 1.
    // hex2sint takes the sign from the top bit of the digits given, so "F" alone is -1 while "7F"
    // is 127.
    struct U { const char* s; uint32_t u; int32_t i; } us[] = {
        {"FF", 255, -1},           {"F", 15, -1},           {"7F", 127, 127},
        {"123456789", 0x12345678, 0x12345678}, {"", 0, 0}, {"ffffffff", 0xFFFFFFFFu, -1},
        {"80000000", 0x80000000u, INT_MIN},   {"1g2", 1, 1},
    };
    for (const U& u : us) {
        EXPECT_EQ(hex2uint(u.s), u.u) << u.s;
        EXPECT_EQ(hex2sint(u.s), u.i) << u.s;
    }
    // The 64-bit pair follows the same rules with 16 digits, so the seventeenth digit of the first
    // case is dropped.
    struct L { const char* s; uint64_t u; int64_t i; } ls[] = {
        {"0123456789abcdef0", 0x0123456789ABCDEFull, 0x0123456789ABCDEFll},
        {"FFFFFFFFFFFFFFFF", ~0ull, -1}, {"F", 15, -1}, {"8000000000000000", 1ull << 63, INT64_MIN},
        {"7FFFFFFFFFFFFFFF", uint64_t(INT64_MAX), INT64_MAX},
    };
    for (const L& l : ls) {
        EXPECT_EQ(hex2uint64(l.s), l.u) << l.s;
        EXPECT_EQ(hex2sint64(l.s), l.i) << l.s;
    }
    // The digits are the IEEE bit pattern. C2ED4000 has sign 1, exponent 0x85 for 2 to the 6th and
    // fraction 1.853515625, so 64 * 1.853515625 = 118.625, negated.
    EXPECT_EQ(hex2flt("3F800000"), 1.0f);
    EXPECT_EQ(hex2flt("C2ED4000"), -118.625f);
    EXPECT_EQ(hex2dbl("3FB999999999999A"), 0.1);

    // Each pair of digits is one character, and a trailing odd digit is dropped.
    EXPECT_STREQ(hex2ascii("4142434"), "ABC");
    // 5000 digits would make 2500 characters, but the result is capped at 2047.
    EXPECT_EQ(std::strlen(hex2ascii(std::string(5000, '7').c_str())), 2047u);
}

TEST(AuxHex, Bcd)
{
    // Each case is value, digit count n, byte size and the three bytes after the call, which start
    // as 0xEE. The lowest n digits of the magnitude are packed from the most significant end, so
    // 98765 with n 4 gives 87 65 and -42 gives 42. An odd count leaves the last low nibble
    // untouched (12 3E). Writing stops at size bytes, so 123456 with n 6 keeps 12 34, and size 0
    // writes nothing.
    struct C { int v, n, size; Bytes out; } cases[] = {
        {1234, 4, 2, {0x12, 0x34, 0xEE}},  {98765, 4, 2, {0x87, 0x65, 0xEE}}, {123, 3, 2, {0x12, 0x3E, 0xEE}},
        {-42, 2, 2, {0x42, 0xEE, 0xEE}},   {123456, 6, 2, {0x12, 0x34, 0xEE}}, {7, 2, 0, {0xEE, 0xEE, 0xEE}},
    };
    for (const C& c : cases) {
        Bytes b(3, 0xEE);
        int2bcd(c.v, b.data(), c.n, c.size);
        EXPECT_EQ(b, c.out) << c.v;
    }
    // setbcd sets one nibble, counted from 0 starting at the high half of byte 0, and only when
    // the index lies inside size bytes. Here 7 at index 3 fills the low half of byte 1 and 9 at
    // index 0 fills the high half of byte 0. Indexes 4 and -1 are ignored.
    Bytes b(2, 0);
    setbcd(b.data(), 7, 3, 2);
    setbcd(b.data(), 9, 0, 2);
    setbcd(b.data(), 5, 4, 2);
    setbcd(b.data(), 5, -1, 2);
    EXPECT_EQ(b, (Bytes{0x90, 0x07}));

    // Counted from 1, the digits are 1 2 3 4 5 6 F 1 2 3.
    const unsigned char d[] = {0x12, 0x34, 0x56, 0xF1, 0x23};
    // Four digits starting at the second give 2345.
    EXPECT_EQ(bcd_int_item(d, 2, 4), 2345);
    EXPECT_EQ(bcd_int_item(d, 1, 2), 12);
    // Digits 7 to 10 start with F, which is not decimal, so the result is -1.
    EXPECT_EQ(bcd_int_item(d, 7, 4), -1);

    // From the top down, the five high bits weigh 1, 2, 4, 8 and 8, so 0xF8 sums to 23. The low
    // three bits are ignored, so 0x07 gives 0.
    struct W { unsigned char b; float v; } ws[] = {
        {0x80, 1}, {0x40, 2}, {0x20, 4}, {0x10, 8}, {0x08, 8}, {0xF8, 23}, {0x07, 0},
    };
    for (const W& w : ws) EXPECT_EQ(bit5_bin_to_float(&w.b), w.v) << int(w.b);
}

TEST(AuxValues, I3AndIeeeRebuild)
{
    // i3 reads three bytes from a position counted from 1. With order 1 they are big-endian, so
    // position 2 gives 01 02 03 = 0x010203. With order 0 they are little-endian and shifted into
    // the upper 24 bits, so the same bytes give 0x03020100.
    const unsigned char b[] = {0x00, 0x01, 0x02, 0x03, 0x80};
    EXPECT_EQ(i3(b, 2, 1), 0x010203);
    EXPECT_EQ(i3(b, 2, 0), 0x03020100);
    EXPECT_EQ(i3(b, 3, 1), 0x020380);
    EXPECT_EQ(i3(b, 3, 0), int(0x80030200u));

    // Reinterprets a 32-bit pattern as a float without any numeric conversion.
    auto bits = [](uint32_t w) {
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    };
    // Normal values and zero pass through unchanged.
    EXPECT_EQ(ieee_to_ieee(1.0f), 1.0f);
    EXPECT_EQ(ieee_to_ieee(-118.625f), -118.625f);
    EXPECT_EQ(ieee_to_ieee(0.0f), 0.0f);
    // A zero exponent with a nonzero fraction is read as a normal number, so fraction 0.5 becomes
    // 1.5 times 2 to the -127th.
    EXPECT_EQ(ieee_to_ieee(bits(0x00400000)), std::ldexp(1.5f, -127));
    // An all-ones exponent gives an infinity of the same sign, even for the NaN pattern
    // 0xFFC00000.
    EXPECT_EQ(ieee_to_ieee(bits(0x7F800000)), INFINITY);
    EXPECT_EQ(ieee_to_ieee(bits(0xFFC00000)), -INFINITY);
}

// ---- colour ramp ------------------------------------------------------------

TEST(AuxPalette, MkVPalette)
{
    const unsigned int bw[] = {0x000000, 0xFFFFFF};
    const unsigned int rgb[] = {0xFF0000, 0x00FF00, 0x0000FF};
    const unsigned int grey[] = {0x000000, 0x0A0A0A};
    const unsigned int one[] = {0x123456};
    // Each case is stops, stop count, from, to, step and the expected colours. The count is (to -
    // from) / step cut to a whole number, so 1.9 gives one colour. Colours run evenly from the
    // first stop to the last with alpha 0xFF added and each channel truncated: black to white in
    // three steps gives 0x7F in the middle, and 0 to 0x0A in four gives 0, 3, 6, 10. A count below
    // 1, a reversed range, a zero step, a count of 1e12, no stops or a null array give an empty
    // list.
    struct C { const unsigned int* stops; int n; double from, to, step; QList<unsigned int> out; } cases[] = {
        {bw, 2, 0, 3, 1, {0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF}},
        {rgb, 3, 0, 5, 1, {0xFFFF0000, 0xFF7F7F00, 0xFF00FF00, 0xFF007F7F, 0xFF0000FF}},
        {grey, 2, 0, 2, 0.5, {0xFF000000, 0xFF030303, 0xFF060606, 0xFF0A0A0A}},
        {rgb, 3, 0, 1.9, 1, {0xFFFF0000}},
        {one, 1, 0, 3, 1, {0xFF123456, 0xFF123456, 0xFF123456}},
        {bw, 2, 0, 0.5, 1, {}},
        {bw, 2, 3, 0, 1, {}},
        {bw, 2, 0, 3, 0, {}},
        {bw, 2, 0, 0, 0, {}},
        {bw, 2, 0, 1e12, 1, {}},
        {bw, 0, 0, 3, 1, {}},
        {nullptr, 2, 0, 3, 1, {}},
    };
    for (const C& c : cases)
        EXPECT_EQ(MkVPalette(c.stops, c.n, c.from, c.to, c.step), c.out) << c.n << " " << c.to << " " << c.step;
}

// ---- directories ------------------------------------------------------------

void touch(const QString& path) { QFile f(path); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("x"); }

TEST(AuxDirs, EmptyExistsRemove)
{
    // The temporary tree is removed when tmp goes out of scope.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString t = tmp.path();
    QDir().mkpath(t + "/a");
    // An entry whose name starts with a dot is not counted, so a directory holding only .hidden is
    // still empty, while a subdirectory makes it non-empty.
    EXPECT_TRUE(IsDirEmpty(t + "/a"));
    touch(t + "/a/.hidden");
    EXPECT_TRUE(IsDirEmpty(t + "/a"));
    QDir().mkpath(t + "/a/sub");
    EXPECT_FALSE(IsDirEmpty(t + "/a"));
    EXPECT_TRUE(DirExists(t + "/a/sub"));
    EXPECT_FALSE(DirExists(t + "/nope"));
    EXPECT_TRUE(FileExists(t + "/a/.hidden"));
    EXPECT_FALSE(FileExists(t + "/a/none"));

    // Outside the tree: must survive links to it from inside.
    QDir().mkpath(t + "/out/keep");
    touch(t + "/out/keep/file");
    touch(t + "/out/f");
    QDir().mkpath(t + "/a/sub/deep");
    touch(t + "/a/sub/deep/x");
    touch(t + "/a/sub/ro");
    // A read-only file, a link to a directory outside, a link to a file outside and a dangling
    // link all have to be handled by the removal below.
    QFile::setPermissions(t + "/a/sub/ro", QFile::ReadOwner);
    ASSERT_TRUE(QFile::link(t + "/out/keep", t + "/a/sub/dirlink"));
    ASSERT_TRUE(QFile::link(t + "/out/f", t + "/a/filelink"));
    ASSERT_TRUE(QFile::link(t + "/gone", t + "/a/broken"));

    // RemoveDir deletes the whole tree, links included, without following a link into its target.
    // A second call on the vanished path still returns true.
    EXPECT_TRUE(RemoveDir(t + "/a"));
    EXPECT_FALSE(QFileInfo::exists(t + "/a"));
    EXPECT_TRUE(QFileInfo::exists(t + "/out/keep/file"));
    EXPECT_TRUE(QFileInfo::exists(t + "/out/f"));
    EXPECT_TRUE(RemoveDir(t + "/a"));

    // When the path itself is a link to a directory, only the link is removed and the target keeps
    // its contents.
    ASSERT_TRUE(QFile::link(t + "/out", t + "/rootlink"));
    EXPECT_TRUE(RemoveDir(t + "/rootlink"));
    EXPECT_FALSE(QFileInfo(t + "/rootlink").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(t + "/out/keep/file"));

    // Root ignores directory permissions, so the failure case can only be shown for other users.
    if (::geteuid() != 0) {
        QDir().mkpath(t + "/b/locked");
        touch(t + "/b/locked/f");
        // Without write permission on locked, its file cannot be unlinked, so RemoveDir must
        // report failure and leave the file in place.
        QFile::setPermissions(t + "/b/locked", QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(RemoveDir(t + "/b"));
        EXPECT_TRUE(QFileInfo::exists(t + "/b/locked/f"));
        // Restores write permission so the temporary directory can be cleaned up.
        QFile::setPermissions(t + "/b/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// ---- record-framed files ----------------------------------------------------

struct Rec {
    // Header fields are kept apart from data so a test can write a length that does not match the
    // bytes that follow.
    int32_t number, length;
    Bytes data;
};

void put32(Bytes& b, int32_t v)
{
    // Appends the value big-endian, most significant byte first.
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(uint32_t(v) >> s));
}

// Each record becomes an 8-byte header, number then length, followed by its data.
Bytes framed(const std::vector<Rec>& recs)
{
    Bytes b;
    for (const Rec& r : recs) {
        put32(b, r.number);
        put32(b, r.length);
        b.insert(b.end(), r.data.begin(), r.data.end());
    }
    return b;
}

class AuxFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    std::string write(const char* name, const Bytes& b)
    {
        const std::string p = (tmp.path() + "/" + name).toStdString();
        FILE* f = std::fopen(p.c_str(), "wb");
        // fwrite is skipped for an empty buffer, leaving a zero-length file.
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return p;
    }
    Bytes read(const std::string& p)
    {
        Bytes b;
        FILE* f = std::fopen(p.c_str(), "rb");
        for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
        return b;
    }
    QTemporaryDir tmp;
};

TEST_F(AuxFiles, WriteThenReadRecords)
{
    const std::string p = (tmp.path() + "/rec.bin").toStdString();
    const unsigned char a[] = {1, 2, 3, 4, 5}, c[] = {9};
    // The second pass reopens the same file for writing and must produce identical bytes, so
    // opening truncates the file and record numbers restart at 1.
    for (int pass = 0; pass < 2; ++pass) {  // the second file numbers from 1 again
        int fd = ltod_open(p.c_str(), 1);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ltod_write(fd, a, 5), 5);
        // A zero-length record with no data still gets its own number, 2.
        EXPECT_EQ(ltod_write(fd, nullptr, 0), 0);
        EXPECT_EQ(ltod_write(fd, c, 1), 1);
        // A negative length returns -1 and adds no record, since the expected file holds only
        // three.
        EXPECT_EQ(ltod_write(fd, c, -1), -1);
        ::close(fd);
        EXPECT_EQ(read(p), framed({{1, 5, {1, 2, 3, 4, 5}}, {2, 0, {}}, {3, 1, {9}}}));
    }
    EXPECT_TRUE(is_ltod(p.c_str()));

    int fd = ltod_open(p.c_str(), 0);
    ASSERT_GE(fd, 0);
    // ltod_nxln gives the next record's length without moving the position, which stays 0.
    EXPECT_EQ(ltod_nxln(fd), 5);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    unsigned char buf[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // Only 3 of the 5 bytes fit, and byte 3 stays 0xEE, yet the rest of the record is skipped: 8
    // header bytes plus 5 data bytes put the position at 13.
    EXPECT_EQ(ltod_read(fd, buf, 3), 3);
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{1, 2, 3, 0xEE}));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 13);
    EXPECT_EQ(ltod_read(fd, buf, 0), 0);
    // With a null buffer of size 0, the call returns the length 1 of record 3 and passes over it.
    EXPECT_EQ(ltod_read(fd, nullptr, 0), 1);
    // At the end of the file both calls give -2 and leave the buffer untouched.
    EXPECT_EQ(ltod_nxln(fd), -2);
    EXPECT_EQ(ltod_read(fd, buf, 8), -2);
    EXPECT_EQ(buf[3], 0xEE);
    ::close(fd);
}

TEST_F(AuxFiles, RecogniseRecordFiles)
{
    std::vector<Rec> ten;
    // Ten valid records of two zero bytes each.
    for (int i = 1; i <= 10; ++i) ten.push_back({i, 2, {0, 0}});
    std::vector<Rec> tenThenJunk = ten;
    // After ten good records comes a header claiming 999 bytes that are missing; this case is
    // still expected to pass.
    tenThenJunk.push_back({0, 999, {}});
    Bytes shortTail = framed({{1, 2, {0, 0}}});
    // One valid record followed by four bytes, too few for a header.
    shortTail.insert(shortTail.end(), {0, 0, 0, 2});

    struct C { const char* name; Bytes b; bool ok; } cases[] = {
        {"empty", {}, false},
        {"one", framed({{1, 3, {1, 2, 3}}}), true},
        {"ten", framed(ten), true},
        {"tenjunk", framed(tenThenJunk), true},
        {"number0", framed({{0, 1, {7}}}), false},
        {"negative", framed({{1, -1, {}}}), false},
        {"pastend", framed({{1, 4, {1, 2}}}), false},
        {"shorttail", shortTail, false},
        {"secondbad", framed({{1, 1, {7}}, {2, -5, {}}}), false},
    };
    for (const C& c : cases) {
        const std::string p = write(c.name, c.b);
        EXPECT_EQ(is_ltod(p.c_str()), c.ok) << c.name;
        const int fd = ltod_open(p.c_str(), 0);
        // ltod_open for reading succeeds exactly when is_ltod accepts the file, and it leaves the
        // position at 0.
        EXPECT_EQ(fd >= 0, c.ok) << c.name;
        if (fd >= 0) {
            EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
            ::close(fd);
        }
    }
}

TEST_F(AuxFiles, BadRecordsRead)
{
    // Each case is file contents and the expected results of ltod_nxln and ltod_read. The file is
    // opened with plain open, so no check runs first. A negative length or a header cut short
    // gives -1 and -3. A length past the end is reported by ltod_nxln as 100, while ltod_read
    // gives -1. An empty file gives -2 for both.
    struct C { const char* name; Bytes b; int nxln, read; } cases[] = {
        {"negative", framed({{1, -7, {}}}), -1, -3},
        {"shortprefix", {0, 0, 0, 1}, -1, -3},
        {"truncated", framed({{1, 100, {1, 2, 3}}}), 100, -1},
        {"atend", {}, -2, -2},
    };
    for (const C& c : cases) {
        const int fd = ::open(write(c.name, c.b).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // The guard checks that ltod_read keeps to 8 bytes even when the header claims 100.
        Guarded g(8);
        EXPECT_EQ(ltod_nxln(fd), c.nxln) << c.name;
        EXPECT_EQ(ltod_read(fd, reinterpret_cast<unsigned char*>(g.data()), 8), c.read) << c.name;
        EXPECT_TRUE(g.tailIntact());
        ::close(fd);
    }
}

// A SEG-D general header of 64 bytes: BCD file number and format code, the
// count of additional header blocks in digit 23, and an extended file number
// in bytes 33-35.
Bytes segd(const char* file, const char* code, int blocks = 0, uint32_t ext = 0)
{
    Bytes h(64, 0);
    // Both strings are four hex characters placed nibble by nibble: the file number in nibbles 0
    // to 3 and the format code in 4 to 7. hexc2byte lets F stand for the nibble 15.
    for (int i = 0; i < 4; ++i) {
        setbcd(h.data(), hexc2byte(file[i]), i, 64);
        setbcd(h.data(), hexc2byte(code[i]), 4 + i, 64);
    }
    // Nibble 22 counted from 0 is digit 23 counted from 1.
    setbcd(h.data(), static_cast<unsigned char>(blocks), 22, 64);
    // The extended number goes big-endian into bytes 32 to 34, counted from 0.
    h[32] = static_cast<unsigned char>(ext >> 16);
    h[33] = static_cast<unsigned char>(ext >> 8);
    h[34] = static_cast<unsigned char>(ext);
    return h;
}

TEST(AuxSegd, GeneralHeader)
{
    // Each case is header, expected format code and file number. File number FFFF uses the
    // extended number only when the block count is above 0, and otherwise gives -1. Code 0200 is
    // accepted with file 5 but rejected when the file number is FFFF. Codes 9999 and 0016 give 0,
    // while the file number 1 is still written.
    struct C { Bytes h; int code, fileNo; } cases[] = {
        {segd("0012", "8058"), 8058, 12},   {segd("0003", "0042"), 42, 3},
        {segd("FFFF", "0015", 1, 0x010203), 15, 0x010203},
        {segd("FFFF", "0015", 0, 0x010203), 15, -1},
        {segd("0005", "0200"), 200, 5},     {segd("FFFF", "0200"), 0, -1},
        {segd("0001", "9999"), 0, 1},       {segd("0001", "0016"), 0, 1},
    };
    for (const C& c : cases) {
        // The sentinel 77 shows that the file number is written in every case.
        int fileNo = 77;
        EXPECT_EQ(is_segd_m(c.h.data(), fileNo), c.code);
        EXPECT_EQ(fileNo, c.fileNo);
    }
    // is_segd_format gives 1 for the codes listed here, 2 for the 8000-series ones and 0 for the
    // rest, so 36 is rejected while 8036 is accepted.
    for (int code : {15, 22, 24, 42, 44, 48, 58}) EXPECT_EQ(is_segd_format(code), 1);
    for (int code : {8015, 8022, 8024, 8036, 8038, 8042, 8044, 8048, 8058}) EXPECT_EQ(is_segd_format(code), 2);
    for (int code : {0, 8, 36, 200, 8016, -15}) EXPECT_EQ(is_segd_format(code), 0);
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Makes size spaces with four characters of text at offset 4.
Bytes label(const char* text, int size)
{
    Bytes b(size_t(size), ' ');
    std::memcpy(b.data() + 4, text, 4);
    return b;
}

TEST_F(AuxFiles, SegdFiles)
{
    const Bytes h = segd("0012", "8058");
    // The SS36 tag and 28 zero bytes put the header at offset 32, followed by padding.
    Bytes ss36 = cat({Bytes{'S', 'S', '3', '6'}, Bytes(28, 0), h, Bytes(96, 0)});
    // Each case is file contents, offset to probe from, expected code and file number. 63 bytes
    // are one short of a header, so that case gives 0 and file number 0.
    struct C { const char* name; Bytes b; long long offset; int code, fileNo; } cases[] = {
        {"plain", cat({h, Bytes(128, 0)}), 0, 8058, 12},
        {"short", h, 0, 8058, 12},
        {"tiny", Bytes(h.begin(), h.begin() + 63), 0, 0, 0},
        {"sd2", cat({label("SD2.", 128), h}), 0, 8058, 12},
        {"sd3", cat({label("SD3.", 128), h}), 0, 8058, 12},
        // 191 bytes: too short for a label, so the label is read as the header.
        {"sd2short", cat({label("SD2.", 128), Bytes(h.begin(), h.begin() + 63)}), 0, 0, 2020},
        {"ss36", ss36, 0, 8058, 12},
        {"offset", cat({Bytes(10, 0), h}), 10, 8058, 12},
    };
    for (const C& c : cases) {
        const std::string p = write(c.name, c.b);
        int fileNo = 77;
        EXPECT_EQ(is_segd_f(p.c_str(), fileNo, c.offset), c.code) << c.name;
        EXPECT_EQ(fileNo, c.fileNo) << c.name;
        fileNo = 77;
        // The QString overload must agree with the path overload.
        EXPECT_EQ(is_segd_f(QString::fromStdString(p), fileNo, c.offset), c.code) << c.name;
    }
    // Below 0 the probe starts at the current position, which it keeps.
    const int fd = ::open(write("cur", cat({Bytes(10, 0), h})).c_str(), O_RDONLY);
    ::lseek(fd, 10, SEEK_SET);
    int fileNo = 0;
    // Offset -1 probes from the current position 10 and restores it afterwards.
    EXPECT_EQ(is_segd_f(fd, fileNo, -1), 8058);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 10);
    // Offset 0 probes from the start, where the ten zero bytes are not a header.
    EXPECT_EQ(is_segd_f(fd, fileNo, 0), 0);
    ::close(fd);
}

TEST_F(AuxFiles, CheckRecordFile)
{
    const Bytes h = segd("0012", "8058");
    const Bytes h40(h.begin(), h.begin() + 40);
    // Each case is record-framed contents, expected result and file number. A 3200-byte first
    // record followed by a 400-byte one gives 1, while 399 bytes gives 0. A SEG-D header in the
    // first record gives its code, and 40 bytes of it are enough. An SD2 or SD3 label record adds
    // 10000, giving 18058 here, and an empty record in between is passed over. A label alone gives
    // 10000.
    struct C { const char* name; Bytes b; int result, fileNo; } cases[] = {
        {"segy", framed({{1, 3200, Bytes(3200, 0)}, {2, 400, Bytes(400, 0)}}), 1, 0},
        {"segd", framed({{1, 64, h}}), 8058, 12},
        {"segd40", framed({{1, 40, h40}}), 8058, 12},
        {"label", framed({{1, 128, label("SD2.", 128)}, {2, 0, {}}, {3, 64, h}}), 18058, 12},
        {"label3", framed({{1, 128, label("SD3.", 128)}, {2, 64, h}}), 18058, 12},
        {"labelonly", framed({{1, 128, label("SD2.", 128)}}), 10000, 0},
        {"small", framed({{1, 16, Bytes(16, 0)}}), 0, 0},
        {"negative", framed({{1, -64, {}}}), 0, 0},
        {"pastend", framed({{1, 64, Bytes(h.begin(), h.begin() + 40)}}), 0, 0},
        {"segynot", framed({{1, 3200, Bytes(3200, 0)}, {2, 399, Bytes(399, 0)}}), 0, 0},
    };
    for (const C& c : cases) {
        const std::string p = write(c.name, c.b);
        EXPECT_EQ(ck_ltod(p.c_str()), c.result) << c.name;
        const int fd = ::open(p.c_str(), O_RDONLY);
        ::lseek(fd, 3, SEEK_SET);
        int fileNo = 77;
        EXPECT_EQ(ck_ltod(fd, 0, &fileNo), c.result) << c.name;
        // The file number is written even when the result is 0.
        EXPECT_EQ(fileNo, c.fileNo) << c.name;
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3);
        ::close(fd);
    }
    const int fd = ::open(write("later", cat({Bytes(5, 0), framed({{1, 64, h}})})).c_str(), O_RDONLY);
    ::lseek(fd, 5, SEEK_SET);
    // Offset -1 probes from the current position 5, and a null file-number pointer is accepted.
    EXPECT_EQ(ck_ltod(fd, -1, nullptr), 8058);
    ::close(fd);
}

TEST_F(AuxFiles, FindPattern)
{
    // '?' matches any byte, since the placed copies hold x and y at those places.
    const char pat[] = {'A', 'B', '?', '?', 'C', 'D'};
    Bytes b(5000, 0);
    auto place = [&](size_t at) {
        b[at] = 'A', b[at + 1] = 'B', b[at + 2] = 'x', b[at + 3] = 'y', b[at + 4] = 'C', b[at + 5] = 'D';
    };
    place(1020);  // straddles the first block boundary
    place(4994);  // ends at the last byte
    const int fd = ::open(write("find", b).c_str(), O_RDONLY);
    // The result is an absolute offset, and the position is restored, here to 0.
    EXPECT_EQ(find_inf_f(fd, pat, 6), 1020);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    ::lseek(fd, 1021, SEEK_SET);
    // Starting at 1021 passes the first copy, and the position 1021 is kept.
    EXPECT_EQ(find_inf_f(fd, pat, 6), 4994);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 1021);
    ::lseek(fd, 4995, SEEK_SET);
    // From 4995 no complete copy remains.
    EXPECT_EQ(find_inf_f(fd, pat, 6), -1);
    ::lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(find_inf_f(fd, pat, 5), -1);
    ::close(fd);
}

} // namespace
