// Save As on a worker thread: trace choice and order, the headers written,
// output read back by segyio, refusals, failed writes, stop and the
// definitions in force.
#include "filesizelimit.h"
#include "jobstest.h"

#include "segyioread.h"
#include "util2.h"

#include <QDir>
#include <QFileInfo>

#include <segyio/segy.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Every fixture trace below has 5 samples unless a test sets its own count.
const int kNs = 5;
// Bytes of one output trace: a 240-byte header plus 4 bytes a sample, so 260 here. Formats 5 and 1
// both use four bytes a sample, so one size fits either output.
const int kOutTrace = 240 + 4 * kNs;

// Builds an IEEE (code 5) SEG-Y file of nt traces. The 32-bit word at byte 21 holds cdp(i), by
// default 100 + i, so trace 0 reads 100. The 16-bit word at byte 109 holds i % 7. Sample j of
// trace i is i * 0.5 - j * 1.25; for trace 2, sample 1 that is -0.25.
QByteArray seqFile(int nt, std::function<int(int)> cdp = [](int i) { return 100 + i; })
{
    fx::Sgy s;
    s.nt = nt;
    s.ns = kNs;
    s.fmt = 5;
    s.header = [cdp](int i, unsigned char* h) {
        fx::put4(h, 21, cdp(i), 1);
        fx::put2(h, 109, i % 7, 1);
    };
    s.sample = [](int i, int j) { return i * 0.5 - j * 1.25; };
    return fx::build(s);
}

// Numbers (bytes 1-4, the trace number the fixture writes) of the traces in
// a saved file.
QList<int> seqOf(const QByteArray& out)
{
    QList<int> l;
    // Walks whole 260-byte traces from byte 3600, so it assumes no extended text headers; a
    // partial trace at the end is not counted.
    for (qsizetype at = 3600; at + kOutTrace <= out.size(); at += kOutTrace)
        l.append(fx::get4(out.constData() + at, 1, 1));
    return l;
}

// Inclusive at both ends, and the sign of step picks the direction: range(20, 10, -1) gives 20,
// 19, ..., 10, which is 11 values.
QList<int> range(int a, int b, int step = 1)
{
    QList<int> l;
    for (int v = a; step > 0 ? v <= b : v >= b; v += step)
        l.append(v);
    return l;
}

// Fails to read whole trace 5.
class BrokenTrace : public SgyFile {
public:
    // Only a full read of trace index 5 (trace number 6) fails. Header-only reads still succeed,
    // so a header-based choice such as "CDP" still selects that trace, and the failure shows up
    // when its data is written.
    int ReadRawTrace(unsigned char*& buf, long long i, bool hdrOnly) override
    {
        if (i == 5 && !hdrOnly) {
            buf = nullptr;
            return -1;
        }
        return SgyFile::ReadRawTrace(buf, i, hdrOnly);
    }
};

class SaveAs : public jobs::JobTest {
protected:
    // Runs a SaveAsWorker to the end and returns its message, "" on success. The arguments are the
    // selecting header name, the low and high values, the step, fixed 0 and 100, the sample format
    // and reverse order. before is handed to runToEnd with the worker; tests use it to hook the
    // progress signal or to change definitions once the worker exists.
    QString save(SeisFile* f, const QString& out, const QString& sel, int lo, int hi, int step, int fmt = 5,
                 bool rev = false, std::function<void(SaveAsWorker*)> before = {})
    {
        return jobs::runToEnd(new SaveAsWorker(f, out, sel, lo, hi, step, 0, 100, fmt, rev), before);
    }
    // Entries of the folder other than the ones named.
    QStringList others(const QStringList& known) const
    {
        // Hidden entries are listed too, so a leftover dot-named temporary would show up.
        QStringList l = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& k : known)
            l.removeAll(k);
        return l;
    }
};

