// The folder of real seismic files the tests read, looked up one way by
// every test.
//
// A test that needs the folder starts with VEMLOR_REQUIRE_TESTDATA(files...):
// a missing folder, a folder without expected.json or a missing file fails
// the test with a message saying what is missing, so that a run without the
// real files cannot pass unnoticed. A developer who wants the run without
// them says so: VEMLOR_TESTDATA=none skips those tests instead.
#ifndef VEMLOR_TESTDATA_H
#define VEMLOR_TESTDATA_H

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

namespace vemlortest {

// VEMLOR_TESTDATA from the environment, else the folder the build was told.
inline QString testDataDir()
{
    const QString env = qEnvironmentVariable("VEMLOR_TESTDATA");
    return env.isEmpty() ? QString::fromLocal8Bit(VEMLOR_TESTDATA) : env;
}

// The developer has asked for a run without the real files.
inline bool testDataOff() { return testDataDir() == QLatin1String("none"); }

// The path of one file of the folder.
inline QString testDataFile(const QString& name) { return QDir(testDataDir()).filePath(name); }

// What is missing for a test that reads the given files: empty when the
// folder is there with its expected.json and every file.
inline QString testDataMissing(std::initializer_list<const char*> files = {})
{
    const QString dir = testDataDir();
    const QString how = QStringLiteral(
        " (set VEMLOR_TESTDATA to the folder of real seismic files, by default tests/testdata "
        "of the source tree, or VEMLOR_TESTDATA=none to run without the tests that read it)");
    if (!QFileInfo(dir).isDir())
        return QStringLiteral("the folder of real test files %1 does not exist").arg(dir) + how;
    if (!QFileInfo::exists(testDataFile(QStringLiteral("expected.json"))))
        return QStringLiteral("the folder of real test files %1 has no expected.json").arg(dir) + how;
    for (const char* f : files)
        if (!QFileInfo::exists(testDataFile(QString::fromLocal8Bit(f))))
            return QStringLiteral("the folder of real test files %1 has no %2").arg(dir, QString::fromLocal8Bit(f)) + how;
    return QString();
}

// expected.json of the folder: what an independent reader found in each file
// (empty when it cannot be read).
inline QJsonObject testDataExpected()
{
    QFile f(testDataFile(QStringLiteral("expected.json")));
    if (!f.open(QIODevice::ReadOnly)) return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace vemlortest

// First statement of a test, or of its fixture's SetUp, that reads real files.
#define VEMLOR_REQUIRE_TESTDATA(...)                                                     \
    do {                                                                                 \
        const QString vemlorMissing_ = ::vemlortest::testDataMissing({__VA_ARGS__});     \
        if (!vemlorMissing_.isEmpty()) {                                                 \
            if (::vemlortest::testDataOff())                                             \
                GTEST_SKIP() << "VEMLOR_TESTDATA=none: run without the real test files"; \
            FAIL() << vemlorMissing_.toStdString();                                      \
        }                                                                                \
    } while (0)

#endif
