// The POSIX and stdio file calls taking a QString path (converted with
// QString::toLocal8Bit); results and errno are the C calls'.
#ifndef VEMLOR_UTIL2QT_H
#define VEMLOR_UTIL2QT_H

#include <QString>
#include <cstdio>

int unlink_q(const QString& path);
FILE* fopen_q(const QString& path, const QString& mode);
int open_q(const QString& path, int flags, int mode = 0);

// ==== auxiliary utilities ================================================

#include <QList>

// Colours from `from` to `to` in steps of `step`, spread evenly along the
// stops (0xRRGGBB values) and interpolated between neighbours, as opaque
// 0xAARRGGBB values. Empty for a count that is not above 0 (a zero step
// included) or beyond 1048576, and for no stops; one stop gives that colour
// throughout.
QList<unsigned int> MkVPalette(const unsigned int* stops, int nStops, double from, double to, double step);

// True when the directory lists no directories, files or drives.
bool IsDirEmpty(const QString& path);
bool DirExists(const QString& path);
bool FileExists(const QString& path);
// Removes the directory with everything in it; true when it does not exist.
// Symbolic links are removed as links, never followed; a path that is itself
// a link loses only the link.
bool RemoveDir(const QString& path);

#endif
