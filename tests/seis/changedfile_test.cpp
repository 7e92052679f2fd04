// Another program changes the open file: header writes start from what the
// file holds at the moment of writing, never regrow a file that was cut, and
// never go into a file the path no longer names.
#include "filesizelimit.h"
#include "filetest.h"
#include "seistrexpr.h"
#include "sgyfile.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace {

const int kNt = 10;
const int kNs = 8;

// FFID (bytes 9-12) 100 + i, CDP (21-24) 200 + i, in every kind's byte order.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<SgyFile>(const std::string&)> open;
    QByteArray bytes;
    long long first;  // where trace 0 starts
    long long step;   // from one trace to the next
    int flag;
    int ffid, cdp;    // byte positions of the two fields
};

std::vector<Kind> kinds()
{
    fx::Sgy s;
    s.nt = kNt;
    s.ns = kNs;
    s.header = [](int i, unsigned char* h) {
        fx::put4(h, 9, 100 + i, 1);
        fx::put4(h, 21, 200 + i, 1);
    };
    fx::Su su;
    su.nt = kNt;
    su.ns = kNs;
    su.flag = 0;
    su.header = [](int i, unsigned char* h) {
        fx::put4(h, 9, 100 + i, 0);
        fx::put4(h, 21, 200 + i, 0);
    };
    return {
        {"SEG-Y", [](const std::string& p) -> std::unique_ptr<SgyFile> { return fx::openAs<SgyFile>(p); },
         fx::build(s), 3600, 240 + 4 * kNs, 1, 9, 21},
        {"SU", [](const std::string& p) -> std::unique_ptr<SgyFile> { return fx::openAs<SuFile>(p); },
         fx::build(su), 0, 240 + 4 * kNs, 0, 9, 21},
    };
}

class ChangedFile : public fx::FileTest {
protected:
    static QByteArray bytesAt(const std::string& path) { return fx::readFile(QString::fromStdString(path)); }
    static int word(const QByteArray& file, const Kind& k, int trace, int pos)
    {
        return fx::get4(file.constData() + k.first + trace * k.step, pos, k.flag);
    }
    // Sets a 4-byte word of trace i through a descriptor of its own, as
    // another program does.
    static void otherProgramSets(const std::string& path, const Kind& k, int trace, int pos, int v)
    {
        unsigned char b[4];
        fx::put4(b, 1, v, k.flag);
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, b, 4, k.first + trace * k.step + pos - 1), 4);
        ::close(fd);
    }
    // Draws every trace and lists a field of every header, so that the
    // read-ahead and the cache hold the file as it was.
    static void drawAll(SgyFile& f)
    {
        for (int i = 0; i < f.Nt(); ++i) {
            ASSERT_NE(f.Tt(i).hdr, nullptr);
            f.Rh(i, "FFID");
        }
    }
};

struct Writer {
    const char* name;
    // Writes CDP of trace i; the CDP it then expects, given the FFID the
    // trace holds.
    std::function<bool(SgyFile&, int)> write;
    std::function<int(int ffid)> cdp;
};

std::vector<Writer> writers()
{
    return {
        {"Wh", [](SgyFile& f, int i) { return f.Wh(i, "CDP", 5000.0 + i); }, [](int) { return -1; }},
        {"Wvlist",
         [](SgyFile& f, int i) {
             QMap<QString, double> v{{"CDP", 5000.0 + i}};
             return f.Wvlist(i, &v);
         },
         [](int) { return -1; }},
        // The expression sees the other program's FFID.
        {"Welist",
         [](SgyFile& f, int i) {
             QMap<QString, SeisTrExpr> e;
             e.insert("CDP", SeisTrExpr("H(9,4)+1"));
             return f.Welist(i, &e);
         },
         [](int ffid) { return ffid + 1; }},
    };
}

TEST_F(ChangedFile, WritesKeepWhatAnotherProgramWroteOutsideTheirFields)
{
    for (const Kind& k : kinds()) {
        for (const Writer& w : writers()) {
            SCOPED_TRACE(testing::Message() << k.name << " " << w.name);
            const std::string path = write(k.bytes, QString("w.%1").arg(k.name));
            auto f = k.open(path);
            ASSERT_EQ(f->Nt(), kNt);
            drawAll(*f);
            for (int i = 0; i < kNt; ++i)
                otherProgramSets(path, k, i, k.ffid, 7000 + i);
            // Save As takes the trace as the file holds it now.
            int len = 0;
            const std::unique_ptr<char[]> out(f->MakeTrace(len, 2, 1, 5, 0, 0));
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(fx::get4(out.get(), 9, 1), 7002);
            for (int i : {4, kNt - 1}) {
                ASSERT_TRUE(w.write(*f, i));
                const int want = w.cdp(7000 + i) >= 0 ? w.cdp(7000 + i) : 5000 + i;
                const QByteArray now = bytesAt(path);
                ASSERT_EQ(now.size(), k.bytes.size());
                EXPECT_EQ(word(now, k, i, k.ffid), 7000 + i);
                EXPECT_EQ(word(now, k, i, k.cdp), want);
                // What was written shows in the next read, read-ahead or not.
                EXPECT_EQ(f->Rh(i, "CDP"), want);
                EXPECT_EQ(f->Rh(i, "FFID"), 7000 + i);
            }
            const QByteArray now = bytesAt(path);
            for (int i = 0; i < kNt; ++i) {
                EXPECT_EQ(word(now, k, i, k.ffid), 7000 + i) << i;
                if (i != 4 && i != kNt - 1) {
                    EXPECT_EQ(word(now, k, i, k.cdp), 200 + i) << i;
                }
            }
        }
    }
}

