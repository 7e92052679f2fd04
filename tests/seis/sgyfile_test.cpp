/*
 * Tests SgyFile on SEG-Y files built byte by byte with fx::build and written through the FileTest
 * fixture. Samples are checked in every format code and both byte orders along three read paths:
 * trace views, fresh sample reads, and GetSample on a raw trace. Other tests cover geometry and
 * interval fallback, text and binary header updates, raw writes, files that are not SEG-Y or
 * change after recognition, truncation, read-only files, range-checked header writes, offsets past
 * 4 GiB, and concurrent readers. The writers are always checked against the bytes on disk, not
 * only against the class's memory.
 */
#include "filetest.h"
#include "seistrexpr.h"
#include "sgyfile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

namespace {

class SgyFileTest : public fx::FileTest {
protected:
    // Each test gets a SgyFile for path and checks Active() itself, since a file that fails to
    // open still returns an object.
    std::unique_ptr<SgyFile> open(const std::string& path) { return fx::openAs<SgyFile>(path); }
};

// Signed formats get values that cross zero: trace 0 starts at -15 and trace 2 ends at 14. The
// float formats scale these by 0.25, so i=1, j=2 gives -0.75, which every float width holds
// exactly.
double storedSample(int fmt, int i, int j)
{
    const int v = i * 10 + j - (fx::sgyUnsigned(fmt) ? 0 : 15);
    return (fmt == 1 || fmt == 4 || fmt == 5 || fmt == 6) ? v * 0.25 : v;
}

// Twenty-eight files in all, covering 14 codes in each of 2 orders.
TEST_F(SgyFileTest, EveryFormatInBothByteOrders)
{
    for (int fmt : fx::kSgyCodes) {
        for (int flag : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "format " << fmt << " flag " << flag);
            fx::Sgy s;
            s.fmt = fmt;
            s.flag = flag;
            s.sample = [fmt](int i, int j) { return storedSample(fmt, i, j); };
            s.header = [flag](int i, unsigned char* h) { fx::put4(h, 21, 500 + i, flag); };
            auto f = open(write(fx::build(s)));
            ASSERT_TRUE(f->Active());
            ASSERT_EQ(f->Nt(), 3);
            EXPECT_EQ(f->Ns(), 10);
            EXPECT_EQ(f->format, fmt);
            EXPECT_EQ(f->swap, flag);
            EXPECT_EQ(f->bytesPerSample, fx::sgyBytes(fmt));
            EXPECT_EQ(f->traceSize, 240 + 10 * fx::sgyBytes(fmt));
            EXPECT_DOUBLE_EQ(f->Si(), 0.004);
            EXPECT_EQ(f->Jnk(), 0);
            // Co() gives 500, the word written at bytes 21-24 of trace 0; SEQWL of trace 1 is the
            // i + 1 that build writes at bytes 1-4.
            EXPECT_EQ(f->Co(), 500.0);
            EXPECT_EQ(f->Th(2, "CDP"), 502.0);
            EXPECT_EQ(f->Th(1, "SEQWL"), 2.0);
            for (int i = 0; i < 3; ++i) {
                Ttr t = f->Tt(i);
                ASSERT_EQ(t.ns, 10);
                const float* rs = f->Rs(i);
                ASSERT_NE(rs, nullptr);
                unsigned char* raw = nullptr;
                // The raw buffer holds the whole stored trace, so its size must equal traceSize,
                // and it is freed with delete[].
                ASSERT_EQ(f->ReadRawTrace(raw, i, false), f->traceSize);
                for (int j = 0; j < 10; ++j) {
                    const float want = float(storedSample(fmt, i, j));
                    EXPECT_EQ(t.smp[j], want) << i << "," << j;
                    EXPECT_EQ(rs[j], want) << i << "," << j;
                    EXPECT_EQ(f->GetSample(j, raw), want) << i << "," << j;
                }
                delete[] raw;
            }
        }
    }
}