TEST_F(SaveAs, AllTracesEveryByteAsTheTraceBuilderMakesThem)
{
    auto f = open(write(seqFile(1000)));
    const QString out = path("o.sgy");
    for (int fmt : {5, 1}) {
        // Step 0 takes every trace between lo and hi; the range 1..1000 covers the whole file.
        ASSERT_EQ(save(f.get(), out, "Trace #", 1, 1000, 0, fmt), "");
        const QByteArray o = readAll(out);
        ASSERT_EQ(o.size(), 3600 + 1000 * kOutTrace);
        // The format code in the binary header (its bytes 25-26) must be the format requested.
        EXPECT_EQ(fx::get2(o.constData() + 3200, 25, 1), fmt);
        for (int i : {0, 1, 499, 999}) {
            int len = 0;
            // The output trace must match, byte for byte, what MakeTrace builds for that trace and
            // format.
            std::unique_ptr<char[]> t(f->MakeTrace(len, i, 1, fmt, 0, 0));
            ASSERT_EQ(len, kOutTrace);
            EXPECT_EQ(o.mid(3600 + qsizetype(i) * kOutTrace, kOutTrace), QByteArray(t.get(), len)) << i;
        }
    }
    ASSERT_EQ(save(f.get(), out, "Trace #", 1, 1000, 0, 5, true), "");
    // Reverse order writes trace numbers 1000 down to 1.
    EXPECT_EQ(seqOf(readAll(out)), range(1000, 1, -1));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    // umask can only be read by setting it, so the old mask is put back on the next line.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The output is created with mode 0664, less the process umask.
    EXPECT_EQ(st.st_mode & 0777, 0664u & ~mask);
    // Nothing but the input and output is left in the folder, so no temporary remains after a good
    // save.
    EXPECT_TRUE(others({"f.sgy", "o.sgy"}).isEmpty());
}

TEST_F(SaveAs, WeightedAndLittleEndianTracesAsTheTraceBuilderMakesThem)
{
    // Every other trace carries a weighting exponent; a second file is
    // little-endian.
    for (int flag : {1, 0}) {
        fx::Sgy s;
        s.nt = 40;
        s.ns = kNs;
        s.fmt = 5;
        s.flag = flag;
        s.header = [flag](int i, unsigned char* h) {
            // The CDP word is written in the file's own byte order, flag 1 or 0.
            fx::put4(h, 21, 3 * i, flag);
            // Byte 169 is the weighting-factor word: odd traces carry exponent 2, even traces 0.
            fx::put2(h, 169, i % 2 ? 2 : 0, flag);
        };
        auto f = open(write(fx::build(s), QString("w%1.sgy").arg(flag)));
        const QString out = path("o.sgy");
        for (bool rev : {false, true}) {
            ASSERT_EQ(save(f.get(), out, "Trace #", 1, 40, 0, 5, rev), "");
            const QByteArray o = readAll(out);
            ASSERT_EQ(o.size(), 3600 + 40 * kOutTrace);
            for (int k = 0; k < 40; ++k) {
                // In reverse order, output position k holds input trace 39 - k.
                const int i = rev ? 39 - k : k;
                int len = 0;
                std::unique_ptr<char[]> t(f->MakeTrace(len, i, 1, 5, 0, 0));
                ASSERT_EQ(len, kOutTrace);
                EXPECT_EQ(o.mid(3600 + qsizetype(k) * kOutTrace, kOutTrace), QByteArray(t.get(), len))
                    << "flag " << flag << " trace " << i;
            }
        }
    }
}

// A file of every sample format, in both byte orders, saved in either
// output format: the same traces, headers and samples read back (floats).
TEST_F(SaveAs, EverySampleFormatReadsBackAsFloats)
{
    // Every sample code the fixture knows, in both byte orders.
    for (int fmt : fx::kSgyCodes) {
        for (int flag : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "format " << fmt << " flag " << flag);
            fx::Sgy s;
            s.fmt = fmt;
            s.flag = flag;
            s.nt = 6;
            s.ns = kNs;
            s.header = [flag](int i, unsigned char* h) { fx::put4(h, 21, 40 + i, flag); };
            // Unsigned codes get nonnegative values, i * 16 + j. The others go negative, for
            // example trace 0, sample 4 gives -12.
            s.sample = [fmt](int i, int j) { return fx::sgyUnsigned(fmt) ? i * 16 + j : i * 16 - j * 3; };
            auto f = open(write(fx::build(s), "in.sgy"));
            ASSERT_EQ(f->Nt(), 6);
            for (int outFmt : {5, 1}) {
                const QString out = path("o.sgy");
                ASSERT_EQ(save(f.get(), out, "Trace #", 1, 6, 0, outFmt), "");
                // The output is reopened by name alone, so its kind is detected from the bytes.
                auto back = open(out.toStdString());
                ASSERT_EQ(back->Nt(), 6);
                ASSERT_EQ(back->Ns(), kNs);
                EXPECT_EQ(back->format, outFmt);
                for (int i = 0; i < 6; ++i) {
                    EXPECT_EQ(back->Rh(i, "CDP"), 40 + i);
                    const float* r = f->Rs(i);
                    ASSERT_NE(r, nullptr);
                    const std::vector<float> want(r, r + kNs);
                    const float* got = back->Rs(i);
                    ASSERT_NE(got, nullptr);
                    for (int j = 0; j < kNs; ++j) {
                        // Each sample is checked both against the source read back and against the
                        // value the fixture meant. A fault in reading and a matching fault in
                        // writing therefore cannot hide each other.
                        EXPECT_EQ(got[j], want[size_t(j)]) << i << "," << j;
                        EXPECT_EQ(got[j], float(s.sample(i, j))) << i << "," << j;
                    }
                }
            }
        }
    }
}

