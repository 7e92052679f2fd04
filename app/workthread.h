// Background jobs: each run gets its own QThread and its own worker object.
//
// Starting a job (the same for every kind): create the worker without
// parent, connect its result, eprogr and efin signals to the starter and the
// starter's stop signal to stop() (Qt::DirectConnection), then startJob(w).
// startJob moves it to a new thread, runs process() on started(), quits the
// thread on finished(), and deletes thread and worker once the thread's loop
// is over: never earlier, however soon process() returns.
//
// Superseded results: every worker carries id(), a process-wide increasing
// run number. A receiver keeps a JobRun for each kind of job it starts, which
// holds the id of the newest run, and drops a result or end whose sender is
// another run. sender() stays valid there: the worker's deleteLater() is
// called in the starter's thread, queued behind every signal the worker sent.
//
// Lifetime: a job registers itself at construction. stopJobsUsing(f) stops
// every job using f and returns once none of them touches f any more, so the
// caller may delete f right after it; the jobs' queued signals may still
// arrive afterwards (drop them by id). A job withdrawn before its thread
// started ends at once without touching its file.
//
// Definitions: a job copies the header definitions it needs when it is
// constructed, so editing TraceHdrsSet during a run changes nothing under it.
#ifndef VEMLOR_WORKTHREAD_H
#define VEMLOR_WORKTHREAD_H

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

#include "seisfile.h"

class Worker : public QObject {
    Q_OBJECT

public:
    explicit Worker(QObject* parent = nullptr);
    ~Worker() override;

    // Run number, increasing over the process, given at construction.
    quint64 id() const { return runId; }
    // The file the job reads or writes; null for a directory scan.
    SeisFile* file() const { return sfile; }
    bool stopRequested() const { return stopFlag.load(std::memory_order_relaxed); }

    // Formats with the C rules into 2048 bytes (longer output is cut) and
    // hands the text to xprint.
    virtual void xprintf(const char* fmt, ...);

public slots:
    virtual void xprint(QString str);
    virtual void xprogr(int pers, QString str);
    virtual void xpers(int pers, QString str);
    virtual void process();
    void stop();

signals:
    void finished();
    void eprint(QString str);
    void eprogr(int pers, QString str);
    void efin(QString rc);
    void elckt(QString tape, QString info, bool lock);

protected:
    Worker(SeisFile* file, QObject* parent);

    // The progress rule: (int)(i * 100.0 / n), sent only when it changes.
    void progress(long long i, long long n, const QString& mess);
    // Ends the run: efin(rc), then finished().
    void finish(const QString& rc);

    // Holds the job's use of its file between construction of the scope and
    // its end; ok() is false when the job was withdrawn before it began.
    class Use {
    public:
        explicit Use(Worker* w);
        ~Use();
        bool ok() const { return granted; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        Worker* worker;
        bool granted;
    };

    std::atomic<bool> stopFlag{false};

private:
    friend void stopJobsUsing(SeisFile* f);
    friend void stopAllJobs();
    friend bool jobsRunning(SeisFile* f);

    SeisFile* sfile = nullptr;
    quint64 runId = 0;
    int lastPers = -1;
};

// Starts w on a new QThread by the start protocol above, with the inherited
// priority. Connect the result, eprogr, efin and stop signals before calling
// it. Every job is started here.
QThread* startJob(Worker* w);

// The same, with w's progress and end going to receiver's progr and fin and
// receiver's stopSignal stopping it; the result signals are connected before.
template <class R>
QThread* startJob(Worker* w, R* receiver, void (R::*stopSignal)(), void (R::*progr)(int, QString),
                  void (R::*fin)(QString))
{
    QObject::connect(w, &Worker::eprogr, receiver, progr);
    QObject::connect(w, &Worker::efin, receiver, fin);
    QObject::connect(receiver, stopSignal, w, &Worker::stop, Qt::DirectConnection);
    return startJob(w);
}

// The current run of one kind of job, as its starter sees it: starting a run
// supersedes the one before, and whatever a superseded run still sends is
// dropped. A sender that is no worker (a slot called directly) always counts.
// Lives in the starter's thread.
class JobRun {
public:
    // w becomes the current run, busy until settle().
    void start(const Worker* w)
    {
        run = w->id();
        busyFlag = true;
    }
    // The current run's end has been taken, or what it would deliver is of
    // no use any more; what it still sends counts as its own, but awaited()
    // no longer holds for it.
    void settle() { busyFlag = false; }
    bool busy() const { return busyFlag; }

    // Whether a signal from sender belongs to the current run.
    bool owns(const QObject* sender) const;
    // The same, and its job works on file (a result for a file replaced
    // since names nothing in the one open now).
    bool ownsFor(const QObject* sender, const SeisFile* file) const;
    // Whether sender is the current run and its result is still awaited.
    bool awaited(const QObject* sender) const;

private:
    quint64 run = 0;  // no worker has run number 0
    bool busyFlag = false;
};

// Sets the stop flag of every job using f and waits until each has stopped
// using it (a header rewrite first restores what it changed). Call it from the
// GUI thread before f is deleted or replaced.
void stopJobsUsing(SeisFile* f);
// The same for every job (the window closes).
void stopAllJobs();
// Whether a job using f (any job for null) is registered and not finished.
bool jobsRunning(SeisFile* f = nullptr);

#endif
