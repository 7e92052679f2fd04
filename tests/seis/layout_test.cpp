// Where a file's traces lie: recognition and opening agree on every layout,
// and SEG-Y revision 2 files (additional trace headers, a stated first trace
// offset) read as written.
#include "filetest.h"
#include "sgyfile.h"
#include "util2.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

using fx::openAs;

class LayoutTest : public fx::FileTest {};

QByteArray record(const QByteArray& text) { return text + QByteArray(3200 - int(text.size()), ' '); }

// Samples and CDP numbers of every trace, and the bytes of the additional
// headers, as a revision 2 fixture writes them.
fx::Sgy rev2(int flag, int add, int nt = 4, int ns = 6)
{
    fx::Sgy s;
    s.flag = flag;
    s.fmt = 5;
    s.ns = ns;
    s.nt = nt;
    s.revision = 2;
    s.addCount = add;
    s.addHdrs = add;
    s.header = [flag](int i, unsigned char* h) { fx::put4(h, 21, 700 + i, flag); };
    s.sample = [](int i, int j) { return i * 8 + j * 0.5 - 3; };
    return s;
}

// One table of files through recognition and opening together: the kind,
// the trace count and the surplus are the same on both sides, and are those
// the file was built with.
TEST_F(LayoutTest, RecognitionAndOpeningAgree)
{
    struct Case {
        const char* what;
        fx::Sgy s;
        SeisKind kind;
        int nt, jnk;
        int ns = 0, bps = 0;  // checked when not 0
    };
    auto plain = [](int nt, int junk, int fmt = 1) {
        fx::Sgy s;
        s.nt = nt;
        s.junk = junk;
        s.fmt = fmt;
        return s;
    };
    // Code 6 of one byte a sample (older writers): 4 traces of 250 bytes
    // are no whole number of 320-byte ones.
    fx::Sgy bytes6 = plain(4, 0, 6);
    bytes6.bytes6 = true;
    fx::Sgy bytes6Junk = bytes6;
    bytes6Junk.junk = 3;
    // 3 traces of 75 doubles are also 8 traces of 75 bytes.
    fx::Sgy doubles6 = plain(3, 0, 6);
    doubles6.ns = 75;
    // Revision 2: the samples at 3269-3272 override a 16-bit count that
    // differs; before revision 2 the 16-bit count holds.
    fx::Sgy wide = rev2(1, 0, 5, 4);
    wide.nsInWideWord = true;
    wide.ns16 = 7;
    fx::Sgy wideZero16 = rev2(0, 1, 5, 4);
    wideZero16.nsInWideWord = true;
    wideZero16.ns16 = 0;
    fx::Sgy wideRev1 = wide;
    wideRev1.revision = 1;
    // A -1 count with no end record: the traces follow the binary header.
    fx::Sgy extNoEnd = plain(3, 0);
    extNoEnd.extCount = -1;
    fx::Sgy longWord = plain(3, 0);
    longWord.nsInLongWord = true;
    // The 4-byte count of samples giving a trace no file class can hold.
    fx::Sgy huge = plain(0, 600);
    huge.nsInLongWord = true;
    huge.ns = 600000000;
    fx::Sgy bigTrace = plain(0, 500);
    bigTrace.nsInLongWord = true;
    bigTrace.ns = 0x10000000;
    bigTrace.fmt = 8;
    fx::Sgy ext = plain(4, 7);
    ext.extCount = 2;
    ext.ext = {record("C 1"), record("C 2")};
    fx::Sgy extVariable = plain(4, 0);
    extVariable.extCount = -1;
    extVariable.ext = {record("C 1"), record("((SEG: EndText))")};
    fx::Sgy extPast = plain(5, 0);
    extPast.extCount = 40;
    fx::Sgy m2 = rev2(1, 2, 5);
    m2.junk = 9;
    fx::Sgy negative = rev2(0, -3, 4);
    negative.addHdrs = 0;
    fx::Sgy offset = rev2(1, 1, 3);
    offset.lead = 1000;
    offset.firstOffset = 4600;
    fx::Sgy offsetPast = rev2(0, 1, 3);
    offsetPast.firstOffset = 1 << 30;
    // Traces larger than the file and an offset that would wrap around when
    // the room left after it is reckoned (found by fuzzing).
    fx::Sgy wrap = rev2(0, 16448, 0);
    wrap.junk = 2542;
    wrap.firstOffset = 0x4040404040404040ull;
    fx::Sgy rev1 = plain(3, 0);
    rev1.revision = 1;
    rev1.addCount = 2;  // not read before revision 2
    const Case cases[] = {
        {"whole traces", plain(3, 0), SeisSegy, 3, 0},
        {"surplus bytes", plain(3, 100), SeisSegy, 3, 100},
        {"no whole trace", plain(0, 250), SeisSegy, 0, 250},
        {"samples in the 4-byte count", longWord, SeisSegy, 3, 0},
        {"a trace beyond 2 GiB (600,000,000 samples at 63-66)", huge, SeisNone, 0, 0},
        {"a trace larger than the file", bigTrace, SeisSegy, 0, 500},
        {"two extended text headers", ext, SeisSegy, 4, 7},
        {"a -1 count", extVariable, SeisSegy, 4, 0},
        {"a count past the end", extPast, SeisSegy, 5, 0},
        {"revision 2, M = 2", m2, SeisSegy, 5, 9},
        {"revision 2, M < 0", negative, SeisSegy, 4, 0},
        {"revision 2, a first trace offset", offset, SeisSegy, 3, 0},
        {"revision 2, an offset past the end", offsetPast, SeisSegy, 3, 0},
        {"revision 1 with a count at 3507", rev1, SeisSegy, 3, 0},
        {"revision 2, traces larger than the file, a huge offset", wrap, SeisSegy, 0, 2542},
        {"IEEE doubles (6)", plain(3, 0, 6), SeisSegy, 3, 0, 10, 8},
        {"24-bit integers (7)", plain(3, 0, 7), SeisSegy, 3, 0, 10, 3},
        {"24-bit integers (7) and surplus bytes", plain(3, 5, 7), SeisSegy, 3, 5, 10, 3},
        {"64-bit integers (9)", plain(3, 0, 9), SeisSegy, 3, 0, 10, 8},
        {"unsigned 32-bit integers (10)", plain(3, 0, 10), SeisSegy, 3, 0, 10, 4},
        {"unsigned 16-bit integers (11)", plain(3, 0, 11), SeisSegy, 3, 0, 10, 2},
        {"unsigned 64-bit integers (12)", plain(3, 0, 12), SeisSegy, 3, 0, 10, 8},
        {"unsigned 24-bit integers (15)", plain(3, 0, 15), SeisSegy, 3, 0, 10, 3},
        {"unsigned 8-bit integers (16)", plain(3, 0, 16), SeisSegy, 3, 0, 10, 1},
        {"code 6 that holds only bytes", bytes6, SeisSegy, 4, 0, 10, 1},
        {"code 6 of bytes and surplus: doubles", bytes6Junk, SeisSegy, 3, 1003 - 960, 10, 8},
        {"code 6 whole at both sizes: doubles", doubles6, SeisSegy, 3, 0, 75, 8},
        {"revision 2, samples at 3269-3272, 7 at 3221-3222", wide, SeisSegy, 5, 0, 4, 4},
        {"revision 2, samples at 3269-3272, 0 at 3221-3222", wideZero16, SeisSegy, 5, 0, 4, 4},
        {"revision 1, a count at 3269-3272", wideRev1, SeisSegy, 4, 5 * 256 - 4 * 268, 7, 4},
        {"a -1 count and no end record", extNoEnd, SeisSegy, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write(fx::build(c.s), "agree.sgy");
        const SeisLayout l = segy_layout(path.c_str());
        int flag = -1, framed = -1, junk = -1;
        const int r = is_segy_f(path.c_str(), flag, framed, junk);
        auto f = openAs<SgyFile>(path);
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_EQ(open_kind(path.c_str()), c.kind);
        EXPECT_EQ(f->Active(), c.kind == SeisSegy);
        EXPECT_EQ(r == 0 ? SeisNone : SeisSegy, c.kind);
        if (c.kind == SeisNone)
            continue;
        EXPECT_EQ(flag, c.s.flag);
        EXPECT_EQ(r, c.jnk == 0 ? 1 : 2);
        EXPECT_EQ(junk, c.jnk);
        EXPECT_EQ(l.nt, c.nt);
        EXPECT_EQ(l.jnk, c.jnk);
        EXPECT_EQ(f->Nt(), c.nt);
        EXPECT_EQ(f->Jnk(), c.jnk);
        EXPECT_EQ(list_kind(path.c_str()), c.jnk == 0 ? SeisSegy : SeisNone);
        if (c.ns) {
            EXPECT_EQ(l.ns, c.ns);
            EXPECT_EQ(f->Ns(), c.ns);
        }
        if (c.bps) {
            EXPECT_EQ(l.bytesPerSample, c.bps);
            EXPECT_EQ(f->bytesPerSample, c.bps);
        }
        // The layout recognition gave opens the same file alike.
        SgyFile g;
        g.Open(path, l);
        EXPECT_EQ(g.Nt(), c.nt);
        EXPECT_EQ(g.Jnk(), c.jnk);
        EXPECT_EQ(g.traceSize, f->traceSize);
    }
}

// Revision 2 files with M = 1 and M = 3 additional headers, in both byte
// orders, with and without extended text headers, and with a first trace
// offset beyond the counted headers: traces, standard headers and samples
// as written; the additional headers are part of each stored trace.
TEST_F(LayoutTest, Revision2TracesHeadersAndSamplesAsWritten)
{
    struct Case {
        const char* what;
        int flag, add, records, lead;
    };
    const Case cases[] = {
        {"M 1, big-endian", 1, 1, 0, 0},
        {"M 1, little-endian", 0, 1, 0, 0},
        {"M 3, big-endian, two extended text headers", 1, 3, 2, 0},
        {"M 3, little-endian, one extended text header", 0, 3, 1, 0},
        {"M 1, big-endian, first trace 777 bytes after the headers", 1, 1, 1, 777},
        {"M 3, little-endian, first trace 5000 bytes after the headers", 0, 3, 0, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::Sgy s = rev2(c.flag, c.add, 5);
        s.extCount = c.records;
        for (int k = 0; k < c.records; ++k)
            s.ext.append(record("C 1 EXT " + QByteArray::number(k)));
        s.lead = c.lead;
        const long long first = 3600 + 3200LL * c.records + c.lead;
        if (c.lead)
            s.firstOffset = uint64_t(first);
        const QByteArray bytes = fx::build(s);
        auto f = openAs<SgyFile>(write(bytes, "rev2.sgy"));
        ASSERT_TRUE(f->Active());
        const int ts = 240 * (1 + c.add) + 4 * 6;
        EXPECT_EQ(f->traceSize, ts);
        EXPECT_EQ(f->layout.addHdrs, c.add);
        EXPECT_EQ(f->layout.firstTrace, first);
        EXPECT_EQ(f->textExt.records, c.records);
        EXPECT_EQ(f->Nt(), 5);
        EXPECT_EQ(f->Ns(), 6);
        EXPECT_EQ(f->Jnk(), 0);
        EXPECT_EQ(f->hdrLen, 240);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(f->Rh(i, "CDP"), 700 + i);
            EXPECT_EQ(f->Th(i, "CDP"), 700 + i);
            const Ttr t = f->Tt(i);
            ASSERT_NE(t.smp, nullptr);
            const float* r = f->Rs(i);
            ASSERT_NE(r, nullptr);
            for (int j = 0; j < 6; ++j) {
                EXPECT_EQ(t.smp[j], float(i * 8 + j * 0.5 - 3));
                EXPECT_EQ(r[j], float(i * 8 + j * 0.5 - 3));
            }
            // The header is the standard one; the whole trace holds the
            // additional headers as stored.
            unsigned char* buf = nullptr;
            ASSERT_EQ(f->ReadRawTrace(buf, i, true), 240);
            EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 240), bytes.mid(first + i * ts, 240));
            delete[] buf;
            ASSERT_EQ(f->ReadRawTrace(buf, i, false), ts);
            EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), ts), bytes.mid(first + i * ts, ts));
            delete[] buf;
        }
    }
}

