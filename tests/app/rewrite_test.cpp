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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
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
            listen(w, reports);
            if (before)
                before(w);
        });
    }
    // The undo of a rewrite that wrote made (its layout()), reported as
    // runAndReport does.
    QString undoAndReport(SeisFile* f, const ChangeThExprWorker::Layout& made, Reports& reports)
    {
        reports.clear();
        return jobs::runToEnd<ChangeThExprWorker>(new ChangeThExprWorker(f, made, undo),
                                                  [&reports, this](ChangeThExprWorker* w) { listen(w, reports); });
    }
    void listen(ChangeThExprWorker* w, Reports& reports)
    {
        QObject::connect(w, &ChangeThExprWorker::eundo, &gui, [&reports](bool begun, int state, qlonglong left) {
            reports.emplace_back(begun, state, left);
        });
    }
    QString kept() const { return ChangeThExprWorker::keptPath(undo); }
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

// A rewrite of SP after one of CDP that leaves the file as it found it:
// it ends before it writes a header (the file grew before its first batch,
// the records of its first batch do not fit under a file-size limit, it has
// nothing stored to apply, or it is stopped while it reads), or it takes
// back every header it wrote (its first header write is refused, a value SP
// cannot hold ends it after its first batch, or it is stopped). The undo
// file still holds the CDP rewrite's records, byte for byte, and undoes it.
TEST_F(Rewrite, ARewriteThatLeavesTheFileAsItWasKeepsTheLastUndo)
{
    const int nt = 300;
    const QByteArray orig = spCdpFile(nt);
    const auto cdp = exprs({{"CDP", "N*2"}});
    const auto sp = exprs({{"SP", "N+50"}});
    TrHdrDefList defs(1);
    ASSERT_TRUE(defs.append(TrHdrDef("MYC", "computed", "N")));
    struct Case {
        const char* how;
        QMap<QString, SeisTrExpr> m;
        bool grow;
        long long limit;  // a file-size limit, or none
        long long stopAtRead, stopAtWrite;
        QString rc;
        bool writes;
    };
    const Case cases[] = {
        {"grown", sp, true, 0, -1, -1, jobutil::changedFileText(), false},
        {"records refused", sp, false, 8, -1, -1, "Cannot write undo file: " + undo + ": " + reason(EFBIG), false},
        {"nothing to apply", {}, false, 0, -1, -1, "", false},
        {"no name stored", exprs({{"MYC", "1"}, {"NOPE", "2"}}), false, 0, -1, -1, "", false},
        {"stopped while reading", sp, false, 0, 0, -1, "Undone", false},
        // SP of trace 1 is at file bytes 3617-3620; the records fit below.
        {"first write refused", sp, false, 3616, -1, -1, "Update error at trace 1: " + reason(EFBIG), true},
        {"value out of range", exprs({{"SP", "N*7400000"}}), false, 0, -1, -1,
         "Value out of range at trace 291: SP takes " + fmtValues(4), true},
        {"stopped while writing", sp, false, 0, -1, 150, "Undone", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string p = write(orig);
        const QString path = QString::fromStdString(p);
        auto f = open<Hooked>(p);
        f->hdrDefs = &defs;
        ASSERT_EQ(f->Nt(), nt);
        Reports rep;
        ChangeThExprWorker::Layout made;
        ASSERT_EQ(runAndReport(f.get(), cdp, 0, rep, [&](ChangeThExprWorker* w) { made = w->layout(); }), "");
        EXPECT_EQ(rep, (Reports{{true, ChangeThExprWorker::UndoWhole, nt}}));
        const QByteArray rewritten = readAll(path), cdpUndo = readAll(undo);
        ASSERT_EQ(cdpUndo.size(), 8 * nt);

        if (c.grow)
            otherProgramAppends(p, 10);
        const long long wrote = f->writes;
        std::optional<FileSizeLimit> lim;
        if (c.limit)
            lim.emplace(c.limit);
        const QString rc = runAndReport(f.get(), c.m, 0, rep, [&](ChangeThExprWorker* w) {
            f->beforeRead = [&c, w](long long i) {
                if (i == c.stopAtRead)
                    w->stop();
            };
            f->beforeWrite = [&c, w](long long i) {
                if (i == c.stopAtWrite)
                    w->stop();
            };
        });
        lim.reset();
        f->beforeRead = {};
        f->beforeWrite = {};
        if (c.grow)
            otherProgramCuts(p, orig.size());
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(f->writes > wrote, c.writes);
        EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoKept, 0}}));
        EXPECT_TRUE(readAll(undo) == cdpUndo);
        EXPECT_FALSE(QFileInfo::exists(undo + ".new"));
        EXPECT_FALSE(QFileInfo::exists(kept()));
        EXPECT_TRUE(readAll(path) == rewritten);

        EXPECT_EQ(undoAndReport(f.get(), made, rep), "Undone");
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
    // Every trace the file has is still to restore; records past its end
    // count for none.
    EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoPartial, std::min<qlonglong>(st.st_size / 8, 3)}}));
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

