// The output trace builder's whole-block path (a block of stored traces
// rebuilt where it lies comes out as the trace-by-trace build), when it is
// taken, the file header it writes before the traces, and values their
// output fields cannot hold.
#include "tracebuilder.h"

#include "filetest.h"
#include "hdrdef.h"
#include "sgyfile.h"
#include "util2.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fx::openAs;

class TraceBuilderTest : public fx::FileTest {};

const int kNs = 7;
const int kNt = 12;

// Traces of a pattern header, every third one weighted.
fx::Sgy patterned(int flag, int fmt)
{
    fx::Sgy s;
    s.flag = flag;
    s.fmt = fmt;
    s.ns = kNs;
    s.nt = kNt;
    s.header = [flag](int i, unsigned char* h) {
        for (int k = 4; k < 240; ++k)
            h[k] = (unsigned char)(k * 13 + i + 1);
        fx::put2(h, 115, 99, flag);
        fx::put2(h, 169, i % 3 == 1 ? 2 : 0, flag);
    };
    s.sample = [](int i, int j) { return i * 0.75 - j * 1.5; };
    return s;
}

TEST_F(TraceBuilderTest, ABlockRebuiltWhereItLiesIsTheTraceByTraceBuild)
{
    auto f = openAs<SgyFile>(write(fx::build(patterned(1, 5))));
    ASSERT_EQ(f->Nt(), kNt);
    TraceBuilder b(f.get(), f->hdrDefs, 5, 1);
    ASSERT_TRUE(b.blocks());
    const int ts = b.traceBytes();
    ASSERT_EQ(ts, 240 + 4 * kNs);
    std::vector<unsigned char> block(size_t(ts) * kNt);
    ASSERT_TRUE(b.readBlock(block.data(), 0, kNt));
    EXPECT_FALSE(b.readBlock(std::vector<unsigned char>(size_t(ts) * kNt).data(), 1, kNt)) << "past the end";
    for (int i = 0; i < kNt; ++i) {
        unsigned char* io = block.data() + size_t(i) * ts;
        b.rebuild(io, i);
        unsigned char* raw = nullptr;
        const int got = f->ReadRawTrace(raw, i, false);
        ASSERT_EQ(got, ts);
        std::vector<unsigned char> one(static_cast<size_t>(ts), 0);
        ASSERT_TRUE(b.build(one.data(), i, raw, got));
        EXPECT_EQ(std::vector<unsigned char>(io, io + ts), one) << "trace " << i;
        // Independent of both: the values the file reads.
        EXPECT_EQ(fx::get4(reinterpret_cast<const char*>(io), 1, 1), i + 1);
        EXPECT_EQ(fx::get2(reinterpret_cast<const char*>(io), 115, 1), kNs);
        EXPECT_EQ(fx::get2(reinterpret_cast<const char*>(io), 169, 1), 0);
        for (int j = 0; j < kNs; ++j)
            EXPECT_EQ(ieee4(io + 240, 4 * j + 1, 1), f->GetSample(j, raw)) << "trace " << i << " sample " << j;
        delete[] raw;
    }
}

TEST_F(TraceBuilderTest, BlocksOnlyForBigEndianIeeeSavedAsIeee)
{
    const struct {
        int flag, fmt, outFmt, outFlag;
        bool blocks;
    } cases[] = {
        {1, 5, 5, 1, true}, {0, 5, 5, 1, false}, {1, 1, 5, 1, false}, {1, 5, 1, 1, false}, {1, 5, 5, 0, false},
    };
    for (const auto& c : cases) {
        auto f = openAs<SgyFile>(write(fx::build(patterned(c.flag, c.fmt))));
        ASSERT_EQ(f->Nt(), kNt);
        EXPECT_EQ(TraceBuilder(f.get(), f->hdrDefs, c.outFmt, c.outFlag).blocks(), c.blocks)
            << c.flag << " " << c.fmt << " " << c.outFmt << " " << c.outFlag;
    }
    fx::Su su;
    auto s = openAs<SuFile>(write(fx::build(su), "f.su"));
    ASSERT_GT(s->Nt(), 0);
    EXPECT_FALSE(TraceBuilder(s.get(), s->hdrDefs, 5, 1).blocks());
}

TEST_F(TraceBuilderTest, TheFileHeaderIsTheTextInEbcdicAndTheBinaryHeaderWithTheOutputFormat)
{
    fx::Sgy s = patterned(0, 1);
    s.siUs = 2500;
    QByteArray text(3200, ' ');
    text.replace(0, 9, "C 1 HELLO");
    text[20] = '\x01';  // not printable: a blank
    asebdn(text.data(), text.constData(), 3200);
    s.text = text;
    auto f = openAs<SgyFile>(write(fx::build(s)));
    ASSERT_EQ(f->Nt(), kNt);
    for (int fmt : {5, 1}) {
        std::vector<unsigned char> h(TraceBuilder::kFileHeaderBytes, 0);
        TraceBuilder(f.get(), f->hdrDefs, fmt, 1).fileHeader(h.data());
        char back[3200];
        ebasdn(back, reinterpret_cast<const char*>(h.data()), 3200);
        QByteArray want(3200, ' ');
        want.replace(0, 9, "C 1 HELLO");
        EXPECT_EQ(QByteArray(back, 3200), want);
        const char* bin = reinterpret_cast<const char*>(h.data()) + 3200;
        EXPECT_EQ(fx::get2(bin, 25, 1), fmt);
        EXPECT_EQ(fx::get2(bin, 17, 1), 2500);
        EXPECT_EQ(fx::get2(bin, 21, 1), kNs);
    }
}

