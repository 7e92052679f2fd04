/*
 * Wraps the file calls so they take QString paths, converted with toLocal8Bit. It also builds
 * colour palettes by linear interpolation between colour stops. The rest are directory checks and
 * a depth-first recursive delete that removes each entry before its parent directory.
 */
#include "util2qt.h"

#include <fcntl.h>
#include <unistd.h>

int unlink_q(const QString& path) { return ::unlink(path.toLocal8Bit().constData()); }

FILE* fopen_q(const QString& path, const QString& mode)
{
    return std::fopen(path.toLocal8Bit().constData(), mode.toLocal8Bit().constData());
}

int open_q(const QString& path, int flags, int mode) { return ::open(path.toLocal8Bit().constData(), flags, mode); }

// ==== auxiliary utilities ====================================================

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

QList<unsigned int> MkVPalette(const unsigned int* stops, int nStops, double from, double to, double step)
{
    QList<unsigned int> out;
    if (!stops || nStops < 1 || step == 0) return out;
    const double count = (to - from) / step;
    // Also refuses NaN and infinities.
    if (!(count >= 1.0 && count < 1048577.0)) return out;
    // The count is truncated, so the range need not divide evenly: from 0 to 10 with step 3 gives
    // 3.33, which yields 3 colours.
    const int n = int(count);
    if (n == 1 || nStops == 1) {
        for (int j = 0; j < n; ++j) out.append(0xFF000000u | stops[0]);
        return out;
    }
    out.reserve(n);
    for (int j = 0; j < n; ++j) {
        // Maps index 0..n-1 onto stops 0..nStops-1. With n=5 and nStops=3, j=1 gives g=0.5,
        // halfway between stops 0 and 1, and j=4 gives g=2, the last stop.
        const double g = double(j) * (nStops - 1) / (n - 1);
        const int s = std::min(int(std::floor(g)), nStops - 1);
        if (s >= nStops - 1) {
            out.append(0xFF000000u | stops[nStops - 1]);
            continue;
        }
        const double t = g - s;
        const unsigned int a = stops[s], b = stops[s + 1];
        unsigned int rgb = 0;
        for (int shift : {16, 8, 0}) {
            const int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF);
            // Since t lies in [0,1), each channel stays between the two stop values and is
            // truncated toward zero.
            rgb |= unsigned(int(ca + (cb - ca) * t)) << shift;
        }
        out.append(0xFF000000u | rgb);
    }
    return out;
}

bool IsDirEmpty(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot).isEmpty();
}

bool DirExists(const QString& path) { return QDir(path).exists(); }

bool FileExists(const QString& path) { return QFile(path).exists(); }

bool RemoveDir(const QString& path)
{
    const QFileInfo root(path);
    if (root.isSymLink()) return QFile::remove(path);
    QDir dir(path);
    if (!dir.exists()) return true;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        // A link is removed as a link: what it points to lies outside the tree.
        const bool ok = (e.isDir() && !e.isSymLink()) ? RemoveDir(e.absoluteFilePath())
                                                       : QFile::remove(e.absoluteFilePath());
        // Stops at the first entry that fails, so the entries removed before it stay removed.
        if (!ok) return false;
    }
    return QDir().rmdir(dir.absolutePath());
}
