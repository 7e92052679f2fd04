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
// run number. A receiver keeps the id of the newest job of each kind and drops
// a result or end whose qobject_cast<Worker*>(sender())->id() is another one.
// sender() stays valid there: the worker's deleteLater() is called in the
// starter's thread, queued behind every signal the worker sent it.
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

// Sets the stop flag of every job using f and waits until each has stopped
// using it (a header rewrite first restores what it changed). Call it from the
// GUI thread before f is deleted or replaced.
void stopJobsUsing(SeisFile* f);
// The same for every job (the window closes).
void stopAllJobs();
// Whether a job using f (any job for null) is registered and not finished.
bool jobsRunning(SeisFile* f = nullptr);

#endif