// Each saved sample is what the viewer shows of the trace (Tt, no
// processing): bit for bit in IEEE, and that value in IBM. The samples are
// the ends of each code's range and values that a single cannot hold, some
// traces weighted up or down; code 6 also at one byte a sample; SU and CST
// sources too.
TEST_F(SaveAs, EveryCodeSavesTheSamplesTheViewerShows)
{
    // The values include ones outside the single-precision range (±1e300) and 3e-39, which lies
    // below the smallest normal single. Each trace gets the same values.
    const double ends[] = {0, 1, -1, 0.75, 1e300, -1e300, 3e-39, 65535.5, -2147483648.0, 9.3e18};
    const int ns = int(std::size(ends));
    // One weighting exponent per trace, so there are three traces: unweighted, weighted up and
    // weighted down.
    const int weights[] = {0, 3, -2};
    const int nt = int(std::size(weights));
    const auto check = [&](SeisFile* f) {
        ASSERT_EQ(f->Nt(), nt);
        ASSERT_EQ(f->Ns(), ns);
        for (int outFmt : {5, 1}) {
            SCOPED_TRACE(outFmt);
            const QString out = path("o.sgy");
            ASSERT_EQ(save(f, out, "Trace #", 1, nt, 0, outFmt), "");
            auto back = open(out.toStdString());
            ASSERT_EQ(back->Nt(), nt);
            ASSERT_EQ(back->Ns(), ns);
            for (int i = 0; i < nt; ++i) {
                // What the viewer shows for the source trace is the expected value.
                const Ttr shown = f->Tt(i);
                const std::vector<float> want(shown.smp, shown.smp + ns);
                const Ttr saved = back->Tt(i);
                ASSERT_EQ(saved.ns, ns);
                for (int j = 0; j < ns; ++j) {
                    float w = want[size_t(j)];
                    // IBM output cannot always hold an IEEE value exactly. The expected value is
                    // therefore the IEEE value sent through the IBM encoder and decoder, so only
                    // the conversion's own rounding is allowed.
                    if (outFmt == 1) {
                        unsigned char ibm[4];
                        sibmf4(ibm, 1, w);
                        w = ibmf4(ibm, 1, 1);
                    }
                    // Bit patterns are compared, so 0 and -0, or two different NaNs, are not taken
                    // as equal.
                    EXPECT_EQ(fx::floatBits(saved.smp[j]), fx::floatBits(w))
                        << "trace " << i << " sample " << j << ": " << saved.smp[j] << " for " << w;
                }
            }
        }
    };
    for (int fmt : fx::kSgyCodes) {
        for (int flag : {1, 0}) {
            for (bool bytes6 : {false, true}) {
                // The one-byte-a-sample variant exists only for code 6.
                if (bytes6 && fmt != 6)
                    continue;
                SCOPED_TRACE(testing::Message() << "format " << fmt << " flag " << flag << " bytes " << bytes6);
                fx::Sgy s;
                s.fmt = fmt;
                s.flag = flag;
                s.bytes6 = bytes6;
                s.nt = nt;
                s.ns = ns;
                // flag is captured by value because it is the loop variable; weights and ends
                // outlive the file build.
                s.header = [&, flag](int i, unsigned char* h) { fx::put2(h, 169, weights[i], flag); };
                s.sample = [&](int, int j) { return ends[j]; };
                auto f = open(write(fx::build(s), "in.sgy"));
                check(f.get());
            }
        }
    }
    {
        SCOPED_TRACE("SU");
        fx::Su su;
        su.nt = nt;
        su.ns = ns;
        // SU headers get the same exponents, written with flag 1.
        su.header = [&](int i, unsigned char* h) { fx::put2(h, 169, weights[i], 1); };
        su.sample = [&](int, int j) { return ends[j]; };
        check(open<SuFile>(write(fx::build(su), "in.su")).get());
    }
    // CST sources in four of their formats, each with three traces.
    for (int fmt : {1, 2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << "CST format " << fmt);
        fx::Cst c;
        c.fmt = fmt;
        c.nt = nt;
        // With a 1000 µs interval and a length of ns milliseconds, check expects ns samples.
        c.siUs = 1000;
        c.lenMs = ns;
        c.scale = 3;
        c.word = [&](int, int j) {
            // Formats 1 and 2 get 16-bit words, with each value clamped to the int16 range (1e300
            // becomes 32767). Formats 3 and 8 get the bits of the value as a single.
            return fmt <= 2 ? uint32_t(uint16_t(fx::saturated<int16_t>(ends[j]))) : fx::floatBits(float(ends[j]));
        };
        check(open<CstFile>(write(fx::build(c), "in.cst")).get());
    }
}