// With 1000 IBM samples, traceSize is 240 + 4000 = 4240 and the file is 3600 + 3*4240 + 100 =
// 16420 bytes. The 100 bytes left after the last whole trace are Jnk, and Tmax is 1000 * 0.004 =
// 4.0.
TEST_F(SgyFileTest, GeometryAndSurplusBytes)
{
    fx::Sgy s;
    s.ns = 1000;
    s.junk = 100;
    auto f = open(write(fx::build(s)));
    EXPECT_EQ(f->Nt(), 3);
    EXPECT_EQ(f->Jnk(), 100);
    EXPECT_DOUBLE_EQ(f->Si(), 0.004);
    EXPECT_DOUBLE_EQ(f->Tmax(), 4.0);
    EXPECT_EQ(f->fileSize, 3600 + 3 * 4240 + 100);
    EXPECT_EQ(f->typeName(), "SEG-Y");
    EXPECT_EQ(f->typeIdx(), 1);
    // fmtNames is indexed by code minus one, so entry 7 belongs to code 8.
    ASSERT_EQ(f->fmtNames.size(), 16);
    EXPECT_EQ(f->fmtNames[0], "IBM Float (32 bit)");
    EXPECT_EQ(f->fmtNames[3], "Fixed point with gain (obsolete)(16 bit) - Not supported");
    EXPECT_EQ(f->fmtNames[7], "Integer   (8 bit)");
    EXPECT_EQ(f->formatName(), "IBM Float (32 bit)");
    EXPECT_EQ(f->hdrLen, 240);
    EXPECT_EQ(f->hed.val(7), 1000);
    // One slot per trace, because 3 is below the cache's cap.
    EXPECT_EQ(f->cache.nSlots, 3);
}

// A binary header without an interval: the first trace header's, else the
// assumed one; the file is listed and opened either way, and keeps its bytes.
TEST_F(SgyFileTest, IntervalOfABinaryHeaderThatGivesNone)
{
    // The trace interval sits at bytes 117-118: 2000 us gives 0.002 s, and 0 falls back to the
    // assumed 0.004 s. hed.val(5) staying 0 and the final byte comparison show the fallback is
    // held in memory only.
    const struct {
        int flag, traceSi;
        double si;
        bool assumed;
    } cases[] = {{1, 2000, 0.002, false}, {0, 2000, 0.002, false}, {1, 0, 0.004, true}, {0, 0, 0.004, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " trace interval " << c.traceSi);
        fx::Sgy s;
        s.flag = c.flag;
        s.fmt = 5;
        s.siUs = 0;
        // Only the first trace header's interval counts.
        s.header = [&c](int i, unsigned char* h) { fx::put2(h, 117, i == 0 ? c.traceSi : 1000, c.flag); };
        const QByteArray bytes = fx::build(s);
        const std::string p = write(bytes);
        EXPECT_EQ(list_kind(p.c_str()), SeisSegy);
        EXPECT_EQ(open_kind(p.c_str()), SeisSegy);
        auto f = open(p);
        ASSERT_EQ(f->Nt(), 3);
        EXPECT_EQ(f->swap, c.flag);
        EXPECT_DOUBLE_EQ(f->Si(), c.si);
        EXPECT_EQ(f->siAssumed, c.assumed);
        EXPECT_EQ(f->layout.siInTrace, !c.assumed);
        EXPECT_EQ(f->hed.val(5), 0);
        EXPECT_EQ(f->Tt(2).smp[9], float(s.sample(2, 9)));
        f.reset();
        EXPECT_EQ(fx::readFile(QString::fromStdString(p)), bytes);
    }
}

