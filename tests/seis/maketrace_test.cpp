/*
 * Checks MakeTrace, which turns trace i of an open SEG-Y, CST or SU file into a SEG-Y trace in a
 * chosen byte order and sample format: a 240-byte header followed by 4 bytes per sample. The
 * helper make copies the returned buffer, frees it and checks its length, so each test can read
 * header fields with iFmt and samples with fx::get or ieee4. Sources are fx fixtures written to
 * the test directory and opened with openAs. When segyio is available, roundTrip writes whole
 * files from MakeTrace output and reads them back with that library, comparing header fields and
 * samples with Rh and Rs.
 */
#include "hdrdef.h"
#include "filetest.h"
#include "testdata.h"
#include "sgyfile.h"
#include "util2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#ifdef VEMLOR_HAVE_SEGYIO
extern "C" {
#include <segyio/segy.h>
}
#endif

namespace {

using fx::openAs;

// Bytes of one made trace; smp assumes the 4-byte samples that every tested output format has,
// starting right after the 240-byte header.
struct Trace {
    std::vector<unsigned char> b;
    const unsigned char* hdr() const { return b.data(); }
    const unsigned char* smp(int j) const { return b.data() + 240 + 4 * j; }
};

// Returns an empty Trace when MakeTrace gives null; the length check holds len to 240 + 4 x Ns
// whatever the source format, and to 0 on failure, and the buffer is freed here with delete[].
Trace make(SeisFile& f, long long i, int flag, int fmt)
{
    int len = -1;
    char* p = f.MakeTrace(len, i, flag, fmt, 0, 0);
    Trace t;
    if (p)
        t.b.assign(p, p + len);
    EXPECT_EQ(len, p ? 240 + 4 * f.Ns() : 0);
    delete[] p;
    return t;
}

// A source header with every byte set: the described fields must be copied
// field by field, the weighting factor and sample count replaced.
void patternHeader(int i, unsigned char* h, int flag)
{
    // Byte k gets k*13 + i + 1, cut to a byte, so neighbouring bytes and traces differ and a
    // misplaced copy shows.
    for (int k = 0; k < 240; ++k)
        h[k] = (unsigned char)(k * 13 + i + 1);
    // Weighting factor 0 at byte 169, and a marker at byte 73 that must come through unchanged.
    fx::put2(h, 169, 0, flag);
    fx::put4(h, 73, 123456789, flag);
    fx::put2(h, 115, 462, flag);  // not what the file holds
}

class MakeTraceTest : public fx::FileTest {};

TEST_F(MakeTraceTest, SegyHeadersAreCopiedFieldByFieldIntoBigEndian)
{
    for (int flag : {1, 0}) {
        SCOPED_TRACE(flag);
        fx::Sgy s;
        s.flag = flag;
        s.fmt = 1;
        s.ns = 12;
        s.header = [flag](int i, unsigned char* h) { patternHeader(i, h, flag); };
        s.sample = [](int i, int j) { return (i + 1) * (j - 5.5); };
        auto f = openAs<SgyFile>(write(fx::build(s), "a.sgy"));
        ASSERT_EQ(f->Nt(), 3);
        unsigned char* src = nullptr;
        ASSERT_EQ(f->ReadRawTrace(src, 2, false), f->traceSize);
        const Trace t = make(*f, 2, 1, 1);
        ASSERT_EQ(t.b.size(), 240u + 48);
        // Each described field with a positive format code, apart from the sample count and
        // weighting factor that MakeTrace replaces, reads the same in the big-endian output as in
        // the source of either byte order.
        for (const TrHdrDef& d : TraceHdrsSet.sets[1].list) {
            if (d.fmt <= 0 || d.name == "NSMP" || d.name == "TWF")
                continue;
            EXPECT_EQ(iFmt(d.fmt, t.hdr(), d.pos, 1), iFmt(d.fmt, src, d.pos, flag)) << d.name.toStdString();
        }
        // Bytes no definition describes come over too.
        for (int b = 1; b <= 240; ++b) {
            // Only a big-endian source keeps its raw bytes in place; bytes 115-116 and 169-170
            // hold the replaced count and factor.
            if (flag == 1 && (b < 115 || b > 116) && (b < 169 || b > 170)) {
                EXPECT_EQ(t.hdr()[b - 1], src[b - 1]) << "byte " << b;
            }
        }
        EXPECT_EQ(fx::get4(reinterpret_cast<const char*>(t.hdr()), 73, 1), 123456789);
        // The count is the file's 12 samples, not the 462 the source header claims.
        EXPECT_EQ(iFmt(12, t.hdr(), 115, 1), 12.0);
        EXPECT_EQ(iFmt(2, t.hdr(), 169, 1), 0.0);
        for (int j = 0; j < 12; ++j)
            EXPECT_EQ(fx::get(t.smp(j), 1, 4, 1), fx::ibmWord(3 * (j - 5.5))) << j;
        delete[] src;
    }
}

TEST_F(MakeTraceTest, OneInBothSampleFormatsAndByteOrders)
{
    fx::Sgy s;
    s.fmt = 5;
    s.ns = 2;
    s.sample = [](int, int j) { return j == 0 ? 1.0 : -118.625; };
    auto f = openAs<SgyFile>(write(fx::build(s), "b.sgy"));
    struct {
        int flag, fmt;
        uint32_t one, other;  // the bytes of 1.0 and -118.625, first byte highest
    } cases[] = {
        {1, 5, 0x3F800000, 0xC2ED4000},
        {1, 1, 0x41100000, 0xC276A000},
        {0, 5, 0x0000803F, 0x0040EDC2},
        {0, 1, 0x00001041, 0x00A076C2},
    };
    // The flag 0 rows are the flag 1 rows with their bytes reversed; the header count and the
    // field at byte 1 follow the requested byte order too.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " fmt " << c.fmt);
        const Trace t = make(*f, 0, c.flag, c.fmt);
        ASSERT_EQ(t.b.size(), 248u);
        EXPECT_EQ(fx::get(t.smp(0), 1, 4, 1), c.one);
        EXPECT_EQ(fx::get(t.smp(1), 1, 4, 1), c.other);
        EXPECT_EQ(iFmt(12, t.hdr(), 115, c.flag), 2.0);
        EXPECT_EQ(iFmt(4, t.hdr(), 1, c.flag), 1.0);
    }
}

