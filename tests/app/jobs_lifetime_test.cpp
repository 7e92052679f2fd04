// Stopping the jobs that use a file and deleting the file at once: a
// search, a Save As and a header rewrite running together, and a job
// withdrawn before its thread started.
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

} // namespace