// A revision 2 sample count that overrides a 16-bit count that differs
// stays in the output, which reads back with the traces of the input, from
// either byte order.
TEST_F(SaveAs, ARevision2SampleCountIsKept)
{
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        fx::Sgy s;
        s.flag = flag;
        s.fmt = 5;
        s.revision = 2;
        s.nt = 5;
        s.ns = 4;
        // The 32-bit count says 4 samples while the 16-bit count says 7. The reader must use 4, as
        // the asserts below require.
        s.nsInWideWord = true;
        s.ns16 = 7;
        s.sample = [](int i, int j) { return i * 4 + j * 0.5; };
        auto f = open(write(fx::build(s), "wide.sgy"));
        ASSERT_EQ(f->Nt(), 5);
        ASSERT_EQ(f->Ns(), 4);
        const QString out = path("o.sgy");
        ASSERT_EQ(save(f.get(), out, "Trace #", 1, 5, 0, 5), "");
        auto back = open(out.toStdString());
        ASSERT_EQ(back->Nt(), 5);
        ASSERT_EQ(back->Ns(), 4);
        EXPECT_EQ(back->Jnk(), 0);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(back->Rs(i)[j], float(i * 4 + j * 0.5)) << i << "," << j;
    }
}

// Traces past 65,535 samples have 0 in both 16-bit counts and their length
// in the 32-bit one of revision 2, whatever the input's 16-bit count held,
// and the output reopens with the input's traces; traces that fit keep
// their count in all.
TEST_F(SaveAs, ACountPastSixteenBitsIsInTheWideWordOnly)
{
    // 70000 and 65536 do not fit 16 bits, 65535 is the largest that does, and 9 is an ordinary
    // count.
    for (int ns : {70000, 65536, 65535, 9}) {
        SCOPED_TRACE(ns);
        fx::Sgy s;
        s.fmt = 5;
        s.revision = 2;
        s.nt = 3;
        s.ns = ns;
        s.nsInWideWord = true;
        // The input's 16-bit count is the true count mod 65536: 70000 gives 4464, 65536 gives 0
        // and 65535 stays 65535.
        s.ns16 = ns % 65536;
        s.sample = [](int i, int j) { return i * 1000 + j * 0.5; };
        auto f = open(write(fx::build(s), "wide.sgy"));
        ASSERT_EQ(f->Ns(), ns);
        const bool fits = ns <= 65535;
        // Trace size for the input's count; qsizetype keeps the arithmetic in the container's size
        // type.
        const qsizetype ts = 240 + 4 * qsizetype(ns);
        const QString out = path("o.sgy");
        for (int fmt : {5, 1}) {
            SCOPED_TRACE(fmt);
            ASSERT_EQ(save(f.get(), out, "Trace #", 1, 3, 0, fmt), "");
            const QByteArray o = readAll(out);
            ASSERT_EQ(o.size(), 3600 + 3 * ts);
            // Bytes 21-22 of the binary header hold the 16-bit samples-per-trace count.
            EXPECT_EQ(uint16_t(fx::get2(o.constData() + 3200, 21, 1)), fits ? ns : 0);
            // File byte 3501 holds the revision major number, which must be 2.
            EXPECT_EQ(int(uchar(o[3500])), 2);
            // Bytes 69-72 of the binary header hold the 32-bit count, which always carries the
            // length.
            EXPECT_EQ(fx::get4(o.constData() + 3200, 69, 1), ns);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(uint16_t(fx::get2(o.constData() + 3600 + i * ts, 115, 1)), fits ? ns : 0) << i;
            auto back = open(out.toStdString());
            ASSERT_EQ(back->Nt(), 3);
            ASSERT_EQ(back->Ns(), ns);
            EXPECT_EQ(back->Jnk(), 0);
            for (int i = 0; i < 3; ++i) {
                const float* a = f->Rs(i);
                ASSERT_NE(a, nullptr);
                const std::vector<float> want(a, a + ns);
                const float* b = back->Rs(i);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(std::vector<float>(b, b + ns), want) << i;
            }
        }
    }
}

