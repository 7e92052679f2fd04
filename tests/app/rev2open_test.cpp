// Opening SEG-Y revision 2 files and files with a -1 count of extended text
// headers through the window: the Summary's lines for the additional trace
// headers, and a file recognised and opened with its records read once.
#include "windowtest.h"

#include <QFile>
#include <QPlainTextEdit>

using wt::WindowTest;

namespace {

class Rev2Open : public WindowTest {
protected:
    QStringList summaryLines() { return child<QPlainTextEdit>("InfoTxt")->toPlainText().split('\n'); }

    // Bytes this process has read so far, every thread and descriptor.
    static long long bytesRead()
    {
        QFile io("/proc/self/io");
        if (!io.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : io.readAll().split('\n'))
            if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
        return -1;
    }
};

TEST_F(Rev2Open, SummaryGivesTheAdditionalTraceHeaders)
{
    const struct {
        int count, stored;
        QStringList lines;
    } cases[] = {
        {2, 2, {"Additional trace headers: 2"}},
        {-3, 0, {"Warning: additional trace", "header count (-3) ignored"}},
        {0, 0, {}},
    };
    buildIn(data);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        fx::Sgy s;
        s.nt = 4;
        s.revision = 2;
        s.addCount = c.count;
        s.addHdrs = c.stored;
        s.header = [](int i, unsigned char* h) { fx::put4(h, 21, 300 + i, 1); };
        openFile(write(QString("rev2-%1.sgy").arg(c.count), fx::build(s)));
        ASSERT_NE(win->sfile(), nullptr);
        EXPECT_EQ(win->sfile()->Nt(), 4);
        EXPECT_EQ(win->sfile()->Rh(3, "CDP"), 303);
        const QStringList lines = summaryLines();
        const int interval = int(lines.indexOf(QString("Sample Interval (") + QChar(0x3bc) + "s): 4000"));
        ASSERT_GE(interval, 0) << lines.join("\n").toStdString();
        const QStringList expected = QStringList({""}) + c.lines;
        EXPECT_EQ(lines.mid(interval + 1).join("\n").toStdString(), expected.join("\n").toStdString());
        for (const QString& l : c.lines) EXPECT_LE(l.size(), 31) << l.toStdString();
    }
}

// A -1 count without an end stanza: File > Open File recognises the file,
// opens it and lists its folder, and the records are read once in all.
TEST_F(Rev2Open, OpenFileReadsTheRecordsOfAVariableCountOnce)
{
    const int records = 1000;
    fx::Sgy s;
    s.nt = 20;
    s.extCount = -1;
    for (int k = 0; k < records; ++k) s.ext.append(QByteArray(3200, 'e'));
    buildIn(data);
    const QString path = write("variable.sgy", fx::build(s));
    const long long before = bytesRead();
    ASSERT_GE(before, 0);
    EXPECT_TRUE(openThroughMenu(path).isEmpty());
    const long long read = bytesRead() - before;
    ASSERT_NE(win->sfile(), nullptr);
    EXPECT_EQ(win->sfile()->Nt(), (3200 * records + 20 * 280) / 280);
    const long long recordBytes = 3200LL * records;
    EXPECT_GE(read, recordBytes);
    EXPECT_LT(read, recordBytes + recordBytes / 2);
}

} // namespace