// The old values of a user's field (MYF, bytes 181-184) are in the undo
// file when its definition moves over SP, goes, or becomes computed: the
// undo built from the rewrite's layout puts them back where the rewrite
// wrote them, and only there.
TEST_F(Rewrite, AnUndoWritesBackWhereItsRewriteWroteWhateverTheDefinitionsSayNow)
{
    const int nt = 5;
    QByteArray orig = spCdpFile(nt);
    for (int i = 0; i < nt; ++i)
        fx::put4(orig.data() + 3600 + i * 260, 181, 500 + i, 1);
    QByteArray rewritten = orig;
    for (int i = 0; i < nt; ++i)
        fx::put4(rewritten.data() + 3600 + i * 260, 181, i + 1 + 1000, 1);
    const auto defsWith = [](const std::vector<TrHdrDef>& extra) {
        TrHdrDefList d(1);
        for (const TrHdrDef& e : extra)
            EXPECT_TRUE(d.append(e));
        return d;
    };
    const std::pair<const char*, TrHdrDefList> cases[] = {
        {"moved over SP", defsWith({TrHdrDef("MYF", "mine", 4, 17, true)})},
        {"deleted", defsWith({})},
        {"computed", defsWith({TrHdrDef("MYF", "mine", "N")})},
    };
    for (const auto& [how, now] : cases) {
        SCOPED_TRACE(how);
        TrHdrDefList made = defsWith({TrHdrDef("MYF", "mine", 4, 181, true)});
        TrHdrDefList after = now;
        const std::string p = write(orig);
        const QString path = QString::fromStdString(p);
        auto f = open(p);
        f->hdrDefs = &made;
        ChangeThExprWorker::Layout lay;
        ASSERT_EQ(run(f.get(), exprs({{"MYF", "N+1000"}}), 0, [&](ChangeThExprWorker* w) { lay = w->layout(); }),
                  "");
        ASSERT_EQ(lay.fields.size(), 1);
        EXPECT_EQ(lay.fields[0].fmt, 4);
        EXPECT_EQ(lay.fields[0].pos, 181);
        EXPECT_EQ(lay.swap, f->swap);
        ASSERT_TRUE(readAll(path) == rewritten);

        f->hdrDefs = &after;
        Reports rep;
        EXPECT_EQ(undoAndReport(f.get(), lay, rep), "Undone");
        EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoNone, 0}}));
        EXPECT_TRUE(readAll(path) == orig);
        EXPECT_FALSE(QFileInfo::exists(undo));
    }
}

// A layout with a field the header of the file open now cannot hold (past
// its end, or of no format), or of traces laid out otherwise than the file's
// are now (its binary header edited since, say), is not undone in part:
// nothing is written, and the undo file stays for an undo that can be done.
TEST_F(Rewrite, AnUndoOfFieldsTheFileNoLongerHoldsThereWritesNothing)
{
    const QByteArray orig = spCdpFile(3);
    const std::string p = write(orig);
    const QString path = QString::fromStdString(p);
    auto f = open(p);
    ChangeThExprWorker::Layout made;
    ASSERT_EQ(run(f.get(), exprs({{"CDP", "N*2"}, {"SP", "N*3"}}), 0,
                  [&](ChangeThExprWorker* w) { made = w->layout(); }),
              "");
    ASSERT_EQ(made.fields.size(), 2);
    EXPECT_EQ(made.firstTrace, 3600);
    EXPECT_EQ(made.traceStep, 240 + 20);
    const QByteArray rewritten = readAll(path), records = readAll(undo);
    ASSERT_EQ(records.size(), 48);
    using Layout = ChangeThExprWorker::Layout;
    const std::pair<const char*, std::function<void(Layout&)>> cases[] = {
        // CDP's field still fits.
        {"a field past the header's end", [](Layout& l) { l.fields[1] = {4, 239}; }},
        {"a field of no format", [](Layout& l) { l.fields[1] = {3, 17}; }},
        {"traces starting elsewhere", [](Layout& l) { l.firstTrace += 240; }},
        {"traces of another length", [](Layout& l) { l.traceStep -= 4; }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        Layout lay = made;
        change(lay);
        Reports rep;
        EXPECT_EQ(undoAndReport(f.get(), lay, rep),
                  "Undo stopped at trace 1: the file's traces are no longer where the rewrite wrote them");
        EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoKept, 0}}));
        EXPECT_TRUE(readAll(path) == rewritten);
        EXPECT_TRUE(readAll(undo) == records);
    }
    Reports rep;
    EXPECT_EQ(undoAndReport(f.get(), made, rep), "Undone");
    EXPECT_TRUE(readAll(path) == orig);
}

