// Header rewrite from expressions and its undo on a worker thread: the undo
// file's records, undo byte for byte, stops, expression errors, failed
// header writes and reads, the undo file's creation, what a job says its undo
// file holds, changes by another program and the definitions in force.
#include "filesizelimit.h"
#include "jobstest.h"
#include "jobutil.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

// A message that differs shows as text.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QByteArray spCdpFile(int nt)
{
    fx::Sgy s;
    s.nt = nt;
    s.ns = 5;
    s.header = [](int i, unsigned char* h) {
        fx::put4(h, 17, 7 + i, 1);
        fx::put4(h, 21, 100 + i, 1);
    };
    return fx::build(s);
}

QMap<QString, SeisTrExpr> exprs(std::initializer_list<std::pair<const char*, const char*>> l)
{
    QMap<QString, SeisTrExpr> m;
    for (const auto& e : l)
        m.insert(QString::fromLatin1(e.first), SeisTrExpr(QString::fromLatin1(e.second)));
    return m;
}

int hdr4(const QByteArray& file, int trace, int pos, int traceSize = 240 + 20)
{
    return fx::get4(file.constData() + 3600 + qsizetype(trace) * traceSize, pos, 1);
}

// A file whose header writes fail from one trace on.
class FailingWrites : public SgyFile {
public:
    long long failAt = -1;
    int WriteHdrFields(const unsigned char* hdr, long long i, const std::vector<HdrSpan>& spans,
                       bool checkPath) override
    {
        return i == failAt ? -1 : SgyFile::WriteHdrFields(hdr, i, spans, checkPath);
    }
};

// What a job said of its undo file (eundo): begun, state, traces left.
using UndoReport = std::tuple<bool, int, qlonglong>;
using Reports = std::vector<UndoReport>;

class Rewrite : public jobs::JobTest {
protected:
    QString run(SeisFile* f, const QMap<QString, SeisTrExpr>& m, int mode,
                std::function<void(ChangeThExprWorker*)> before = {}, jobs::Runner* runner = nullptr)
    {
        return jobs::runToEnd(new ChangeThExprWorker(f, m, undo, mode), before, runner);
    }
    // run, with every eundo of the job in reports (queued to this thread,
    // so all are in before the end message).
    QString runAndReport(SeisFile* f, const QMap<QString, SeisTrExpr>& m, int mode, Reports& reports,
                         std::function<void(ChangeThExprWorker*)> before = {})
    {
        reports.clear();
        return run(f, m, mode, [&reports, before, this](ChangeThExprWorker* w) {
            QObject::connect(w, &ChangeThExprWorker::eundo, &gui,
                             [&reports](bool begun, int state, qlonglong left) {
                                 reports.emplace_back(begun, state, left);
                             });
            if (before)
                before(w);
        });
    }
    QString undo = dir.filePath("undo.tmp");
    QObject gui;
};

TEST_F(Rewrite, SpAndCdpRecordsThenUndoRestoresEveryByte)
{
    const QByteArray orig = spCdpFile(3);
    const std::string p = write(orig);
    auto f = open(p);
    jobs::Runner r;
    const auto m = exprs({{"SP", "H(21,4)+1"}, {"CDP", "N*10"}});
    EXPECT_EQ(run(f.get(), m, 0, {}, &r), "");
    EXPECT_EQ(r.mess.value(0), "Updating...");
    EXPECT_EQ(r.pers, QList<int>({0, 33, 66}));
    const QByteArray now = readAll(QString::fromStdString(p));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hdr4(now, i, 21), 10 * (i + 1));
        EXPECT_EQ(hdr4(now, i, 17), 10 * (i + 1) + 1);  // saw the new CDP
    }
    // Records in key order (CDP, SP) of the values before the rewrite.
    const QByteArray u = readAll(undo);
    ASSERT_EQ(u.size(), 48);
    std::vector<double> rec(6);
    std::memcpy(rec.data(), u.constData(), 48);
    EXPECT_EQ(rec, (std::vector<double>{100, 7, 101, 8, 102, 9}));
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(undo).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    jobs::Runner ru;
    EXPECT_EQ(run(f.get(), m, 1, {}, &ru), "Undone");
    // Record by record, as the update.
    EXPECT_EQ(ru.mess.value(0), "Undoing...");
    EXPECT_EQ(ru.pers, QList<int>({0, 33, 66}));
    EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
    EXPECT_FALSE(QFileInfo::exists(undo));
    // Once more: nothing left to undo, nothing changes.
    EXPECT_EQ(run(f.get(), m, 1), "Undo error");
    EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
}

// Behind extended text headers the rewrite and its undo reach the traces'
// own headers: the records are never written, and only the fields' bytes
// change.
TEST_F(Rewrite, ExtendedTextHeadersAreLeftAloneByRewriteAndUndo)
{
    fx::Sgy s;
    s.nt = 4;
    s.ns = 5;
    s.extCount = 2;
    s.ext = {QByteArray(3200, 'x'), QByteArray(3200, 'y')};
    s.header = [](int i, unsigned char* h) { fx::put4(h, 21, 100 + i, 1); };
    const QByteArray orig = fx::build(s);
    const std::string p = write(orig);
    auto f = open(p);
    ASSERT_EQ(f->Nt(), 4);
    EXPECT_EQ(run(f.get(), exprs({{"CDP", "N*10"}}), 0), "");
    const QByteArray now = readAll(QString::fromStdString(p));
    QByteArray want = orig;
    const int ts = 240 + 20;
    for (int i = 0; i < 4; ++i) fx::put4(want.data() + 3600 + 6400 + i * ts, 21, 10 * (i + 1), 1);
    EXPECT_EQ(now, want);
    EXPECT_EQ(run(f.get(), exprs({{"CDP", "N*10"}}), 1), "Undone");
    EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
}

