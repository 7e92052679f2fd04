// Which values a field of each value format holds: exactly those that sFmt
// stores and iFmt reads back as they were.
#include "util2.h"

#include <QString>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

struct Fit {
    int code;
    double v;
    bool holds;         // as it stands
    bool holdsTrunc;    // with the fraction dropped
};

const Fit kFits[] = {
    {1, 127, true, true},           {1, -128, true, true},          {1, 128, false, false},
    {1, -129, false, false},        {1, 12.7, false, true},         {1, 127.9, false, true},
    {1, -128.9, false, true},       {1, 128.5, false, false},
    {2, 32767, true, true},         {2, -32768, true, true},        {2, 32768, false, false},
    {2, -32769, false, false},      {2, -0.5, false, true},         {2, 70000, false, false},
    {12, 65535, true, true},        {12, 0, true, true},            {12, 65536, false, false},
    {12, -1, false, false},         {12, -0.5, false, true},        {12, 2.5, false, true},
    {4, 2147483647, true, true},    {4, -2147483648.0, true, true}, {4, 2147483648.0, false, false},
    {4, -2147483649.0, false, false}, {4, 0.25, false, true},       {4, 1e300, false, false},
    {14, FLT_MAX, true, true},      {14, -FLT_MAX, true, true},     {14, 3.5e38, false, false},
    {14, -3.5e38, false, false},    {14, 0.1, true, true},          {14, 1e-50, true, true},
    {24, FLT_MAX, true, true},      {24, -FLT_MAX, true, true},     {24, 3.5e38, false, false},
    {24, -3.5e38, false, false},    {24, -118.625, true, true},
    {18, DBL_MAX, true, true},      {18, -DBL_MAX, true, true},     {18, 0.1, true, true},
    {18, kInf, false, false},       {18, -kInf, false, false},
};

TEST(ValueFit, EachFormatAtItsLimitsAndOnePast)
{
    for (const Fit& f : kFits) {
        SCOPED_TRACE(testing::Message() << "code " << f.code << " value " << f.v);
        EXPECT_EQ(fmtHolds(f.code, f.v), f.holds);
        EXPECT_EQ(fmtHolds(f.code, f.v, true), f.holdsTrunc);
        // What a field holds it keeps: written and read back unchanged (a
        // single's fraction as the single has it).
        if (f.holds) {
            unsigned char buf[8] = {};
            for (int flag : {0, 1}) {
                sFmt(f.code, buf, 1, f.v, flag);
                const double want = f.code == 14 || f.code == 24 ? double(float(f.v)) : f.v;
                EXPECT_EQ(iFmt(f.code, buf, 1, flag), want) << flag;
            }
        }
    }
}

// Each row of the table is the code, name and size the rest of the program
// knows it by: the writer stores exactly size bytes at the position, in
// either byte order, and the ends of its range come back unchanged.
TEST(ValueFit, EachRowIsItsCodesNameSizeAndRange)
{
    for (int k = 0; k < NFMT; ++k) {
        const ValueFormat* f = valueFormat(_fcode[size_t(k)]);
        ASSERT_NE(f, nullptr) << k;
        EXPECT_EQ(f->code, _fcode[size_t(k)]);
        EXPECT_STREQ(f->name, _fname[size_t(k)]);
        for (int flag : {0, 1}) {
            for (double v : {f->lo, f->hi}) {
                SCOPED_TRACE(testing::Message() << "code " << f->code << " flag " << flag << " value " << v);
                unsigned char buf[12];
                std::memset(buf, 0xA5, sizeof buf);
                sFmt(f->code, buf, 3, v, flag);
                int changed = 0;
                for (int b = 0; b < int(sizeof buf); ++b) {
                    const bool inside = b >= 2 && b < 2 + f->size;
                    if (!inside) {
                        EXPECT_EQ(buf[b], 0xA5) << "byte " << b;
                    }
                    changed += inside && buf[b] != 0xA5;
                }
                EXPECT_GT(changed, 0);
                EXPECT_EQ(iFmt(f->code, buf, 3, flag), v);
                EXPECT_TRUE(fmtHolds(f->code, v));
            }
        }
    }
    for (int code : {0, -1, 3, 25, 99})
        EXPECT_EQ(valueFormat(code), nullptr) << code;
}

TEST(ValueFit, NotANumberAndCodesOutsideTheTableHoldNothing)
{
    for (int code : {1, 2, 12, 4, 14, 18, 24}) {
        EXPECT_FALSE(fmtHolds(code, kNan)) << code;
        EXPECT_FALSE(fmtHolds(code, kNan, true)) << code;
    }
    for (int code : {0, -1, -2, 3, 99}) {
        EXPECT_FALSE(fmtHolds(code, 0)) << code;
        EXPECT_EQ(fmtValues(code), QString()) << code;
    }
}

TEST(ValueFit, WordsForTheValuesOfEachFormat)
{
    EXPECT_EQ(fmtValues(1), "integers from -128 to 127");
    EXPECT_EQ(fmtValues(2), "integers from -32768 to 32767");
    EXPECT_EQ(fmtValues(12), "integers from 0 to 65535");
    EXPECT_EQ(fmtValues(4), "integers from -2147483648 to 2147483647");
    EXPECT_EQ(fmtValues(14), "values from -3.40282e+38 to 3.40282e+38");
    EXPECT_EQ(fmtValues(24), fmtValues(14));
    EXPECT_EQ(fmtValues(18), "finite values");
}

} // namespace
