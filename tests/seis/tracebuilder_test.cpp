// The output trace builder's whole-block path (a block of stored traces
// rebuilt where it lies comes out as the trace-by-trace build), when it is
// taken, and the file header it writes before the traces.
#include "tracebuilder.h"

#include "filetest.h"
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

} // namespace
