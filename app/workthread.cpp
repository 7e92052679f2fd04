#include "workthread.h"

#include <QHash>
#include <QMetaObject>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// ---------------------------------------------------------------------------
// Which jobs exist and whether they are using their file right now.
enum JobState { Pending, Running, Withdrawn, Done };

struct Registry {
    std::mutex m;
    std::condition_variable cv;
    QHash<Worker*, JobState> jobs;
};

Registry& registry()
{
    static Registry r;
    return r;
}

std::atomic<quint64> lastRunId{0};


} // namespace

// ===========================================================================
// Worker

Worker::Worker(QObject* parent) : Worker(nullptr, parent) {}

Worker::Worker(SeisFile* file, QObject* parent)
    : QObject(parent), sfile(file), runId(++lastRunId)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.m);
    r.jobs.insert(this, Pending);
}

Worker::~Worker()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.m);
    r.jobs.remove(this);
    r.cv.notify_all();
}

Worker::Use::Use(Worker* w) : worker(w), granted(false)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.m);
    auto it = r.jobs.find(w);
    if (it != r.jobs.end() && it.value() == Pending) {
        it.value() = Running;
        granted = true;
    }
}

Worker::Use::~Use()
{
    if (!granted)
        return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.m);
    auto it = r.jobs.find(worker);
    if (it != r.jobs.end())
        it.value() = Done;
    r.cv.notify_all();
}

namespace {

// Stops the jobs chosen by pick and waits until none of them is inside its
// use of the file.
template <class Pick>
void stopAndWait(Pick pick)
{
    Registry& r = registry();
    std::unique_lock<std::mutex> lock(r.m);
    for (auto it = r.jobs.begin(); it != r.jobs.end(); ++it) {
        if (!pick(it.key()))
            continue;
        it.key()->stop();
        if (it.value() == Pending)
            it.value() = Withdrawn;
    }
    r.cv.wait(lock, [&] {
        for (auto it = r.jobs.cbegin(); it != r.jobs.cend(); ++it)
            if (it.value() == Running && pick(it.key()))
                return false;
        return true;
    });
}

} // namespace

QThread* startJob(Worker* w)
{
    QThread* thread = new QThread;
    QThread* home = QThread::currentThread();
    w->moveToThread(thread);
    QObject::connect(thread, &QThread::started, w, &Worker::process);
    QObject::connect(w, &Worker::finished, thread, &QThread::quit, Qt::DirectConnection);
    // The worker stays in its thread until that thread's loop is over: Qt
    // itself still touches it after process() returns (the slot's sender
    // bookkeeping, and on entering exec() the objects moved in before the
    // start). Once the loop is over nothing there does, so it goes back to
    // the starter and is deleted there by a deleteLater() called in the
    // starter's own loop, queued behind every signal it sent, and never in a
    // nested loop that began before. No context object: the move must run in
    // this thread, and no receiver bookkeeping may touch the worker after it.
    QObject::connect(thread, &QThread::finished, [w, home] {
        w->moveToThread(home);
        // The registry's lock, released here last and taken there first,
        // hands the worker over in a way race checkers see as well.
        { std::lock_guard<std::mutex> lock(registry().m); }
        QMetaObject::invokeMethod(
            w,
            [w] {
                { std::lock_guard<std::mutex> lock(registry().m); }
                w->deleteLater();
            },
            Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    return thread;
}

void stopJobsUsing(SeisFile* f)
{
    if (f)
        stopAndWait([f](Worker* w) { return w->file() == f; });
}

void stopAllJobs()
{
    stopAndWait([](Worker*) { return true; });
}

bool jobsRunning(SeisFile* f)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.m);
    for (auto it = r.jobs.cbegin(); it != r.jobs.cend(); ++it)
        if ((it.value() == Pending || it.value() == Running) && (!f || it.key()->file() == f))
            return true;
    return false;
}

void Worker::xprint(QString str) { emit eprint(str); }
void Worker::xprogr(int pers, QString str) { emit eprogr(pers, str); }
void Worker::xpers(int pers, QString str) { emit eprogr(pers, str); }

void Worker::xprintf(const char* fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    xprint(QString::fromLocal8Bit(buf));
}

void Worker::process() { finish(QString()); }

void Worker::stop() { stopFlag.store(true, std::memory_order_relaxed); }

void Worker::progress(long long i, long long n, const QString& mess)
{
    if (n <= 0)
        return;
    const int p = int(double(i) * 100.0 / double(n));
    if (p != lastPers) {
        lastPers = p;
        xpers(p, mess);
    }
}

void Worker::finish(const QString& rc)
{
    emit efin(rc);
    emit finished();
}

// ===========================================================================
// JobRun

bool JobRun::owns(const QObject* sender) const
{
    const auto* w = qobject_cast<const Worker*>(sender);
    return !w || w->id() == run;
}

bool JobRun::ownsFor(const QObject* sender, const SeisFile* file) const
{
    const auto* w = qobject_cast<const Worker*>(sender);
    return !w || (w->id() == run && w->file() == file);
}

bool JobRun::awaited(const QObject* sender) const
{
    const auto* w = qobject_cast<const Worker*>(sender);
    return !w || (busyFlag && w->id() == run);
}