// 70000 does not fit bytes 21-22, so the count goes in bytes 63-66. One byte per format-8 sample
// makes traceSize 70240.
TEST_F(SgyFileTest, SampleCountFromTheLongWord)
{
    fx::Sgy s;
    s.ns = 70000;
    s.nsInLongWord = true;
    s.nt = 2;
    s.fmt = 8;
    s.sample = [](int i, int j) { return double((i + j) % 100); };
    auto f = open(write(fx::build(s)));
    ASSERT_EQ(f->Nt(), 2);
    EXPECT_EQ(f->Ns(), 70000);
    EXPECT_EQ(f->traceSize, 240 + 70000);
    EXPECT_EQ(f->Tt(1).smp[69999], float((1 + 69999) % 100));
}

// The factor at bytes 169-170 divides by 2 to its power: 3 gives /8, so 8*(j+1) reads j+1; -2
// gives *4, so 8 reads 32.
TEST_F(SgyFileTest, WeightingFactorDividesTheSamples)
{
    for (int fmt : {1, 3, 5}) {
        fx::Sgy s;
        s.fmt = fmt;
        s.nt = 2;
        s.header = [](int i, unsigned char* h) { fx::put2(h, 169, i == 0 ? 3 : -2, 1); };
        s.sample = [](int, int j) { return 8.0 * (j + 1); };
        auto f = open(write(fx::build(s)));
        ASSERT_EQ(f->Nt(), 2);
        EXPECT_EQ(f->Tt(0).smp[0], 1.0f) << fmt;
        EXPECT_EQ(f->Tt(0).smp[3], 4.0f) << fmt;
        EXPECT_EQ(f->Rs(0)[1], 2.0f) << fmt;
        EXPECT_EQ(f->Tt(1).smp[0], 32.0f) << fmt;
    }
}

TEST_F(SgyFileTest, DelayTagInSamples)
{
    // At 4 ms per sample: 10/4 + 0.5 = 3.0 gives 3, -10/4 + 0.5 = -2.0 gives -2, and 2/4 + 0.5 =
    // 1.0 gives 1.
    const int delays[] = {10, -10, 100, 0, 2};
    const int tags[] = {3, -2, 25, 0, 1};  // 2.5 rounds up, -2.5 toward zero
    fx::Sgy s;
    s.nt = 5;
    s.header = [&](int i, unsigned char* h) { fx::put2(h, 109, delays[i], 1); };
    auto f = open(write(fx::build(s)));
    f->useDelay = 1;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f->Tt(i).dly, tags[i]) << i;
        EXPECT_EQ(f->Tt(i).dly, tags[i]) << i;
    }
    f->useDelay = 0;
    EXPECT_EQ(f->Tt(2).dly, 0);
}

TEST_F(SgyFileTest, TheHookRunsOnceDuringActivation)
{
    fx::Sgy s;
    const std::string path = write(fx::build(s));
    SgyFile f;
    int hooks = 0;
    QObject::connect(&f, &SeisFile::execProc, [&](SeisFile*, int, double, float*) { ++hooks; });
    f.name = path;
    // One hook call during setActive, none for Tt(0) and one for Tt(1): trace 0 is already
    // processed when activation ends.
    f.setActive(true);
    EXPECT_EQ(hooks, 1);
    f.Tt(0);
    EXPECT_EQ(hooks, 1);
    f.Tt(1);
    EXPECT_EQ(hooks, 2);
}

TEST_F(SgyFileTest, EbcdicTextHeaderIsWrittenBackInEbcdic)
{
    fx::Sgy s;
    const std::string path = write(fx::build(s));
    auto f = open(path);
    EXPECT_EQ(f->txtEbcdic, 1);
    for (char c : f->txtHed)
        ASSERT_EQ(c, ' ');
    // A newline moves to the next 80-column line, so "C 2 DEF" starts at byte 80. The expected
    // bytes are the EBCDIC codes of the text, with 0x40 blanks to the end, while txtHed keeps the
    // text in ASCII.
    ASSERT_TRUE(f->UpdateTxtHed("abc\nC 2 DEF"));
    const QByteArray bytes = fx::readFile(QString::fromStdString(path));
    EXPECT_EQ(bytes.mid(0, 4), QByteArray("\x81\x82\x83\x40"));
    EXPECT_EQ(bytes.mid(80, 7), QByteArray("\xC3\x40\xF2\x40\xC4\xC5\xC6"));
    EXPECT_EQ(bytes.at(3199), char(0x40));
    EXPECT_EQ(std::string(f->txtHed, 3), "abc");
    EXPECT_EQ(std::string(f->txtHed + 80, 7), "C 2 DEF");
}