TEST_F(MakeTraceTest, WeightedSamplesAreWrittenWithAZeroFactor)
{
    fx::Sgy s;
    s.fmt = 5;
    s.ns = 3;
    s.header = [](int, unsigned char* h) { fx::put2(h, 169, 3, 1); };
    s.sample = [](int, int j) { return 8.0 * (j + 1); };
    auto f = openAs<SgyFile>(write(fx::build(s), "w.sgy"));
    // The stored 8, 16 and 24 with factor 3 are divided by 2^3, so the output holds 1, 2 and 3,
    // and its factor is 0 to match.
    const Trace t = make(*f, 1, 1, 5);
    ASSERT_FALSE(t.b.empty());
    EXPECT_EQ(iFmt(2, t.hdr(), 169, 1), 0.0);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(ieee4(t.smp(j), 1, 1), float(j + 1));
}

TEST_F(MakeTraceTest, TracesThatCannotBeReadGiveNothing)
{
    fx::Sgy s;
    const std::string path = write(fx::build(s), "c.sgy");
    auto f = openAs<SgyFile>(path);
    // The default fixture has 3 traces of 280 bytes (240 + 10 x 4), so indices 3 and -1 lie
    // outside it.
    EXPECT_TRUE(make(*f, 3, 1, 1).b.empty());
    EXPECT_TRUE(make(*f, -1, 1, 1).b.empty());
    // Truncated after opening: traces 0 and 1 stay whole, while trace 2 keeps only 100 of its 280
    // bytes.
    ASSERT_EQ(::truncate(path.c_str(), 3600 + 2 * 280 + 100), 0);
    EXPECT_TRUE(make(*f, 2, 1, 1).b.empty());  // short read
    EXPECT_FALSE(make(*f, 1, 1, 1).b.empty());
    // An inactive file gives nothing, even for a trace still whole on disk.
    f->setActive(false);
    EXPECT_TRUE(make(*f, 0, 1, 1).b.empty());
}

