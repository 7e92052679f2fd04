#include "util2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t bitsOf(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

float floatOf(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The IBM word (host order) that sibmf4 stores for v.
uint32_t ibmWordOf(float v)
{
    unsigned char b[4];
    sibmf4(b, 1, v);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

float fromIbmWord(uint32_t w)
{
    const unsigned char b[4] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
    return ibmf4(b, 1, 1);
}

TEST(Readers, ByteOrderAndSign)
{
    const unsigned char b12[] = {0x01, 0x02};
    EXPECT_EQ(i2(b12, 1, 1), 258);
    EXPECT_EQ(i2(b12, 1, 0), 513);
    const unsigned char ff[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(iFmt(2, ff, 1, 1), -1.0);
    EXPECT_EQ(iFmt(12, ff, 1, 1), 65535.0);
    EXPECT_EQ(iFmt(1, ff, 1, 1), -1.0);
    EXPECT_EQ(i1(ff, 1), 255);
    EXPECT_EQ(i4(ff, 1, 0), -1);
    EXPECT_EQ(ui4(ff, 1, 0), 0xFFFFFFFFu);
    const unsigned char w[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(i4(w, 1, 1), 0x12345678);
    EXPECT_EQ(i4(w, 1, 0), 0x78563412);
}

TEST(ValueFormats, TablesAndSizes)
{
    const int codes[] = {1, 2, 12, 4, 14, 18, 24};
    for (int i = 0; i < NFMT; ++i) EXPECT_EQ(_fcode[i], codes[i]);
    EXPECT_STREQ(_fname[0], "Integer 8-bit");
    EXPECT_STREQ(_fname[2], "Unsigned Integer 16-bit");
    EXPECT_STREQ(_fname[6], "IBM  Float 32-bit");
}

struct WriteCase {
    int code;
    double v;
    int flag;
    Bytes stored;
    double readBack;
};

TEST(ValueFormats, WritesAndReadsBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const WriteCase cases[] = {
        {2, -1.7, 1, {0xFF, 0xFF}, -1.0},
        {2, -1.7, 0, {0xFF, 0xFF}, -1.0},
        {12, 40000.0, 1, {0x9C, 0x40}, 40000.0},
        {12, 40000.0, 0, {0x40, 0x9C}, 40000.0},
        {1, -3.9, 1, {0xFD}, -3.0},
        {1, 300.0, 0, {0x2C}, 44.0},  // low 8 bits of 300
        {4, -2.5, 1, {0xFF, 0xFF, 0xFF, 0xFE}, -2.0},
        {4, 123456789.0, 0, {0x15, 0xCD, 0x5B, 0x07}, 123456789.0},
        // Outside the 32-bit range and NaN: the low bits of -2147483648.
        {4, 1e12, 1, {0x80, 0x00, 0x00, 0x00}, -2147483648.0},
        {4, -1e12, 0, {0x00, 0x00, 0x00, 0x80}, -2147483648.0},
        {4, nan, 1, {0x80, 0x00, 0x00, 0x00}, -2147483648.0},
        {2, 1e12, 1, {0x00, 0x00}, 0.0},
        {1, nan, 1, {0x00}, 0.0},
        {14, 1.5, 1, {0x3F, 0xC0, 0x00, 0x00}, 1.5},
        {14, 1.5, 0, {0x00, 0x00, 0xC0, 0x3F}, 1.5},
        {18, 0.1, 1, {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, 0.1},
        {18, 0.1, 0, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, 0.1},
        // IBM fields keep the field's byte order, so both orders read back.
        {24, 1.0, 1, {0x41, 0x10, 0x00, 0x00}, 1.0},
        {24, 1.0, 0, {0x00, 0x00, 0x10, 0x41}, 1.0},
        {24, -118.625, 0, {0x00, 0xA0, 0x76, 0xC2}, -118.625},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " v " << c.v << " flag " << c.flag);
        Bytes buf(c.stored.size() + 4, 0xAA);
        sFmt(c.code, buf.data(), 3, c.v, c.flag);  // an odd, unaligned position
        EXPECT_EQ(Bytes(buf.begin() + 2, buf.begin() + 2 + long(c.stored.size())), c.stored);
        EXPECT_EQ(buf[0], 0xAA);
        EXPECT_EQ(buf[1], 0xAA);
        EXPECT_EQ(buf[buf.size() - 2], 0xAA);
        EXPECT_EQ(buf.back(), 0xAA);
        EXPECT_EQ(iFmt(c.code, buf.data(), 3, c.flag), c.readBack);
    }
    // A value written as unsigned 16 bits reads back signed as its two's complement.
    unsigned char b[2];
    sFmt(12, b, 1, 40000.0, 1);
    EXPECT_EQ(iFmt(2, b, 1, 1), -25536.0);
}

TEST(ValueFormats, CodesOutsideTheTableReadZeroAndWriteNothing)
{
    for (int code : {0, -1, 3, 99, 8, 22}) {
        Bytes buf(12, 0x5A);
        EXPECT_EQ(iFmt(code, buf.data(), 1, 1), 0.0) << code;
        sFmt(code, buf.data(), 1, 12345.0, 1);
        EXPECT_EQ(buf, Bytes(12, 0x5A)) << code;
    }
}

TEST(Writers, RoundTripBothOrdersAtOddPosition)
{
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        Bytes buf(16, 0);
        si1(buf.data(), 3, char(-7));
        EXPECT_EQ(int8_t(i1(buf.data(), 3)), -7);
        si2(buf.data(), 3, short(-12345), flag);
        EXPECT_EQ(i2(buf.data(), 3, flag), -12345);
        EXPECT_EQ(ui2(buf.data(), 3, flag), 65536 - 12345);
        si4(buf.data(), 5, -19088744, flag);
        EXPECT_EQ(i4(buf.data(), 5, flag), -19088744);
        sieee4(buf.data(), 5, -3.25e-7f, flag);
        EXPECT_EQ(ieee4(buf.data(), 5, flag), -3.25e-7f);
        sieee8(buf.data(), 5, 6.02214076e23, flag);
        EXPECT_EQ(ieee8(buf.data(), 5, flag), 6.02214076e23);
    }
    // Flag 1 stores the most significant byte first.
    unsigned char b[4];
    si4(b, 1, 0x01020304, 1);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{1, 2, 3, 4}));
    si2(b, 1, 0x0102, 0);
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{2, 1}));
}