TEST_F(SgyFileTest, AsciiTextHeaderLayout)
{
    fx::Sgy s;
    s.text = QByteArray(3200, ' ');
    s.text.replace(0, 9, "C 1 HELLO");
    const std::string path = write(fx::build(s));
    auto f = open(path);
    EXPECT_EQ(f->txtEbcdic, 0);
    EXPECT_EQ(std::string(f->txtHed, 9), "C 1 HELLO");

    // Forty-one lines: a 100-character line is cut at column 80, taking its \r\n with it, and the
    // 41st line is dropped because the header holds 40.
    QString text = "abc\ndef\n" + QString(100, 'x') + "\r\n";
    for (int k = 3; k < 41; ++k)
        text += QString("line %1\n").arg(k + 1);
    ASSERT_TRUE(f->UpdateTxtHed(text));
    const QByteArray b = fx::readFile(QString::fromStdString(path)).left(3200);
    EXPECT_EQ(b.mid(0, 80), "abc" + QByteArray(77, ' '));
    EXPECT_EQ(b.mid(80, 80), "def" + QByteArray(77, ' '));
    EXPECT_EQ(b.mid(160, 80), QByteArray(80, 'x'));  // the carriage return is past column 80
    EXPECT_EQ(b.mid(39 * 80, 7), "line 40");
    EXPECT_EQ(b.count("line 41"), 0);
    EXPECT_EQ(std::memcmp(f->txtHed, b.constData(), 3200), 0);

    // A short text blanks every line after it; a carriage return is kept.
    ASSERT_TRUE(f->UpdateTxtHed("a\rb"));
    const QByteArray c = fx::readFile(QString::fromStdString(path)).left(3200);
    EXPECT_EQ(c.left(3), "a\rb");
    EXPECT_EQ(c.mid(3), QByteArray(3197, ' '));
}

TEST_F(SgyFileTest, RawTracesAndSamples)
{
    fx::Sgy s;
    auto f = open(write(fx::build(s)));
    unsigned char* buf = nullptr;
    // Index nt or -1 gives -2 and leaves buf null; the header-only read gives 240 bytes.
    EXPECT_EQ(f->ReadRawTrace(buf, f->Nt(), true), -2);
    EXPECT_EQ(f->ReadRawTrace(buf, -1, false), -2);
    EXPECT_EQ(buf, nullptr);
    ASSERT_EQ(f->ReadRawTrace(buf, 2, true), 240);
    EXPECT_EQ(fx::get4(reinterpret_cast<char*>(buf), 1, 1), 3);
    fx::put4(buf, 9, 77, 1);
    // Writing the changed header back at index nt, or from a null buffer, gives -1.
    EXPECT_EQ(f->WriteRawTrace(buf, 2, true), 0);
    EXPECT_EQ(f->WriteRawTrace(buf, 3, true), -1);
    EXPECT_EQ(f->WriteRawTrace(nullptr, 0, true), -1);
    delete[] buf;
    EXPECT_EQ(f->Rh(2, "FFID"), 77.0);

    unsigned char hdr[240] = {};
    // Rs also copies the trace header into hdr when one is given: sample 4 of trace 1 is 1*100 +
    // 4, and SEQWL is 2.
    const float* smp = f->Rs(1, hdr);
    ASSERT_NE(smp, nullptr);
    EXPECT_EQ(smp[4], float(104));
    EXPECT_EQ(fx::get4(reinterpret_cast<char*>(hdr), 1, 1), 2);
    EXPECT_EQ(f->Rs(3), nullptr);
    EXPECT_EQ(f->Rs(-1), nullptr);
    EXPECT_EQ(f->Ts(2)[9], float(209));
    EXPECT_EQ(f->Ts(3), nullptr);

    // Once closed, reads give -3 and writes -1. UpdateBinHed still reports true while UpdateTxtHed
    // fails. Reopening shows FFID 77 reached the disk.
    f->setActive(false);
    EXPECT_FALSE(f->Active());
    EXPECT_EQ(f->Nt(), 0);
    EXPECT_EQ(f->ReadRawTrace(buf, 0, true), -3);
    EXPECT_EQ(f->WriteRawTrace(hdr, 0, true), -1);
    EXPECT_EQ(f->Tt(0).hdr, nullptr);
    EXPECT_EQ(f->Rs(0), nullptr);
    EXPECT_TRUE(f->UpdateBinHed({"1"}));
    EXPECT_FALSE(f->UpdateTxtHed("x"));
    f->setActive(true);
    EXPECT_EQ(f->Nt(), 3);
    EXPECT_EQ(f->Th(2, "FFID"), 77.0);
}

