/*
 * This file writes the chosen traces of a SeisFile to a new file. process() checks the target and
 * creates a hidden temporary file beside it. It puts the builder's file header into pending, then
 * copies traces either by trace number or by a header value. Finally it flushes, closes and
 * renames the temporary file over the target, unlinking it on any failure. Output builds up in
 * pending and is written through fdio::writeAll once it would pass kOutChunk. The builder is made
 * from the worker's own copy of the header definitions.
 */
#include "saveasworker.h"

#include "fdio.h"
#include "jobutil.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

using namespace jobutil;

// Save As

namespace {
// 4 MiB: the threshold at which pending is flushed, and the size of each block copyBlocks reads.
const size_t kOutChunk = 4 << 20;
}

SaveAsWorker::SaveAsWorker(SeisFile* file, QString out, QString selHdr, int trMin, int trMax, int trStep,
                           int tmMin, int tmMax, int fmt, bool rev, QObject* parent)
    : Worker(file, parent), out(out), selHdr(selHdr), selIdx(-1), trMin(trMin), trMax(trMax), trStep(trStep),
      tmMin(tmMin), tmMax(tmMax), format(fmt), rev(rev), defs(copyDefs(file ? file->hdrDefs : nullptr)),
      hdrLen(file ? file->hdrLen : 0), swap(file ? file->swap : 0), builder(file, &defs, fmt, 1)
{
    // selIdx is the selected header's position in defs, or -1 when the name is missing; a null
    // file also leaves it at -1.
    if (file)
        selIdx = defs.index.value(selHdr, -1);
}

SaveAsWorker::~SaveAsWorker() = default;

bool SaveAsWorker::chosen(int v) const
{
    // With trMin=10, trMax=20 and trStep=5, the values 10, 15 and 20 are chosen; a step of 0 or 1
    // chooses every value in the range.
    return v >= trMin && v <= trMax && (trStep < 2 || v % trStep == 0);
}

bool SaveAsWorker::flush(int fd)
{
    // pending is emptied even when the write fails; callers stop on false.
    const bool ok = pending.isEmpty() || fdio::writeAll(fd, pending.constData(), size_t(pending.size()));
    pending.resize(0);
    return ok;
}

bool SaveAsWorker::writeTrace(int fd, long long i, const unsigned char* raw, int got)
{
    const int total = builder.traceBytes();
    if (total == 0)
        return false;
    // pending is flushed before it would grow past kOutChunk. A single trace larger than the chunk
    // still goes into the emptied buffer.
    if (size_t(pending.size()) + size_t(total) > kOutChunk && !flush(fd))
        return false;
    const qsizetype at = pending.size();
    pending.resize(at + qsizetype(total));
    return builder.build(reinterpret_cast<unsigned char*>(pending.data()) + at, i, raw, got);
}

bool SaveAsWorker::copyBlocks(int fd, long long lo, long long hi)
{
    const long long n = file()->Nt();
    const long long ts = builder.traceBytes();
    // Traces per block: with 1 MiB traces, 4 per read. At least 1 is used even when one trace
    // exceeds the chunk.
    const long long per = std::max<long long>(1, (long long)kOutChunk / ts);
    // k is 0-based, so traces lo..hi (numbered from 1) are indices lo-1..hi-1.
    for (long long k = lo - 1; k < hi;) {
        const long long cnt = std::min(per, hi - k);
        if (!flush(fd))
            return false;
        pending.resize(qsizetype(cnt * ts));
        unsigned char* b = reinterpret_cast<unsigned char*>(pending.data());
        if (!builder.readBlock(b, k, cnt))
            return false;
        long long t = 0;
        for (; t < cnt && !stopRequested(); ++t) {
            builder.rebuild(b + t * ts, k + t);
            progress(k + t, n, QStringLiteral("Saving..."));
        }
        // On a stop, pending is cut back to the traces already rebuilt, so only those are flushed.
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
    // The block path runs only for forward copies of every trace when the builder supports blocks.
    // An empty range (lo>hi) succeeds at once.
    if (builder.blocks() && !rev && trStep < 2)
        return lo > hi || copyBlocks(fd, lo, hi);
    for (long long k = 0; k <= hi - lo; ++k) {
        if (stopRequested())
            break;
        // When reversed, v runs from hi down to lo: lo=1, hi=3 gives 3, 2, 1. Progress uses n-1-i
        // so that it still rises.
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
        // A trace whose header cannot be read is tested with the value 0. If 0 is chosen the save
        // fails; otherwise the trace is skipped.
        if (!chosen(toInt(read ? storedValue(defs, selIdx, raw.p, hdrLen, i, swap) : 0.0)))
            continue;
        if (!read || !writeTrace(fd, i, raw.p, raw.got))
            return false;
        progress(p, n, QStringLiteral("Saving..."));
    }
    return true;
}

namespace {

// Device and inode of the target are compared with the input's path and, failing that, with its
// open descriptor under the file's mutex. A target that does not exist is never the same file.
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
    // Up to 100 random names are tried. Only EEXIST leads to a retry; any other error returns -1
    // at once.
    for (int k = 0; k < 100; ++k) {
        tmp = QFile::encodeName(fi.absolutePath() + QLatin1String("/.") + fi.fileName() + QLatin1Char('.') +
                                QString::number(QRandomGenerator::global()->generate64(), 36) +
                                QLatin1String(".part"));
        // O_EXCL and O_NOFOLLOW make the call fail rather than reuse or follow an existing path.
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
            if (f->tooLong) {
                // No buffer may follow the length of such traces.
                rc = QStringLiteral("Traces too long to save: ") + out;
            } else if (out.isEmpty() || isDir || sameFile(outName, f) || (fd = createTemp(out, tmp)) < 0) {
                rc = QStringLiteral("Cannot create output file: ") + out;
            } else {
                pending.reserve(qsizetype(kOutChunk + builder.headerBytes() + builder.traceBytes()));
                pending.resize(qsizetype(builder.headerBytes()));
                bool ok = builder.fileHeader(reinterpret_cast<unsigned char*>(pending.data()));
                // selIdx 0 copies by trace number; any other index, including -1, selects traces
                // by header value.
                ok = ok && (selIdx == 0 ? CopyTrcByIdx(fd) : CopyTrcByHdr(fd));
                // flush runs even after a failed copy, and close is always called, so the
                // descriptor is never left open.
                ok = flush(fd) && ok;
                ok = ::close(fd) == 0 && ok;
                // The rename happens only when building, copying, flushing and closing all
                // succeeded.
                ok = ok && ::rename(tmp.constData(), outName.constData()) == 0;
                if (!ok) {
                    ::unlink(tmp.constData());
                    rc = QStringLiteral("Cannot write output file: ") + out;
                }
                // Assigning an empty array releases the reserved buffer.
                pending = QByteArray();
            }
        }
    }
    // rc stays empty on success; finish receives it in every case.
    finish(rc);
}