TEST_F(SaveAs, TraceNumberRangesStepsAndOrder)
{
    auto f = open(write(seqFile(30)));
    struct Case {
        int lo, hi, step;
        bool rev;
        QList<int> expect;
    };
    // Ranges are clipped to the file: -5..3 gives traces 1 to 3, and 29..80 gives 29 and 30. An
    // empty range (5..4) or one past the end (40..50) still succeeds, with no traces. Step 5 from
    // 10 gives 10, 15, 20, and reverse order lists the same traces backwards.
    const Case cases[] = {
        {10, 20, 0, false, range(10, 20)},     {10, 20, 5, false, {10, 15, 20}},
        {10, 20, 5, true, {20, 15, 10}},       {10, 20, 0, true, range(20, 10, -1)},
        {-5, 3, 1, false, {1, 2, 3}},          {29, 80, 0, false, {29, 30}},
        {5, 4, 0, false, {}},                  {40, 50, 0, false, {}},
    };
    const QString out = path("o.sgy");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " step " << c.step << " rev " << c.rev);
        ASSERT_EQ(save(f.get(), out, "Trace #", c.lo, c.hi, c.step, 5, c.rev), "");
        const QByteArray o = readAll(out);
        // With no traces chosen, the output is just the 3600 header bytes.
        EXPECT_EQ(o.size(), 3600 + c.expect.size() * kOutTrace);
        EXPECT_EQ(seqOf(o), c.expect);
    }
}

TEST_F(SaveAs, HeaderValueRanges)
{
    // CDP 100, 101, 102, 100, ... and, in a second file, -6 .. 6.
    auto f = open(write(seqFile(12, [](int i) { return 100 + i % 3; })));
    const QString out = path("o.sgy");
    // A range on CDP picks traces by header value. With CDPs 100, 101, 102 repeating, value 100 is
    // on trace numbers 1, 4, 7 and 10.
    ASSERT_EQ(save(f.get(), out, "CDP", 100, 100, 0), "");
    EXPECT_EQ(seqOf(readAll(out)), (QList<int>{1, 4, 7, 10}));
    ASSERT_EQ(save(f.get(), out, "CDP", 100, 100, 0, 5, true), "");
    EXPECT_EQ(seqOf(readAll(out)), (QList<int>{10, 7, 4, 1}));

    auto g = open(write(seqFile(13, [](int i) { return i - 6; }), "g.sgy"));
    // CDP runs from -6 at trace 1 to 6 at trace 13. Step 3 over -6..6 keeps traces 1, 4, 7, 10 and
    // 13, whose CDPs are -6, -3, 0, 3 and 6.
    ASSERT_EQ(save(g.get(), out, "CDP", -6, 6, 3), "");
    EXPECT_EQ(seqOf(readAll(out)), (QList<int>{1, 4, 7, 10, 13}));
    // A name the file does not know reads 0 everywhere.
    ASSERT_EQ(save(g.get(), out, "NOSUCH", 0, 0, 0), "");
    // An unknown name reads 0 on every trace, so 0..0 keeps all 13 traces.
    EXPECT_EQ(seqOf(readAll(out)).size(), 13);
    ASSERT_EQ(save(g.get(), out, "NOSUCH", 1, 5, 0), "");
    // With an unknown name, 1..5 keeps none, leaving only the headers.
    EXPECT_EQ(readAll(out).size(), 3600);
}