TEST_F(SgyFileTest, BinaryHeaderUpdateInPlace)
{
    fx::Sgy s;
    const std::string path = write(fx::build(s));
    auto f = open(path);
    QVector<QString> t;
    for (int i = 0; i < f->hed.count(); ++i)
        t.append(f->hed.sval(i));
    // Values identical to the current ones write nothing and report false.
    EXPECT_FALSE(f->UpdateBinHed(t));
    t[1] = "4321";
    EXPECT_TRUE(f->UpdateBinHed(t));
    const QByteArray b = fx::readFile(QString::fromStdString(path));
    // The field at index 1 is the 32-bit word at binary bytes 5-8, that is file bytes 3205-3208.
    EXPECT_EQ(fx::get4(b.constData() + 3200, 5, 1), 4321);
    t[2] = "oops";
    EXPECT_FALSE(f->UpdateBinHed(t));
}

TEST_F(SgyFileTest, FilesThatAreNotSegyStayClosed)
{
    fx::Sgy s;
    s.fmt = 13;
    // Text of the right length with no valid binary header, format 13 (not a SEG-Y code), an empty
    // file and, after the loop, a missing path.
    for (const QByteArray& bytes : {QByteArray(3840, 'x'), fx::build(s), QByteArray()}) {
        auto f = open(write(bytes));
        EXPECT_FALSE(f->Active());
        EXPECT_EQ(f->fd, -1);
        EXPECT_EQ(f->Nt(), 0);
    }
    auto f = open(dir.filePath("missing.sgy").toStdString());
    EXPECT_FALSE(f->Active());
}

