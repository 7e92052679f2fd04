#include "changethexprworker.h"

#include "fdio.h"
#include "jobutil.h"
#include "util2.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

using namespace jobutil;

// Header rewrite and undo

ChangeThExprWorker::ChangeThExprWorker(SeisFile* file, QMap<QString, SeisTrExpr> exprs, QString undoPath,
                                       int mode, QObject* parent)
    : Worker(file, parent), undoPath(undoPath), mode(mode), hdrLen(file ? file->hdrLen : 0)
{
    if (file) {
        lay.swap = file->swap;
        lay.firstTrace = file->layout.firstTrace;
        lay.traceStep = file->layout.traceStep;
    }
    const TrHdrDefList defs = copyDefs(file ? file->hdrDefs : nullptr);
    // Fresh expression objects: nothing is shared with the caller's map.
    for (auto it = exprs.constBegin(); it != exprs.constEnd(); ++it)
        this->exprs.insert(QString(it.key().constData(), it.key().size()), SeisTrExpr(it.value()));
    for (auto it = this->exprs.constBegin(); it != this->exprs.constEnd(); ++it) {
        KeyField f;
        const int idx = defs.index.value(it.key(), -1);
        if (idx >= 0 && idx < defs.list.size() && storedField(defs.list.at(idx), hdrLen))
            f = KeyField{defs.list.at(idx).fmt, defs.list.at(idx).pos};
        lay.fields.append(f);
    }
    takeSpans();
}

ChangeThExprWorker::ChangeThExprWorker(SeisFile* file, const Layout& made, QString undoPath, QObject* parent)
    : Worker(file, parent), undoPath(undoPath), mode(Undo), hdrLen(file ? file->hdrLen : 0), lay(made)
{
    takeSpans();
}

void ChangeThExprWorker::takeSpans()
{
    spans.clear();
    const SeisFile* sf = file();
    fits = sf && sf->layout.firstTrace == lay.firstTrace && sf->layout.traceStep == lay.traceStep;
    for (const KeyField& kf : std::as_const(lay.fields)) {
        if (!kf.fmt)
            continue;
        // A layout handed over is checked like the file's own definitions:
        // nothing goes outside the header of the file open now.
        if (!validCode(kf.fmt) || !TrHdrDef::fieldInHeader(kf.pos, kf.fmt, hdrLen))
            fits = false;
        else
            spans.push_back(HdrSpan{kf.pos, kf.fmt % 10});
    }
    owned = mergedSpans(spans);
}

// The writes of a pass go in batches. Before the first header of a batch is
// written, the old values of all its traces are in the undo file, in one
// write; and before each batch, and after the last write, the file is
// checked to be the one opened, with the size it had (Altered), so that no
// more than one batch goes into a file another program replaced or cut. A
// batch is kBatch headers, or what kBatchTime of reading gathers on a slow
// disk.
namespace {

const int kBatch = 256;
constexpr std::chrono::milliseconds kBatchTime{5};

// "what", with the system's reason when it gave one.
QString withReason(const QString& what, int err)
{
    return err ? what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)) : what;
}

// "what" with why a write into f failed: another program changed the file,
// or the system's reason.
QString whyNot(SeisFile* f, const QString& what)
{
    if (f->Altered())
        return what + QStringLiteral(": ") + changedFileText();
    return withReason(what, f->WriteErrno());
}

} // namespace

