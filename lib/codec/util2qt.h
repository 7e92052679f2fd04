// The POSIX and stdio file calls taking a QString path (converted with
// QString::toLocal8Bit); results and errno are the C calls'.
#ifndef VEMLOR_UTIL2QT_H
#define VEMLOR_UTIL2QT_H

#include <QString>
#include <cstdio>

int unlink_q(const QString& path);
FILE* fopen_q(const QString& path, const QString& mode);
int open_q(const QString& path, int flags, int mode = 0);

#endif
