/*
 * Builds SU and CST files in memory with the fx fixtures, writes them through the FileTest fixture
 * and opens them with openAs as SuFile or CstFile. The tests check the derived layout, header
 * lookups, sample decoding with weighting and delay, and raw trace reads and writes. They also
 * check that both formats refuse edits to file headers they do not store, and that malformed files
 * stay inactive. The last test checks the fuzz seed CST files against the same reader.
 */
#include "filetest.h"
#include "sgyfile.h"
#include "util2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>

namespace {

using fx::openAs;

// Each test writes its built bytes under a name through the fixture's write(), which returns the
// path that openAs opens.
class SuCst : public fx::FileTest {};

TEST_F(SuCst, SuLayoutInBothByteOrders)
{
    // Both values of the SU flag are tried, and the reader's swap must equal the flag in each
    // case.
    for (int flag : {1, 0}) {
        SCOPED_TRACE(flag);
        fx::Su s;
        s.flag = flag;
        s.nt = 10;
        s.ns = 500;
        auto f = openAs<SuFile>(write(fx::build(s), "a.su"));
        ASSERT_TRUE(f->Active());
        EXPECT_EQ(f->typeName(), "SU");
        EXPECT_EQ(f->typeIdx(), 2);
        EXPECT_EQ(f->Nt(), 10);
        EXPECT_EQ(f->Ns(), 500);
        EXPECT_EQ(f->swap, flag);
        EXPECT_EQ(f->Jnk(), 0);
        EXPECT_EQ(f->format, 5);
        EXPECT_EQ(f->bytesPerSample, 4);
        // Derived as 240 header bytes plus 500 samples of 4 bytes: 240 + 2000 = 2240.
        EXPECT_EQ(f->traceSize, 2240);
        EXPECT_EQ(f->hdrLen, 240);
        EXPECT_DOUBLE_EQ(f->Si(), 0.002);
        EXPECT_EQ(f->txtEbcdic, 0);
        for (char c : f->txtHed)
            ASSERT_EQ(c, ' ');
        EXPECT_EQ(f->hed.flag, flag);
        EXPECT_EQ(f->hed.val(5), 2000);
        EXPECT_EQ(f->hed.val(7), 500);
        EXPECT_EQ(f->hed.val(9), 5);
        EXPECT_EQ(f->readOnly, 1);
        ASSERT_EQ(f->fmtNames.size(), 16);
        EXPECT_EQ(f->fmtNames[4], "IEEE Float(32 bit)");
        EXPECT_EQ(f->Co(), 500.0);
        EXPECT_EQ(f->ThCount(), 77);
        // The fixture numbers CDP from 500, the value Co() reports, so trace 7 has CDP 507.
        EXPECT_EQ(f->Th(7, "CDP"), 507.0);
        EXPECT_EQ(f->Rh(9, "NSMP"), 500.0);
        // The fixture's samples follow trace + sample/4, so trace 7, sample 499 gives 7 + 124.75.
        // The same rule gives 9.5 for Rs(9)[2] and 5 for sample 8 of trace 3.
        EXPECT_EQ(f->Tt(7).smp[499], float(7 + 499 / 4.0));
        EXPECT_EQ(f->Rs(9)[2], 9.5f);
        unsigned char* raw = nullptr;
        ASSERT_EQ(f->ReadRawTrace(raw, 3, false), 2240);
        // The raw buffer starts with the trace header, so byte 21 is trace 3's CDP, decoded in the
        // file's own byte order.
        EXPECT_EQ(fx::get4(reinterpret_cast<char*>(raw), 21, flag), 503);
        EXPECT_EQ(f->GetSample(8, raw), 5.0f);
        delete[] raw;
    }
}

TEST_F(SuCst, SuWeightingDelayAndHeaderWrites)
{
    fx::Su s;
    s.header = [](int i, unsigned char* h) {
        fx::put2(h, 169, i == 1 ? 2 : 0, 1);
        fx::put2(h, 109, 6, 1);
    };
    const std::string path = write(fx::build(s), "b.su");
    auto f = openAs<SuFile>(path);
    ASSERT_EQ(f->Nt(), 4);
    EXPECT_EQ(f->Tt(1).smp[4], 0.5f);  // (1 + 4/4) / 2^2
    f->useDelay = 1;
    // dly is not the header value as stored: the 6 written at byte 109 reads back as 3 once
    // useDelay is set.
    EXPECT_EQ(f->Tt(2).dly, 3);

    unsigned char* hdr = nullptr;
    ASSERT_EQ(f->ReadRawTrace(hdr, 2, true), 240);
    fx::put4(hdr, 9, 31, 1);
    EXPECT_EQ(f->WriteRawTrace(hdr, 2, true), 240);
    // Nt is 4, so the valid traces are 0 to 3 and trace 4 is refused with -1.
    EXPECT_EQ(f->WriteRawTrace(hdr, 4, true), -1);
    delete[] hdr;
    EXPECT_TRUE(f->Wh(3, "FFID", 44.0));
    const QByteArray b = fx::readFile(QString::fromStdString(path));
    // Both the raw header write and Wh reach the file at byte 9 of their traces. FFID resolves to
    // that same field, as the 44 in trace 3 shows.
    EXPECT_EQ(fx::get4(b.constData() + 2 * f->traceSize, 9, 1), 31);
    EXPECT_EQ(fx::get4(b.constData() + 3 * f->traceSize, 9, 1), 44);
}

// Neither format stores a text or binary file header. Both update calls must return false and
// leave the in-memory header, the text and the file bytes unchanged.
TEST_F(SuCst, NoFileHeadersToRewrite)
{
    fx::Su su;
    fx::Cst cst;
    const std::string paths[] = {write(fx::build(su), "c.su"), write(fx::build(cst), "c.cst")};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        std::unique_ptr<SgyFile> f;
        if (k == 0)
            f = openAs<SuFile>(paths[k]);
        else
            f = openAs<CstFile>(paths[k]);
        ASSERT_TRUE(f->Active());
        ASSERT_GT(f->Nt(), 0);
        const QByteArray before = fx::readFile(QString::fromStdString(paths[k]));
        const BinHed hed = f->hed;
        EXPECT_FALSE(f->UpdateTxtHed("some text"));
        QVector<QString> t;
        for (int i = 0; i < 31; ++i)
            t.append(f->hed.sval(i));
        // Only the first field is changed, so a refusal cannot come from unchanged input.
        t[0] = "12";
        EXPECT_FALSE(f->UpdateBinHed(t));
        EXPECT_EQ(std::memcmp(f->hed.img, hed.img, 400), 0);
        EXPECT_EQ(f->txtHed[0], ' ');
        EXPECT_EQ(fx::readFile(QString::fromStdString(paths[k])), before);
    }
}