// On files of every newer sample size, in both byte orders, the rewrite
// changes only the fields' bytes of each trace's own header and its undo
// gives the file back byte for byte.
TEST_F(Rewrite, EverySampleSizeRewriteAndUndoTouchOnlyTheFields)
{
    for (int fmt : {6, 7, 9, 10, 11, 12, 15, 16}) {
        for (int flag : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "format " << fmt << " flag " << flag);
            fx::Sgy s;
            s.fmt = fmt;
            s.flag = flag;
            s.nt = 9;
            s.ns = 7;
            s.header = [flag](int i, unsigned char* h) {
                fx::put4(h, 17, 7 + i, flag);
                fx::put4(h, 21, 100 + i, flag);
            };
            s.sample = [](int i, int j) { return i * 3 + j; };
            const QByteArray orig = fx::build(s);
            const std::string p = write(orig, QString("n%1-%2.sgy").arg(fmt).arg(flag));
            auto f = open(p);
            ASSERT_EQ(f->Nt(), 9);
            const auto m = exprs({{"SP", "H(21,4)+1"}, {"CDP", "N*10"}});
            EXPECT_EQ(run(f.get(), m, 0), "");
            QByteArray want = orig;
            const int ts = 240 + 7 * fx::sgyBytes(fmt);
            for (int i = 0; i < 9; ++i) {
                fx::put4(want.data() + 3600 + i * ts, 21, 10 * (i + 1), flag);
                fx::put4(want.data() + 3600 + i * ts, 17, 10 * (i + 1) + 1, flag);
            }
            EXPECT_EQ(readAll(QString::fromStdString(p)), want);
            EXPECT_EQ(run(f.get(), m, 1), "Undone");
            EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
        }
    }
}

// The records of a batch reach the undo file before the first header of the
// batch is written: at any moment every changed trace has its record, the
// file is at most a batch ahead, and what it holds is right.
TEST_F(Rewrite, StopAtTrace400IsUndoneAndTheUndoFileIsAlwaysAhead)
{
    const QByteArray orig = spCdpFile(1000);
    const std::string p = write(orig);
    auto f = open(p);
    QByteArray fileAtStop, undoAtStop;
    const QString sp = QString::fromStdString(p);
    const QString un = undo;
    const QString rc = run(f.get(), exprs({{"CDP", "N+5000"}}), 0, [&](ChangeThExprWorker* w) {
        // Runs in the job's thread while it waits: both files as they are
        // at this moment of the rewrite.
        QObject::connect(w, &Worker::eprogr, w, [&, w](int pers, QString) {
            if (pers != 40)
                return;
            fileAtStop = readAll(sp);
            undoAtStop = readAll(un);
            w->stop();
        }, Qt::DirectConnection);
    });
    EXPECT_EQ(rc, "Undone");
    EXPECT_EQ(readAll(sp), orig);
    EXPECT_FALSE(QFileInfo::exists(undo));

    ASSERT_EQ(fileAtStop.size(), orig.size());
    const int records = int(undoAtStop.size() / 8);
    int changed = 0;
    for (int i = 0; i < 1000; ++i) {
        if (hdr4(fileAtStop, i, 21) == 100 + i)
            continue;
        ++changed;
        EXPECT_EQ(hdr4(fileAtStop, i, 21), i + 1 + 5000);
        ASSERT_LT(i, records) << "trace " << i << " changed before its record was written";
        double old = 0;
        std::memcpy(&old, undoAtStop.constData() + 8 * i, 8);
        EXPECT_EQ(old, 100 + i);
    }
    EXPECT_GT(changed, 0);
    EXPECT_LE(changed, 401);
    EXPECT_LE(records, changed + 256);
}

// The undo file fills up (a full disk) while the last batch's records are
// still held by the worker: that batch is put back from them, the others
// from the undo file, and the rewrite says why it stopped.
TEST_F(Rewrite, AnUndoFileThatCannotTakeTheRecordsEndsTheUpdateAndRestoresEveryTrace)
{
    const QByteArray orig = spCdpFile(1000);
    const std::string p = write(orig);
    auto f = open(p);
    // Forty values a trace, 320 bytes: the undo file outgrows the seismic
    // file, so that a size limit between the two fails only the undo file.
    QMap<QString, SeisTrExpr> m = exprs({{"CDP", "N+5000"}});
    for (int j = 0; j < 39; ++j)
        m.insert(QString("UNSET%1").arg(j, 2, 10, QChar('0')), SeisTrExpr("1"));
    FileSizeLimit lim(orig.size() + 4096);
    const QString rc = run(f.get(), m, 0);
    lim.lift();
    EXPECT_EQ(rc, "Cannot write undo file: " + undo + ": " + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);
    EXPECT_FALSE(QFileInfo::exists(undo));
}

TEST_F(Rewrite, ExpressionErrorEndsTheUpdateAndRestoresEveryTrace)
{
    const QByteArray orig = spCdpFile(1000);
    const std::string p = write(orig);
    auto f = open(p);
    // Dividing by zero on trace 500 (N counts from 1).
    EXPECT_EQ(run(f.get(), exprs({{"CDP", "N*2+1/(N-500)"}, {"SP", "3"}}), 0), "Expression error at trace 500");
    EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
    EXPECT_FALSE(QFileInfo::exists(undo));
}

TEST_F(Rewrite, FailedHeaderWriteEndsTheUpdateAndRestoresEveryTrace)
{
    const QByteArray orig = spCdpFile(600);
    const std::string p = write(orig);
    auto f = open<FailingWrites>(p);
    f->failAt = 300;
    EXPECT_EQ(run(f.get(), exprs({{"CDP", "0"}}), 0), "Update error at trace 301");
    EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
}