QString ChangeThExprWorker::update()
{
    SeisFile* f = file();
    const long long n = f->Nt();
    const int k = int(exprs.size());
    const long long recLen = 8LL * k;
    // Nothing to apply, or nothing stored to apply it to: the last
    // rewrite's undo stays as it is.
    if (k < 1 || spans.empty())
        return QString();
    // Another program removed, replaced or cut the file: nothing is begun
    // that could not be written.
    if (f->Changed())
        return changedFileText();

    // The records go into a fresh file of our own beside the undo file, and
    // take its place only just before the first header is written: a
    // rewrite that ends before it changes anything leaves the last undo as
    // it was. An old file (or a link planted there) goes.
    const QByteArray upath = QFile::encodeName(undoPath);
    const QByteArray npath = upath + ".new";
    const QByteArray opath = QFile::encodeName(keptPath(undoPath));
    const QString cannotCreate = QStringLiteral("Cannot create undo file: ") + undoPath;
    if (::unlink(npath.constData()) != 0 && errno != ENOENT)
        return withReason(cannotCreate, errno);
    // The last undo set aside by a run that never ended is no undo of the
    // file as it is.
    if (::unlink(opath.constData()) != 0 && errno != ENOENT)
        return withReason(cannotCreate, errno);
    const int ufd = ::open(npath.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (ufd < 0)
        return withReason(cannotCreate, errno);

    // Each header of a batch is read once: that read gives the expressions
    // their values, the undo record its old values and the write its bytes,
    // of which only the fields' go back.
    std::vector<double> recs(size_t(k) * kBatch);
    std::vector<unsigned char> hdrs(size_t(std::max(hdrLen, 1)) * kBatch);
    // Traces 0..tried-1 have had their write tried, and so may have changed
    // (a write can fail after its first field); the undo file has records
    // for at least all of those, and may hold more after them (of traces
    // never tried, or of a record write that failed).
    long long tried = 0;
    QString err;
    for (long long b = 0; b < n && err.isEmpty() && !stopRequested();) {
        int count = 0;
        const auto began = std::chrono::steady_clock::now();
        for (; b + count < n && count < kBatch; ++count) {
            if (stopRequested() || (count > 0 && std::chrono::steady_clock::now() - began >= kBatchTime))
                break;
            const long long i = b + count;
            errno = 0;
            Raw raw(f, i, true);
            if (!raw.ok(hdrLen)) {
                const int why = errno;
                const QString what = QStringLiteral("Update error at trace %1").arg(i + 1);
                err = f->Altered() ? what + QStringLiteral(": ") + changedFileText() : withReason(what, why);
                break;
            }
            double* rec = recs.data() + size_t(count) * size_t(k);
            int j = 0;
            for (auto it = exprs.begin(); it != exprs.end(); ++it, ++j) {
                SeisTrExpr& e = it.value();
                e.setHdr(raw.p, hdrLen, lay.swap, i + 1, n);
                const double v = e.Evaluate();
                // A failed evaluation stays failed: every later trace would get 0.
                if (e.Error()) {
                    err = QStringLiteral("Expression error at trace %1").arg(i + 1);
                    break;
                }
                // A result the field would store as another value is an error
                // like a failed evaluation; a fraction is dropped, as sFmt does.
                if (lay.fields[j].fmt && !fmtHolds(lay.fields[j].fmt, v, true)) {
                    err = QStringLiteral("Value out of range at trace %1: %2 takes %3")
                              .arg(i + 1)
                              .arg(it.key(), fmtValues(lay.fields[j].fmt));
                    break;
                }
                if (const KeyField& fl = lay.fields[j]; fl.fmt) {
                    e.oldValue = iFmt(fl.fmt, raw.p, fl.pos, lay.swap);
                    // A value that does not give its own bytes back (an IBM
                    // single out of the IEEE range, a NaN's payload) is
                    // restored as another encoding of it.
                    if (exact) {
                        unsigned char again[8];
                        sFmt(fl.fmt, again, 1, e.oldValue, lay.swap);
                        exact = std::memcmp(again, raw.p + fl.pos - 1, size_t(fl.fmt % 10)) == 0;
                    }
                    sFmt(fl.fmt, raw.p, fl.pos, v, lay.swap);
                } else {
                    e.oldValue = 0.0;
                }
                rec[j] = e.oldValue;
            }
            if (!err.isEmpty())
                break;
            std::memcpy(hdrs.data() + size_t(count) * size_t(hdrLen), raw.p, size_t(hdrLen));
        }
        // What was gathered is written only after an error-free gathering.
        if (!err.isEmpty() || count == 0 || stopRequested())
            break;
        if (f->Altered()) {
            err = changedFileText();
            break;
        }
        // The records first: a header changed without its record could not
        // be taken back. They go at their own place, so that a failed try
        // leaves no gap.
        const long long bytes = recLen * count;
        errno = 0;
        if (fdio::pwriteAll(ufd, recs.data(), bytes, recLen * b) != bytes) {
            err = withReason(QStringLiteral("Cannot write undo file: ") + undoPath, errno);
            break;
        }
        if (!begun) {
            if (stopRequested())
                break;
            // The last undo is set aside, not dropped, until this run ends.
            if (::rename(upath.constData(), opath.constData()) == 0) {
                keptOld = true;
            } else if (errno != ENOENT) {
                err = withReason(cannotCreate, errno);
                break;
            }
            if (::rename(npath.constData(), upath.constData()) != 0) {
                err = withReason(cannotCreate, errno);
                if (keptOld && ::rename(opath.constData(), upath.constData()) == 0)
                    keptOld = false;
                break;
            }
            begun = true;
        }
        for (int t = 0; t < count; ++t) {
            // A batch once begun writes its first header: a stop between the
            // check above and here must not leave an undo file that replaced
            // the last one for nothing.
            if (t > 0 && stopRequested())
                break;
            const long long i = b + t;
            tried = i + 1;
            if (f->WriteHdrFields(hdrs.data() + size_t(t) * size_t(hdrLen), i, spans, false) < 0) {
                err = whyNot(f, QStringLiteral("Update error at trace %1").arg(i + 1));
                break;
            }
            progress(i, n, QStringLiteral("Updating..."));
        }
        b += count;
    }
    if (!begun) {
        // Nothing was written into the file: the last undo file stays.
        ::close(ufd);
        ::unlink(npath.constData());
        if (err.isEmpty() && stopRequested())
            return QStringLiteral("Undone");
        return err;
    }
    // The pass wrote into the file it opened and left its size as it was.
    if (err.isEmpty() && tried > 0 && f->Altered())
        err = changedFileText();
    // The undo file describes exactly the traces that may have changed:
    // records of traces never tried, and what a failed record write left,
    // go. Kept, they would only put back the values those traces still hold.
    if (::ftruncate(ufd, recLen * tried) != 0 && err.isEmpty())
        err = withReason(QStringLiteral("Cannot write undo file: ") + undoPath, errno);
    if (::close(ufd) != 0 && err.isEmpty())
        err = QStringLiteral("Cannot write undo file: ") + undoPath;

    if (err.isEmpty() && !stopRequested()) {
        ::unlink(opath.constData());
        endState = UndoWhole;
        endLeft = tried;
        return QString();
    }
    // Stopped, or ended by an error: every trace tried gets its old values
    // back. An undo that could not finish keeps its records and says where
    // it stopped and why.
    QString u = undo();
    if (endState == UndoKept) {
        // Its own undo file could not be opened: all of it is still to do.
        endState = UndoPartial;
        endLeft = std::min<long long>(tried, f->Nt());
    }
    if (u == QLatin1String("Undone") && exact && keptOld) {
        // The file is as this run found it: the last undo is still the undo
        // of it.
        if (::rename(opath.constData(), upath.constData()) != 0) {
            const QString lost = withReason(QStringLiteral("Cannot keep the last undo: ") + undoPath, errno);
            ::unlink(opath.constData());
            return err.isEmpty() ? lost : err + QStringLiteral("; ") + lost;
        }
        begun = false;
        endState = UndoKept;
        endLeft = 0;
    }
    if (begun)
        ::unlink(opath.constData());
    if (err.isEmpty())
        return u;
    if (u == QLatin1String("Undone"))
        return f->Changed() ? changedFileText() : err;
    return u.contains(err) ? u : err + QStringLiteral("; ") + u;
}

bool ChangeThExprWorker::putBack(long long r, const double* rec, QString& err)
{
    SeisFile* f = file();
    const int k = int(lay.fields.size());
    const auto where = [r] { return QStringLiteral("Undo stopped at trace %1").arg(r + 1); };
    // A file opened again after another program cut it: what it no longer
    // has cannot be restored.
    if (r >= f->Nt()) {
        err = where() + QStringLiteral(": the file has %1 traces now").arg(f->Nt());
        return false;
    }
    Raw raw(f, r, true);
    if (!raw.ok(hdrLen)) {
        err = whyNot(f, where());
        return false;
    }
    // In the reverse of the order they were taken: where two names cover
    // the same bytes, the first name's old value, the one the file had,
    // goes in last.
    was.assign(raw.p, raw.p + hdrLen);
    for (int j = k - 1; j >= 0; --j)
        if (lay.fields[j].fmt)
            sFmt(lay.fields[j].fmt, raw.p, lay.fields[j].pos, rec[j], lay.swap);
    // Only the bytes that differ are written, from the first to the last of
    // each run of the fields' bytes (what lies between is the fields' own,
    // as just read): the part of a field that the rewrite never reached (its
    // write was cut short before it) needs no write, which could fail again.
    changed.clear();
    for (const HdrSpan& b : owned) {
        int first = b.pos - 1, last = b.pos - 2 + b.len;
        while (first <= last && raw.p[first] == was[size_t(first)])
            ++first;
        while (last >= first && raw.p[last] == was[size_t(last)])
            --last;
        if (first <= last)
            changed.push_back(HdrSpan{first + 1, last - first + 1});
    }
    if (!changed.empty() && f->WriteHdrFields(raw.p, r, changed, false) < 0) {
        err = whyNot(f, where());
        return false;
    }
    return true;
}

QString ChangeThExprWorker::undo()
{
    SeisFile* f = file();
    const int k = int(lay.fields.size());
    const QByteArray upath = QFile::encodeName(undoPath);
    errno = 0;
    const int ufd = k < 1 ? -1 : ::open(upath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (ufd < 0 && (k < 1 || errno == ENOENT)) {
        endState = UndoNone;
        return QStringLiteral("Undo error");
    }
    // An undo file there but not to be read now (no permission, no
    // descriptor left) is kept for another try, as it was.
    if (ufd < 0)
        return withReason(QStringLiteral("Undo stopped at trace 1: Cannot read undo file"), errno);
    if (!fits) {
        ::close(ufd);
        return QStringLiteral("Undo stopped at trace 1: the file's traces are no longer where the rewrite wrote "
                              "them");
    }
    struct stat st;
    const long long size = ::fstat(ufd, &st) == 0 ? (long long)st.st_size : 0;
    const long long recLen = 8LL * k;
    const long long m = size / recLen;
    std::vector<double> recs(size_t(k) * kBatch);
    QString err;
    long long r = 0;
    while (r < m && err.isEmpty()) {
        const long long want = std::min<long long>(kBatch, m - r);
        errno = 0;
        const size_t bytes = fdio::readAll(ufd, recs.data(), size_t(want * recLen));
        const int readErr = errno;
        const long long got = (long long)(bytes / size_t(recLen));
        auto checked = std::chrono::steady_clock::time_point();
        for (long long t = 0; t < got; ++t, ++r) {
            // Nothing goes into a file that is no longer the one opened: it
            // is checked before each batch, and on a slow disk after each
            // batch's time.
            const auto now = std::chrono::steady_clock::now();
            if (t == 0 || now - checked >= kBatchTime) {
                checked = now;
                if (f->Altered()) {
                    err = QStringLiteral("Undo stopped at trace %1: ").arg(r + 1) + changedFileText();
                    break;
                }
            }
            progress(r, m, QStringLiteral("Undoing..."));
            if (!putBack(r, recs.data() + size_t(t) * size_t(k), err))
                break;
        }
        // The records the undo file no longer gives are not restored: never
        // "Undone" for them.
        if (err.isEmpty() && got < want)
            err = withReason(QStringLiteral("Undo stopped at trace %1: Cannot read undo file").arg(r + 1), readErr);
    }
    ::close(ufd);
    // Changed after the last write: which of the writes it kept is not
    // known, so none counts as done.
    const bool changedAtEnd = err.isEmpty() && r > 0 && f->Altered();
    if (changedAtEnd)
        err = changedFileText();
    // What could not be restored stays recorded for another try. Records
    // of traces past the end of the file as it is now count for none of its
    // traces.
    if (!err.isEmpty()) {
        const long long own = std::min<long long>(m, f->Nt());
        endState = UndoPartial;
        endLeft = changedAtEnd ? own : std::max(own - r, 0LL);
        return err;
    }
    ::unlink(upath.constData());
    endState = UndoNone;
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
                rc = mode == Undo ? undo() : update();
            // No header cached before the rewrite may show again; the links
            // redraw in their own thread.
            f->cache.Reset();
            f->Invalidate();
        }
    }
    emit eundo(begun, endState, endLeft);
    finish(rc);
}
