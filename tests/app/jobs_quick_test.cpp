// Jobs that end at once, started one after another through startJob as the
// window does all day: nothing of a job may be touched after it is gone,
// and what it reports must reach the starter while the worker still exists.
#include "jobstest.h"

#include <QEventLoop>
#include <QTimer>

namespace {

class QuickJobs : public jobs::JobTest {};

enum Kind { Base, MissingFolder, StoppedFirst, SearchHitsStart, HeldUp, NKinds };

// Its thread is held up right after the end is reported, as a loaded
// machine does now and then: the starter has long handled the end by the
// time the thread goes on.
class HeldUpWorker : public Worker {
public:
    void process() override
    {
        finish(QString());
        QThread::usleep(300);
    }
};

// Runs one job to its end without the 1 ms pauses of the shared runner, so
// that the next one starts while the last one's thread is still winding
// down. Bounded: fails after 10 s.
struct QuickRun : QObject {
    QStringList fins;
    QList<int> found;
    bool senderAlive = true;
    QPointer<Worker> worker;
    QPointer<QThread> thread;

    bool run(Worker* w, Kind kind, SeisFile* f)
    {
        worker = w;
        const quint64 id = w->id();
        connect(w, &Worker::efin, this, [this, id](QString rc) {
            fins.append(rc);
            auto* s = qobject_cast<Worker*>(sender());
            senderAlive = senderAlive && s && s->id() == id;
        });
        if (auto* tf = qobject_cast<TraceFindWorker*>(w))
            connect(tf, &TraceFindWorker::efind, this, [this](int t) { found.append(t); });
        thread = startJob(w);
        if (kind == StoppedFirst)
            stopJobsUsing(f);
        QElapsedTimer t;
        t.start();
        while (!(fins.size() == 1 && worker.isNull() && thread.isNull())) {
            if (t.elapsed() > 10000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }
};

TEST_F(QuickJobs, ManyJobsThatEndAtOnceEachReportAndGo)
{
    fx::Sgy s;
    s.nt = 4;
    s.ns = 10;
    s.fmt = 5;
    s.header = [](int i, unsigned char* h) { fx::put4(h, 21, 100 + i, 1); };
    auto f = open(write(fx::build(s)));
    const QString missing = path("no such folder");

    // Each kind crashed now and then when its worker was deleted before its
    // thread had finished with it; many runs make that near certain.
    const int perKind = qEnvironmentVariableIntValue("VEMLOR_QUICK_JOBS") > 0
                            ? qEnvironmentVariableIntValue("VEMLOR_QUICK_JOBS")
                            : 300;
    for (int n = 0; n < perKind * NKinds; ++n) {
        const Kind kind = Kind(n % NKinds);
        Worker* w = nullptr;
        switch (kind) {
        case Base:
            w = new Worker;
            break;
        case HeldUp:
            w = new HeldUpWorker;
            break;
        case MissingFolder:
            w = new DirScanWorker(missing);
            break;
        case StoppedFirst:
            w = new TraceFindWorker(f.get(), 0, "CDP", 103, ">", "=");
            break;
        case SearchHitsStart:
        case NKinds:
            w = new TraceFindWorker(f.get(), 2, "CDP", 102, ">", "=");
            break;
        }
        QuickRun r;
        ASSERT_TRUE(r.run(w, kind, f.get())) << "job " << n << " of kind " << kind << " did not end in 10 s";
        ASSERT_TRUE(r.senderAlive) << "job " << n << ": its end arrived after the worker was gone";
        if (kind == SearchHitsStart) {
            ASSERT_EQ(r.found, QList<int>{2}) << "job " << n;
            ASSERT_EQ(r.fins, QStringList{""}) << "job " << n;
        } else if (kind == StoppedFirst) {
            // Stopped before or during its walk: never a hit beyond the file.
            ASSERT_TRUE(r.found.isEmpty() || r.found == QList<int>{3}) << "job " << n;
        } else {
            ASSERT_EQ(r.fins, QStringList{""}) << "job " << n;
        }
    }
    EXPECT_FALSE(jobsRunning());
}

} // namespace
