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
    : Worker(file, parent), undoPath(undoPath), mode(mode), defs(copyDefs(file ? file->hdrDefs : nullptr)),
      hdrLen(file ? file->hdrLen : 0), swap(file ? file->swap : 0)
{
    // Fresh expression objects: nothing is shared with the caller's map.
    for (auto it = exprs.constBegin(); it != exprs.constEnd(); ++it)
        this->exprs.insert(QString(it.key().constData(), it.key().size()), SeisTrExpr(it.value()));
    for (auto it = this->exprs.constBegin(); it != this->exprs.constEnd(); ++it) {
        KeyField f;
        const int idx = defs.index.value(it.key(), -1);
        if (idx >= 0 && idx < defs.list.size() && storedField(defs.list.at(idx), hdrLen)) {
            f = KeyField{defs.list.at(idx).fmt, defs.list.at(idx).pos};
            spans.push_back(HdrSpan{f.pos, f.fmt % 10});
        }
        fields.append(f);
    }
}

// The writes of a pass go in batches: before each batch, and after the last
// write, the path is checked to still name the open file, so that no more
// than one batch goes into a file another program put another in place of.
// A batch is kBatch headers, or kBatchTime of writing on a slow disk.
class Batches {
public:
    // Whether the write about to be made begins a batch.
    bool begins()
    {
        const auto now = std::chrono::steady_clock::now();
        if (count == 0 || count == kBatch || now - start >= kBatchTime) {
            count = 1;
            start = now;
            return true;
        }
        ++count;
        return false;
    }
    static const int kBatch = 256;

private:
    static constexpr std::chrono::milliseconds kBatchTime{5};
    int count = 0;
    std::chrono::steady_clock::time_point start;
};

namespace {

// "what", with the system's reason when it gave one.
QString withReason(const QString& what, int err)
{
    return err ? what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)) : what;
}

} // namespace