TEST(Swaps, ReverseBytes)
{
    EXPECT_EQ(swapi2(0x0102, 1), 0x0201);
    EXPECT_EQ(swapi2(-2, 0), 0xFFFE);
    EXPECT_EQ(swapi2(-2, 1), 0xFEFF);
    EXPECT_EQ(swapi4(0x01020304, 1), 0x04030201);
    EXPECT_EQ(swapi4(0x01020304, 0), 0x01020304);
    EXPECT_EQ(bitsOf(swapf4(floatOf(0x3F800000), 1)), 0x0000803Fu);
    EXPECT_EQ(bitsOf(swapf4(1.0f, 0)), 0x3F800000u);
    unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    swap2(b);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{2, 1, 3, 4, 5, 6, 7, 8}));
    swap4(b);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{4, 3, 1, 2, 5, 6, 7, 8}));
    swap8(b);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{8, 7, 6, 5, 2, 1, 3, 4}));
}

struct IbmCase {
    float ieee;
    uint32_t ibm;
};

TEST(Ibm, KnownBitPatterns)
{
    const IbmCase cases[] = {
        {1.0f, 0x41100000u},
        {-118.625f, 0xC276A000u},
        {100.0f, 0x42640000u},
        {0.5f, 0x40800000u},
        {-1.0f, 0xC1100000u},
        {16.0f, 0x42100000u},
        {0.0f, 0x00000000u},
    };
    for (const IbmCase& c : cases) {
        EXPECT_EQ(ibmWordOf(c.ieee), c.ibm) << c.ieee;
        EXPECT_EQ(fromIbmWord(c.ibm), c.ieee) << std::hex << c.ibm;
    }
    // 0.1 truncates (no rounding) to 40 19 99 99, which reads back as the single
    // nearest to 0x199999 / 2^24.
    EXPECT_EQ(ibmWordOf(0.1f), 0x40199999u);
    EXPECT_EQ(fromIbmWord(0x40199999u), float(double(0x199999) / 16777216.0));
    // Through the float-carrying forms, as bytes in memory.
    const float raw = ieee2ibm(-118.625f);
    unsigned char mem[4];
    std::memcpy(mem, &raw, 4);
    EXPECT_EQ(Bytes(mem, mem + 4), (Bytes{0xC2, 0x76, 0xA0, 0x00}));
    EXPECT_EQ(ibm2ieee(raw, 1), -118.625f);
    int words[2] = {int(bitsOf(1.0f)), int(bitsOf(-118.625f))};
    toibm(words, 2);
    std::memcpy(mem, &words[1], 4);
    EXPECT_EQ(Bytes(mem, mem + 4), (Bytes{0xC2, 0x76, 0xA0, 0x00}));
}

TEST(Ibm, ZeroFractionIsZeroWhateverTheExponent)
{
    for (uint32_t w : {0x00000000u, 0x41000000u, 0x7F000000u, 0x80000000u, 0xC5000000u}) {
        const float v = fromIbmWord(w);
        EXPECT_EQ(bitsOf(v), 0u) << std::hex << w;
    }
}