// A rewrite that changes the file replaces the last undo by its own; so
// does one that finds a stale kept undo, left by a run that never ended, and
// no undo file: failed and undone, or stopped before it writes, it leaves
// no undo at all.
TEST_F(Rewrite, ARewriteThatChangesTheFileReplacesTheLastUndoAndAStaleOneNeverComesBack)
{
    const int nt = 300;
    const QByteArray orig = spCdpFile(nt);
    const QString keptName = QFileInfo(kept()).fileName();
    {
        SCOPED_TRACE("completed");
        const std::string p = write(orig);
        auto f = open(p);
        Reports rep;
        ASSERT_EQ(runAndReport(f.get(), exprs({{"CDP", "N*2"}}), 0, rep), "");
        const QByteArray rewritten = readAll(QString::fromStdString(p));
        ChangeThExprWorker::Layout made;
        EXPECT_EQ(runAndReport(f.get(), exprs({{"SP", "N+50"}}), 0, rep,
                               [&](ChangeThExprWorker* w) { made = w->layout(); }),
                  "");
        EXPECT_EQ(rep, (Reports{{true, ChangeThExprWorker::UndoWhole, nt}}));
        EXPECT_FALSE(QFileInfo::exists(kept()));
        // SP's records, which take back only SP.
        EXPECT_EQ(QFileInfo(undo).size(), 8 * nt);
        EXPECT_EQ(undoAndReport(f.get(), made, rep), "Undone");
        EXPECT_TRUE(readAll(QString::fromStdString(p)) == rewritten);
    }
    struct Case {
        const char* how;
        QMap<QString, SeisTrExpr> m;
        long long stopAtRead;
        QString rc;
        UndoReport report;
    };
    const Case cases[] = {
        {"value out of range", exprs({{"SP", "N*7400000"}}), -1,
         "Value out of range at trace 291: SP takes " + fmtValues(4), {true, ChangeThExprWorker::UndoNone, 0}},
        {"stopped while reading", exprs({{"SP", "N+50"}}), 0, "Undone", {false, ChangeThExprWorker::UndoKept, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string p = write(orig);
        auto f = open<Hooked>(p);
        ASSERT_FALSE(QFileInfo::exists(undo));
        ASSERT_FALSE(write("stale", keptName).empty());
        Reports rep;
        EXPECT_EQ(runAndReport(f.get(), c.m, 0, rep,
                               [&](ChangeThExprWorker* w) {
                                   f->beforeRead = [&c, w](long long i) {
                                       if (i == c.stopAtRead)
                                           w->stop();
                                   };
                               }),
                  c.rc);
        f->beforeRead = {};
        EXPECT_EQ(rep, Reports{c.report});
        EXPECT_FALSE(QFileInfo::exists(undo));
        EXPECT_FALSE(QFileInfo::exists(kept()));
        EXPECT_TRUE(readAll(QString::fromStdString(p)) == orig);
    }
}

// The old value of a field that does not give its own bytes back through a
// double (a signalling NaN in an IEEE single, an IBM single beyond the IEEE
// range) is restored as another encoding of it: a rewrite that fails and is
// undone leaves the file changed, and the last undo, of the file before, is
// dropped.
TEST_F(Rewrite, AFailedRewriteThatCannotGiveBackEveryByteDropsTheLastUndo)
{
    const int nt = 300;
    for (const auto& [fmt, word] : {std::pair{14, 0x7F800001u}, {24, 0x7FFFFFFFu}}) {
        SCOPED_TRACE(testing::Message() << "format " << fmt);
        QByteArray orig = spCdpFile(nt);
        fx::put4(orig.data() + 3600, 181, word, 1);
        TrHdrDefList defs(1);
        ASSERT_TRUE(defs.append(TrHdrDef("MYF", "mine", fmt, 181, true)));
        const std::string p = write(orig);
        const QString path = QString::fromStdString(p);
        auto f = open(p);
        f->hdrDefs = &defs;
        ASSERT_EQ(run(f.get(), exprs({{"CDP", "N*2"}}), 0), "");
        const QByteArray rewritten = readAll(path);
        Reports rep;
        EXPECT_EQ(runAndReport(f.get(), exprs({{"MYF", "0"}, {"SP", "N*7400000"}}), 0, rep),
                  "Value out of range at trace 291: SP takes " + fmtValues(4));
        EXPECT_EQ(rep, (Reports{{true, ChangeThExprWorker::UndoNone, 0}}));
        EXPECT_FALSE(QFileInfo::exists(undo));
        EXPECT_FALSE(QFileInfo::exists(kept()));
        // Only the odd value differs, in its field.
        const QByteArray now = readAll(path);
        EXPECT_NE(uint32_t(hdr4(now, 0, 181)), word);
        QByteArray want = rewritten;
        fx::put4(want.data() + 3600, 181, hdr4(now, 0, 181), 1);
        EXPECT_TRUE(now == want);
    }
}

// An undo file there that cannot be opened (a link at its path, which is
// never followed) is kept for another try, and nothing is written; a
// missing one is nothing to undo.
TEST_F(Rewrite, AnUndoFileThatCannotBeOpenedIsKeptAndAMissingOneIsNothingToUndo)
{
    const QByteArray orig = spCdpFile(3);
    const auto m = exprs({{"CDP", "N*2"}});
    const QByteArray un = QFile::encodeName(undo);
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "missing");
        const std::string p = write(orig);
        const QString path = QString::fromStdString(p);
        auto f = open(p);
        ASSERT_EQ(run(f.get(), m, 0), "");
        const QByteArray rewritten = readAll(path);
        // The records of the rewrite, where the link leads.
        const QString records = path + ".rec";
        ASSERT_EQ(::rename(un.constData(), QFile::encodeName(records).constData()), 0);
        if (link) {
            ASSERT_EQ(::symlink(QFile::encodeName(records).constData(), un.constData()), 0);
        }
        Reports rep;
        const QString rc = runAndReport(f.get(), m, 1, rep);
        struct stat st;
        if (link) {
            EXPECT_EQ(rc, "Undo stopped at trace 1: Cannot read undo file: " + reason(ELOOP));
            EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoKept, 0}}));
            ASSERT_EQ(::lstat(un.constData(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            ASSERT_EQ(::unlink(un.constData()), 0);
        } else {
            EXPECT_EQ(rc, "Undo error");
            EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoNone, 0}}));
            EXPECT_NE(::lstat(un.constData(), &st), 0);
        }
        EXPECT_TRUE(readAll(path) == rewritten);
        EXPECT_EQ(readAll(records).size(), 24);
    }
}

