// Starting the program itself, as a child process: without a display it says
// so in one line and stops; a platform named in QT_QPA_PLATFORM or by
// -platform still comes up.
#include "vemlortest.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// This test's environment without a display or a platform, in a fresh home,
// so that no settings of the user's own are read or written.
QProcessEnvironment NoDisplay(const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(var);
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    return env;
}

TEST(Start, WithoutADisplayItSaysSoInOneLineAndExits)
{
    vemlortest::App();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess p;
    p.setProcessEnvironment(NoDisplay(home));
    p.start(VEMLOR_EXE, {});
    ASSERT_TRUE(p.waitForStarted(10000)) << p.errorString().toStdString();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(10000);
        FAIL() << "still running 20 s after a start without a display";
    }
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "it crashed: " << err.toStdString();
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.endsWith('\n')) << err.toStdString();
    for (const char* part : {"Vemlor needs a graphical display", "desktop session", "ssh -X", "xvfb-run"})
        EXPECT_TRUE(err.contains(part)) << "no \"" << part << "\" in: " << err.toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

TEST(Start, ANamedPlatformStillComesUp)
{
    vemlortest::App();
    struct Case {
        const char* what;
        const char* env; // QT_QPA_PLATFORM
        QStringList args;
    } cases[] = {{"QT_QPA_PLATFORM", "offscreen", {}}, {"-platform", nullptr, {"-platform", "offscreen"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = NoDisplay(home);
        if (c.env)
            env.insert("QT_QPA_PLATFORM", c.env);
        // Qt reports each paint of a top-level window in this category: the
        // first one of the main window is the start having come through.
        env.insert("QT_LOGGING_RULES", "qt.widgets.painting=true");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(VEMLOR_EXE, c.args);
        ASSERT_TRUE(p.waitForStarted(10000)) << p.errorString().toStdString();
        QByteArray err;
        bool painted = false;
        const QDeadlineTimer deadline(30000);
        while (!painted && p.state() == QProcess::Running && !deadline.hasExpired()) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
            painted = err.contains("Painting and flushing dirty top level");
        }
        const bool running = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished(10000);
        err += p.readAllStandardError();
        EXPECT_TRUE(running) << "it ended with status " << p.exitCode() << ": " << err.left(2000).toStdString();
        EXPECT_TRUE(painted) << "no window painted within 30 s: " << err.left(2000).toStdString();
        EXPECT_FALSE(err.contains("graphical display"));
        // Nothing else is said on the way up.
        for (const QByteArray& line : err.split('\n')) {
            if (!line.isEmpty()) {
                EXPECT_TRUE(line.startsWith("qt.widgets.painting")) << line.toStdString();
            }
        }
    }
}

} // namespace
