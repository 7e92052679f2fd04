#include "util2qt.h"

#include <fcntl.h>
#include <unistd.h>

int unlink_q(const QString& path) { return ::unlink(path.toLocal8Bit().constData()); }

FILE* fopen_q(const QString& path, const QString& mode)
{
    return std::fopen(path.toLocal8Bit().constData(), mode.toLocal8Bit().constData());
}

int open_q(const QString& path, int flags, int mode) { return ::open(path.toLocal8Bit().constData(), flags, mode); }