// Another program cuts a rewritten file of 300 traces to 200, and it is
// opened again: the undo restores what the file still has, and the records
// past its end count for none of the traces it has still to restore, also
// when a failed write stops it at trace 101.
TEST_F(Rewrite, AnUndoOfACutFileCountsOnlyTheTracesTheFileHas)
{
    const int nt = 300, has = 200, ts = 260;
    const auto m = exprs({{"CDP", "N+5000"}});
    struct Case {
        long long failAt;
        QString rc;
        int restored;
        qlonglong left;
    };
    const Case cases[] = {
        {-1, "Undo stopped at trace 201: the file has 200 traces now", has, 0},
        {100, "Undo stopped at trace 101", 100, has - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rc.toStdString());
        const std::string p = write(spCdpFile(nt));
        {
            auto f = open(p);
            ASSERT_EQ(run(f.get(), m, 0), "");
        }
        otherProgramCuts(p, 3600 + has * ts);
        auto f = open<FailingWrites>(p);
        ASSERT_EQ(f->Nt(), has);
        f->failAt = c.failAt;
        Reports rep;
        EXPECT_EQ(runAndReport(f.get(), m, 1, rep), c.rc);
        EXPECT_EQ(rep, (Reports{{false, ChangeThExprWorker::UndoPartial, c.left}}));
        const QByteArray now = readAll(QString::fromStdString(p));
        ASSERT_EQ(now.size(), 3600 + has * ts);
        for (int i = 0; i < has; ++i)
            ASSERT_EQ(hdr4(now, i, 21), i < c.restored ? 100 + i : i + 1 + 5000) << i;
        EXPECT_EQ(QFileInfo(undo).size(), 8 * nt);
    }
}

} // namespace
