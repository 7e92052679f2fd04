#include "changethexprworker.h"

#include "fdio.h"
#include "jobutil.h"
#include "util2.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
        if (storedField(d, hdrLen))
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

    // Traces are rewritten in batches: the old values of a batch reach the
    // undo file before any of its headers is written. Each header is read
    // again right before it is written, and only the fields are set in it:
    // what another program wrote meanwhile outside them stays.
    std::vector<double> rec(size_t(k) * kBatch);
    std::vector<double> val(size_t(k) * kBatch);
    std::vector<unsigned char> h(static_cast<size_t>(hdrLen));
    long long base = 0;
    int cnt = 0;
    QString err;
    auto flushBatch = [&]() {
        if (cnt > 0 && k > 0 && !fdio::writeAll(ufd, rec.data(), sizeof(double) * size_t(k) * size_t(cnt))) {
            err = QStringLiteral("Cannot write undo file: ") + undoPath;
            return false;
        }
        for (int t = 0; t < cnt; ++t) {
            Raw now(f, base + t, true);
            bool ok = now.ok(hdrLen);
            for (int j = 0; ok && j < k; ++j)
                if (kf[j].fmt)
                    sFmt(kf[j].fmt, now.p, kf[j].pos, val[size_t(t) * size_t(k) + size_t(j)], swap);
            if (!ok || f->WriteRawTrace(now.p, base + t, true) < 0) {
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
        std::memcpy(h.data(), raw.p, size_t(hdrLen));
        double* r = rec.data() + size_t(cnt) * size_t(k);
        double* nv = val.data() + size_t(cnt) * size_t(k);
        int j = 0;
        for (auto it = exprs.begin(); it != exprs.end(); ++it, ++j) {
            SeisTrExpr& e = it.value();
            e.setHdr(h.data(), hdrLen, swap, i + 1, n);
            const double v = e.Evaluate();
            // A failed evaluation stays failed: every later trace would get 0.
            if (e.Error()) {
                err = QStringLiteral("Expression error at trace %1").arg(i + 1);
                break;
            }
            // A result the field would store as another value is an error
            // like a failed evaluation; a fraction is dropped, as sFmt does.
            if (kf[j].fmt && !fmtHolds(kf[j].fmt, v, true)) {
                err = QStringLiteral("Value out of range at trace %1: %2 takes %3")
                          .arg(i + 1)
                          .arg(it.key(), fmtValues(kf[j].fmt));
                break;
            }
            if (kf[j].fmt) {
                e.oldValue = iFmt(kf[j].fmt, h.data(), kf[j].pos, swap);
                sFmt(kf[j].fmt, h.data(), kf[j].pos, v, swap);
            } else {
                e.oldValue = 0.0;
            }
            r[j] = e.oldValue;
            nv[j] = v;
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
    // A write refused because another program changed the file says so,
    // whether or not the traces written before could be restored.
    const QString u = undo();
    if (u == QLatin1String("Undone"))
        return f->Changed() ? changedFileText() : err;
    return u;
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
        const size_t got = fdio::readAll(ufd, rec.data(), size_t(want * recLen)) / size_t(recLen);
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