TEST(Ibm, RangeEdges)
{
    // Largest IBM magnitude lies beyond the single range: FLT_MAX, never infinity.
    EXPECT_EQ(fromIbmWord(0x7FFFFFFFu), FLT_MAX);
    EXPECT_EQ(fromIbmWord(0xFFFFFFFFu), -FLT_MAX);
    // Smallest normal IBM magnitude (16^-65) is far below the single range.
    EXPECT_EQ(fromIbmWord(0x00100000u), 0.0f);
    // 16^-35 = 2^-140 is a single denormal, exactly.
    EXPECT_EQ(fromIbmWord(0x1E100000u), std::ldexp(1.0f, -140));
    // Largest normal single and smallest normal single go through exactly.
    EXPECT_EQ(fromIbmWord(ibmWordOf(FLT_MIN)), FLT_MIN);
    EXPECT_EQ(ibmWordOf(FLT_MAX) & 0x7F000000u, 0x60000000u);
}

TEST(Ibm, ValuesThatAreNotNormalNumbers)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ibmWordOf(-0.0f), 0u);
    EXPECT_EQ(ibmWordOf(inf), 0x7FFFFFFFu);
    EXPECT_EQ(ibmWordOf(-inf), 0xFFFFFFFFu);
    EXPECT_EQ(ibmWordOf(std::numeric_limits<float>::quiet_NaN()), 0u);
    // Denormals become the IBM value they denote.
    for (float d : {std::ldexp(1.0f, -149), std::ldexp(3.0f, -140), std::ldexp(1.0f, -127)}) {
        EXPECT_EQ(fromIbmWord(ibmWordOf(d)), d) << d;
    }
}

TEST(Ibm, NormalNumbersRoundTripWithinTruncation)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
    std::uniform_int_distribution<int> ex(-120, 120);
    for (int i = 0; i < 20000; ++i) {
        const float v = std::ldexp(mant(rng), ex(rng));
        const float back = fromIbmWord(ibmWordOf(v));
        // Truncation to a hexadecimal fraction drops at most 3 bits.
        EXPECT_LE(std::fabs(back - v), std::fabs(v) * 8.0f * FLT_EPSILON) << v;
        EXPECT_LE(std::fabs(back), std::fabs(v));
    }
}

// The IEEE single of an IBM word computed the slow way: the exact value in
// double, clamped to the single range, rounded once.
float ibmReference(uint32_t w)
{
    const uint32_t f = w & 0xFFFFFF;
    if (f == 0) return 0.0f;
    const double mag = std::min(std::ldexp(double(f), 4 * int((w >> 24) & 0x7F) - 280), double(FLT_MAX));
    return float((w & 0x80000000u) ? -mag : mag);
}

TEST(Ibm, EveryExponentDecodesExactly)
{
    // Each of the 128 exponents with both signs and a spread of fractions,
    // normalised and not (IBM files hold both), in both byte orders.
    std::mt19937 rng(3);
    for (uint32_t se = 0; se < 256; ++se) {
        for (int k = 0; k < 64; ++k) {
            uint32_t f = rng() & 0xFFFFFF;
            f >>= (k % 24);  // leading zero nibbles and bits of every count
            const uint32_t w = se << 24 | f;
            const unsigned char be[4] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
            const unsigned char le[4] = {be[3], be[2], be[1], be[0]};
            ASSERT_EQ(bitsOf(ibmf4(be, 1, 1)), bitsOf(ibmReference(w))) << std::hex << w;
            ASSERT_EQ(bitsOf(ibmf4(le, 1, 0)), bitsOf(ibmReference(w))) << std::hex << w;
            float raw;
            std::memcpy(&raw, be, 4);
            ASSERT_EQ(bitsOf(ibm2ieee(raw, 1)), bitsOf(ibmReference(w))) << std::hex << w;
        }
    }
}

TEST(Ibm, WholeTraceDecodeEqualsSampleDecode)
{
    std::mt19937 rng(5);
    std::vector<uint32_t> words(4099);
    for (auto& w : words) w = rng();
    // Special words among the random ones: zeros, extremes, denormal results.
    const uint32_t special[] = {0, 0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x00100000u, 0x1E100000u, 0x41100000u};
    for (size_t i = 0; i < sizeof special / sizeof *special; ++i) words[i * 7] = special[i];
    Bytes raw(words.size() * 4);
    std::memcpy(raw.data(), words.data(), raw.size());
    for (int flag : {0, 1}) {
        std::vector<float> bulk(words.size()), ieeeBulk(words.size());
        ibmf4_n(bulk.data(), raw.data(), int(words.size()), flag);
        ieee4_n(ieeeBulk.data(), raw.data(), int(words.size()), flag);
        for (size_t i = 0; i < words.size(); ++i) {
            ASSERT_EQ(bitsOf(bulk[i]), bitsOf(ibmf4(raw.data(), int(4 * i + 1), flag))) << i << " flag " << flag;
            ASSERT_EQ(bitsOf(ieeeBulk[i]), bitsOf(ieee4(raw.data(), int(4 * i + 1), flag))) << i;
        }
    }
}