// A trace size the file classes cannot hold is no SEG-Y layout: recognition
// refuses it as the class would, so such a file is not opened at all. A
// trace larger than the file is a layout of no whole trace.
TEST_F(SgyFileTest, UnworkableLayoutsOpenWithNoTraces)
{
    // kind is what is_segy_f returns for the file. An active file with no traces answers -2 (index
    // out of range); a closed one answers -3.
    struct Case {
        const char* what;
        int ns;
        int fmt;
        bool longWord;
        int kind;  // is_segy_f
    };
    const Case cases[] = {
        {"trace size beyond 2 GiB", 0x7FFFFFFF, 1, true, 0},
        {"one trace larger than the file", 0x10000000, 8, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::Sgy s;
        s.nt = 0;
        s.ns = c.ns;
        s.fmt = c.fmt;
        s.nsInLongWord = c.longWord;
        s.junk = 500;
        const std::string path = write(fx::build(s));
        EXPECT_EQ(is_segy_f(path.c_str()), c.kind);
        auto f = open(path);
        EXPECT_EQ(f->Active(), c.kind != 0);
        EXPECT_EQ(f->Nt(), 0);
        EXPECT_EQ(f->trcBuf, nullptr);
        EXPECT_EQ(f->Tt(0).hdr, nullptr);
        unsigned char* buf = nullptr;
        EXPECT_EQ(f->ReadRawTrace(buf, 0, false), c.kind != 0 ? -2 : -3);
        EXPECT_EQ(f->Rs(0), nullptr);
    }
}

// Recognition saw one file; what the class reads next is another.
class ChangedSgy : public SgyFile {
public:
    int mode = 0;
    // Alters the open file through fd and then reads the binary header as the base class does, so
    // the class sees bytes that differ from what recognition saw.
    bool ReadBinHed() override
    {
        unsigned char zero[2] = {};
        bool done = true;
        if (mode == 1)
            done = ::pwrite(fd, zero, 2, 3220) == 2;  // samples per trace now 0
        else if (mode == 2)
            done = ::pwrite(fd, zero, 2, 3216) == 2;  // interval now 0
        else if (mode == 3)
            done = ::ftruncate(fd, 3000) == 0;        // binary header gone
        EXPECT_TRUE(done);
        return SgyFile::ReadBinHed();
    }
};

// The file is recognised again as it is then; one that is no SEG-Y file any
// more stays closed.
TEST_F(SgyFileTest, FileChangedSinceRecognitionOpensWithNoTraces)
{
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        fx::Sgy s;
        ChangedSgy f;
        f.mode = mode;
        f.name = write(fx::build(s));
        f.setActive(true);
        // Compared against a fresh recognition of the file as it stands after the change.
        const SeisLayout now = segy_layout(f.name.c_str());
        if (now.kind == SeisSegy) {
            // Still SEG-Y as it is now (whether an interval of 0 is, is
            // recognition's to say): read so.
            EXPECT_TRUE(f.Active());
            EXPECT_EQ(f.Nt(), now.nt);
            continue;
        }
        EXPECT_FALSE(f.Active());
        EXPECT_EQ(f.Nt(), 0);
        EXPECT_EQ(f.Tt(0).hdr, nullptr);
        EXPECT_EQ(f.cache.nKeys, 0);
        EXPECT_EQ(f.Rs(0), nullptr);
    }
}

TEST_F(SgyFileTest, UnreadableTextHeaderOpensWithNoTraces)
{
    class NoText : public SgyFile {
    public:
        // Reads the text header for real and then reports failure. The file stays active but
        // exposes no traces.
        bool ReadTxtHed() override { return SgyFile::ReadTxtHed() && false; }
    };
    fx::Sgy s;
    NoText f;
    f.name = write(fx::build(s));
    f.setActive(true);
    EXPECT_TRUE(f.Active());
    EXPECT_EQ(f.Nt(), 0);
}

TEST_F(SgyFileTest, TraceCutInTheMiddle)
{
    fx::Sgy s;
    s.nt = 4;
    QByteArray bytes = fx::build(s);
    // Each trace is 240 + 10*4 = 280 bytes, so cutting 30 leaves trace 3 incomplete: Nt is 3 and
    // Jnk is 280 - 30 = 250.
    bytes.chop(30);  // trace 3 loses its last 7.5 samples
    const std::string path = write(bytes);
    auto f = open(path);
    ASSERT_EQ(f->Nt(), 3);
    EXPECT_EQ(f->Jnk(), 280 - 30);

    // The file shrinks after opening: what is gone reads as zero, never as
    // bytes of the trace read before.
    ASSERT_EQ(::truncate(path.c_str(), 3600 + 2 * 280 + 240 + 12), 0);
    EXPECT_EQ(f->Rs(1)[9], 109.0f);
    const float* rs = f->Rs(2);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs[2], 202.0f);
    for (int j = 3; j < 10; ++j)
        EXPECT_EQ(rs[j], 0.0f) << j;
    Ttr t = f->Tt(2);
    EXPECT_EQ(t.smp[2], 202.0f);
    EXPECT_EQ(t.smp[3], 0.0f);
    unsigned char* buf = nullptr;
    // A whole-trace raw read of the short trace fails with -1, while the header-only read still
    // succeeds.
    EXPECT_EQ(f->ReadRawTrace(buf, 2, false), -1);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(f->ReadRawTrace(buf, 2, true), 240);
    delete[] buf;
}