// A negative count of additional headers is ignored (traces of a standard
// header and samples), and so is a first trace offset that leaves no room
// for a trace or that lies inside the file headers.
TEST_F(LayoutTest, CountsAndOffsetsThatCannotBeFollowedAreIgnored)
{
    struct Case {
        const char* what;
        int addCount;
        uint64_t offset;
        int records;
    };
    const Case cases[] = {
        {"M -1", -1, 0, 0},
        {"M -32768", -32768, 0, 1},
        {"an offset past the end", 0, 1ull << 40, 0},
        {"an offset one byte short of a trace", 0, 3600 + 4 * 264 - 263, 0},
        {"an offset inside the binary header", 0, 3300, 0},
        {"an offset inside the extended text headers", 0, 3600 + 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::Sgy s = rev2(0, c.addCount, 4);
        s.addHdrs = 0;
        s.firstOffset = c.offset;
        s.extCount = c.records;
        for (int k = 0; k < c.records; ++k)
            s.ext.append(record("C 1"));
        auto f = openAs<SgyFile>(write(fx::build(s), "ignored.sgy"));
        ASSERT_TRUE(f->Active());
        EXPECT_EQ(f->layout.addIgnored(), c.addCount < 0);
        EXPECT_EQ(f->layout.addCount, c.addCount);
        EXPECT_EQ(f->layout.addHdrs, 0);
        EXPECT_EQ(f->layout.firstTrace, 3600 + 3200 * c.records);
        EXPECT_EQ(f->traceSize, 264);
        EXPECT_EQ(f->Nt(), 4);
        EXPECT_EQ(f->Rh(3, "CDP"), 703);
        const float* r = f->Rs(3);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r[5], float(3 * 8 + 5 * 0.5 - 3));
    }
}