// The undo that follows a failed update fails too: the update says both,
// keeps the undo file, and a second undo restores every byte.
TEST_F(Rewrite, AnUpdateWhoseOwnUndoFailsKeepsItsRecords)
{
    const QByteArray orig = spCdpFile(600);
    const std::string p = write(orig);
    auto f = open<FailingWrites>(p);
    f->failAt = 300;
    const QString rc = run(f.get(), exprs({{"CDP", "0"}}), 0, [&](ChangeThExprWorker* w) {
        // Once the update has failed, its undo fails at trace 101.
        QObject::connect(w, &Worker::eprogr, w, [&](int, QString mess) {
            if (mess == "Undoing...")
                f->failAt = 100;
        }, Qt::DirectConnection);
    });
    EXPECT_EQ(rc, "Update error at trace 301; Undo stopped at trace 101");
    EXPECT_TRUE(QFileInfo::exists(undo));
    f->failAt = -1;
    EXPECT_EQ(run(f.get(), exprs({{"CDP", "0"}}), 1), "Undone");
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);
}

TEST_F(Rewrite, UndoFileReplacesWhatIsAtItsPathWithoutFollowingLinks)
{
    const QByteArray orig = spCdpFile(3);
    const std::string p = write(orig);
    auto f = open(p);
    const std::string victim = write("precious", "victim.txt");
    ASSERT_EQ(::symlink(victim.c_str(), QFile::encodeName(undo).constData()), 0);
    const auto m = exprs({{"CDP", "1"}});
    EXPECT_EQ(run(f.get(), m, 0), "");
    EXPECT_EQ(readAll(QString::fromStdString(victim)), "precious");
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(undo).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 24);

    // A trailing partial record is ignored; the whole ones are restored.
    QFile u(undo);
    ASSERT_TRUE(u.open(QIODevice::Append));
    u.write("12345");
    u.close();
    EXPECT_EQ(run(f.get(), m, 1), "Undone");
    EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
}

TEST_F(Rewrite, UnknownNameIsWrittenBackUnchangedAndSkippedByUndo)
{
    const QByteArray orig = spCdpFile(3);
    const std::string p = write(orig);
    auto f = open(p);
    const auto m = exprs({{"NOPE", "12"}, {"CDP", "N"}});
    EXPECT_EQ(run(f.get(), m, 0), "");
    const QByteArray now = readAll(QString::fromStdString(p));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hdr4(now, i, 21), i + 1);
        EXPECT_EQ(hdr4(now, i, 17), 7 + i);
    }
    EXPECT_EQ(readAll(undo).size(), 48);
    EXPECT_EQ(run(f.get(), m, 1), "Undone");
    EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
    EXPECT_EQ(run(f.get(), {}, 1), "Undo error");
}

TEST_F(Rewrite, InactiveFileWritesNothing)
{
    SgyFile closed;
    EXPECT_EQ(run(&closed, exprs({{"CDP", "1"}}), 0), "");
    EXPECT_FALSE(QFileInfo::exists(undo));
}

TEST_F(Rewrite, WritesThroughTheDefinitionsOfItsStart)
{
    const QByteArray orig = spCdpFile(3);
    const std::string p = write(orig);
    auto f = open(p);
    TrHdrDefList* list = f->hdrDefs;
    const int k = list->index.value("CDP", -1);
    ASSERT_GE(k, 0);
    const int oldPos = list->list[k].pos;
    const QString rc = run(f.get(), exprs({{"CDP", "H(21,4)*2"}}), 0, [&](ChangeThExprWorker*) {
        list->list[k].pos = 17;  // an Apply in the header editor meanwhile
    });
    list->list[k].pos = oldPos;
    EXPECT_EQ(rc, "");
    const QByteArray now = readAll(QString::fromStdString(p));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hdr4(now, i, 21), 2 * (100 + i));
        EXPECT_EQ(hdr4(now, i, 17), 7 + i);
    }
}


// Another program writes FFID (bytes 9-12) through its own descriptor.
void otherProgramSetsFfid(const std::string& path, int nt, int traceSize, const std::function<int(int)>& v)
{
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < nt; ++i) {
        unsigned char b[4];
        fx::put4(b, 1, v(i), 1);
        ASSERT_EQ(::pwrite(fd, b, 4, 3600 + off_t(i) * traceSize + 8), 4);
    }
    ::close(fd);
}

// The other program writes again, into traces the rewrite has done, when it
// comes to trace 255.
class OtherWritesMidRun : public SgyFile {
public:
    bool done = false;
    int ReadRawTrace(unsigned char*& buf, long long i, bool hdrOnly) override
    {
        if (i == 255 && !done) {
            done = true;
            otherProgramSetsFfid(name, 255, traceSize, [](int k) { return 9000 + k; });
        }
        return SgyFile::ReadRawTrace(buf, i, hdrOnly);
    }
};

TEST_F(Rewrite, RewriteAndUndoKeepWhatAnotherProgramWroteOutsideTheirFields)
{
    const int nt = 300, ts = 240 + 20;
    const std::string p = write(spCdpFile(nt));
    OtherWritesMidRun f;
    f.name = p;
    f.setActive(true);
    ASSERT_EQ(f.Nt(), nt);
    // The section drew every trace, so the read-ahead holds them as they were.
    for (int i = 0; i < nt; ++i)
        ASSERT_NE(f.Tt(i).hdr, nullptr);
    otherProgramSetsFfid(p, nt, ts, [](int i) { return 7000 + i; });
    const auto m = exprs({{"CDP", "H(9,4)+1"}});
    EXPECT_EQ(run(&f, m, 0), "");
    QByteArray now = readAll(QString::fromStdString(p));
    for (int i = 0; i < nt; ++i) {
        // The expression saw the FFID written before the run; what was
        // written during it stays.
        EXPECT_EQ(hdr4(now, i, 21, ts), 7001 + i) << i;
        EXPECT_EQ(hdr4(now, i, 9, ts), i < 255 ? 9000 + i : 7000 + i) << i;
        EXPECT_EQ(hdr4(now, i, 17, ts), 7 + i) << i;
    }
    otherProgramSetsFfid(p, nt, ts, [](int i) { return 8000 + i; });
    EXPECT_EQ(run(&f, m, 1), "Undone");
    now = readAll(QString::fromStdString(p));
    for (int i = 0; i < nt; ++i) {
        EXPECT_EQ(hdr4(now, i, 21, ts), 100 + i) << i;
        EXPECT_EQ(hdr4(now, i, 9, ts), 8000 + i) << i;
        EXPECT_EQ(hdr4(now, i, 17, ts), 7 + i) << i;
    }
}