QString ChangeThExprWorker::update()
{
    SeisFile* f = file();
    const long long n = f->Nt();
    const int k = int(exprs.size());
    const QByteArray upath = QFile::encodeName(undoPath);
    const QString undoFailed = QStringLiteral("Cannot write undo file: ") + undoPath;
    // Another program removed, replaced or cut the file: nothing is begun
    // that could not be written.
    if (f->Changed())
        return changedFileText();

    // A fresh file of our own: an old one (or a link planted there) goes.
    if (::unlink(upath.constData()) != 0 && errno != ENOENT)
        return QStringLiteral("Cannot create undo file: ") + undoPath;
    const int ufd = ::open(upath.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (ufd < 0)
        return QStringLiteral("Cannot create undo file: ") + undoPath;

    // Each header is read once, right before it is written: that read gives
    // the expressions their values, the undo record its old values and the
    // write its bytes, of which only the fields' go back. The records of a
    // batch go to the undo file when the next batch begins and at the end;
    // until then the batch's old values are here, and an end that cannot
    // record them puts them back itself.
    std::vector<double> recs(size_t(std::max(k, 1)) * Batches::kBatch);
    long long recorded = 0;  // traces whose records are in the undo file
    int held = 0;            // the changed traces after them, recorded in recs
    // Written at their own place, so that a failed try leaves no gap: any
    // whole record in the file is the right one of its trace.
    const auto record = [&]() {
        const long long bytes = 8LL * k * held;
        if (bytes > 0 && fdio::pwriteAll(ufd, recs.data(), bytes, 8LL * k * recorded) != bytes)
            return false;
        recorded += held;
        held = 0;
        return true;
    };
    Batches batches;
    QString err;
    for (long long i = 0; i < n; ++i) {
        if (stopRequested())
            break;
        if (batches.begins()) {
            if (!record()) {
                err = undoFailed;
                break;
            }
            if (i > 0 && f->Replaced()) {
                err = changedFileText();
                break;
            }
        }
        Raw raw(f, i, true);
        if (!raw.ok(hdrLen)) {
            err = QStringLiteral("Update error at trace %1").arg(i + 1);
            break;
        }
        double* rec = recs.data() + size_t(held) * size_t(k);
        int j = 0;
        for (auto it = exprs.begin(); it != exprs.end(); ++it, ++j) {
            SeisTrExpr& e = it.value();
            e.setHdr(raw.p, hdrLen, swap, i + 1, n);
            const double v = e.Evaluate();
            // A failed evaluation stays failed: every later trace would get 0.
            if (e.Error()) {
                err = QStringLiteral("Expression error at trace %1").arg(i + 1);
                break;
            }
            // A result the field would store as another value is an error
            // like a failed evaluation; a fraction is dropped, as sFmt does.
            if (fields[j].fmt && !fmtHolds(fields[j].fmt, v, true)) {
                err = QStringLiteral("Value out of range at trace %1: %2 takes %3")
                          .arg(i + 1)
                          .arg(it.key(), fmtValues(fields[j].fmt));
                break;
            }
            if (fields[j].fmt) {
                e.oldValue = iFmt(fields[j].fmt, raw.p, fields[j].pos, swap);
                sFmt(fields[j].fmt, raw.p, fields[j].pos, v, swap);
            } else {
                e.oldValue = 0.0;
            }
            rec[j] = e.oldValue;
        }
        if (!err.isEmpty())
            break;
        if (f->WriteHdrFields(raw.p, i, spans, false) < 0) {
            err = withReason(QStringLiteral("Update error at trace %1").arg(i + 1), f->WriteErrno());
            break;
        }
        ++held;
        progress(i, n, QStringLiteral("Updating..."));
    }
    // The last batch went into the file the path names, or is told of.
    if (err.isEmpty() && recorded + held > 0 && f->Replaced())
        err = changedFileText();
    if (!record()) {
        // The undo file cannot take them: the batch gets its old values
        // back from here (a part of it the file took is restored twice, to
        // the same values).
        Batches again;
        bool replaced = false;
        putBack(recorded, recs.data(), held, again, replaced);
        held = 0;
        err = undoFailed;
    }
    if (::close(ufd) != 0 && err.isEmpty())
        err = undoFailed;

    if (stopRequested() && err.isEmpty())
        return undo();
    if (err.isEmpty())
        return QString();
    // A write refused because another program changed the file says so,
    // whether or not the traces written before could be restored.
    const QString u = undo();
    if (u == QLatin1String("Undone"))
        return f->Changed() ? changedFileText() : err;
    return u;
}

bool ChangeThExprWorker::putBack(long long first, const double* recs, long long count, Batches& batches,
                                 bool& replaced)
{
    SeisFile* f = file();
    const int k = int(fields.size());
    const long long n = f->Nt();
    bool ok = true;
    for (long long t = 0; t < count; ++t) {
        const long long r = first + t;
        // Nothing goes into a file that is no longer the one opened.
        if (batches.begins() && f->Replaced()) {
            replaced = true;
            return false;
        }
        Raw raw(f, r, true);
        if (r >= n || !raw.ok(hdrLen)) {
            ok = false;
            continue;
        }
        for (int j = 0; j < k; ++j)
            if (fields[j].fmt)
                sFmt(fields[j].fmt, raw.p, fields[j].pos, recs[size_t(t) * size_t(k) + size_t(j)], swap);
        if (f->WriteHdrFields(raw.p, r, spans, false) < 0)
            ok = false;
    }
    return ok;
}

QString ChangeThExprWorker::undo()
{
    SeisFile* f = file();
    const int k = int(exprs.size());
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
    std::vector<double> rec(size_t(k) * Batches::kBatch);
    Batches batches;
    bool ok = true, replaced = false;
    long long r = 0;
    while (r < m && !replaced) {
        const long long want = std::min<long long>(Batches::kBatch, m - r);
        const long long got = (long long)(fdio::readAll(ufd, rec.data(), size_t(want * recLen)) / size_t(recLen));
        progress(r, m, QStringLiteral("Undoing..."));
        ok = putBack(r, rec.data(), got, batches, replaced) && ok;
        r += got;
        if (got < want)
            break;
    }
    ::close(ufd);
    if (replaced || (r > 0 && f->Replaced()))
        return changedFileText();
    // What could not be restored stays recorded for another try.
    if (!ok)
        return f->Changed() ? changedFileText() : QStringLiteral("Undo error");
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
                rc = mode == Undo ? undo() : update();
            // No header cached before the rewrite may show again; the links
            // redraw in their own thread.
            f->cache.Reset();
            f->Invalidate();
        }
    }
    finish(rc);
}