TEST_F(SgyFileTest, ReadOnlyFileRefusesEveryWrite)
{
    fx::Sgy s;
    const std::string path = write(fx::build(s));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The child may run as uid 65534, so the directory must be readable and searchable by others
    // for it to open the file.
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    const QByteArray before = fx::readFile(QString::fromStdString(path));
    // The superuser writes anywhere: check as nobody, in a child process.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(2);
            SgyFile f;
            f.name = path;
            f.setActive(true);
            int fails = 0;
            fails += !(f.Active() && f.Nt() == 3 && f.readOnly == 1);
            fails += f.UpdateTxtHed("new text");
            fails += f.txtHed[0] != ' ';
            // Each refusal gives the system's reason for it.
            fails += f.WriteErrno() != EACCES;
            fails += f.Wh(0, "FFID", 5.0);
            fails += f.WriteErrno() != EACCES;
            QVector<QString> t;
            for (int i = 0; i < 31; ++i)
                t.append(f.hed.sval(i));
            t[0] = "99";
            fails += f.UpdateBinHed(t);
            fails += f.hed.val(0) != 99;  // changed in memory only
            unsigned char hdr[240] = {};
            fails += f.WriteRawTrace(hdr, 0, true) != -1;
            fails += f.Th(1, "SEQWL") != 2.0;
            std::_Exit(fails);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(fx::readFile(QString::fromStdString(path)), before);
}

// A value its field cannot hold is refused by each writer, whoever calls
// it: false, and not a byte of the file changed, also when the other values
// of the call fit. The same calls with values that fit do write.
TEST_F(SgyFileTest, WritersRefuseValuesTheirFieldCannotHold)
{
    // flag 0 makes every word little-endian.
    fx::Sgy s;
    s.flag = 0;
    const QString path = QString::fromStdString(write(fx::build(s)));
    auto f = open(path.toStdString());
    ASSERT_EQ(f->Nt(), 3);
    const QByteArray before = fx::readFile(path);
    // TRCID holds -32768..32767, NSMP 0..65535; CDP comes before both in
    // key order and fits.
    for (const char* name : {"TRCID", "NSMP"}) {
        for (double v : {70000.0, -40000.0, 1e12}) {
            SCOPED_TRACE(testing::Message() << name << " " << v);
            EXPECT_FALSE(f->Wh(1, name, v));
            QMap<QString, double> values{{"CDP", 7.0}, {name, v}};
            EXPECT_FALSE(f->Wvlist(1, &values));
            QMap<QString, SeisTrExpr> exprs;
            exprs.insert("CDP", SeisTrExpr("7"));
            exprs.insert(name, SeisTrExpr(QString::number(v, 'f', 0)));
            EXPECT_FALSE(f->Welist(1, &exprs));
            EXPECT_EQ(fx::readFile(path), before);
        }
    }
    // The limits themselves fit: -32768 for TRCID, 65535 for NSMP, and 40000, which only an
    // unsigned 16-bit field holds.
    EXPECT_TRUE(f->Wh(0, "TRCID", -32768.0));
    QMap<QString, double> values{{"CDP", 7.0}, {"NSMP", 65535.0}};
    EXPECT_TRUE(f->Wvlist(1, &values));
    QMap<QString, SeisTrExpr> exprs;
    exprs.insert("NSMP", SeisTrExpr("40000"));
    EXPECT_TRUE(f->Welist(2, &exprs));
    EXPECT_EQ(f->Rh(0, "TRCID"), -32768.0);
    EXPECT_EQ(f->Rh(1, "CDP"), 7.0);
    EXPECT_EQ(f->Rh(1, "NSMP"), 65535.0);
    EXPECT_EQ(f->Rh(2, "NSMP"), 40000.0);
}