// Another program writes FFID into each header between the rewrite's (and
// then the undo's) read of it and its write: a hook stands in for the race.
// It also writes the words right beside the rewritten fields (bytes 13-16
// before SP, 25-28 after CDP), with no zero byte, so that a write one byte
// too wide shows.
class WritesBetweenReadAndWrite : public SgyFile {
public:
    std::function<int(int)> ffid;
    static int beside(int v) { return 0x7A000000 | v; }
    int ReadRawTrace(unsigned char*& buf, long long i, bool hdrOnly) override
    {
        const int r = SgyFile::ReadRawTrace(buf, i, hdrOnly);
        if (ffid) {
            const int fd = ::open(name.c_str(), O_WRONLY);
            for (const auto& [pos, v] : {std::pair{9, ffid(int(i))}, {13, beside(ffid(int(i)))},
                                         {25, beside(ffid(int(i)))}}) {
                unsigned char b[4];
                fx::put4(b, 1, v, 1);
                EXPECT_EQ(::pwrite(fd, b, 4, 3600 + off_t(i) * traceSize + pos - 1), 4);
            }
            ::close(fd);
        }
        return r;
    }
};

TEST_F(Rewrite, AWriteBetweenTheReadAndTheWriteOfEveryHeaderStays)
{
    const int nt = 600, ts = 240 + 20;
    const QByteArray orig = spCdpFile(nt);
    const std::string p = write(orig);
    auto f = open<WritesBetweenReadAndWrite>(p);
    ASSERT_EQ(f->Nt(), nt);
    const auto m = exprs({{"CDP", "N*2"}, {"SP", "H(21,4)"}});
    f->ffid = [](int i) { return 7000 + i; };
    EXPECT_EQ(run(f.get(), m, 0), "");
    QByteArray want = orig;
    for (int i = 0; i < nt; ++i) {
        unsigned char* h = reinterpret_cast<unsigned char*>(want.data()) + 3600 + i * ts;
        fx::put4(h, 9, 7000 + i, 1);
        fx::put4(h, 13, WritesBetweenReadAndWrite::beside(7000 + i), 1);
        fx::put4(h, 25, WritesBetweenReadAndWrite::beside(7000 + i), 1);
        fx::put4(h, 21, 2 * (i + 1), 1);
        fx::put4(h, 17, 2 * (i + 1), 1);
    }
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == want);

    f->ffid = [](int i) { return 8000 + i; };
    EXPECT_EQ(run(f.get(), m, 1), "Undone");
    want = orig;
    for (int i = 0; i < nt; ++i) {
        unsigned char* h = reinterpret_cast<unsigned char*>(want.data()) + 3600 + i * ts;
        fx::put4(h, 9, 8000 + i, 1);
        fx::put4(h, 13, WritesBetweenReadAndWrite::beside(8000 + i), 1);
        fx::put4(h, 25, WritesBetweenReadAndWrite::beside(8000 + i), 1);
    }
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == want);
}

// Another file is renamed over the open one while trace 300 of a long
// rewrite is written, or trace 290 of 300, in its last, partial batch: the
// path is checked once a batch and at the end, so no more than that batch
// goes into the old file, nothing into the new one, and the rewrite says
// why it stopped.
class ReplacedAt : public SgyFile {
public:
    long long at = -1;
    std::string with;
    int WriteHdrFields(const unsigned char* hdr, long long i, const std::vector<HdrSpan>& spans,
                       bool checkPath) override
    {
        if (i == at) {
            EXPECT_EQ(::rename(with.c_str(), name.c_str()), 0);
        }
        return SgyFile::WriteHdrFields(hdr, i, spans, checkPath);
    }
};

TEST_F(Rewrite, AFileReplacedDuringARewriteGetsNoMoreThanOneBatch)
{
    for (const auto& [nt, at] : {std::pair{2000, 300}, {300, 290}}) {
        SCOPED_TRACE(testing::Message() << at << " of " << nt);
        const QByteArray orig = spCdpFile(nt);
        const std::string p = write(orig);
        auto f = open<ReplacedAt>(p);
        ASSERT_EQ(f->Nt(), nt);
        const int old = ::open(p.c_str(), O_RDONLY);
        ASSERT_GE(old, 0);
        f->at = at;
        f->with = write(orig, "new.tmp");
        // The old file cannot be restored either, and the undo says so.
        EXPECT_EQ(run(f.get(), exprs({{"CDP", "N+5000"}}), 0),
                  "Undo stopped at trace 1: " + jobutil::changedFileText());
        EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);

        QByteArray was(orig.size(), 0);
        ASSERT_EQ(::pread(old, was.data(), size_t(was.size()), 0), was.size());
        ::close(old);
        int last = -1;
        for (int i = 0; i < nt; ++i)
            if (hdr4(was, i, 21) != 100 + i)
                last = i;
        // Written up to the replacement, and at most to the end of its batch.
        EXPECT_GE(last, at - 1);
        EXPECT_LT(last, at + 256);
    }
}

