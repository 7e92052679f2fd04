#include "workthread.h"

#include "sgyfile.h"
#include "util2.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <typeinfo>
#include <vector>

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

// ---------------------------------------------------------------------------
// Header values read with a job's own copy of the definitions.

bool validCode(int fmt)
{
    for (int k = 0; k < NFMT; ++k)
        if (_fcode[k] == fmt)
            return true;
    return false;
}

bool storedField(int fmt, int pos, int hdrLen)
{
    return validCode(fmt) && TrHdrDef::fieldInHeader(pos, fmt, hdrLen);
}

// A deep copy: nothing of it is shared with the list the GUI edits.
TrHdrDefList copyDefs(const TrHdrDefList* src)
{
    TrHdrDefList out(0);
    if (!src)
        return out;
    out.kind = src->kind;
    for (const TrHdrDef& d : std::as_const(src->list))
        out.list.append(d);
    for (auto it = src->index.constBegin(); it != src->index.constEnd(); ++it)
        out.index.insert(QString(it.key().constData(), it.key().size()), it.value());
    return out;
}

// Stored value of definition idx in hdr (the trace number for the index
// field, 0 for anything not stored in the header).
double storedValue(const TrHdrDefList& defs, int idx, const unsigned char* hdr, int hdrLen, long long i, int swap)
{
    if (idx < 0 || idx >= defs.list.size())
        return 0.0;
    const TrHdrDef& d = defs.list.at(idx);
    if (d.fmt == 0)
        return double(i + 1);
    if (!hdr || !storedField(d.fmt, d.pos, hdrLen))
        return 0.0;
    return iFmt(d.fmt, hdr, d.pos, swap);
}

// Owns an array handed out by ReadRawTrace.
struct Raw {
    unsigned char* p = nullptr;
    int got = 0;
    Raw(SeisFile* f, long long i, bool hdrOnly) { got = f->ReadRawTrace(p, i, hdrOnly); }
    ~Raw() { delete[] p; }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    bool ok(int need) const { return p && got >= need && got > 0; }
};

// The stored value of definition idx of trace i read from the file (not
// through the cache, expressions not evaluated).
double readValue(SeisFile* f, const TrHdrDefList& defs, int idx, long long i, int hdrLen, int swap)
{
    if (idx < 0 || idx >= defs.list.size())
        return 0.0;
    const TrHdrDef& d = defs.list.at(idx);
    if (d.fmt == 0)
        return double(i + 1);
    if (!storedField(d.fmt, d.pos, hdrLen))
        return 0.0;
    Raw raw(f, i, true);
    return raw.ok(hdrLen) ? iFmt(d.fmt, raw.p, d.pos, swap) : 0.0;
}

int toInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