TEST_F(SaveAs, TextHeaderIsBlankedAndEncodedAndSegyioReadsTheSamples)
{
    fx::Sgy s;
    s.nt = 4;
    s.ns = kNs;
    s.fmt = 1;
    s.text = QByteArray(3200, ' ');
    // A tab inside the text, plus a non-ASCII byte at position 20 on the next line, test how the
    // text header is cleaned.
    s.text.replace(0, 12, "C 1 CLIENT\tX");
    s.text[20] = char(0xB5);
    s.sample = [](int i, int j) { return (i + 1) * 16.0 - j; };
    s.header = [](int i, unsigned char* h) { fx::put4(h, 21, 40 + i, 1); };
    auto f = open(write(fx::build(s)));
    const QString out = path("o.sgy");
    ASSERT_EQ(save(f.get(), out, "Trace #", 1, 4, 0, 5), "");
    const QByteArray o = readAll(out);
    QByteArray ascii(3200, ' ');
    // The expected text has a space where the tab was and a space where the 0xB5 byte was. It is
    // then encoded to EBCDIC.
    ascii.replace(0, 12, "C 1 CLIENT X");
    QByteArray ebc(3200, 0);
    asebdn(ebc.data(), ascii.constData(), 3200);
    EXPECT_EQ(o.left(3200), ebc);

    const std::string op = out.toStdString();
    // The output is read through segyio's C interface as a second, independent reader.
    segy_file* fp = segy_open(op.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    std::vector<char> bin(static_cast<size_t>(segy_binheader_size()));
    ASSERT_EQ(segy_binheader(fp, bin.data()), SEGY_OK);
    ASSERT_EQ(segy_samples(bin.data()), kNs);
    ASSERT_EQ(segy_format(bin.data()), 5);
    // The handle is told the sample format so that trace reads are sized and converted as code 5.
    ASSERT_EQ(segy_set_format(fp, 5), SEGY_OK);
    // The first trace's offset comes from the binary header.
    const long trace0 = segy_trace0(bin.data());
    const int trsize = segy_trsize(5, kNs);
    int traces = 0;
    ASSERT_EQ(segy_traces(fp, &traces, trace0, trsize), SEGY_OK);
    ASSERT_EQ(traces, 4);
    std::vector<char> th(SEGY_TRACE_HEADER_SIZE);
    std::vector<float> smp(kNs);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(segy_traceheader(fp, i, th.data(), trace0, trsize), SEGY_OK);
        int32_t v = 0;
        segy_get_field(th.data(), SEGY_TR_ENSEMBLE, &v);
        EXPECT_EQ(v, 40 + i);
        segy_get_field(th.data(), SEGY_TR_SAMPLE_COUNT, &v);
        EXPECT_EQ(v, kNs);
        ASSERT_EQ(segy_readtrace(fp, i, smp.data(), trace0, trsize), SEGY_OK);
        // Samples come out of the file in its byte order and are turned into native floats here.
        ASSERT_EQ(segy_to_native(5, kNs, smp.data()), SEGY_OK);
        const float* want = f->Rs(i);
        for (int j = 0; j < kNs; ++j)
            EXPECT_EQ(smp[size_t(j)], want[j]) << i << " " << j;
    }
    segy_close(fp);

    // A file without a text header gets EBCDIC blanks.
    auto su = open<SuFile>(write(fx::build(fx::Su{}), "a.su"));
    ASSERT_EQ(save(su.get(), out, "Trace #", 1, 100, 0), "");
    EXPECT_EQ(readAll(out).left(3200), QByteArray(3200, char(0x40)));
}