// Removed, replaced or cut by another program: the rewrite writes nothing
// and says why; so does an undo of a file replaced after its rewrite.
TEST_F(Rewrite, AFileAnotherProgramRemovedReplacedOrCutIsNotRewritten)
{
    const QByteArray orig = spCdpFile(6);
    const auto m = exprs({{"CDP", "N*2"}});
    for (const char* how : {"removed", "replaced", "cut"}) {
        SCOPED_TRACE(how);
        const std::string p = write(orig);
        auto f = open(p);
        ASSERT_EQ(f->Nt(), 6);
        const int old = ::open(p.c_str(), O_RDONLY);
        ASSERT_GE(old, 0);
        const QString path = QString::fromStdString(p);
        QByteArray other = orig;
        other[3600 + 240] = 'x';
        if (std::string(how) == "removed") {
            ASSERT_EQ(::unlink(p.c_str()), 0);
        } else if (std::string(how) == "replaced") {
            const std::string tmp = write(other, "new.tmp");
            ASSERT_EQ(::rename(tmp.c_str(), p.c_str()), 0);
        } else {
            ASSERT_EQ(::truncate(p.c_str(), 3600 + 3 * 260), 0);
        }
        EXPECT_EQ(run(f.get(), m, 0), jobutil::changedFileText());
        EXPECT_FALSE(QFileInfo::exists(undo));
        // The file the rewrite had open holds what it held, and so does the
        // one now at the path.
        const QByteArray cut = orig.left(3600 + 3 * 260);
        QByteArray was(orig.size(), 0);
        was.resize(qsizetype(::pread(old, was.data(), size_t(was.size()), 0)));
        ::close(old);
        const QString h = QString::fromLatin1(how);
        EXPECT_TRUE(was == (h == "cut" ? cut : orig));
        const QByteArray atPath = h == "removed" ? QByteArray() : h == "replaced" ? other : cut;
        EXPECT_EQ(QFileInfo::exists(path), h != "removed");
        EXPECT_TRUE(readAll(path) == atPath);
    }

    // Rewritten, then replaced: the undo writes into neither file.
    const std::string p = write(orig);
    auto f = open(p);
    ASSERT_EQ(run(f.get(), m, 0), "");
    const QByteArray rewritten = readAll(QString::fromStdString(p));
    ASSERT_FALSE(rewritten == orig);
    const std::string tmp = write(orig, "new.tmp");
    const int old = ::open(p.c_str(), O_RDONLY);
    ASSERT_EQ(::rename(tmp.c_str(), p.c_str()), 0);
    EXPECT_EQ(run(f.get(), m, 1), "Undo stopped at trace 1: " + jobutil::changedFileText());
    EXPECT_TRUE(QFileInfo::exists(undo));
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);
    QByteArray was(orig.size(), 0);
    EXPECT_EQ(::pread(old, was.data(), size_t(was.size()), 0), was.size());
    ::close(old);
    EXPECT_TRUE(was == rewritten);
}

// Records before headers: a process that ends after 101 header writes
// leaves a record for each changed trace, and the undo gives the file back.
class EndsAtWrite : public SgyFile {
public:
    long long at = -1;
    int WriteHdrFields(const unsigned char* hdr, long long i, const std::vector<HdrSpan>& spans,
                       bool checkPath) override
    {
        if (i == at)
            std::_Exit(3);
        return SgyFile::WriteHdrFields(hdr, i, spans, checkPath);
    }
};

TEST_F(Rewrite, AProcessEndedMidBatchLeftARecordOfEveryChangedTrace)
{
    const int nt = 300, done = 101;
    const QByteArray orig = spCdpFile(nt);
    const std::string p = write(orig);
    const auto m = exprs({{"CDP", "N+5000"}, {"SP", "N"}});
    const QString un = undo;
    EXPECT_EXIT(
        {
            EndsAtWrite f;
            f.name = p;
            f.setActive(true);
            f.at = done;
            ChangeThExprWorker w(&f, m, un, 0);
            w.update();
            std::_Exit(0);
        },
        testing::ExitedWithCode(3), "");
    const QByteArray now = readAll(QString::fromStdString(p));
    for (int i = 0; i < nt; ++i)
        EXPECT_EQ(hdr4(now, i, 21), i < done ? i + 1 + 5000 : 100 + i) << i;
    // Key order: CDP, then SP.
    const QByteArray u = readAll(undo);
    ASSERT_GE(u.size(), done * 16);
    for (int i = 0; i < done; ++i) {
        double old[2];
        std::memcpy(old, u.constData() + 16 * i, 16);
        EXPECT_EQ(old[0], 100 + i) << i;
        EXPECT_EQ(old[1], 7 + i) << i;
    }
    auto f = open(p);
    EXPECT_EQ(run(f.get(), m, 1), "Undone");
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);
}

// A file-size limit between CDP (bytes 21-24) and SRCX (73-76) of trace 6:
// its CDP is written, its SRCX refused. The trace counts as changed, and the
// undo gives it back its CDP, writing only what differs (SRCX, above the
// limit, was never changed).
TEST_F(Rewrite, AWriteThatFailsAfterItsFirstFieldIsTakenBack)
{
    const QByteArray orig = spCdpFile(20);
    const std::string p = write(orig);
    auto f = open(p);
    FileSizeLimit lim(3600 + 5 * 260 + 48);
    const QString rc = run(f.get(), exprs({{"CDP", "N+1000"}, {"SRCX", "N+2000"}}), 0);
    lim.lift();
    EXPECT_EQ(rc, "Update error at trace 6: " + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);
    EXPECT_FALSE(QFileInfo::exists(undo));
}

// A field of the user's over CDP's bytes, rewritten beside CDP: the second
// name's old value is the first's new one, so the undo puts the records back
// in reverse, and the file has what it had.
TEST_F(Rewrite, TwoNamesOverTheSameBytesGetBackWhatTheFileHad)
{
    const QByteArray orig = spCdpFile(3);
    const std::string p = write(orig);
    TrHdrDefList defs(1);
    ASSERT_TRUE(defs.append(TrHdrDef("XCDP", "CDP again", 4, 21, true)));
    auto f = open(p);
    f->hdrDefs = &defs;
    const auto m = exprs({{"CDP", "N*2"}, {"XCDP", "N*2"}});
    EXPECT_EQ(run(f.get(), m, 0), "");
    const QByteArray now = readAll(QString::fromStdString(p));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hdr4(now, i, 21), 2 * (i + 1));
    EXPECT_EQ(run(f.get(), m, 1), "Undone");
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);
}