// Every sample format of SEG-Y: known big-endian bytes, their value as a
// float, and the same bytes reversed read little-endian; one sample at a
// time and a whole run from an odd address give the same.
TEST(SegySamples, KnownValuesOfEveryCodeInBothByteOrders)
{
    const float two31 = std::ldexp(1.0f, 31), two63 = std::ldexp(1.0f, 63);
    const struct {
        int code;
        Bytes be;
        float value;
    } cases[] = {
        {1, {0x41, 0x10, 0x00, 0x00}, 1.0f},
        {1, {0xC2, 0x76, 0xA0, 0x00}, -118.625f},
        {2, {0x80, 0x00, 0x00, 0x00}, -two31},
        {2, {0x7F, 0xFF, 0xFF, 0xFF}, two31},  // rounded to the nearest float
        {3, {0x80, 0x00}, -32768.0f},
        {3, {0x7F, 0xFF}, 32767.0f},
        {5, {0x3F, 0x80, 0x00, 0x00}, 1.0f},
        {5, {0xC2, 0xED, 0x40, 0x00}, -118.625f},
        // Doubles: beyond float precision, a plain one, beyond the float range.
        {6, {0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, 1.0f},
        {6, {0xC0, 0x5D, 0xA8, 0x00, 0x00, 0x00, 0x00, 0x00}, -118.625f},
        {6, {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, float(0.1)},
        {6, {0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, FLT_MAX},
        {6, {0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -FLT_MAX},
        {7, {0x80, 0x00, 0x00}, -8388608.0f},
        {7, {0x7F, 0xFF, 0xFF}, 8388607.0f},
        {7, {0xFF, 0xFF, 0xFE}, -2.0f},
        {7, {0x00, 0x01, 0x02}, 258.0f},
        {8, {0x80}, -128.0f},
        {8, {0x7F}, 127.0f},
        {9, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, -two63},
        {9, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, two63},
        {9, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, -2.0f},
        {9, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, 4294967296.0f},
        {10, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967296.0f},
        {10, {0x80, 0x00, 0x00, 0x00}, two31},
        {10, {0x00, 0x00, 0x01, 0x02}, 258.0f},
        {11, {0xFF, 0xFF}, 65535.0f},
        {11, {0x80, 0x00}, 32768.0f},
        {12, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, std::ldexp(1.0f, 64)},
        {12, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, two63},
        {12, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02}, 258.0f},
        {15, {0xFF, 0xFF, 0xFF}, 16777215.0f},
        {15, {0x80, 0x00, 0x00}, 8388608.0f},
        {15, {0x00, 0x01, 0x02}, 258.0f},
        {16, {0xFF}, 255.0f},
        {16, {0x80}, 128.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " value " << c.value);
        ASSERT_EQ(segy_sample_bytes(c.code), int(c.be.size()));
        Bytes le(c.be.rbegin(), c.be.rend());
        EXPECT_EQ(bitsOf(segy_sample(c.code, c.be.data(), 1)), bitsOf(c.value));
        EXPECT_EQ(bitsOf(segy_sample(c.code, le.data(), 0)), bitsOf(c.value));
        // A run of three at an odd address.
        for (int flag : {0, 1}) {
            const Bytes& one = flag ? c.be : le;
            Bytes run(1);
            for (int k = 0; k < 3; ++k) run.insert(run.end(), one.begin(), one.end());
            float out[3] = {7, 7, 7};
            segy_samples_n(c.code, out, run.data() + 1, 3, flag);
            for (float v : out) EXPECT_EQ(bitsOf(v), bitsOf(c.value)) << "flag " << flag;
        }
    }
    // The obsolete code 4 reads four bytes as a host single whatever the order.
    const Bytes host = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(segy_sample_bytes(4), 4);
    for (int flag : {0, 1}) {
        EXPECT_EQ(segy_sample(4, host.data(), flag), 1.0f);
        float out = 0;
        segy_samples_n(4, &out, host.data(), 1, flag);
        EXPECT_EQ(out, 1.0f);
    }
    // No other code has samples.
    const Bytes any = {0x41, 0x10, 0x00, 0x00, 0x41, 0x10, 0x00, 0x00};
    for (int code : {0, 13, 14, 17, -1, 256}) {
        EXPECT_EQ(segy_sample_bytes(code), 0) << code;
        EXPECT_EQ(segy_sample(code, any.data(), 1), 0.0f) << code;
        float out[2] = {7, 7};
        segy_samples_n(code, out, any.data(), 2, 1);
        EXPECT_EQ(out[0], 0.0f) << code;
        EXPECT_EQ(out[1], 0.0f) << code;
    }
}

} // namespace
