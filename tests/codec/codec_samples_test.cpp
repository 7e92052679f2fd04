// The table of SEG-Y sample codes and every form of its trace decoders.
#include "util2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using segysamples::Forms;

uint32_t bitsOf(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The stored value of a code, written out the obvious way: what the file
// classes have always read, and what every decoder must give bit for bit.
float reference(const SegySampleCode& row, const unsigned char* p, int flag)
{
    // Code 6 at one byte a sample is what older writers meant: signed bytes.
    const int code = row.code == 6 && row.bytes == 1 ? 8 : row.code;
    uint64_t w = 0;
    const int n = row.bytes;
    for (int k = 0; k < n; ++k)
        w = w << 8 | p[flag ? k : n - 1 - k];
    switch (code) {
    case 1: return ibmword2ieee(uint32_t(w));
    case 2: return float(int32_t(uint32_t(w)));
    case 3: return float(int16_t(uint16_t(w)));
    case 4: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case 5: {
        const uint32_t u = uint32_t(w);
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
    case 6: {
        double v;
        std::memcpy(&v, &w, 8);
        if (v > FLT_MAX && !std::isinf(v)) return FLT_MAX;
        if (v < -FLT_MAX && !std::isinf(v)) return -FLT_MAX;
        return float(v);
    }
    case 7: return float(int32_t(uint32_t(w) << 8) >> 8);
    case 8: return float(int8_t(w));
    case 9: return float(int64_t(w));
    case 10: return float(uint32_t(w));
    case 11: return float(uint16_t(w));
    case 12: return float(w);
    case 15: return float(uint32_t(w));
    case 16: return float(uint8_t(w));
    default: return 0.0f;
    }
}

// Big-endian bytes of an n-byte word.
Bytes bigEndian(uint64_t w, int n)
{
    Bytes b(static_cast<size_t>(n));
    for (int k = n - 1; k >= 0; --k, w >>= 8)
        b[size_t(k)] = uint8_t(w);
    return b;
}

uint64_t doubleBits(double d)
{
    uint64_t w;
    std::memcpy(&w, &d, 8);
    return w;
}

// Each type's extremes and the values at its edges, as big-endian words.
std::vector<uint64_t> extremes(int code)
{
    const uint64_t sign32 = 0x80000000u;
    switch (code) {
    case 1:  // zero fractions, the largest and smallest, beyond and below the single range
        return {0, sign32, 0x7F000000, 0x00FFFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x00000001, 0x80000001, 0x41100000,
                0x21100000, 0x20FFFFFF, 0x61100000, 0x60FFFFFF, 0x1B100000, 0x1A800000};
    case 2:
    case 10: return {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x01000001, 0xFFFFFF7F, 0x00FFFFFF, 0x7FFFFFC0};
    case 3:
    case 11: return {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x00FF, 0xFF00};
    case 4:
    case 5:  // NaNs with payloads, infinities, denormals, -0
        return {0, sign32, 0x7F800000, 0xFF800000, 0x7FC00001, 0xFFBFFFFF, 0x7F800001, 0x00000001, 0x807FFFFF,
                0x7F7FFFFF, 0xFF7FFFFF, 0x3F800000};
    case 6:
        return {doubleBits(0.0),
                doubleBits(-0.0),
                doubleBits(FLT_MAX),
                doubleBits(-double(FLT_MAX)),
                doubleBits(std::nextafter(double(FLT_MAX), 1e300)),
                doubleBits(-std::nextafter(double(FLT_MAX), 1e300)),
                doubleBits(DBL_MAX),
                doubleBits(-DBL_MAX),
                doubleBits(HUGE_VAL),
                doubleBits(-HUGE_VAL),
                0x7FF8000000000001,  // NaNs with payloads
                0xFFF0000000000001,
                0x7FF0000000000001,
                doubleBits(DBL_MIN),
                doubleBits(std::ldexp(1.0, -149)),
                doubleBits(std::ldexp(1.0, -150)),
                doubleBits(std::ldexp(3.0, -151)),
                doubleBits(0.1),
                0x0000000000000001};
    case 7:
    case 15: return {0, 1, 0x7FFFFF, 0x800000, 0xFFFFFF, 0x00FF00, 0xFF0001};
    case 8:
    case 16: return {0, 1, 0x7F, 0x80, 0xFF};
    case 9:
    case 12:  // the rounding edges of 24 bits at the top and in the middle
        return {0,
                1,
                0x7FFFFFFFFFFFFFFF,
                0x8000000000000000,
                0xFFFFFFFFFFFFFFFF,
                0x8000008000000000,
                0x8000008000000001,
                0x8000018000000000,
                0x7FFFFF4000000000,
                0x0000000001000001,
                0x0000000001000003,
                0xFFFFFFFFFEFFFFFF,
                0x0020000000000001,  // from 2^53, where a double no longer holds every integer
                0x0020000020000001,
                0x003FFFFFFFFFFFFF,
                0x0010000010000001};
    default: return {0, 0xFFFFFFFF};
    }
}

std::vector<Forms> formsHere()
{
    std::vector<Forms> f = {Forms::Plain};
    if (segysamples::widestForms() >= Forms::Avx2) f.push_back(Forms::Avx2);
    if (segysamples::widestForms() >= Forms::Avx512) f.push_back(Forms::Avx512);
    return f;
}

struct FormsGuard {
    ~FormsGuard() { segysamples::forceForms(segysamples::widestForms()); }
};

// The table itself: the rows in the order of their codes, the sizes and
// names the file classes have always had, code 6's one-byte reading as a row
// of its own, and codes outside it unknown.
TEST(SegySampleTable, RowsSizesAndNames)
{
    const struct {
        int code, bytes;
        const char* name;
    } want[] = {
        {1, 4, "IBM Float (32 bit)"},
        {2, 4, "Integer   (32 bit)"},
        {3, 2, "Integer   (16 bit)"},
        {4, 4, "Fixed point with gain (obsolete)(16 bit) - Not supported"},
        {5, 4, "IEEE Float(32 bit)"},
        {6, 8, "IEEE Float (64 bit)"},
        {6, 1, "Integer   (8 bit) - Non standard"},
        {7, 3, "Integer   (24 bit)"},
        {8, 1, "Integer   (8 bit)"},
        {9, 8, "Integer   (64 bit)"},
        {10, 4, "Unsigned Integer (32 bit)"},
        {11, 2, "Unsigned Integer (16 bit)"},
        {12, 8, "Unsigned Integer (64 bit)"},
        {13, 0, "Not used"},
        {14, 0, "Not used"},
        {15, 3, "Unsigned Integer (24 bit)"},
        {16, 1, "Unsigned Integer (8 bit)"},
    };
    int count = 0;
    const SegySampleCode* rows = segy_sample_rows(count);
    ASSERT_EQ(count, int(std::size(want)));
    for (int r = 0; r < count; ++r) {
        EXPECT_EQ(rows[r].code, want[r].code) << r;
        EXPECT_EQ(rows[r].bytes, want[r].bytes) << r;
        EXPECT_STREQ(rows[r].name, want[r].name) << r;
        EXPECT_EQ(&segy_sample_row(want[r].code, want[r].bytes), &rows[r]) << r;
    }
    EXPECT_EQ(segy_sample_max_code(), 16);
    EXPECT_EQ(segy_sample_bytes(6), 8);
    EXPECT_EQ(&segy_sample_row(6, 3), &segy_sample_row(6));  // no such reading: the code as it stands
    const Bytes b = {0xFF};
    EXPECT_EQ(segy_sample_row(6, 1).sample(b.data(), 1), -1.0f);
    for (int code : {0, -1, 17, 1000}) {
        EXPECT_EQ(segy_sample_bytes(code), 0) << code;
        EXPECT_STREQ(segy_sample_row(code).name, "Unknown") << code;
    }
}

// Every code in both byte orders: each type's extremes and random words,
// one sample at a time and in every form of the trace decoders, which give
// the same bits as the plain form and as the obvious decoding, over every
// length 0 to 70 and every start off alignment, writing nothing past n.
TEST(SegySampleTable, EveryFormEqualsThePlainOneBitForBit)
{
    FormsGuard restore;
    std::mt19937_64 rng(48);
    int count = 0;
    const SegySampleCode* rows = segy_sample_rows(count);
    std::vector<Forms> forms = formsHere();
    if (forms.size() < 3)
        std::printf("note: this processor has the forms up to %s only\n",
                    segysamples::formsName(segysamples::widestForms()));
    const int kMaxN = 70, kStarts = 8;  // starts 0 to 7 bytes past an 8-byte boundary
    const float guard = -12345.5f;
    for (int r = 0; r < count; ++r) {
        const SegySampleCode& row = rows[r];
        const int size = std::max(row.bytes, 1);
        const std::vector<uint64_t> edge = extremes(row.code == 6 && row.bytes == 1 ? 8 : row.code);
        for (int flag : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "code " << row.code << " (" << row.bytes << " bytes) flag " << flag);
            // The extremes first, in this byte order, then random words.
            Bytes all;
            for (uint64_t w : edge) {
                Bytes b = bigEndian(w, size);
                if (!flag)
                    std::reverse(b.begin(), b.end());
                all.insert(all.end(), b.begin(), b.end());
            }
            // Random words of every magnitude, so that each rounding step of
            // the wide integers and each exponent range meets some.
            const size_t words = all.size() / size_t(size);
            while (all.size() < size_t(size) * (kMaxN + kStarts + words)) {
                const uint64_t w = rng() >> (rng() % uint64_t(8 * size));
                const Bytes b = bigEndian(rng() % 2 ? w : ~w, size);
                all.insert(all.end(), b.begin(), b.end());
            }
            for (size_t k = 0; k < words; ++k) {
                const unsigned char* p = all.data() + k * size_t(size);
                ASSERT_EQ(bitsOf(row.sample(p, flag)), bitsOf(reference(row, p, flag)))
                    << "extreme " << k << " value " << reference(row, p, flag);
            }
            for (int start = 0; start < kStarts; ++start) {
                // The same words at every distance from an aligned address.
                std::vector<uint64_t> store(all.size() / 8 + 2);
                unsigned char* src = reinterpret_cast<unsigned char*>(store.data()) + start;
                std::memcpy(src, all.data(), all.size());
                for (int n = 0; n <= kMaxN; ++n) {
                    std::vector<float> plain;
                    for (Forms f : forms) {
                        segysamples::forceForms(f);
                        ASSERT_EQ(segysamples::forms(), f);
                        std::vector<float> out(size_t(n) + 2, guard);
                        row.samples(out.data() + 1, src, n, flag);
                        ASSERT_EQ(out[0], guard);
                        ASSERT_EQ(out[size_t(n) + 1], guard) << segysamples::formsName(f) << " n " << n;
                        if (f == Forms::Plain) {
                            for (int j = 0; j < n; ++j) {
                                const unsigned char* p = src + size_t(j) * size_t(row.bytes);
                                ASSERT_EQ(bitsOf(out[size_t(j) + 1]), bitsOf(reference(row, p, flag)))
                                    << "sample " << j << " of " << n << " start " << start;
                            }
                            plain = out;
                            continue;
                        }
                        ASSERT_EQ(std::memcmp(out.data(), plain.data(), out.size() * 4), 0)
                            << segysamples::formsName(f) << " n " << n << " start " << start;
                    }
                }
            }
        }
    }
}

} // namespace
