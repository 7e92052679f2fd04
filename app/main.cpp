// Vemlor: viewer and editor of SEG-Y, SU and CST seismic trace files.
#include <QApplication>
#include <QDir>
#include <QLayout>

#include "mainwindow.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Started outside a desktop session (a bare X server, a remote shell) the
// runtime folder is not set, and Qt warns about it at every start before it
// falls back to a private folder in the temporary directory. Name that same
// folder beforehand, so that a normal start says nothing; when it cannot be
// used safely (not ours, open to others) leave the choice and the warning to Qt.
void settleRuntimeDir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const passwd* pw = getpwuid(getuid());
    if (!pw || !pw->pw_name) return;
    const QByteArray dir = (QDir::tempPath() + "/runtime-" + QString::fromLocal8Bit(pw->pw_name)).toLocal8Bit();
    mkdir(dir.constData(), 0700);
    struct stat st;
    if (lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0777) != 0700)
        return;
    qputenv("XDG_RUNTIME_DIR", dir);
}

} // namespace

int main(int argc, char** argv)
{
    settleRuntimeDir();
    QApplication app(argc, argv);
    MainWindow w;
    // The sizes the layouts need are settled before the window first shows.
    w.layout()->activate();
    w.show();
    return app.exec();
}