// Another program cuts the file inside the last trace header (before CDP)
// right before the pass writes there. Whether the write is refused or
// regrows the file, the pass is not reported as done.
class CutAtLastWrite : public SgyFile {
public:
    bool armed = false;
    int WriteHdrFields(const unsigned char* hdr, long long i, const std::vector<HdrSpan>& spans,
                       bool checkPath) override
    {
        if (armed && i == Nt() - 1) {
            armed = false;
            EXPECT_EQ(::truncate(name.c_str(), 3600 + i * traceSize + 10), 0);
        }
        return SgyFile::WriteHdrFields(hdr, i, spans, checkPath);
    }
};

TEST_F(Rewrite, ACutAtTheLastHeaderIsNeverReportedAsDone)
{
    const QByteArray orig = spCdpFile(6);
    const auto m = exprs({{"CDP", "N*2"}});
    {
        SCOPED_TRACE("rewrite");
        auto f = open<CutAtLastWrite>(write(orig));
        f->armed = true;
        const QString rc = run(f.get(), m, 0);
        EXPECT_TRUE(rc.contains(jobutil::changedFileText())) << qPrintable(rc);
        // Its own undo could not go into the changed file: the records stay.
        EXPECT_TRUE(QFileInfo::exists(undo));
    }
    {
        SCOPED_TRACE("undo");
        auto f = open<CutAtLastWrite>(write(orig, "g.sgy"));
        ASSERT_EQ(run(f.get(), m, 0), "");
        f->armed = true;
        const QString rc = run(f.get(), m, 1);
        EXPECT_TRUE(rc.contains(jobutil::changedFileText())) << qPrintable(rc);
        EXPECT_TRUE(QFileInfo::exists(undo));
    }
}

// Under a file-size limit at the middle of the file the program goes on:
// the rewrite fails with "File too large" and restores what it changed.
TEST_F(Rewrite, AFileSizeLimitIsAnErrorNotTheEnd)
{
    const QByteArray orig = spCdpFile(300);
    const std::string p = write(orig);
    const QString un = undo;
    const long long half = orig.size() / 2;
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_DFL);
            jobutil::keepRunningAtFileSizeLimit();
            struct rlimit lim;
            if (::getrlimit(RLIMIT_FSIZE, &lim) != 0)
                std::_Exit(2);
            lim.rlim_cur = rlim_t(half);
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
                std::_Exit(2);
            SgyFile f;
            f.name = p;
            f.setActive(true);
            ChangeThExprWorker w(&f, exprs({{"CDP", "N"}}), un, 0);
            const QString rc = w.update();
            const bool ok = rc.startsWith("Update error at trace ") &&
                            rc.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)));
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);
    EXPECT_FALSE(QFileInfo::exists(undo));
}

// Another program (or the disk) at work on the open file: a hook runs just
// before the read and before the header write of each trace, a read may fail
// as a failing disk's does, and the header writes tried are counted.
class Hooked : public SgyFile {
public:
    std::function<void(long long)> beforeRead, beforeWrite;
    long long failReadAt = -1;
    std::atomic<long long> writes{0};
    int ReadRawTrace(unsigned char*& buf, long long i, bool hdrOnly) override
    {
        if (beforeRead)
            beforeRead(i);
        if (i == failReadAt) {
            buf = nullptr;
            errno = EIO;
            return -1;
        }
        return SgyFile::ReadRawTrace(buf, i, hdrOnly);
    }
    int WriteHdrFields(const unsigned char* hdr, long long i, const std::vector<HdrSpan>& spans,
                       bool checkPath) override
    {
        ++writes;
        if (beforeWrite)
            beforeWrite(i);
        return SgyFile::WriteHdrFields(hdr, i, spans, checkPath);
    }
};

// Another program appends n bytes to the file at path.
void otherProgramAppends(const std::string& path, int n)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const QByteArray tail(n, 'z');
    EXPECT_EQ(::write(fd, tail.constData(), size_t(n)), n);
    ::close(fd);
}

void otherProgramCuts(const std::string& path, long long size)
{
    EXPECT_EQ(::truncate(path.c_str(), off_t(size)), 0);
}

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A rewrite of SP after one of CDP that ends before it writes a header: the
// file grew before its first batch, the records of its first batch do not
// fit under a file-size limit, or it has nothing to apply. The undo file
// still holds the CDP rewrite's records, byte for byte, and undoes it.
TEST_F(Rewrite, ARewriteThatWritesNoHeaderKeepsTheLastUndo)
{
    const int nt = 6;
    const QByteArray orig = spCdpFile(nt);
    const auto cdp = exprs({{"CDP", "N*2"}});
    const auto sp = exprs({{"SP", "N+50"}});
    const QString refused = "Cannot write undo file: " + undo + ": " + reason(EFBIG);
    for (const char* how : {"grown", "records refused", "nothing to apply"}) {
        SCOPED_TRACE(how);
        const std::string h(how);
        const std::string p = write(orig);
        const QString path = QString::fromStdString(p);
        auto f = open(p);
        ASSERT_EQ(f->Nt(), nt);
        Reports rep;
        ASSERT_EQ(runAndReport(f.get(), cdp, 0, rep), "");
        EXPECT_EQ(rep, (Reports{{true, ChangeThExprWorker::UndoWhole, nt}}));
        const QByteArray rewritten = readAll(path), cdpUndo = readAll(undo);
        ASSERT_EQ(cdpUndo.size(), 8 * nt);

        QString rc;
        if (h == "grown") {
            otherProgramAppends(p, 10);
            rc = runAndReport(f.get(), sp, 0, rep);
            EXPECT_EQ(rc, jobutil::changedFileText());
            otherProgramCuts(p, orig.size());
        } else if (h == "records refused") {
            FileSizeLimit lim(8);
            rc = runAndReport(f.get(), sp, 0, rep);
            lim.lift();
            EXPECT_EQ(rc, refused);
        } else {
            rc = runAndReport(f.get(), {}, 0, rep);
            EXPECT_EQ(rc, "");
        }
        EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoKept, 0}}));
        EXPECT_TRUE(readAll(undo) == cdpUndo);
        EXPECT_FALSE(QFileInfo::exists(undo + ".new"));
        EXPECT_TRUE(readAll(path) == rewritten);

        EXPECT_EQ(runAndReport(f.get(), cdp, 1, rep), "Undone");
        EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoNone, 0}}));
        EXPECT_TRUE(readAll(path) == orig);
        EXPECT_FALSE(QFileInfo::exists(undo));
    }
}

