// Vemlor: viewer and editor of SEG-Y, SU and CST seismic trace files.
#include <QApplication>
#include <QDir>
#include <QLayout>

#include "jobutil.h"
#include "mainwindow.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Without a display Qt's default platform cannot start and aborts the program
// with a core dump and a message about its plugins, which tells a user on a
// server nothing. A platform named in QT_QPA_PLATFORM or by -platform is left
// to Qt, whatever it is.
bool displayOrPlatformNamed(int argc, char** argv)
{
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(var)) return true;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "-platform") || !std::strcmp(argv[i], "--platform")) return true;
    return false;
}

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
    if (!displayOrPlatformNamed(argc, argv)) {
        std::fputs("Vemlor needs a graphical display and there is none (DISPLAY and WAYLAND_DISPLAY are not set): "
                   "run it in a desktop session, over ssh -X, or under xvfb-run\n",
                   stderr);
        return 1;
    }
    settleRuntimeDir();
    jobutil::keepRunningAtFileSizeLimit();
    QApplication app(argc, argv);
    MainWindow w;
    // The sizes the layouts need are settled before the window first shows.
    w.layout()->activate();
    w.show();
    return app.exec();
}