TEST_F(SgyFileTest, OffsetsBeyond4GiB)
{
    // A sparse file of 66,900 traces of 64,240 bytes: the last ones lie past
    // 4 GiB.
    fx::Sgy s;
    s.ns = 16000;
    s.nt = 1;
    s.fmt = 1;
    const std::string path = write(fx::build(s));
    // last = 3600 + 66899*64240 = 4,297,595,360, past 2^32. Writing the final trace there extends
    // the file to exactly nt traces, and the traces between are a hole that reads as zeros.
    const long long ts = 240 + 4 * 16000, nt = 66900;
    const long long last = 3600 + (nt - 1) * ts;
    ASSERT_GT(last, 1LL << 32);
    QByteArray trace(int(ts), 0);
    fx::put4(trace.data(), 9, 4242, 1);
    // The last sample of the trace, IBM -3.5, stored big-endian.
    fx::put(reinterpret_cast<unsigned char*>(trace.data()) + 240 + 4 * 15999, 1, fx::ibmWord(-3.5), 4, 1);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, trace.constData(), size_t(ts), last), ts);
    ::close(fd);
    auto f = open(path);
    ASSERT_EQ(f->Nt(), nt);
    EXPECT_EQ(f->Th(nt - 1, "FFID"), 4242.0);
    EXPECT_EQ(f->Tt(nt - 1).smp[15999], -3.5f);
    EXPECT_EQ(f->Rh(nt - 1, "FFID"), 4242.0);
    EXPECT_TRUE(f->Wh(nt - 1, "FFID", 17.0));
    EXPECT_EQ(f->Rh(nt - 1, "FFID"), 17.0);
    // Trace nt-2 lies in the hole, so its FFID reads 0.
    EXPECT_EQ(f->Rh(nt - 2, "FFID"), 0.0);
}

// Header reads, fresh reads and export from a worker while this thread reads
// trace views and raw samples of a file larger than the cache.
TEST_F(SgyFileTest, WorkerReadsWhileTheOwnerReadsTraces)
{
    // Sample values stay below 30000 so that format 3 stores them without saturation.
    fx::Sgy s;
    s.nt = 3000;
    s.ns = 40;
    s.fmt = 3;
    s.header = [](int i, unsigned char* h) { fx::put4(h, 21, 7 * i, 1); };
    s.sample = [](int i, int j) { return double((i + j) % 30000); };
    auto f = open(write(fx::build(s)));
    ASSERT_EQ(f->Nt(), 3000);
    std::atomic<int> bad{0};
    std::thread worker([&] {
        for (int i = 0; i < 3000; ++i) {
            bad += f->Th(i, "CDP") != 7.0 * i;
            bad += f->Rh(i, "SEQWL") != i + 1;
            bad += f->Tt(i).smp[39] != float((i + 39) % 30000);
            int len = 0;
            // With these arguments, the exported trace of 40 samples is 240 + 160 bytes, that is 4
            // bytes a sample, and carries the CDP word 7*i in big-endian order.
            char* t = f->MakeTrace(len, i, 1, 5, 0, 0);
            bad += !t || len != 240 + 160 || fx::get4(t, 21, 1) != 7 * i;
            delete[] t;
            if (i % 500 == 0)
                f->cache.Reset();
        }
    });
    for (int n = 0; n < 3; ++n) {
        // The owner walks backwards, three times over, so its cache fills work against the
        // worker's forward reads and periodic resets.
        for (int i = 2999; i >= 0; --i) {
            Ttr t = f->Tt(i);
            ASSERT_NE(t.hdr, nullptr);
            ASSERT_EQ(fx::get4(t.hdr, 21, 1), 7 * i);
            ASSERT_EQ(t.smp[0], float(i % 30000));
        }
    }
    worker.join();
    EXPECT_EQ(bad, 0);
}

} // namespace