// Three stray bytes leave the SU size off a whole number of traces. CST format 5 and a 999 µs
// interval are also rejected, and each leaves the file inactive.
TEST_F(SuCst, NotSuNotCst)
{
    fx::Su s;
    QByteArray b = fx::build(s);
    b.append("xyz");
    auto su = openAs<SuFile>(write(b, "d.su"));
    EXPECT_FALSE(su->Active());
    fx::Cst c;
    c.fmt = 5;
    auto cst = openAs<CstFile>(write(fx::build(c), "d.cst"));
    EXPECT_FALSE(cst->Active());
    c.fmt = 1;
    QByteArray fine = fx::build(c);
    fx::put4(fine.data(), 33, 999, 0);  // interval below 1 ms
    cst = openAs<CstFile>(write(fine, "e.cst"));
    EXPECT_FALSE(cst->Active());
}

TEST_F(SuCst, CstLayoutAndRawTraces)
{
    fx::Cst c;
    c.fmt = 1;
    c.siUs = 2000;
    c.lenMs = 4000;
    c.nt = 3;
    // With 4000 ms at 2000 µs, Ns is 2000 samples of 2 bytes. So traceSize is 256 + 4000 = 4256,
    // and traceStep rounds that up to the next multiple of 512: 9 × 512 = 4608.
    auto f = openAs<CstFile>(write(fx::build(c), "a.cst"));
    ASSERT_TRUE(f->Active());
    EXPECT_EQ(f->typeName(), "CST");
    EXPECT_EQ(f->typeIdx(), 3);
    EXPECT_EQ(f->Nt(), 3);
    EXPECT_EQ(f->Ns(), 2000);
    EXPECT_EQ(f->traceSize, 4256);
    EXPECT_EQ(f->traceStep, 4608);
    EXPECT_EQ(f->hdrLen, 256);
    EXPECT_EQ(f->swap, 0);
    EXPECT_DOUBLE_EQ(f->Si(), 0.002);
    EXPECT_EQ(f->hed.flag, 0);
    EXPECT_EQ(f->hed.val(5), 2000);
    EXPECT_EQ(f->hed.val(7), 2000);
    EXPECT_EQ(f->hed.val(9), 5);
    ASSERT_EQ(f->fmtNames.size(), 10);
    EXPECT_EQ(f->fmtNames[1], "BGN (16-bit)      ");
    EXPECT_EQ(f->fmtNames[2], "Native - Use IEEE folat 32 bit");
    EXPECT_EQ(f->fmtNames[9], "CVX format (Convex)");
    EXPECT_EQ(f->ThCount(), 66);
    EXPECT_EQ(f->Co(), 900.0);
    EXPECT_EQ(f->Th(2, "CDP"), 902.0);
    EXPECT_EQ(f->Th(1, "SP"), 71.0);
    EXPECT_EQ(f->Rh(1, "W-04"), 901.0);
    // CST samples follow trace × 10 + sample as a 16-bit value, so sample 5 of trace 1 gives 15
    // below.
    EXPECT_EQ(f->Tt(2).smp[1999], float(int16_t(2 * 10 + 1999)));

    unsigned char* raw = nullptr;
    ASSERT_EQ(f->ReadRawTrace(raw, 1, false), 4256);
    // Byte 13 of trace 1's raw header holds its CDP, 901, read big-endian.
    EXPECT_EQ(fx::get4(reinterpret_cast<char*>(raw), 13, 0), 901);
    EXPECT_EQ(f->GetSample(5, raw), 15.0f);
    delete[] raw;
    ASSERT_EQ(f->ReadRawTrace(raw, 2, true), 256);
    EXPECT_EQ(f->WriteRawTrace(raw, 2, true), 256);
    delete[] raw;
    EXPECT_TRUE(f->Wh(0, "CDP", -3.0));
    EXPECT_EQ(f->Rh(0, "CDP"), -3.0);
    // W-04 reads the same bytes as CDP, so writing CDP changes both.
    EXPECT_EQ(f->Rh(0, "W-04"), -3.0);
    f->useDelay = 1;
    EXPECT_EQ(f->Tt(1).dly, 0);
}

