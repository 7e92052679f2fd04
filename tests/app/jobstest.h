// What the job tests share: a runner that starts a worker on its own QThread
// the way the main window does and records what reaches the GUI thread, and
// small seismic files built in a temporary folder.
#ifndef VEMLOR_TESTS_JOBSTEST_H
#define VEMLOR_TESTS_JOBSTEST_H

#include "vemlortest.h"

#include "../seis/seisfixture.h"

#include "sgyfile.h"
#include "jobs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <string>

namespace jobs {

// Lives in the GUI thread; every signal of the job reaches it queued.
class Runner : public QObject {
public:
    QList<int> pers;
    QStringList mess;
    QStringList fins;
    QList<quint64> senderIds;  // id of the sender of each end, read in the slot
    int finished = 0;
    QPointer<QThread> thread;
    QPointer<Worker> worker;

    // Starts w by the start protocol; the caller connects the result signal.
    void start(Worker* w)
    {
        worker = w;
        connect(w, &Worker::eprogr, this, [this](int p, QString m) {
            pers.append(p);
            mess.append(m);
        });
        connect(w, &Worker::efin, this, [this](QString rc) {
            fins.append(rc);
            // The worker must still exist while its queued signals arrive.
            if (Worker* s = qobject_cast<Worker*>(sender()))
                senderIds.append(s->id());
        });
        connect(w, &Worker::finished, this, [this] { ++finished; });
        thread = startJob(w);
    }

    // Runs the GUI event loop until the job has ended and worker and thread
    // are gone.
    bool wait(int ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!(fins.size() > 0 && worker.isNull() && thread.isNull())) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(1);
        }
        return true;
    }

    // What the starter's stop signal does (a direct call in the GUI thread).
    void stop()
    {
        if (worker)
            worker->stop();
    }
};

// Runs w (after before(w)) to its end; its end message.
template <class W>
QString runToEnd(W* w, const std::function<void(W*)>& before = {}, Runner* runner = nullptr)
{
    Runner local;
    Runner& r = runner ? *runner : local;
    if (before)
        before(w);
    r.start(w);
    EXPECT_TRUE(r.wait());
    EXPECT_EQ(r.fins.size(), 1);
    return r.fins.value(0);
}

// A test with its own folder.
class JobTest : public testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    std::string write(const QByteArray& bytes, const QString& name = "f.sgy")
    {
        return fx::writeFile(dir.filePath(name), bytes);
    }
    template <class T = SgyFile>
    std::unique_ptr<T> open(const std::string& p)
    {
        auto f = std::make_unique<T>();
        f->name = p;
        f->setActive(true);
        return f;
    }
    static QByteArray readAll(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

} // namespace jobs

#endif