// The binary header and the first trace TraceBuilder writes for f.
struct Built {
    std::vector<unsigned char> head, trace;
    const char* bin() const { return reinterpret_cast<const char*>(head.data()) + 3200; }
    const char* hdr() const { return reinterpret_cast<const char*>(trace.data()); }
};

Built buildFirst(SeisFile* f, const TrHdrDefList* defs, long long i = 0)
{
    TraceBuilder b(f, defs, 5, 1);
    Built out;
    out.head.resize(size_t(b.headerBytes()));
    EXPECT_TRUE(b.fileHeader(out.head.data()));
    out.trace.resize(size_t(b.traceBytes()));
    unsigned char* raw = nullptr;
    const int got = f->ReadRawTrace(raw, 0, false);
    EXPECT_TRUE(b.build(out.trace.data(), i, raw, got));
    delete[] raw;
    return out;
}

// Samples per trace beyond 65,535 leave both 16-bit counts 0 and are given
// by the 32-bit count of revision 2, which an output of another revision
// becomes; a count that fits stays in both.
TEST_F(TraceBuilderTest, ACountTheSixteenBitWordsCannotHoldIsZeroThere)
{
    const struct {
        const char* what;
        int ns, revision;
        bool wide, longWord;
        int ns16;  // what the input holds at 3221-3222 beside a wide count
        int outRevision;
    } cases[] = {
        {"revision 2, wrapped 16-bit count", 70000, 2, true, false, 70000 % 65536, 2},
        {"revision 0, count at 3263-3266", 70000, 0, false, true, -1, 2},
        {"revision 0, the smallest count past 16 bits", 65536, 0, false, true, -1, 2},
        {"the largest count that fits", 65535, 0, false, false, -1, 0},
        {"revision 2, short", 7, 2, true, false, 7, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::Sgy s;
        s.fmt = 5;
        s.nt = 2;
        s.ns = c.ns;
        s.revision = c.revision;
        s.nsInWideWord = c.wide;
        s.nsInLongWord = c.longWord;
        s.ns16 = c.ns16;
        s.header = [](int, unsigned char* h) { fx::put2(h, 115, 70000 % 65536, 1); };
        auto f = openAs<SgyFile>(write(fx::build(s)));
        ASSERT_EQ(f->Ns(), c.ns);
        const Built o = buildFirst(f.get(), f->hdrDefs);
        const bool fits = c.ns <= 65535;
        EXPECT_EQ(uint16_t(fx::get2(o.hdr(), 115, 1)), fits ? c.ns : 0);
        EXPECT_EQ(uint16_t(fx::get2(o.bin(), 21, 1)), fits ? c.ns : 0);
        EXPECT_EQ(int(uchar(o.bin()[300])), c.outRevision);
        EXPECT_EQ(fx::get4(o.bin(), 69, 1), c.outRevision == 2 ? c.ns : 0);
    }
}

// A CST interval past 65,535 microseconds is 0 in the 16-bit word and given
// in the revision 2 extended interval; one that fits stays in the 16-bit word.
TEST_F(TraceBuilderTest, AnIntervalTheSixteenBitWordCannotHoldIsZeroThere)
{
    for (int siUs : {100000, 65536, 65535, 2000}) {
        SCOPED_TRACE(siUs);
        fx::Cst c;
        c.siUs = siUs;
        c.lenMs = 10 * siUs / 1000;
        auto f = openAs<CstFile>(write(fx::build(c), "f.cst"));
        ASSERT_EQ(f->Ns(), 10);
        const Built o = buildFirst(f.get(), f->hdrDefs);
        const bool fits = siUs <= 65535;
        EXPECT_EQ(uint16_t(fx::get2(o.bin(), 17, 1)), fits ? siUs : 0);
        EXPECT_EQ(int(uchar(o.bin()[300])), fits ? 0 : 2);
        EXPECT_EQ(ieee8(reinterpret_cast<const unsigned char*>(o.bin()), 73, 1), fits ? 0.0 : double(siUs));
        EXPECT_EQ(fx::get2(o.hdr(), 115, 1), 10);
    }
}

// Values converted into a narrower output field (a 32-bit word, the trace
// number) are written when they fit and as 0 when they do not.
TEST_F(TraceBuilderTest, AConvertedValueItsFieldCannotHoldIsZero)
{
    const struct {
        int stored;
        long long trace;
        int si, trcid;
    } cases[] = {
        {4000, 5, 4000, 6},
        {32767, 32766, 32767, 32767},
        {100000, 32767, 0, 0},
        {-32769, 70000, 0, 0},
    };
    TrHdrDefList defs;
    defs.append(TrHdrDef("SI", "interval in a 32-bit word", 4, 181, false));
    defs.append(TrHdrDef("TRCID", "the trace number", 0, 0, false));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " " << c.trace);
        fx::Sgy s;
        s.nt = 1;
        s.header = [&c](int, unsigned char* h) { fx::put4(h, 181, c.stored, 1); };
        auto f = openAs<SgyFile>(write(fx::build(s)));
        ASSERT_EQ(f->Nt(), 1);
        const Built o = buildFirst(f.get(), &defs, c.trace);
        EXPECT_EQ(fx::get2(o.hdr(), 117, 1), c.si);
        EXPECT_EQ(fx::get2(o.hdr(), 29, 1), c.trcid);
    }
}

} // namespace