// Another program writes into a header between the writer's read of it and
// its write (a hook stands in for the race): the writer puts back only its
// own field, so the other program's bytes stay.
template <class File>
class WritesBetween : public File {
public:
    std::function<void(long long)> between;
    int ReadRawTrace(unsigned char*& buf, long long i, bool hdrOnly) override
    {
        const int r = File::ReadRawTrace(buf, i, hdrOnly);
        if (between)
            between(i);
        return r;
    }
};

TEST_F(ChangedFile, AWriteBetweenTheReadAndTheWriteOfAHeaderStays)
{
    for (const Kind& k : kinds()) {
        for (const Writer& w : writers()) {
            SCOPED_TRACE(testing::Message() << k.name << " " << w.name);
            const std::string path = write(k.bytes, QString("b.%1").arg(k.name));
            std::unique_ptr<SgyFile> f;
            std::function<void(long long)>* hook = nullptr;
            if (k.flag) {
                auto g = std::make_unique<WritesBetween<SgyFile>>();
                hook = &g->between;
                f = std::move(g);
            } else {
                auto g = std::make_unique<WritesBetween<SuFile>>();
                hook = &g->between;
                f = std::move(g);
            }
            f->name = path;
            f->setActive(true);
            ASSERT_EQ(f->Nt(), kNt);
            *hook = [&](long long i) {
                otherProgramSets(path, k, int(i), k.ffid, 9000 + int(i));
                otherProgramSets(path, k, int(i), 233, -5);  // bytes the list leaves undescribed
            };
            ASSERT_TRUE(w.write(*f, 6));
            const QByteArray now = bytesAt(path);
            // The expression saw the FFID the writer read.
            EXPECT_EQ(word(now, k, 6, k.cdp), w.cdp(106) >= 0 ? w.cdp(106) : 5006);
            EXPECT_EQ(word(now, k, 6, k.ffid), 9006);
            EXPECT_EQ(word(now, k, 6, 233), -5);
        }
    }
}

// The binary-header update changes only the fields the user changed, in the
// header as the file holds it at that moment: another program's format
// code, revision and unassigned bytes stay, and the header in memory is then
// the file's.
TEST_F(ChangedFile, BinaryHeaderUpdateKeepsWhatAnotherProgramWrote)
{
    const Kind k = kinds()[0];
    const std::string path = write(k.bytes, "bin.sgy");
    auto f = k.open(path);
    ASSERT_EQ(f->Nt(), kNt);
    QVector<QString> texts;
    for (int r = 0; r < f->hed.count(); ++r)
        texts.append(f->hed.sval(r));
    int jobRow = -1;
    for (int r = 0; r < f->hed.count(); ++r)
        if (f->hed.bstr(r) == "1-4")
            jobRow = r;
    ASSERT_GE(jobRow, 0);
    texts[jobRow] = "4321";  // the job number, bytes 3201-3204

    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const unsigned char reel[4] = {0, 0, 0x30, 0x39};     // 12345 at 3209-3212
    const unsigned char format[2] = {0, 5};               // IEEE at 3225-3226
    const unsigned char spare[4] = {0xde, 0xad, 0xbe, 0xef};  // 3261-3264
    const unsigned char rev = 2;                          // revision 2 at 3501
    ASSERT_EQ(::pwrite(fd, reel, 4, 3208), 4);
    ASSERT_EQ(::pwrite(fd, format, 2, 3224), 2);
    ASSERT_EQ(::pwrite(fd, spare, 4, 3260), 4);
    ASSERT_EQ(::pwrite(fd, &rev, 1, 3500), 1);
    ::close(fd);
    QByteArray want = bytesAt(path);
    fx::put4(reinterpret_cast<unsigned char*>(want.data()), 3201, 4321, 1);

    ASSERT_TRUE(f->UpdateBinHed(texts));
    EXPECT_EQ(bytesAt(path), want);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(f->hed.img), 400), want.mid(3200, 400));
    EXPECT_EQ(f->hed.val(jobRow), 4321);

    // Cut inside the binary header: refused, and the file keeps its size.
    ASSERT_EQ(::truncate(path.c_str(), 3400), 0);
    texts[jobRow] = "77";
    EXPECT_FALSE(f->UpdateBinHed(texts));
    EXPECT_EQ(bytesAt(path), want.left(3400));
    EXPECT_TRUE(f->Changed());
}