bool writeAll(int fd, const void* buf, size_t n)
{
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t r = ::write(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Bytes read, fewer only at the end of the file or on an error.
size_t readAll(int fd, void* buf, size_t n)
{
    char* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += size_t(r);
    }
    return done;
}

const QString kSearching = QStringLiteral("Searching...");
const QString kNotFound = QStringLiteral("Trace Not Found");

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
// Directory scan

DirScanWorker::DirScanWorker(QString dir, QObject* parent) : Worker(parent), path(dir)
{
    qRegisterMetaType<DirList>("DirList");
}

void DirScanWorker::process()
{
    Use use(this);
    if (!use.ok()) {
        finish(QString());
        return;
    }
    const QString msg = QStringLiteral("Scanning directory...");
    const QFileInfoList entries = QDir(path).entryInfoList();
    const int n = int(entries.size());
    int c = 0;
    for (const QFileInfo& e : entries) {
        if (!e.isDir() || e.fileName() == QLatin1String("."))
            continue;
        list.append(DirItem{e.fileName(), 0, 0});
        ++c;
        xpers(int(c * 100.0 / n), msg);
    }
    for (const QFileInfo& e : entries) {
        if (e.isDir())
            continue;
        xpers(int(c * 100.0 / n), msg);
        if (stopRequested())
            break;
        const QByteArray p = e.absoluteFilePath().toLocal8Bit();
        int flag = 0, framed = 0, junk = 0, kind = 0;
        if (is_cst_f(p.constData()))
            kind = 3;
        else if (is_segy_f(p.constData(), flag, framed, junk) == 1)
            kind = 1;
        else if (is_su_f(p.constData(), flag))
            kind = 2;
        if (kind) {
            list.append(DirItem{e.fileName(), 10, kind});
            ++c;
        }
    }
    if (!stopRequested())
        emit edir(list);
    else
        list.clear();
    finish(QString());
}

// ===========================================================================
// Delay scan

DelayScanWorker::DelayScanWorker(SeisFile* file, QObject* parent)
    : Worker(file, parent), defs(copyDefs(file ? file->hdrDefs : nullptr)), hdrLen(file ? file->hdrLen : 0),
      swap(file ? file->swap : 0)
{
}

void DelayScanWorker::process()
{
    int lo = 0, hi = 0;
    bool stopped = true;
    {
        Use use(this);
        if (use.ok()) {
            SeisFile* f = file();
            const int h = defs.index.value(QStringLiteral("DELRECT"), -1);
            const long long n = f->Nt();
            for (long long i = 0; i < n && !stopRequested(); ++i) {
                progress(i, n, QStringLiteral("Scanning delay time"));
                const int d = toInt(readValue(f, defs, h, i, hdrLen, swap));
                if (i == 0 || d < lo)
                    lo = d;
                if (i == 0 || d > hi)
                    hi = d;
            }
            stopped = stopRequested();
        }
    }
    // A file without traces has the range 0..0, so the display still starts.
    if (!stopped)
        emit edelay(lo, hi);
    finish(QString());
}

// ===========================================================================
// Trace search

TraceFindWorker::TraceFindWorker(SeisFile* file, long long start, QString hdr, double value, QString dir,
                                 QString sign, QObject* parent)
    : Worker(file, parent), defs(copyDefs(file ? file->hdrDefs : nullptr)), hdrLen(file ? file->hdrLen : 0),
      swap(file ? file->swap : 0), start(start < 0 ? 0 : start), hdr(hdr), value(value), dir(dir), sign(sign)
{
}

int TraceFindWorker::search()
{
    SeisFile* f = file();
    if (!f->Active())
        return -1;
    const int h = defs.index.value(hdr, -1);
    const long long n = f->Nt();
    // A name the file does not know has no values to match, not zeros.
    if (h < 0 || h >= defs.list.size() || n <= 0)
        return -1;
    const bool differ = sign == QStringLiteral("\u2260");
    const bool forward = dir == QLatin1String(">") || (dir == QLatin1String("=") && differ);
    long long s = start;
    if (dir == QLatin1String("<") && s > n - 1)
        s = n - 1;

    double target = value;
    if ((sign == QLatin1String("+") || sign == QLatin1String("-")) && s < n) {
        // The start value as the tables show it: through the cache, with
        // an expression-defined field evaluated.
        double cur = 0.0;
        std::lock_guard<std::recursive_mutex> lock(f->cache.guard);
        const unsigned char* rec = reinterpret_cast<const unsigned char*>(f->Tb(s));
        TrHdrDef& d = defs.list[h];
        if (rec && d.expr.ExprString().isEmpty()) {
            cur = storedValue(defs, h, rec, hdrLen, s, swap);
        } else if (rec && !d.expr.Error()) {
            d.expr.setHdr(rec, hdrLen, swap, s + 1, n);
            const double v = d.expr.Evaluate();
            cur = d.expr.Error() ? 0.0 : v;
        }
        target = sign == QLatin1String("+") ? cur + value : cur - value;
    }
    auto at = [&](long long i) { return readValue(f, defs, h, i, hdrLen, swap); };
    auto match = [&](double v) { return differ ? v != target : v == target; };

    if (forward || dir == QLatin1String("<")) {
        const long long step = forward ? 1 : -1;
        if (s >= n || stopRequested())
            return -1;
        for (long long i = s; i >= 0 && i < n; i += step) {
            if (match(at(i)))
                return int(i);
            progress(i, n, kSearching);
            if (stopRequested())
                return -1;
        }
        return -1;
    }
    if (dir == QLatin1String("=")) {
        long long lo = 0, hi = n - 1;
        const bool asc = at(n - 1) > at(0);
        for (;;) {
            const long long mid = std::min(std::max((lo + hi) / 2, 0LL), n - 1);
            const double v = at(mid);
            if (v == target)
                return int(mid);
            if (lo >= hi || stopRequested())
                return -1;
            if (asc ? target > v : v > target)
                lo = mid + 1;
            else
                hi = mid - 1;
            progress(mid, n, kSearching);
        }
    }
    return -1;
}

void TraceFindWorker::process()
{
    int found = -1;
    {
        Use use(this);
        if (use.ok())
            found = search();
    }
    if (found >= 0) {
        emit efind(found);
        finish(QString());
    } else {
        finish(kNotFound);
    }
}

// ===========================================================================
// Save As

namespace {
const size_t kOutChunk = 4 << 20;
}

SaveAsWorker::SaveAsWorker(SeisFile* file, QString out, QString selHdr, int trMin, int trMax, int trStep,
                           int tmMin, int tmMax, int fmt, bool rev, QObject* parent)
    : Worker(file, parent), out(out), selHdr(selHdr), selIdx(-1), trMin(trMin), trMax(trMax), trStep(trStep),
      tmMin(tmMin), tmMax(tmMax), format(fmt), rev(rev), defs(copyDefs(file ? file->hdrDefs : nullptr)),
      nsmpFmt(12), nsmpPos(115), hdrLen(file ? file->hdrLen : 0), swap(file ? file->swap : 0)
{
    std::memset(txt, ' ', sizeof txt);
    if (!file)
        return;
    selIdx = defs.index.value(selHdr, -1);
    std::memcpy(txt, file->txtHed, sizeof txt);
    bin = file->hed;

    // Where each of the file's fields goes in the SEG-Y header, by name.
    auto it = TraceHdrsSet.sets.constFind(1);
    if (it == TraceHdrsSet.sets.constEnd())
        return;
    const TrHdrDefList& target = it.value();
    for (const TrHdrDef& d : std::as_const(defs.list)) {
        const int t = target.index.value(d.name, -1);
        if (t < 0 || t >= target.list.size())
            continue;
        const TrHdrDef& td = target.list.at(t);
        if (td.fmt == 0 || !storedField(td.fmt, td.pos, 240))
            continue;
        const int srcFmt = d.fmt == 0 ? 0 : storedField(d.fmt, d.pos, hdrLen) ? d.fmt : -1;
        // Integers and doubles in the code they are read in come out as the
        // same bytes, so a big-endian source can be copied as it lies.
        const bool exact = srcFmt == td.fmt && (srcFmt == 1 || srcFmt == 2 || srcFmt == 12 || srcFmt == 4 ||
                                                srcFmt == 18);
        const int size = srcFmt % 10;
        if (exact && (swap == 1 || size == 1)) {
            FieldMap* last = fields.isEmpty() ? nullptr : &fields.last();
            if (last && last->copy > 0 && last->srcPos + last->copy == d.pos && last->dstPos + last->copy == td.pos)
                last->copy += size;
            else
                fields.append(FieldMap{srcFmt, d.pos, td.fmt, td.pos, size});
        } else {
            fields.append(FieldMap{srcFmt, d.pos, td.fmt, td.pos, 0});
        }
    }
    const int k = target.index.value(QStringLiteral("NSMP"), -1);
    if (k >= 0 && k < target.list.size() && storedField(target.list.at(k).fmt, target.list.at(k).pos, 240)) {
        nsmpFmt = target.list.at(k).fmt;
        nsmpPos = target.list.at(k).pos;
    }
}

SaveAsWorker::~SaveAsWorker() = default;

bool SaveAsWorker::chosen(int v) const
{
    return v >= trMin && v <= trMax && (trStep < 2 || v % trStep == 0);
}

bool SaveAsWorker::flush(int fd)
{
    const bool ok = pending.isEmpty() || writeAll(fd, pending.constData(), size_t(pending.size()));
    pending.resize(0);
    return ok;
}

bool SaveAsWorker::writeTrace(int fd, long long i, const unsigned char* raw, int got)
{
    SeisFile* f = file();
    if (!raw || got < hdrLen || got < 1)
        return false;
    const int n = f->Ns();
    const long long total = 240 + 4LL * n;
    if (n < 0 || total > INT_MAX)
        return false;
    if (size_t(pending.size()) + size_t(total) > kOutChunk && !flush(fd))
        return false;
    const qsizetype at = pending.size();
    pending.resize(at + qsizetype(total));
    unsigned char* o = reinterpret_cast<unsigned char*>(pending.data()) + at;
    buildHeader(o, i, raw);
    buildSamples(o, raw, got);
    return true;
}

void SaveAsWorker::buildHeader(unsigned char* o, long long i, const unsigned char* raw)
{
    std::memset(o, 0, 240);
    for (const FieldMap& m : std::as_const(fields)) {
        if (m.copy > 0) {
            std::memcpy(o + m.dstPos - 1, raw + m.srcPos - 1, size_t(m.copy));
            continue;
        }
        const double v = m.srcFmt == 0 ? double(i + 1) : m.srcFmt < 0 ? 0.0 : iFmt(m.srcFmt, raw, m.srcPos, swap);
        sFmt(m.dstFmt, o, m.dstPos, v, 1);
    }
    sFmt(nsmpFmt, o, nsmpPos, file()->Ns(), 1);
    // The samples below already carry the trace's weighting factor.
    o[168] = 0;
    o[169] = 0;
}

void SaveAsWorker::buildSamples(unsigned char* o, const unsigned char* raw, int got)
{
    SeisFile* f = file();
    const int n = f->Ns();
    const int bps = f->bytesPerSample;
    const long long held = bps > 0 ? (got - hdrLen) / bps : 0;
    if (smp.size() < n)
        smp.resize(n);
    float* s = smp.data();
    const int kind = f->typeIdx();
    const bool plain = (kind == 1 || kind == 2) && held >= n && (f->format == 1 || f->format == 5) &&
                       i2(raw, 169, swap) == 0;
    unsigned char* d = o + 240;
    if (plain && f->format == 5 && format == 5 && swap == 1) {
        // IEEE singles in, the same out: the bytes as they are.
        std::memcpy(d, raw + 240, size_t(n) * 4);
        return;
    }
    if (plain && f->format == 1)
        ibmf4_n(s, raw + 240, n, swap);
    else if (plain)
        ieee4_n(s, raw + 240, n, swap);
    else
        for (int j = 0; j < n; ++j)
            s[j] = j < held ? f->GetSample(j, raw) : 0.0f;
    if (format == 5)
        for (int j = 0; j < n; ++j)
            sieee4(d, 4 * j + 1, s[j], 1);
    else
        for (int j = 0; j < n; ++j)
            sibmf4(d, 4 * j + 1, s[j]);
}

bool SaveAsWorker::copyBlocks(int fd, long long lo, long long hi)
{
    SeisFile* f = file();
    const long long n = f->Nt();
    const long long ts = f->traceSize;
    const long long per = std::max<long long>(1, (long long)kOutChunk / ts);
    std::vector<unsigned char> hdr(240), whole(static_cast<size_t>(ts));
    for (long long k = lo - 1; k < hi;) {
        const long long cnt = std::min(per, hi - k);
        if (!flush(fd))
            return false;
        pending.resize(qsizetype(cnt * ts));
        unsigned char* b = reinterpret_cast<unsigned char*>(pending.data());
        long long got = 0;
        {
            QMutexLocker lock(&f->mutex);
            while (f->fd >= 0 && got < cnt * ts) {
                const ssize_t r = ::pread(f->fd, b + got, size_t(cnt * ts - got), off_t(3600 + k * ts + got));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    break;
                got += r;
            }
        }
        if (got != cnt * ts)
            return false;
        long long t = 0;
        for (; t < cnt && !stopRequested(); ++t) {
            unsigned char* o = b + t * ts;
            if (i2(o, 169, swap) != 0) {
                std::memcpy(whole.data(), o, size_t(ts));
                buildHeader(o, k + t, whole.data());
                buildSamples(o, whole.data(), int(ts));
            } else {
                std::memcpy(hdr.data(), o, 240);
                buildHeader(o, k + t, hdr.data());
            }
            progress(k + t, n, QStringLiteral("Saving..."));
        }
        pending.resize(qsizetype(t * ts));
        if (t < cnt)
            break;
        k += cnt;
    }
    return true;
}

bool SaveAsWorker::CopyTrcByIdx(int fd)
{
    const long long n = file()->Nt();
    const long long lo = std::max<long long>(trMin, 1), hi = std::min<long long>(trMax, n);
    SeisFile* f = file();
    if (typeid(*f) == typeid(SgyFile) && f->format == 5 && format == 5 && swap == 1 && hdrLen == 240 &&
        f->traceSize == 240 + 4LL * f->Ns() && !rev && trStep < 2)
        return lo > hi || copyBlocks(fd, lo, hi);
    for (long long k = 0; k <= hi - lo; ++k) {
        if (stopRequested())
            break;
        const long long v = rev ? hi - k : lo + k;
        if (trStep >= 2 && v % trStep != 0)
            continue;
        const long long i = v - 1;
        Raw raw(file(), i, false);
        if (!raw.ok(hdrLen) || !writeTrace(fd, i, raw.p, raw.got))
            return false;
        progress(rev ? n - 1 - i : i, n, QStringLiteral("Saving..."));
    }
    return true;
}

bool SaveAsWorker::CopyTrcByHdr(int fd)
{
    const long long n = file()->Nt();
    for (long long p = 0; p < n; ++p) {
        if (stopRequested())
            break;
        const long long i = rev ? n - 1 - p : p;
        Raw raw(file(), i, false);
        const bool read = raw.ok(hdrLen);
        if (!chosen(toInt(read ? storedValue(defs, selIdx, raw.p, hdrLen, i, swap) : 0.0)))
            continue;
        if (!read || !writeTrace(fd, i, raw.p, raw.got))
            return false;
        progress(p, n, QStringLiteral("Saving..."));
    }
    return true;
}

namespace {

bool sameFile(const QByteArray& a, SeisFile* f)
{
    struct stat so;
    if (::stat(a.constData(), &so) != 0)
        return false;
    struct stat si;
    if (::stat(f->name.c_str(), &si) == 0 && si.st_dev == so.st_dev && si.st_ino == so.st_ino)
        return true;
    QMutexLocker lock(&f->mutex);
    return f->fd >= 0 && ::fstat(f->fd, &si) == 0 && si.st_dev == so.st_dev && si.st_ino == so.st_ino;
}

// A new file beside path, created exclusively; its descriptor, or -1.
int createTemp(const QString& path, QByteArray& tmp)
{
    const QFileInfo fi(path);
    for (int k = 0; k < 100; ++k) {
        tmp = QFile::encodeName(fi.absolutePath() + QLatin1String("/.") + fi.fileName() + QLatin1Char('.') +
                                QString::number(QRandomGenerator::global()->generate64(), 36) +
                                QLatin1String(".part"));
        const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

void SaveAsWorker::process()
{
    QString rc;
    {
        Use use(this);
        if (use.ok()) {
            SeisFile* f = file();
            const QByteArray outName = QFile::encodeName(out);
            QByteArray tmp;
            int fd = -1;
            struct stat so;
            const bool isDir = ::stat(outName.constData(), &so) == 0 && S_ISDIR(so.st_mode);
            // Writing over the open file would destroy what is being read.
            if (out.isEmpty() || isDir || sameFile(outName, f) || (fd = createTemp(out, tmp)) < 0) {
                rc = QStringLiteral("Cannot create output file: ") + out;
            } else {
                char image[3200];
                for (size_t k = 0; k < sizeof image; ++k) {
                    const unsigned char c = static_cast<unsigned char>(txt[k]);
                    image[k] = c < 32 || c > 127 ? ' ' : char(c);
                }
                char ebc[3200];
                asebdn(ebc, image, sizeof ebc);
                BinHed b;
                b.set(1, format, &bin);
                pending.reserve(qsizetype(kOutChunk + 240 + 4LL * std::max(f->Ns(), 0)));
                pending.append(ebc, sizeof ebc);
                pending.append(reinterpret_cast<const char*>(b.img), sizeof b.img);
                bool ok = selIdx == 0 ? CopyTrcByIdx(fd) : CopyTrcByHdr(fd);
                ok = flush(fd) && ok;
                ok = ::close(fd) == 0 && ok;
                ok = ok && ::rename(tmp.constData(), outName.constData()) == 0;
                if (!ok) {
                    ::unlink(tmp.constData());
                    rc = QStringLiteral("Cannot write output file: ") + out;
                }
                pending = QByteArray();
            }
        }
    }
    finish(rc);
}

// ===========================================================================
// Header rewrite and undo

ChangeThExprWorker::ChangeThExprWorker(SeisFile* file, QMap<QString, SeisTrExpr> exprs, QString undoPath,
                                       int mode, QObject* parent)
    : Worker(file, parent), undoPath(undoPath), mode(mode), defs(copyDefs(file ? file->hdrDefs : nullptr)),
      hdrLen(file ? file->hdrLen : 0), swap(file ? file->swap : 0)
{
    // Fresh expression objects: nothing is shared with the caller's map.
    for (auto it = exprs.constBegin(); it != exprs.constEnd(); ++it)
        this->exprs.insert(QString(it.key().constData(), it.key().size()), SeisTrExpr(it.value()));
}

namespace {

// The stored field (format, position) of each key, format 0 when the name
// is not a field the header holds.
struct KeyField {
    int fmt = 0;
    int pos = 0;
};

QVector<KeyField> keyFields(const QStringList& keys, const TrHdrDefList& defs, int hdrLen)
{
    QVector<KeyField> out(keys.size());
    for (int j = 0; j < keys.size(); ++j) {
        const int idx = defs.index.value(keys[j], -1);
        if (idx < 0 || idx >= defs.list.size())
            continue;
        const TrHdrDef& d = defs.list.at(idx);
        if (storedField(d.fmt, d.pos, hdrLen))
            out[j] = KeyField{d.fmt, d.pos};
    }
    return out;
}

const int kBatch = 256;

} // namespace

QString ChangeThExprWorker::update()
{
    SeisFile* f = file();
    const long long n = f->Nt();
    const QStringList keys = exprs.keys();
    const int k = int(keys.size());
    const QVector<KeyField> kf = keyFields(keys, defs, hdrLen);
    const QByteArray upath = QFile::encodeName(undoPath);

    // A fresh file of our own: an old one (or a link planted there) goes.
    if (::unlink(upath.constData()) != 0 && errno != ENOENT)
        return QStringLiteral("Cannot create undo file: ") + undoPath;
    const int ufd = ::open(upath.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (ufd < 0)
        return QStringLiteral("Cannot create undo file: ") + undoPath;

    // Traces are rewritten in batches: the old values of a batch reach the
    // undo file before any of its headers is written.
    std::vector<double> rec(size_t(k) * kBatch);
    std::vector<unsigned char> hdrs(size_t(hdrLen) * kBatch);
    long long base = 0;
    int cnt = 0;
    QString err;
    auto flushBatch = [&]() {
        if (cnt > 0 && k > 0 && !writeAll(ufd, rec.data(), sizeof(double) * size_t(k) * size_t(cnt))) {
            err = QStringLiteral("Cannot write undo file: ") + undoPath;
            return false;
        }
        for (int t = 0; t < cnt; ++t) {
            if (f->WriteRawTrace(hdrs.data() + size_t(t) * size_t(hdrLen), base + t, true) < 0) {
                err = QStringLiteral("Update error at trace %1").arg(base + t + 1);
                // The undo then leaves the traces from this one on alone.
                if (::ftruncate(ufd, off_t(8LL * k * (base + t))) != 0)
                    err = QStringLiteral("Cannot write undo file: ") + undoPath;
                return false;
            }
        }
        base += cnt;
        cnt = 0;
        return true;
    };

    for (long long i = 0; i < n; ++i) {
        if (stopRequested())
            break;
        Raw raw(f, i, true);
        if (!raw.ok(hdrLen)) {
            err = QStringLiteral("Update error at trace %1").arg(i + 1);
            break;
        }
        unsigned char* h = hdrs.data() + size_t(cnt) * size_t(hdrLen);
        std::memcpy(h, raw.p, size_t(hdrLen));
        double* r = rec.data() + size_t(cnt) * size_t(k);
        int j = 0;
        for (auto it = exprs.begin(); it != exprs.end(); ++it, ++j) {
            SeisTrExpr& e = it.value();
            e.setHdr(h, hdrLen, swap, i + 1, n);
            const double v = e.Evaluate();
            // A failed evaluation stays failed: every later trace would get 0.
            if (e.Error()) {
                err = QStringLiteral("Expression error at trace %1").arg(i + 1);
                break;
            }
            if (kf[j].fmt) {
                e.oldValue = iFmt(kf[j].fmt, h, kf[j].pos, swap);
                sFmt(kf[j].fmt, h, kf[j].pos, v, swap);
            } else {
                e.oldValue = 0.0;
            }
            r[j] = e.oldValue;
        }
        if (!err.isEmpty())
            break;
        if (++cnt == kBatch && !flushBatch())
            break;
        progress(i, n, QStringLiteral("Updating..."));
    }
    if (err.isEmpty() && !stopRequested())
        flushBatch();
    if (::close(ufd) != 0 && err.isEmpty())
        err = QStringLiteral("Cannot write undo file: ") + undoPath;

    if (stopRequested() && err.isEmpty())
        return undo();
    if (err.isEmpty())
        return QString();
    const QString u = undo();
    return u == QLatin1String("Undone") ? err : u;
}

QString ChangeThExprWorker::undo()
{
    SeisFile* f = file();
    const QStringList keys = exprs.keys();
    const int k = int(keys.size());
    const QVector<KeyField> kf = keyFields(keys, defs, hdrLen);
    const QByteArray upath = QFile::encodeName(undoPath);
    const int ufd = ::open(upath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (ufd < 0 || k < 1) {
        if (ufd >= 0)
            ::close(ufd);
        return QStringLiteral("Undo error");
    }
    struct stat st;
    const long long size = ::fstat(ufd, &st) == 0 ? (long long)st.st_size : 0;
    const long long recLen = 8LL * k;
    const long long m = size / recLen;
    const long long n = f->Nt();
    std::vector<double> rec(size_t(k) * kBatch);
    bool ok = true;
    for (long long r0 = 0; r0 < m;) {
        const long long want = std::min<long long>(kBatch, m - r0);
        const size_t got = readAll(ufd, rec.data(), size_t(want * recLen)) / size_t(recLen);
        for (size_t t = 0; t < got; ++t) {
            const long long r = r0 + (long long)t;
            progress(r, m, QStringLiteral("Undoing..."));
            Raw raw(f, r, true);
            if (r >= n || !raw.ok(hdrLen)) {
                ok = false;
                continue;
            }
            for (int j = 0; j < k; ++j)
                if (kf[j].fmt)
                    sFmt(kf[j].fmt, raw.p, kf[j].pos, rec[t * size_t(k) + size_t(j)], swap);
            if (f->WriteRawTrace(raw.p, r, true) < 0)
                ok = false;
        }
        if ((long long)got < want)
            break;
        r0 += want;
    }
    ::close(ufd);
    // What could not be restored stays recorded for another try.
    if (!ok)
        return QStringLiteral("Undo error");
    ::unlink(upath.constData());
    return QStringLiteral("Undone");
}

void ChangeThExprWorker::process()
{
    QString rc;
    {
        Use use(this);
        if (use.ok()) {
            SeisFile* f = file();
            if (f->Active())
                rc = mode == 1 ? undo() : update();
            // No header cached before the rewrite may show again; the links
            // redraw in their own thread.
            f->cache.Reset();
            f->Invalidate();
        }
    }
    finish(rc);
}
