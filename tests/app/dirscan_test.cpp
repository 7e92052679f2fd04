// Directory scan on a worker thread: order, "..", hidden entries, the three
// file kinds, SEG-Y with surplus bytes, missing folders and a stop.
#include "jobstest.h"

#include "util2.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each scan call runs one DirScanWorker to completion on its own Runner and flattens the delivered
// listing into "name:type:kind" strings; kind is printed only for type 10 and is 0 otherwise. A
// missing listing and an empty listing both return an empty list, and only the delivered flag
// tells them apart.
class DirScan : public jobs::JobTest {
protected:
    // The listing as "name:type:kind" entries; empty optional when no list came.
    QStringList scan(const QString& folder, bool stopFirst = false, bool* delivered = nullptr,
                     QString* fin = nullptr)
    {
        jobs::Runner r;
        auto* w = new DirScanWorker(folder);
        // A directory scan is tied to no open file.
        EXPECT_EQ(w->file(), nullptr);
        QStringList out;
        bool got = false;
        // The lambda captures locals by reference, which is sound only because r.wait() below
        // blocks until the worker has finished.
        QObject::connect(w, &DirScanWorker::edir, &r, [&](DirList l) {
            got = true;
            for (const DirItem& d : l)
                out << QString("%1:%2:%3").arg(d.name).arg(d.type).arg(d.type == 10 ? d.kind : 0);
        });
        // Stopping before start exercises the path where the worker must emit no listing at all.
        if (stopFirst)
            w->stop();
        r.start(w);
        EXPECT_TRUE(r.wait());
        // Every run, stopped or not, must finish exactly once.
        EXPECT_EQ(r.fins.size(), 1);
        if (delivered)
            *delivered = got;
        if (fin)
            *fin = r.fins.value(0);
        // The first progress message is checked only when one arrived at all.
        if (!r.mess.isEmpty()) {
            EXPECT_EQ(r.mess.first(), "Scanning directory...");
        }
        return out;
    }
    void mkdir(const QString& name) { ASSERT_TRUE(QDir(dir.path()).mkdir(name)); }
};

QByteArray cstBytes()
{
    fx::Cst c;
    return fx::build(c);
}

// Folders come after ".." and before files; "sub" precedes "Zed" and "A.sgy" precedes "b.sgy", so
// names sort without regard to case. The file with surplus bytes, the text file and both hidden
// entries are left out; kinds are 1 for SEG-Y, 2 for SU and 3 for CST.
TEST_F(DirScan, ListsFoldersFirstThenRecognisedFilesByName)
{
    fx::Sgy s;
    write(fx::build(s), "b.sgy");
    write(fx::build(s), "A.sgy");
    fx::Sgy junk;
    junk.junk = 100;
    write(fx::build(junk), "junk.sgy");
    write("just some words\n", "notes.txt");
    write(fx::build(fx::Su{}), "c.su");
    write(cstBytes(), "d.cst");
    mkdir("sub");
    mkdir("Zed");
    mkdir(".hidden");
    write(fx::build(s), ".hidden.sgy");

    const QStringList l = scan(dir.path());
    EXPECT_EQ(l, (QStringList{"..:0:0", "sub:0:0", "Zed:0:0", "A.sgy:10:1", "b.sgy:10:1", "c.su:10:2",
                              "d.cst:10:3"}));
}

TEST_F(DirScan, FileThatIsBothCstAndSegyIsCst)
{
    // One SEG-Y trace of 64 samples makes 4096 bytes; the text header also
    // holds the CST words of 128 two-byte samples, a 512-byte record.
    fx::Sgy s;
    s.nt = 1;
    s.ns = 64;
    fx::put4(reinterpret_cast<unsigned char*>(s.text.data()), 33, 1000, 0);
    fx::put4(reinterpret_cast<unsigned char*>(s.text.data()), 37, 128, 0);
    fx::put4(reinterpret_cast<unsigned char*>(s.text.data()), 41, 1 << 20, 0);
    const std::string p = write(fx::build(s), "both.sgy");
    // Both detectors accept the file, so the single expected entry proves the scan prefers kind 3.
    ASSERT_TRUE(is_cst_f(p.c_str()));
    ASSERT_EQ(is_segy_f(p.c_str()), 1);
    EXPECT_EQ(scan(dir.path()), (QStringList{"..:0:0", "both.sgy:10:3"}));
}

// A missing path, a plain file and an unreadable folder all still deliver an empty list and finish
// with an empty code.
TEST_F(DirScan, MissingOrUnreadableFolderGivesAnEmptyList)
{
    bool got = false;
    QString fin = "x";
    EXPECT_TRUE(scan(path("nope"), false, &got, &fin).isEmpty());
    EXPECT_TRUE(got);
    EXPECT_EQ(fin, "");
    write("x", "plain");
    EXPECT_TRUE(scan(path("plain"), false, &got).isEmpty());
    EXPECT_TRUE(got);
    // Permission bits do not stop root, so the locked case only runs for other users.
    if (geteuid() != 0) {
        mkdir("locked");
        ASSERT_EQ(::chmod(QFile::encodeName(path("locked")).constData(), 0), 0);
        EXPECT_TRUE(scan(path("locked"), false, &got).isEmpty());
        // Access is restored before the test ends.
        EXPECT_TRUE(got);
        ::chmod(QFile::encodeName(path("locked")).constData(), 0755);
    }
}

// A stop before start emits no listing, yet the run finishes with the same empty code as a normal
// scan.
TEST_F(DirScan, StoppedScanDeliversNothing)
{
    write(fx::build(fx::Sgy{}), "a.sgy");
    bool got = true;
    QString fin = "x";
    EXPECT_TRUE(scan(dir.path(), true, &got, &fin).isEmpty());
    EXPECT_FALSE(got);
    EXPECT_EQ(fin, "");
}

} // namespace