// Cut to half its traces: a write past the new end fails and leaves the size
// as it is; one inside succeeds. Reads past the end are short.
TEST_F(ChangedFile, AFileCutToHalfIsNotRegrown)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        const std::string path = write(k.bytes, QString("c.%1").arg(k.name));
        auto f = k.open(path);
        ASSERT_EQ(f->Nt(), kNt);
        drawAll(*f);
        const long long half = k.first + (kNt / 2) * k.step;
        ASSERT_EQ(::truncate(path.c_str(), half), 0);
        EXPECT_TRUE(f->Changed());
        for (const Writer& w : writers()) {
            SCOPED_TRACE(w.name);
            for (int i : {kNt / 2, kNt - 1})
                EXPECT_FALSE(w.write(*f, i)) << i;
            EXPECT_EQ(bytesAt(path).size(), half);
            EXPECT_TRUE(w.write(*f, kNt / 2 - 1));
            EXPECT_EQ(bytesAt(path).size(), half);
        }
        unsigned char* buf = nullptr;
        EXPECT_EQ(f->ReadRawTrace(buf, kNt / 2, true), -1);
        EXPECT_EQ(buf, nullptr);
        int len = -1;
        EXPECT_EQ(f->MakeTrace(len, kNt / 2, 1, 5, 0, 0), nullptr);
        EXPECT_EQ(len, 0);
        // A whole trace that ends past the end is not written either.
        unsigned char* raw = nullptr;
        ASSERT_EQ(f->ReadRawTrace(raw, kNt / 2 - 1, false), f->traceSize);
        EXPECT_GE(f->WriteRawTrace(raw, kNt / 2 - 1, false), 0);
        EXPECT_LT(f->WriteRawTrace(raw, kNt / 2, false), 0);
        delete[] raw;
        EXPECT_EQ(bytesAt(path).size(), half);
        const QByteArray now = bytesAt(path);
        EXPECT_EQ(word(now, k, kNt / 2 - 1, k.ffid), 100 + kNt / 2 - 1);
    }
}

// Removed, or another file renamed over it, while open: no write goes into
// the old file or the new one, and Changed says why.
TEST_F(ChangedFile, AFileRemovedOrReplacedIsNotWritten)
{
    for (const Kind& k : kinds()) {
        for (bool replaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.name << (replaced ? " replaced" : " removed"));
            const std::string path = write(k.bytes, QString("r.%1").arg(k.name));
            auto f = k.open(path);
            ASSERT_EQ(f->Nt(), kNt);
            EXPECT_FALSE(f->Changed());
            drawAll(*f);
            // The old file stays readable through a descriptor of its own.
            const int old = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(old, 0);
            QByteArray other = k.bytes;
            other[int(k.first + 240)] = 'x';  // a sample byte of trace 0
            if (replaced) {
                const std::string tmp = write(other, "new.tmp");
                ASSERT_EQ(::rename(tmp.c_str(), path.c_str()), 0);
            } else {
                ASSERT_EQ(::unlink(path.c_str()), 0);
            }
            EXPECT_TRUE(f->Changed());
            for (const Writer& w : writers())
                EXPECT_FALSE(w.write(*f, 3)) << w.name;
            QVector<QString> texts;
            for (int r = 0; r < f->hed.count(); ++r)
                texts.append(f->hed.sval(r));
            texts[0] = "4321";
            EXPECT_FALSE(f->UpdateBinHed(texts));
            EXPECT_FALSE(f->UpdateTxtHed("C 1 changed\n"));
            unsigned char* raw = nullptr;
            ASSERT_GT(f->ReadRawTrace(raw, 3, true), 0);
            EXPECT_LT(f->WriteRawTrace(raw, 3, true), 0);
            delete[] raw;

            QByteArray was(int(k.bytes.size()), 0);
            EXPECT_EQ(::pread(old, was.data(), size_t(was.size()), 0), was.size());
            ::close(old);
            EXPECT_EQ(was, k.bytes);
            if (replaced)
                EXPECT_EQ(bytesAt(path), other);
            else
                EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
        }
    }
}

// A write refused for a reason of the system's (a file-size limit), then
// one refused for a reason it gave none of (the trace is past the end of the
// cut file): the second shows no reason, not the first one's.
TEST_F(ChangedFile, EachRefusalGivesItsOwnReason)
{
    const Kind k = kinds()[0];
    const std::string path = write(k.bytes, "r.sgy");
    auto f = k.open(path);
    ASSERT_EQ(f->Nt(), kNt);
    ASSERT_EQ(::truncate(path.c_str(), k.first + (kNt / 2) * k.step), 0);
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        {
            FileSizeLimit lim(k.first);
            EXPECT_FALSE(f->Wh(2, "CDP", 5.0));
            EXPECT_EQ(f->WriteErrno(), EFBIG);
        }
        EXPECT_FALSE(w.write(*f, kNt - 1));
        EXPECT_EQ(f->WriteErrno(), 0);
    }
}

} // namespace