// The extended text headers go into the output unchanged, counted, before
// the traces; a count of -1 becomes the number of records found, one that
// cannot be followed becomes 0.
TEST_F(SaveAs, ExtendedTextHeadersAreCopiedAndCounted)
{
    const struct {
        const char* what;
        int flag, count, records, outCount;
    } cases[] = {
        {"two, big-endian: the block copy", 1, 2, 2, 2},
        {"-1, little-endian: trace by trace", 0, -1, 3, 3},
        {"a count past the end", 1, 40, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::Sgy s;
        s.flag = c.flag;
        s.nt = 7;
        s.ns = kNs;
        s.fmt = 5;
        s.extCount = c.count;
        for (int k = 0; k < c.records; ++k) {
            // Bytes no text conversion keeps, but that text may hold (a -1
            // count is followed only through records that can be text).
            QByteArray r(3200, char(k * 37 + 0x81));
            // For the -1 count, the last record carries the end-text stanza, which ends the
            // reader's walk through the records.
            if (k == c.records - 1 && c.count < 0) r.replace(100, 16, "((SEG: EndText))");
            s.ext.append(r);
        }
        s.header = [&c](int i, unsigned char* h) { fx::put4(h, 21, 40 + i, c.flag); };
        s.sample = [](int i, int j) { return i * 2.5 - j; };
        const QByteArray in = fx::build(s);
        auto f = open(write(in, "ext.sgy"));
        const int nt = f->Nt();
        // When no records follow a count of 40, the reader takes everything after byte 3600 as
        // traces. The trace count is then (size - 3600) / 260.
        ASSERT_EQ(nt, c.records > 0 ? 7 : (in.size() - 3600) / kOutTrace);
        const QString out = path("o.sgy");
        ASSERT_EQ(save(f.get(), out, "Trace #", 1, nt, 0, 5), "");
        const QByteArray o = readAll(out);
        ASSERT_EQ(o.size(), 3600 + 3200 * c.outCount + nt * kOutTrace);
        // The count at bytes 305-306 of the binary header is written as the number of records
        // actually copied.
        EXPECT_EQ(fx::get2(o.constData() + 3200, 305, 1), c.outCount);
        // The records are copied unchanged, straight after the binary header.
        EXPECT_EQ(o.mid(3600, 3200 * c.outCount), in.mid(3600, 3200 * c.outCount));
        const SegyioTraces theirs = segyioRead(out.toStdString(), 1, 5, kNs);
        ASSERT_EQ(theirs.nt, nt);
        std::vector<float> want;
        for (int i = 0; i < nt; ++i) {
            const float* r = f->Rs(i);
            ASSERT_NE(r, nullptr);
            want.insert(want.end(), r, r + kNs);
            EXPECT_EQ(theirs.cdp[size_t(i)], int(f->Rh(i, "CDP"))) << i;
        }
        EXPECT_EQ(theirs.smp, want);
        // In the cases with records, trace 0 has CDP 40, and its sample 1 is 0 * 2.5 - 1 = -1.
        // This confirms the traces start after the copied records.
        if (c.records > 0) {
            EXPECT_EQ(theirs.cdp.front(), 40);
            EXPECT_EQ(theirs.smp[1], -1.0f);
        }
    }
}

// An SU file without a sample interval is read at 4 ms; its output keeps
// the file's own 0, and opens again with the same traces and samples.
TEST_F(SaveAs, AnAssumedIntervalIsNotWritten)
{
    fx::Su s;
    // An interval of 0 leads the reader to assume 4 ms.
    s.siUs = 0;
    auto su = open<SuFile>(write(fx::build(s), "zero.su"));
    ASSERT_TRUE(su->siAssumed);
    ASSERT_DOUBLE_EQ(su->Si(), 0.004);
    const QString out = path("o.sgy");
    ASSERT_EQ(save(su.get(), out, "Trace #", 1, 100, 0), "");
    const QByteArray o = readAll(out);
    const int ts = 240 + 4 * s.ns;
    ASSERT_EQ(o.size(), 3600 + s.nt * ts);
    // The binary header interval (bytes 17-18) stays 0 rather than taking the assumed 4000 µs.
    EXPECT_EQ(fx::get2(o.constData() + 3200, 17, 1), 0);
    // The same holds in each trace's interval at bytes 117-118.
    for (int i = 0; i < s.nt; ++i) EXPECT_EQ(fx::get2(o.constData() + 3600 + i * ts, 117, 1), 0) << i;

    const QByteArray p = QFile::encodeName(out);
    // The output is detected as SEG-Y both when listed and when opened.
    EXPECT_EQ(list_kind(p.constData()), SeisSegy);
    EXPECT_EQ(open_kind(p.constData()), SeisSegy);
    auto back = open(p.toStdString());
    ASSERT_EQ(back->Nt(), su->Nt());
    ASSERT_EQ(back->Ns(), su->Ns());
    // Reopened, the file again has an assumed 4 ms interval, because it still stores 0.
    EXPECT_TRUE(back->siAssumed);
    EXPECT_DOUBLE_EQ(back->Si(), 0.004);
    for (int i = 0; i < s.nt; ++i) {
        const float* in = su->Rs(i);
        ASSERT_NE(in, nullptr);
        const std::vector<float> want(in, in + s.ns);
        const float* got = back->Rs(i);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::vector<float>(got, got + s.ns), want) << i;
    }
}