QByteArray fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Header writes on an M = 2 file go into the standard header only: the
// field's bytes change and no others, the additional headers least of all.
TEST_F(LayoutTest, HeaderWritesOnAnM2FileChangeOnlyTheFieldsBytes)
{
    for (int flag : {1, 0}) {
        SCOPED_TRACE(flag);
        fx::Sgy s = rev2(flag, 2, 25);
        const std::string path = write(fx::build(s), "w.sgy");
        const QByteArray before = fileBytes(path);
        auto f = openAs<SgyFile>(path);
        ASSERT_EQ(f->Nt(), 25);
        const long long ts = 720 + 24;
        ASSERT_EQ(f->traceSize, ts);
        ASSERT_TRUE(f->Wh(24, "CDP", 123456));
        ASSERT_TRUE(f->Wh(0, "CDP", -7));
        QMap<QString, double> values{{"CDP", 99.0}, {"FFID", 5.0}};
        ASSERT_TRUE(f->Wvlist(12, &values));
        f->Close();
        const QByteArray after = fileBytes(path);
        QByteArray want = before;
        fx::put4(want.data() + 3600 + 24 * ts, 21, 123456, flag);
        fx::put4(want.data() + 3600, 21, -7, flag);
        fx::put4(want.data() + 3600 + 12 * ts, 21, 99, flag);
        fx::put4(want.data() + 3600 + 12 * ts, 9, 5, flag);
        ASSERT_EQ(after.size(), want.size());
        for (int k = 0; k < after.size(); ++k)
            ASSERT_EQ(after[k], want[k]) << "byte " << k + 1;
    }
}

