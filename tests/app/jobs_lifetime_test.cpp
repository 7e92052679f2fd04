// Stopping the jobs that use a file and deleting the file at once: a
// search, a Save As and a header rewrite running together, a job withdrawn
// before its thread started, and the starter dropping what a superseded run
// still sends.
#include "jobstest.h"

#include <QFileInfo>

namespace {

class Lifetime : public jobs::JobTest {};

QByteArray bigFile(int nt)
{
    fx::Sgy s;
    s.nt = nt;
    s.ns = 50;
    s.fmt = 5;
    s.header = [](int i, unsigned char* h) { fx::put4(h, 21, i, 1); };
    return fx::build(s);
}

TEST_F(Lifetime, DeleteTheFileRightAfterStoppingItsJobs)
{
    const QByteArray orig = bigFile(20000);
    const std::string p = write(orig);
    auto f = open(p);
    jobs::Runner find, save, rewrite, other;
    QList<int> hits;
    auto* wf = new TraceFindWorker(f.get(), 0, "CDP", -1, ">", "=");
    QObject::connect(wf, &TraceFindWorker::efind, &find, [&hits](int t) { hits.append(t); });
    find.start(wf);
    save.start(new SaveAsWorker(f.get(), path("o.sgy"), "Trace #", 1, 20000, 0, 0, 0, 5, false));
    QMap<QString, SeisTrExpr> m;
    m.insert("CDP", SeisTrExpr("N*3"));
    const QString undo = path("undo.tmp");
    rewrite.start(new ChangeThExprWorker(f.get(), m, undo, 0));

    // A job on another file goes on.
    auto g = open(write(bigFile(10), "g.sgy"));
    other.start(new TraceFindWorker(g.get(), 0, "CDP", 9, ">", "="));

    // Let all three get under way.
    QElapsedTimer t;
    t.start();
    while ((find.pers.isEmpty() || save.pers.isEmpty() || rewrite.pers.isEmpty()) && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    EXPECT_TRUE(jobsRunning(f.get()));

    stopJobsUsing(f.get());
    EXPECT_FALSE(jobsRunning(f.get()));
    f.reset();  // nothing may touch it from here on

    ASSERT_TRUE(find.wait());
    ASSERT_TRUE(save.wait());
    ASSERT_TRUE(rewrite.wait());
    ASSERT_TRUE(other.wait());
    EXPECT_TRUE(hits.isEmpty());
    EXPECT_EQ(find.fins, QStringList{"Trace Not Found"});
    EXPECT_EQ(save.fins, QStringList{""});
    // The rewrite was stopped and gave every trace its old values back.
    EXPECT_EQ(rewrite.fins, QStringList{"Undone"});
    EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
    EXPECT_FALSE(QFileInfo::exists(undo));
    // The stopped save holds whole traces only.
    EXPECT_EQ((QFileInfo(path("o.sgy")).size() - 3600) % (240 + 200), 0);
    EXPECT_EQ(other.fins, QStringList{""});
    EXPECT_FALSE(jobsRunning());
}

TEST_F(Lifetime, JobWithdrawnBeforeItsThreadStartedNeverTouchesTheFile)
{
    const QByteArray orig = bigFile(10);
    const std::string p = write(orig);
    auto f = open(p);
    QMap<QString, SeisTrExpr> m;
    m.insert("CDP", SeisTrExpr("7"));
    auto* w = new ChangeThExprWorker(f.get(), m, path("undo.tmp"), 0);
    auto* s = new SaveAsWorker(f.get(), path("o.sgy"), "Trace #", 1, 10, 0, 0, 0, 5, false);
    EXPECT_TRUE(jobsRunning(f.get()));
    stopAllJobs();
    f.reset();
    jobs::Runner r, rs;
    r.start(w);
    rs.start(s);
    ASSERT_TRUE(r.wait());
    ASSERT_TRUE(rs.wait());
    EXPECT_EQ(r.fins, QStringList{""});
    EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
    EXPECT_FALSE(QFileInfo::exists(path("undo.tmp")));
    EXPECT_FALSE(QFileInfo::exists(path("o.sgy")));
    EXPECT_FALSE(jobsRunning());
}

// Starts jobs of one kind as the window does and sorts their ends into those
// of the current run and those dropped.
struct OneKind : QObject {
    JobRun run;
    QList<quint64> taken, dropped;

    void start(Worker* w)
    {
        run.start(w);
        connect(w, &Worker::efin, this, [this](QString) {
            const auto* s = qobject_cast<Worker*>(sender());
            (run.owns(sender()) ? taken : dropped).append(s ? s->id() : 0);
        });
        startJob(w);
    }
};

// The first run's end reaches the starter queued, after the second run has
// superseded it: it is dropped, the second one's is taken.
TEST_F(Lifetime, TheEndOfASupersededRunIsDropped)
{
    OneKind kind;
    auto* first = new Worker;
    auto* second = new Worker;
    const quint64 a = first->id(), b = second->id();
    kind.start(first);
    kind.start(second);
    QElapsedTimer t;
    t.start();
    while (kind.taken.size() + kind.dropped.size() < 2 || jobsRunning()) {
        ASSERT_LT(t.elapsed(), 20000) << "the two ends did not arrive";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(kind.taken, QList<quint64>{b});
    EXPECT_EQ(kind.dropped, QList<quint64>{a});
}

// What the current run answers for each sender: its own results, another
// run's, a result for another file, and a slot called directly; before and
// after the result it was awaited for has been taken.
TEST_F(Lifetime, TheCurrentRunOwnsOnlyItsOwnSignals)
{
    SgyFile one, other;
    TraceFindWorker older(&one, 0, "CDP", 1, ">", "=");
    TraceFindWorker newer(&one, 0, "CDP", 1, ">", "=");
    QObject direct;
    JobRun run;
    EXPECT_FALSE(run.busy());
    EXPECT_FALSE(run.owns(&older));
    run.start(&older);
    run.start(&newer);
    EXPECT_TRUE(run.busy());

    struct Case {
        const char* what;
        const QObject* sender;
        bool owns, ownsForOne, ownsForOther, awaited, awaitedSettled;
    };
    const Case cases[] = {
        {"the current run", &newer, true, true, false, true, false},
        {"a superseded run", &older, false, false, false, false, false},
        {"a direct call", &direct, true, true, true, true, true},
        {"no sender", nullptr, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run.owns(c.sender), c.owns) << c.what;
        EXPECT_EQ(run.ownsFor(c.sender, &one), c.ownsForOne) << c.what;
        EXPECT_EQ(run.ownsFor(c.sender, &other), c.ownsForOther) << c.what;
        EXPECT_EQ(run.awaited(c.sender), c.awaited) << c.what;
    }
    run.settle();
    EXPECT_FALSE(run.busy());
    for (const Case& c : cases) {
        EXPECT_EQ(run.owns(c.sender), c.owns) << c.what << ", settled";
        EXPECT_EQ(run.awaited(c.sender), c.awaitedSettled) << c.what << ", settled";
    }
}

} // namespace