TEST_F(MakeTraceTest, CstSourceGivesItsSharedFieldsOnly)
{
    fx::Cst c;
    c.fmt = 1;
    c.lenMs = 4000;
    c.header = [](int i, unsigned char* h) {
        // Every byte set but the layout words (33-44) and the scale (49-52).
        for (int k = 0; k < 256; ++k)
            if ((k < 32 || k >= 44) && (k < 48 || k >= 52))
                h[k] |= 0x40;
        // Little-endian values at source bytes 5 and 13 come out at bytes 17 and 21 of the output,
        // -71 and 901 for trace 1.
        fx::put2(h, 5, -70 - i, 0);
        fx::put4(h, 13, 900 + i, 0);
        // Scale word 1 doubles each 16-bit word, as the first and last samples below show.
        fx::put4(h, 49, 1, 0);
    };
    c.word = [](int, int j) { return uint32_t(uint16_t(int16_t(j - 1000))); };
    auto f = openAs<CstFile>(write(fx::build(c), "d.cst"));
    ASSERT_EQ(f->Ns(), 2000);
    // 8240 bytes are 240 plus 2000 samples of 4 bytes.
    const Trace t = make(*f, 1, 1, 5);
    ASSERT_EQ(t.b.size(), 8240u);
    EXPECT_EQ(fx::get4(reinterpret_cast<const char*>(t.hdr()), 17, 1), -71);
    EXPECT_EQ(fx::get4(reinterpret_cast<const char*>(t.hdr()), 21, 1), 901);
    EXPECT_EQ(iFmt(12, t.hdr(), 115, 1), 2000.0);
    // Every byte outside the two copied fields and the sample count is zero: the filler bits set
    // in the source header do not come over.
    for (int b = 1; b <= 240; ++b) {
        if ((b < 17 || b > 24) && (b < 115 || b > 116)) {
            ASSERT_EQ(t.hdr()[b - 1], 0) << "byte " << b;
        }
    }
    EXPECT_EQ(ieee4(t.smp(0), 1, 1), -2000.0f);  // (0 - 1000) x 2^1
    EXPECT_EQ(ieee4(t.smp(1999), 1, 1), 1998.0f);
}

TEST_F(MakeTraceTest, SuSourceKeepsItsSamples)
{
    fx::Su s;
    s.flag = 0;
    auto f = openAs<SuFile>(write(fx::build(s), "e.su"));
    const Trace t = make(*f, 3, 1, 5);
    // 320 bytes are 240 plus 20 samples; the SU header's fields at 21 and 117 reappear at the same
    // bytes of the output.
    ASSERT_EQ(t.b.size(), 240u + 80);
    EXPECT_EQ(iFmt(4, t.hdr(), 21, 1), 503.0);
    EXPECT_EQ(iFmt(12, t.hdr(), 117, 1), 2000.0);
    EXPECT_EQ(ieee4(t.smp(6), 1, 1), 4.5f);
}

#ifdef VEMLOR_HAVE_SEGYIO