TEST_F(SaveAs, RefusesToWriteOverTheOpenFile)
{
    const QByteArray orig = seqFile(5);
    const std::string p = write(orig);
    auto f = open(p);
    const QString link = path("link.sgy"), hard = path("hard.sgy");
    ASSERT_EQ(::symlink(p.c_str(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::link(p.c_str(), QFile::encodeName(hard).constData()), 0);
    // The same path, a symbolic link, a hard link and a path with "./" all name the open file.
    // Each must be refused with the message, and the input must stay byte for byte as it was.
    for (const QString& out : {QString::fromStdString(p), link, hard, path("./f.sgy")}) {
        EXPECT_EQ(save(f.get(), out, "Trace #", 1, 5, 0), "Cannot create output file: " + out);
        EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
    }
    EXPECT_TRUE(others({"f.sgy", "link.sgy", "hard.sgy"}).isEmpty());
}

TEST_F(SaveAs, FolderThatCannotTakeTheFile)
{
    auto f = open(write(seqFile(5)));
    // A folder that does not exist, and the test folder itself used as the output name.
    QStringList outs = {path("missing/o.sgy"), dir.path()};
    // Root ignores file modes, so a /proc path stands in for a folder that cannot take the file.
    if (geteuid() == 0) {
        outs << "/proc/vemlor_out.sgy";
    } else {
        ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
        ::chmod(QFile::encodeName(path("ro")).constData(), 0555);
        outs << path("ro/o.sgy");
    }
    for (const QString& out : outs) {
        EXPECT_EQ(save(f.get(), out, "Trace #", 1, 5, 0), "Cannot create output file: " + out);
        // No output file may be left after a refusal.
        EXPECT_FALSE(QFileInfo(out).isFile()) << out.toStdString();
    }
}

TEST_F(SaveAs, FailedWritesLeaveTheOldFileAndNoTemporary)
{
    auto f = open(write(seqFile(400)));
    const QString out = path("o.sgy");
    // An existing output must survive any failed save.
    fx::writeFile(out, "old contents");

    // A full disk: writes past 64 KiB fail.
    FileSizeLimit lim(64 * 1024);
    const QString rc = save(f.get(), out, "Trace #", 1, 400, 0);
    // The limit is lifted before the checks so that the reads and later saves in this test are not
    // limited.
    lim.lift();
    EXPECT_EQ(rc, "Cannot write output file: " + out);
    EXPECT_EQ(readAll(out), "old contents");
    // A failed write leaves no temporary beside the output.
    EXPECT_TRUE(others({"f.sgy", "o.sgy"}).isEmpty());

    // A trace that cannot be built.
    auto b = open<BrokenTrace>(write(seqFile(10), "b.sgy"));
    // Both by trace number and by CDP, the range 0..1000 takes trace 6 of 10 (CDP 105). Its failed
    // data read must fail the whole save.
    for (const char* sel : {"Trace #", "CDP"}) {
        EXPECT_EQ(save(b.get(), out, sel, 0, 1000, 0), "Cannot write output file: " + out);
        EXPECT_EQ(readAll(out), "old contents");
    }
    EXPECT_TRUE(others({"f.sgy", "o.sgy", "b.sgy"}).isEmpty());
}

TEST_F(SaveAs, StoppedSaveKeepsTheTracesWrittenSoFar)
{
    auto f = open(write(seqFile(1000)));
    const QString out = path("o.sgy");
    // The direct connection runs the handler on the worker's own thread as progress is reported.
    // The stop therefore takes effect during the run.
    const QString rc = save(f.get(), out, "Trace #", 1, 1000, 0, 5, false, [](SaveAsWorker* w) {
        QObject::connect(w, &Worker::eprogr, w, [w](int p, QString) {
            if (p == 50)
                w->stop();
        }, Qt::DirectConnection);
    });
    // A stopped save counts as success and keeps the file.
    EXPECT_EQ(rc, "");
    const QByteArray o = readAll(out);
    // Traces 1 to 501 are kept whole. The trace under way when the stop came is finished, and
    // nothing after it is written.
    EXPECT_EQ(seqOf(o), range(1, 501));  // 50 % is reached at trace 500
    EXPECT_EQ(o.size(), 3600 + 501 * kOutTrace);
    EXPECT_TRUE(others({"f.sgy", "o.sgy"}).isEmpty());
}

TEST_F(SaveAs, ChoosesByTheDefinitionsOfItsStart)
{
    // CDP alternates 0, 1, so CDP 1 is on even trace numbers.
    auto f = open(write(seqFile(12, [](int i) { return i % 2; })));
    TrHdrDefList* list = f->hdrDefs;
    const int k = list->index.value("CDP", -1);
    ASSERT_GE(k, 0);
    const int oldPos = list->list[k].pos;
    const QString out = path("o.sgy");
    const QString rc = save(f.get(), out, "CDP", 1, 1, 0, 5, false, [&](SaveAsWorker*) {
        // This edit comes after the worker is made. If the save used it, value 1 at byte 1 would
        // pick trace 1 alone.
        list->list[k].pos = 1;  // now the trace number field
    });
    // The definition list belongs to the open file, so its old position is put back.
    list->list[k].pos = oldPos;
    EXPECT_EQ(rc, "");
    // Traces 2, 4, ..., 12 are the ones with CDP 1 at the old position. The worker kept the
    // definitions it had at its start.
    EXPECT_EQ(seqOf(readAll(out)), (QList<int>{2, 4, 6, 8, 10, 12}));
}

} // namespace
