// The fuzz targets' seeds in fuzz/seeds are what fuzz/seedgen writes: the
// generator run into a temporary folder writes the same files, byte for
// byte, and no other.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FuzzSeeds, AreWhatTheGeneratorWrites)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess gen;
    gen.start(QStringLiteral(VEMLOR_SEEDGEN), {out.path()});
    ASSERT_TRUE(gen.waitForFinished(60000)) << VEMLOR_SEEDGEN;
    ASSERT_EQ(gen.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
    const QDir seeds(QStringLiteral(VEMLOR_FUZZ_SEEDS));
    const QStringList committed = seeds.entryList(QDir::Files, QDir::Name);
    const QStringList written = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(written, committed);
    for (const QString& name : written) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray mine = bytesOf(QDir(out.path()).filePath(name));
        EXPECT_FALSE(mine.isEmpty());
        EXPECT_TRUE(mine == bytesOf(seeds.filePath(name)));
    }
}

} // namespace