// A directory where the undo file should be opens, but gives no record: the
// undo stops before its first trace and says why.
TEST_F(Rewrite, AnUndoFileThatCannotBeReadIsNeverUndone)
{
    const QByteArray orig = spCdpFile(3);
    const std::string p = write(orig);
    auto f = open(p);
    ASSERT_TRUE(QDir().mkdir(undo));
    // Some file systems size a directory by its entries.
    ASSERT_FALSE(write("x", "undo.tmp/records").empty());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(undo).constData(), &st), 0);
    ASSERT_GE(st.st_size, 8) << "a directory this file system sizes below one record";
    Reports rep;
    EXPECT_EQ(runAndReport(f.get(), exprs({{"CDP", "N"}}), 1, rep),
              "Undo stopped at trace 1: Cannot read undo file: " + reason(EISDIR));
    EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoPartial, st.st_size / 8}}));
    EXPECT_TRUE(QFileInfo(undo).isDir());
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);
}

// Another program cuts the undo file while the undo writes trace 300 of
// 600, inside the ninth record of the third batch: the traces whose records
// it still gives are restored, the rest are not, and the undo names the
// first of those.
TEST_F(Rewrite, AnUndoFileCutDuringTheUndoStopsItAtTheFirstTraceNotRestored)
{
    const int nt = 600, whole = 520;
    const std::string p = write(spCdpFile(nt));
    auto f = open<Hooked>(p);
    const auto m = exprs({{"CDP", "N+5000"}});
    ASSERT_EQ(run(f.get(), m, 0), "");
    const std::string un = QFile::encodeName(undo).toStdString();
    f->beforeWrite = [&](long long i) {
        if (i == 299)
            otherProgramCuts(un, 8LL * whole + 3);
    };
    Reports rep;
    EXPECT_EQ(runAndReport(f.get(), m, 1, rep),
              QString("Undo stopped at trace %1: Cannot read undo file").arg(whole + 1));
    EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoPartial, nt - whole}}));
    const QByteArray now = readAll(QString::fromStdString(p));
    for (int i = 0; i < nt; ++i)
        ASSERT_EQ(hdr4(now, i, 21), i < whole ? 100 + i : i + 1 + 5000) << i;
    EXPECT_EQ(QFileInfo(undo).size(), 8 * whole + 3);
}

// A file-size limit 2 bytes into CDP (bytes 21-24) of trace 11: the write
// of trace 11 changes those 2 bytes and fails. The undo writes back only
// the bytes that differ, all below the limit, and so gives the file back.
TEST_F(Rewrite, AWriteCutShortInsideAFieldIsTakenBackWithoutAnotherFailure)
{
    const QByteArray orig = spCdpFile(20);
    const std::string p = write(orig);
    auto f = open(p);
    Reports rep;
    FileSizeLimit lim(3600 + 10 * 260 + 20 + 2);
    // Every byte of the new CDP differs from the old one.
    const QString rc = runAndReport(f.get(), exprs({{"CDP", "N+16908288"}}), 0, rep);
    lim.lift();
    EXPECT_EQ(rc, "Update error at trace 11: " + reason(EFBIG));
    EXPECT_EQ(rep, (Reports{{true, ChangeThExprWorker::UndoNone, 0}}));
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);
    EXPECT_FALSE(QFileInfo::exists(undo));
}

// The records of a batch fail to fit under a file-size limit after those of
// the batches written: what the failed write left goes, so that the undo
// that follows finds exactly the records of the traces tried.
TEST_F(Rewrite, AFailedRecordWriteLeavesExactlyTheRecordsOfTheTracesTried)
{
    const QByteArray orig = spCdpFile(1000);
    const std::string p = write(orig);
    auto f = open<Hooked>(p);
    // 320 bytes of records a trace: a limit between 256 and 512 traces'
    // records, above every header write of the traces before it and not at
    // a record's end.
    QMap<QString, SeisTrExpr> m = exprs({{"CDP", "N+5000"}});
    for (int j = 0; j < 39; ++j)
        m.insert(QString("UNSET%1").arg(j, 2, 10, QChar('0')), SeisTrExpr("1"));
    const long long recLen = 8 * m.size();
    ASSERT_EQ(recLen, 320);
    const QByteArray un = QFile::encodeName(undo);
    long long tried = -1, recordsAtUndo = -1;
    FileSizeLimit lim(100000);
    const QString rc = run(f.get(), m, 0, [&](ChangeThExprWorker* w) {
        QObject::connect(w, &Worker::eprogr, w, [&](int, QString mess) {
            struct stat st;
            if (mess == "Undoing..." && tried < 0 && ::stat(un.constData(), &st) == 0) {
                tried = f->writes;
                recordsAtUndo = st.st_size;
            }
        }, Qt::DirectConnection);
    });
    lim.lift();
    EXPECT_EQ(rc, "Cannot write undo file: " + undo + ": " + reason(EFBIG));
    ASSERT_GT(tried, 0);
    EXPECT_EQ(recordsAtUndo, recLen * tried);
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);
    EXPECT_FALSE(QFileInfo::exists(undo));
}