// Writes every trace of f with MakeTrace into a SEG-Y file after a text and a
// binary header built from f's, and reads it back with segyio.
void roundTrip(SeisFile& f, const std::string& out, int outFmt)
{
    // A 3200-byte text header of 0x40 bytes; hed.set builds the 400-byte binary header for outFmt
    // from the source's, and segyio must then find the source's sample count in it.
    QByteArray bytes(3200, char(0x40));
    BinHed hed;
    hed.set(1, outFmt, &f.hed);
    bytes.append(reinterpret_cast<const char*>(hed.img), 400);
    for (int i = 0; i < f.Nt(); ++i) {
        const Trace t = make(f, i, 1, outFmt);
        ASSERT_FALSE(t.b.empty());
        bytes.append(reinterpret_cast<const char*>(t.b.data()), int(t.b.size()));
    }
    fx::writeFile(QString::fromStdString(out), bytes);

    segy_file* fp = segy_open(out.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    std::vector<char> bin(static_cast<size_t>(segy_binheader_size()));
    ASSERT_EQ(segy_binheader(fp, bin.data()), SEGY_OK);
    const int ns = segy_samples(bin.data());
    ASSERT_EQ(ns, f.Ns());
    ASSERT_EQ(segy_format(bin.data()), outFmt);
    ASSERT_EQ(segy_set_format(fp, outFmt), SEGY_OK);
    const long trace0 = segy_trace0(bin.data());
    const int trsize = segy_trsize(outFmt, ns);
    int traces = 0;
    ASSERT_EQ(segy_traces(fp, &traces, trace0, trsize), SEGY_OK);
    // segyio counts the traces from trace0 and trsize, so a made trace of the wrong length would
    // change this count.
    ASSERT_EQ(traces, f.Nt());
    std::vector<char> th(SEGY_TRACE_HEADER_SIZE);
    std::vector<float> smp(static_cast<size_t>(ns));
    for (int i = 0; i < traces; ++i) {
        ASSERT_EQ(segy_traceheader(fp, i, th.data(), trace0, trsize), SEGY_OK);
        for (int field : {SEGY_TR_SEQ_LINE, SEGY_TR_ENSEMBLE, SEGY_TR_CROSSLINE, SEGY_TR_INLINE, SEGY_TR_DELAY_REC_TIME}) {
            int32_t v = 0;
            ASSERT_EQ(segy_get_field(th.data(), field, &v), SEGY_OK);
            // Each segyio field is looked up by the name the file's header definitions give it,
            // then compared with the value Rh returns for the source.
            const int idx = f.hdrDefs->index.value(
                field == SEGY_TR_SEQ_LINE ? "SEQWL" : field == SEGY_TR_ENSEMBLE ? "CDP" :
                field == SEGY_TR_CROSSLINE ? "XLINE#" : field == SEGY_TR_INLINE ? "INLINE#" : "DELRECT", -1);
            ASSERT_GE(idx, 0);
            EXPECT_EQ(double(v), f.Rh(i, idx)) << "trace " << i << " field " << field;
        }
        int32_t count = 0;
        segy_get_field(th.data(), SEGY_TR_SAMPLE_COUNT, &count);
        EXPECT_EQ(count, ns);
        ASSERT_EQ(segy_readtrace(fp, i, smp.data(), trace0, trsize), SEGY_OK);
        ASSERT_EQ(segy_to_native(outFmt, ns, smp.data()), SEGY_OK);
        const float* want = f.Rs(i);
        ASSERT_NE(want, nullptr);
        for (int j = 0; j < ns; ++j) {
            // IBM keeps 21 to 24 significant bits of an IEEE single.
            const float tol = outFmt == 1 ? std::fabs(want[j]) * 0x1p-20f : 0.0f;
            // For a sample of 70001 the tolerance is 70001 x 2^-20, about 0.067; IEEE output must
            // match exactly.
            ASSERT_NEAR(smp[size_t(j)], want[j], tol) << "trace " << i << " sample " << j;
        }
    }
    segy_close(fp);
}

TEST_F(MakeTraceTest, ATraceFileReadsBackInTheOtherLibrary)
{
    fx::Sgy s;
    s.flag = 0;
    s.fmt = 2;
    s.nt = 7;
    s.ns = 33;
    s.header = [](int i, unsigned char* h) {
        fx::put4(h, 21, 1000 + i, 0);
        fx::put4(h, 189, 7, 0);
        fx::put4(h, 193, -i, 0);
        fx::put2(h, 109, 12, 0);
    };
    // Samples up to about 210,000 in magnitude as little-endian 32-bit integers, with CDP, delay
    // and the fields at 189 and 193 set per trace for segyio to read.
    s.sample = [](int i, int j) { return (i - 3) * 70001 + j; };
    auto f = openAs<SgyFile>(write(fx::build(s), "src.sgy"));
    for (int fmt : {1, 5}) {
        SCOPED_TRACE(fmt);
        roundTrip(*f, dir.filePath(QString("out%1.sgy").arg(fmt)).toStdString(), fmt);
    }
    fx::Su su;
    auto g = openAs<SuFile>(write(fx::build(su), "src.su"));
    // An SU source goes through the same path into IBM output.
    roundTrip(*g, dir.filePath("outsu.sgy").toStdString(), 1);
}

TEST_F(MakeTraceTest, RealFilesReadBackInTheOtherLibrary)
{
    VEMLOR_REQUIRE_TESTDATA();
    const QDir data(vemlortest::testDataDir());
    const QStringList names = data.entryList({"*.sgy"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << "no SEG-Y file in " << data.path().toStdString();
    int done = 0;
    for (const QString& name : names) {
        auto f = openAs<SgyFile>(data.filePath(name).toStdString());
        // Files with no traces are skipped and not counted; done must reach exactly the 15 files
        // expected in the test data.
        if (f->Nt() == 0)
            continue;
        SCOPED_TRACE(name.toStdString());
        for (int fmt : {1, 5})
            roundTrip(*f, dir.filePath(QString("%1.%2").arg(name).arg(fmt)).toStdString(), fmt);
        ++done;
    }
    EXPECT_EQ(done, 15);
}

#endif

} // namespace