// Stored word, format, exponent p and the sample it decodes to.
struct CstSample {
    int fmt;
    uint32_t word;
    int p;
    float value;
};

// Formats 4 and 7 read every word as zero, whatever the exponent.
const CstSample kCstSamples[] = {
    {1, uint16_t(-5), 3, -40.0f},
    {1, 1234, 0, 1234.0f},
    {1, 7, -1, 3.5f},
    {2, 0x1238, 0, 37248.0f},
    {2, 0x1238, 2, 148992.0f},
    {2, 0xF238, 0, -221.0f * 128},  // the mantissa keeps its sign
    {2, 0x001F, 0, 1.0f},           // mantissa 1, e = 15
    {3, 0x40400000, 2, 12.0f},      // 3.0 x 2^2
    {8, 0x40400000, 2, 3.0f},       // not scaled
    {4, 0x40400000, 0, 0.0f},
    {7, 0x40400000, 0, 0.0f},
};

TEST_F(SuCst, CstSampleFormats)
{
    for (const CstSample& k : kCstSamples) {
        SCOPED_TRACE(testing::Message() << "format " << k.fmt << " word " << k.word << " p " << k.p);
        fx::Cst c;
        c.fmt = k.fmt;
        c.scale = k.p;
        // Every sample of every trace gets the same word, so the checked positions need not match.
        c.word = [&](int, int) { return k.word; };
        auto f = openAs<CstFile>(write(fx::build(c), "s.cst"));
        ASSERT_TRUE(f->Active());
        ASSERT_EQ(f->Ns(), 20);
        EXPECT_EQ(f->bytesPerSample, fx::cstBytes(k.fmt));
        EXPECT_EQ(f->Tt(1).smp[19], k.value);
        EXPECT_EQ(f->Rs(2)[0], k.value);
    }
}

