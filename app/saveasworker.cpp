#include "saveasworker.h"

#include "jobutil.h"
#include "util2.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

using namespace jobutil;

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