// Samples of the formats that came with revision 1 and later, with the
// extremes of each integer type and doubles a float cannot hold, and the
// float each reads as.
struct Extreme {
    double stored;
    float value;
};
QList<Extreme> extremes(int fmt)
{
    const float two63 = std::ldexp(1.0f, 63);
    switch (fmt) {
    case 6: return {{1 + std::ldexp(1.0, -40), 1.0f}, {-118.625, -118.625f}, {1e300, FLT_MAX}, {-0.1, float(-0.1)}};
    case 7: return {{-8388608, -8388608.0f}, {8388607, 8388607.0f}, {-1, -1.0f}, {12345, 12345.0f}};
    case 9: return {{-1e19, -two63}, {1e19, two63}, {-1, -1.0f}, {std::ldexp(1.0, 40), std::ldexp(1.0f, 40)}};
    case 10: return {{0, 0.0f}, {4294967295.0, 4294967296.0f}, {2147483648.0, 2147483648.0f}, {7, 7.0f}};
    case 11: return {{0, 0.0f}, {65535, 65535.0f}, {32768, 32768.0f}, {7, 7.0f}};
    case 12: return {{0, 0.0f}, {1e20, std::ldexp(1.0f, 64)}, {std::ldexp(1.0, 63), two63}, {7, 7.0f}};
    case 15: return {{0, 0.0f}, {16777215, 16777215.0f}, {8388608, 8388608.0f}, {7, 7.0f}};
    case 16: return {{0, 0.0f}, {255, 255.0f}, {128, 128.0f}, {7, 7.0f}};
    default: return {};
    }
}