// A header the rewrite cannot read: the system's reason, or, when another
// program cut the file before it, that the file was changed.
TEST_F(Rewrite, AFailedHeaderReadSaysWhy)
{
    const int nt = 600;
    const QByteArray orig = spCdpFile(nt);
    const long long cut = 3600 + 4 * 260 + 10;
    struct Case {
        const char* how;
        long long at;
        bool cut;
        QString rc;
        QByteArray after;
        UndoReport report;
    };
    const Case cases[] = {
        // In the second batch: the first is written, and undone.
        {"read error", 300, false, "Update error at trace 301: " + reason(EIO), orig,
         {true, ChangeThExprWorker::UndoNone, 0}},
        // In the first: nothing is written.
        {"cut", 4, true, "Update error at trace 5: " + jobutil::changedFileText(), orig.left(cut),
         {false, ChangeThExprWorker::UndoKept, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string p = write(orig);
        auto f = open<Hooked>(p);
        if (c.cut) {
            f->beforeRead = [&](long long i) {
                if (i == c.at)
                    otherProgramCuts(p, cut);
            };
        } else {
            f->failReadAt = c.at;
        }
        Reports rep;
        EXPECT_EQ(runAndReport(f.get(), exprs({{"CDP", "N+5000"}}), 0, rep), c.rc);
        EXPECT_EQ(rep, Reports{c.report});
        EXPECT_TRUE(readAll(QString::fromStdString(p)) == c.after);
        EXPECT_FALSE(QFileInfo::exists(undo));
    }
}

// Another program cuts the file to 100 traces while trace 301 of 600 is
// written. The writes after it, whose look at the size came before the cut,
// regrow it; no more than 16 of them (the cut's own included) go before a
// look sees the cut, and the rewrite is not reported as done.
TEST_F(Rewrite, ACutInABatchRegrowsTheFileByAtMostSixteenWrites)
{
    const int nt = 600, ts = 260;
    const std::string p = write(spCdpFile(nt));
    auto f = open<Hooked>(p);
    f->beforeWrite = [&](long long i) {
        if (i == 300)
            otherProgramCuts(p, 3600 + 100 * ts);
    };
    Reports rep;
    const QString rc = runAndReport(f.get(), exprs({{"CDP", "N+5000"}}), 0, rep);
    EXPECT_TRUE(rc.contains(jobutil::changedFileText())) << qPrintable(rc);
    // The end of CDP (bytes 21-24) of the 16th write from the cut on.
    EXPECT_LE(QFileInfo(QString::fromStdString(p)).size(), 3600 + (300 + 15) * ts + 24);
    // Its undo could not go into the changed file: every trace tried keeps
    // its record.
    const long long tried = f->writes;
    EXPECT_GT(tried, 300);
    EXPECT_EQ(rep, (Reports{{true, ChangeThExprWorker::UndoPartial, tried}}));
    EXPECT_EQ(QFileInfo(undo).size(), 8 * tried);
}

// Another program appends to the file while trace 101 of 600, or the last,
// is written: a file that grew is a changed file too, and the rewrite is not
// reported as done.
TEST_F(Rewrite, AFileGrownDuringARewriteIsNotReportedAsDone)
{
    const int nt = 600;
    for (long long at : {100, nt - 1}) {
        SCOPED_TRACE(at);
        const std::string p = write(spCdpFile(nt));
        auto f = open<Hooked>(p);
        f->beforeWrite = [&](long long i) {
            if (i == at)
                otherProgramAppends(p, 7);
        };
        Reports rep;
        EXPECT_EQ(runAndReport(f.get(), exprs({{"CDP", "N+5000"}}), 0, rep),
                  "Undo stopped at trace 1: " + jobutil::changedFileText());
        EXPECT_EQ(rep, (Reports{{true, ChangeThExprWorker::UndoPartial, f->writes}}));
        EXPECT_EQ(QFileInfo(QString::fromStdString(p)).size(), spCdpFile(nt).size() + 7);
    }
}

// Another program cuts the file inside the header of trace 5 just before
// the undo reads it, after the undo's look at the start of its batch: the
// read fails, and the undo says the file was changed.
TEST_F(Rewrite, AnUndoThatCannotReadAHeaderOfACutFileSaysTheFileWasChanged)
{
    const int nt = 10;
    const QByteArray orig = spCdpFile(nt);
    const std::string p = write(orig);
    auto f = open<Hooked>(p);
    const auto m = exprs({{"CDP", "N+5000"}});
    ASSERT_EQ(run(f.get(), m, 0), "");
    const long long cut = 3600 + 4 * 260 + 10;
    f->beforeRead = [&](long long i) {
        if (i == 4)
            otherProgramCuts(p, cut);
    };
    Reports rep;
    EXPECT_EQ(runAndReport(f.get(), m, 1, rep), "Undo stopped at trace 5: " + jobutil::changedFileText());
    EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoPartial, nt - 4}}));
    // The four traces before it are restored.
    EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig.left(cut));
    EXPECT_EQ(QFileInfo(undo).size(), 8 * nt);
}

// An undo slow enough (6 ms a trace) that its batch outlasts the batch
// time looks at the file again within the batch: another program's append
// while trace 3 is written stops it at trace 4, not only at its end.
TEST_F(Rewrite, ASlowUndoSeesAChangeWithinItsBatch)
{
    const int nt = 10;
    const std::string p = write(spCdpFile(nt));
    auto f = open<Hooked>(p);
    const auto m = exprs({{"CDP", "N+5000"}});
    ASSERT_EQ(run(f.get(), m, 0), "");
    f->beforeWrite = [&](long long i) {
        if (i == 2)
            otherProgramAppends(p, 7);
        std::this_thread::sleep_for(std::chrono::milliseconds(6));
    };
    Reports rep;
    EXPECT_EQ(runAndReport(f.get(), m, 1, rep), "Undo stopped at trace 4: " + jobutil::changedFileText());
    EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoPartial, nt - 3}}));
    const QByteArray now = readAll(QString::fromStdString(p));
    for (int i = 0; i < nt; ++i)
        EXPECT_EQ(hdr4(now, i, 21), i < 3 ? 100 + i : i + 1 + 5000) << i;
}

} // namespace