// Extreme exponents must clamp to 0 or FLT_MAX rather than overflow to infinity or NaN.
TEST_F(SuCst, CstGarbageScalesStayFinite)
{
    for (int p : {INT32_MAX, INT32_MIN}) {
        fx::Cst c;
        c.fmt = 2;
        c.scale = p;
        c.word = [](int, int) { return 0x7FF0u; };
        auto f = openAs<CstFile>(write(fx::build(c), "g.cst"));
        ASSERT_TRUE(f->Active());
        const float v = f->Tt(0).smp[0];
        EXPECT_TRUE(v == 0.0f || v == FLT_MAX) << v;
    }
}

// With no samples, a trace is just its 256-byte header padded to one 512-byte step, and its header
// stays readable.
TEST_F(SuCst, CstWithoutSamples)
{
    fx::Cst c;
    c.lenMs = 0;
    auto f = openAs<CstFile>(write(fx::build(c), "z.cst"));
    ASSERT_TRUE(f->Active());
    EXPECT_EQ(f->Nt(), 3);
    EXPECT_EQ(f->Ns(), 0);
    EXPECT_EQ(f->traceStep, 512);
    Ttr t = f->Tt(1);
    EXPECT_NE(t.hdr, nullptr);
    EXPECT_EQ(t.ns, 0);
    EXPECT_EQ(f->Th(1, "CDP"), 901.0);
}

// The fuzz targets' seeds of fuzz/seeds are CST files to both recognition
// orders and to the reader, and between them have every sample format that
// the reader decodes and one it reads as zeros, one trace and a few hundred,
// and traces without samples.
TEST_F(SuCst, FuzzSeedsAreCstFiles)
{
    const QDir dir(QStringLiteral(VEMLOR_FUZZ_SEEDS));
    const QStringList names = dir.entryList({"*.cst"}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 5) << VEMLOR_FUZZ_SEEDS;
    std::set<int> formats;
    int fewestTraces = INT_MAX, mostTraces = 0, fewestSamples = INT_MAX;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const std::string path = dir.filePath(name).toStdString();
        EXPECT_EQ(open_kind(path.c_str()), SeisCst);
        EXPECT_EQ(list_kind(path.c_str()), SeisCst);
        auto f = openAs<CstFile>(path);
        ASSERT_TRUE(f->Active());
        ASSERT_GT(f->Nt(), 0);
        // The seeds carry no bytes past their last trace step.
        EXPECT_EQ((long long)f->Nt() * f->traceStep, QFileInfo(dir.filePath(name)).size());
        formats.insert(f->format);
        fewestTraces = std::min(fewestTraces, f->Nt());
        mostTraces = std::max(mostTraces, f->Nt());
        fewestSamples = std::min(fewestSamples, f->Ns());
        // Samples that decode to something, so that decoding is followed
        // through, except in the format that reads as zeros.
        bool nonZero = false;
        for (int i = 0; i < f->Nt(); ++i) {
            const Ttr t = f->Tt(i);
            ASSERT_NE(t.hdr, nullptr) << i;
            for (int j = 0; j < t.ns; ++j) {
                ASSERT_TRUE(std::isfinite(t.smp[j])) << i << " " << j;
                nonZero = nonZero || t.smp[j] != 0.0f;
            }
        }
        // A seed must decode to some nonzero sample exactly when it has samples and its format is
        // not 7.
        EXPECT_EQ(nonZero, f->Ns() > 0 && f->format != 7);
    }
    // Formats 1, 2, 3 and 8 decode, and format 7 is the one read as zeros.
    EXPECT_EQ(formats, (std::set<int>{1, 2, 3, 7, 8}));
    EXPECT_EQ(fewestTraces, 1);
    EXPECT_GE(mostTraces, 200);
    EXPECT_EQ(fewestSamples, 0);
}

} // namespace