const int kNewCodes[] = {6, 7, 9, 10, 11, 12, 15, 16};

// Each newer format in both byte orders: the trace size, the values of the
// samples through the cache, Rs and GetSample, and header writes that land
// in each trace's own header and nowhere else; a trace past the last one
// takes no write.
TEST_F(LayoutTest, NewerFormatsReadTheirValuesAndTakeHeaderWritesInTheirOwnHeaders)
{
    for (int fmt : kNewCodes) {
        for (int flag : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "format " << fmt << " flag " << flag);
            const QList<Extreme> ex = extremes(fmt);
            fx::Sgy s;
            s.fmt = fmt;
            s.flag = flag;
            s.ns = 9;
            s.nt = 21;
            s.header = [flag](int i, unsigned char* h) { fx::put4(h, 21, 700 + i, flag); };
            s.sample = [&ex](int i, int j) { return ex[(i + j) % ex.size()].stored; };
            const std::string path = write(fx::build(s), "new.sgy");
            const QByteArray before = fileBytes(path);
            auto f = openAs<SgyFile>(path);
            ASSERT_EQ(f->Nt(), 21);
            EXPECT_EQ(f->Jnk(), 0);
            EXPECT_EQ(f->format, fmt);
            const int ts = 240 + 9 * fx::sgyBytes(fmt);
            ASSERT_EQ(f->traceSize, ts);
            for (int i = 0; i < 21; ++i) {
                const Ttr t = f->Tt(i);
                ASSERT_EQ(t.ns, 9);
                std::vector<float> cached(t.smp, t.smp + 9);
                const float* rs = f->Rs(i);
                ASSERT_NE(rs, nullptr);
                unsigned char* raw = nullptr;
                ASSERT_EQ(f->ReadRawTrace(raw, i, false), ts);
                for (int j = 0; j < 9; ++j) {
                    const float want = ex[(i + j) % ex.size()].value;
                    EXPECT_EQ(cached[size_t(j)], want) << i << "," << j;
                    EXPECT_EQ(rs[j], want) << i << "," << j;
                    EXPECT_EQ(f->GetSample(j, raw), want) << i << "," << j;
                }
                delete[] raw;
                EXPECT_EQ(f->Rh(i, "CDP"), 700 + i);
            }
            ASSERT_TRUE(f->Wh(20, "CDP", 123456));
            ASSERT_TRUE(f->Wh(0, "CDP", -7));
            QMap<QString, double> values{{"CDP", 99.0}, {"FFID", 5.0}};
            ASSERT_TRUE(f->Wvlist(11, &values));
            EXPECT_FALSE(f->Wh(21, "CDP", 1));
            EXPECT_FALSE(f->Wh(500, "CDP", 1));
            f->Close();
            QByteArray want = before;
            fx::put4(want.data() + 3600 + 20 * ts, 21, 123456, flag);
            fx::put4(want.data() + 3600, 21, -7, flag);
            fx::put4(want.data() + 3600 + 11 * ts, 21, 99, flag);
            fx::put4(want.data() + 3600 + 11 * ts, 9, 5, flag);
            const QByteArray after = fileBytes(path);
            ASSERT_EQ(after.size(), want.size());
            for (int k = 0; k < after.size(); ++k)
                ASSERT_EQ(after[k], want[k]) << "byte " << k + 1;
        }
    }
}

// A code-6 file of one byte a sample reads its bytes as signed integers and
// names them so; one that holds whole traces of doubles reads doubles.
TEST_F(LayoutTest, Code6OfOneByteASampleReadsSignedBytes)
{
    fx::Sgy s;
    s.fmt = 6;
    s.bytes6 = true;
    s.nt = 4;
    s.sample = [](int i, int j) { return i * 10 - j * 7; };
    auto f = openAs<SgyFile>(write(fx::build(s), "b6.sgy"));
    ASSERT_EQ(f->Nt(), 4);
    EXPECT_EQ(f->bytesPerSample, 1);
    EXPECT_EQ(f->format, 6);
    EXPECT_EQ(f->formatName(), "Integer   (8 bit) - Non standard");
    for (int i = 0; i < 4; ++i) {
        const float* r = f->Rs(i);
        ASSERT_NE(r, nullptr);
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ(r[j], float(i * 10 - j * 7)) << i << "," << j;
    }
    s.bytes6 = false;
    s.nt = 3;
    s.ns = 75;  // 3 x 840 bytes are 8 x 315 too
    s.sample = [](int i, int j) { return i + j / 64.0 + 1e-12; };
    f = openAs<SgyFile>(write(fx::build(s), "d6.sgy"));
    ASSERT_EQ(f->Nt(), 3);
    EXPECT_EQ(f->bytesPerSample, 8);
    EXPECT_EQ(f->formatName(), "IEEE Float (64 bit)");
    EXPECT_EQ(f->Rs(2)[74], float(2 + 74 / 64.0));
}

// Opening with the layout recognition gave takes it as it is, refuses it
// for a file of another kind, and decides it again for a file changed since.
TEST_F(LayoutTest, OpeningTakesTheLayoutItIsGiven)
{
    fx::Sgy s;
    s.nt = 3;
    const QByteArray bytes = fx::build(s);
    const std::string path = write(bytes, "given.sgy");
    SeisLayout l = segy_layout(path.c_str());
    ASSERT_EQ(l.nt, 3);
    // Not recognised again: two traces as the layout says.
    l.nt = 2;
    SgyFile g;
    g.Open(path, l);
    EXPECT_EQ(g.Nt(), 2);
    EXPECT_EQ(g.Rh(1, "SEQWL"), 2.0);
    g.Close();
    l.nt = 3;
    SuFile su;
    su.Open(path, l);
    EXPECT_FALSE(su.Active());
    // The binary header changed: the file opens as it is now.
    QByteArray changed = bytes;
    fx::put2(changed.data() + 3200, 17, 2000, 1);
    write(changed, "given.sgy");
    g.Open(path, l);
    EXPECT_TRUE(g.Active());
    EXPECT_EQ(g.Nt(), 3);
    EXPECT_EQ(g.Si(), 0.002);
    EXPECT_EQ(g.Rh(2, "SEQWL"), 3.0);
    // So does a file grown by a trace, and one no longer SEG-Y stays closed.
    fx::Sgy four = s;
    four.nt = 4;
    write(fx::build(four), "given.sgy");
    g.Open(path, l);
    EXPECT_EQ(g.Nt(), 4);
    write(bytes.left(3000), "given.sgy");
    g.Open(path, l);
    EXPECT_FALSE(g.Active());
    EXPECT_EQ(g.Nt(), 0);
}

} // namespace
