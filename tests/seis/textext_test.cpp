// SEG-Y files with extended text headers: where their traces start, what
// segyio reads from the same bytes, and that header writes stay in the
// trace headers.
#include "filetest.h"
#include "segyioread.h"
#include "sgyfile.h"
#include "util2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

using fx::openAs;

QByteArray record(const QByteArray& text) { return text + QByteArray(3200 - int(text.size()), ' '); }

QByteArray ebcdic(const QByteArray& ascii)
{
    QByteArray out(ascii.size(), 0);
    asebdn(out.data(), ascii.constData(), int(ascii.size()));
    return out;
}

TEST(EndTextStanza, FoundInEitherEncodingWhateverTheCaseAndSpaces)
{
    const struct {
        QByteArray rec;
        bool found;
    } cases[] = {
        {record("((SEG: EndText))"), true},
        {record("C 1 more text ((  seg :endtext ) )"), true},
        {record("(( SEG: ENDTEXT ))"), true},
        {ebcdic(record("((SEG: EndText))")), true},
        {ebcdic(record("((SeG:   eNdTeXt))")), true},
        {QByteArray(3184, ' ') + "((SEG: EndText))", true},  // the record's last bytes
        {QByteArray(3189, ' ') + "((SEG: EndT", false},      // cut by the record's end
        {record("((SEG: EndTex))"), false},
        {record("(SEG: EndText)"), false},
        {record("((SEG: End-Text))"), false},
        {record("((SEG: Data))"), false},
        {record(""), false},
        {QByteArray(3200, char(0x40)), false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.rec.size(), 3200);
        EXPECT_EQ(has_end_text_stanza(reinterpret_cast<const unsigned char*>(c.rec.constData())), c.found)
            << c.rec.trimmed().toStdString();
    }
}

SegyioTraces ours(SgyFile& f)
{
    SegyioTraces o;
    o.nt = f.Nt();
    for (int i = 0; i < f.Nt(); ++i) {
        o.cdp.push_back(int(f.Rh(i, "CDP")));
        const float* s = f.Rs(i);
        if (!s)
            return SegyioTraces();
        o.smp.insert(o.smp.end(), s, s + f.Ns());
    }
    return o;
}

fx::Sgy extFile(int flag, int extCount, int records, int ns = 6, int nt = 5)
{
    fx::Sgy s;
    s.flag = flag;
    s.fmt = 5;
    s.ns = ns;
    s.nt = nt;
    s.extCount = extCount;
    for (int k = 0; k < records; ++k)
        s.ext.append(record("C 1 EXTENDED HEADER " + QByteArray::number(k + 1)));
    s.header = [flag](int i, unsigned char* h) { fx::put4(h, 21, 700 + i, flag); };
    s.sample = [](int i, int j) { return i * 8 + j * 0.5 - 3; };
    return s;
}

class TextExtTest : public fx::FileTest {};

// Counted headers in both byte orders, traces that divide 3200 x N so that
// reading from byte 3601 would give no sign of trouble, and a count of -1.
TEST_F(TextExtTest, TracesAreReadAfterTheCountedHeaders)
{
    struct Case {
        const char* what;
        fx::Sgy s;
        int records;
    };
    fx::Sgy whole = extFile(1, 2, 2, 4, 3);  // 256-byte traces
    fx::Sgy variable = extFile(1, -1, 3);
    variable.ext[2] = record("C 1 END OF THE TEXT (( sEg :EndTEXT  ))");
    fx::Sgy variableEbcdic = extFile(0, -1, 1);
    for (QByteArray& r : variableEbcdic.ext)
        r = ebcdic(r);
    variableEbcdic.ext[0] = ebcdic(record("((SEG: EndText))"));
    const Case cases[] = {
        {"one, big-endian", extFile(1, 1, 1), 1},
        {"one, little-endian", extFile(0, 1, 1), 1},
        {"two, big-endian", extFile(1, 2, 2), 2},
        {"two, little-endian", extFile(0, 2, 2), 2},
        {"two, 256-byte traces", whole, 2},
        {"-1, stanza in the third", variable, 3},
        {"-1, stanza in EBCDIC in the first", variableEbcdic, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = fx::build(c.s);
        const std::string path = write(bytes, "ext.sgy");
        int flag = -1, framed = -1, junk = -1;
        // The traces after the record with the stanza make up the rest of the file.
        const int kind = is_segy_f(path.c_str(), flag, framed, junk);
        auto f = openAs<SgyFile>(path);
        EXPECT_EQ(f->textExt.records, c.records);
        EXPECT_FALSE(f->textExt.ignored());
        EXPECT_EQ(f->textExt.start(), 3600 + 3200LL * c.records);
        EXPECT_EQ(f->Nt(), c.s.nt);
        EXPECT_EQ(f->Jnk(), 0);
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(junk, 0);
        EXPECT_EQ(list_kind(path.c_str()), SeisSegy);  // listed as a file of whole traces
        SegyioTraces mine = ours(*f);
        ASSERT_EQ(mine.nt, c.s.nt);
        EXPECT_EQ(mine.cdp[0], 700);
        EXPECT_EQ(mine.smp[1], -2.5f);
        // segyio follows a positive count; a -1 file is compared with the
        // same file stating the number of records.
        fx::Sgy stated = c.s;
        stated.extCount = c.records;
        const std::string statedPath = write(fx::build(stated), "stated.sgy");
        const SegyioTraces theirs = segyioRead(statedPath, c.s.flag, 5, c.s.ns);
        ASSERT_EQ(theirs.nt, c.s.nt);
        EXPECT_EQ(mine.cdp, theirs.cdp);
        EXPECT_EQ(mine.smp, theirs.smp);
    }
}

// A count that cannot be followed is ignored: the traces are read from byte
// 3601 as in a file without extended headers, and the count is kept for
// the summary.
TEST_F(TextExtTest, CountsThatCannotBeFollowedAreIgnored)
{
    const struct {
        const char* what;
        int count, records;
        int nt;
    } cases[] = {
        {"past the end of the file", 40, 0, 5},
        {"more records than the file holds before a trace", 2, 1, 0},
        {"-1 without an end stanza", -1, 2, 0},
        {"-1 without any records", -1, 0, 3},
        {"below -1", -2, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::Sgy s = extFile(1, c.count, c.records, 6, c.nt);
        if (c.nt == 0)
            s.junk = 100;  // room for a trace header nowhere after the records
        const QByteArray bytes = fx::build(s);
        auto f = openAs<SgyFile>(write(bytes, "ignored.sgy"));
        if (bytes.size() <= 3840) {
            EXPECT_FALSE(f->Active());
            continue;
        }
        ASSERT_TRUE(f->Active());
        EXPECT_TRUE(f->textExt.ignored());
        EXPECT_EQ(f->textExt.count, c.count);
        EXPECT_EQ(f->textExt.records, 0);
        EXPECT_EQ(f->textExt.start(), 3600);
        const long long ts = 240 + 4 * 6;
        EXPECT_EQ(f->Nt(), (bytes.size() - 3600) / ts);
        EXPECT_EQ(f->Jnk(), (bytes.size() - 3600) % ts);
    }
}

// Bytes this process has read so far, every descriptor.
long long bytesRead()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A -1 count without an end record before binary traces: the search for
// the record ends at the first trace, however many traces follow, and the
// count is ignored; text records before the traces do not change that.
TEST_F(TextExtTest, AMinusOneCountWithoutAnEndRecordIsNotFollowedIntoTheTraces)
{
    for (int records : {0, 3}) {
        SCOPED_TRACE(records);
        fx::Sgy s = extFile(1, -1, records, 250, 2000);  // 2.5 MB of traces
        const QByteArray bytes = fx::build(s);
        const std::string path = write(bytes, QString("noend%1.sgy").arg(records));
        const long long before = bytesRead();
        ASSERT_GE(before, 0);
        const SeisLayout l = segy_layout(path.c_str());
        const long long read = bytesRead() - before;
        EXPECT_EQ(l.kind, SeisSegy);
        EXPECT_TRUE(l.textExt.ignored());
        EXPECT_EQ(l.textExt.count, -1);
        EXPECT_EQ(l.firstTrace, 3600);
        EXPECT_EQ(l.nt, (bytes.size() - 3600) / 1240);
        EXPECT_LE(read, 3600 + 3200 * (2 * records + 2));
        auto f = openAs<SgyFile>(path);
        EXPECT_TRUE(f->textExt.ignored());
        EXPECT_EQ(f->Nt(), l.nt);
    }
}

// A -1 count before 100,000 traces of zeros (a sparse file of 104 MB), or
// before a record no text holds: the search stops at the first such record,
// so recognising and opening the file read a few records more than with a
// count of 0. Records of text before a real end record are followed as
// before, also when they hold bytes that are not ASCII.
TEST_F(TextExtTest, AMinusOneCountStopsAtTheFirstRecordNoTextHolds)
{
    const int ns = 200, nt = 100000;
    const long long ts = 240 + 4 * ns;
    // Half printable ASCII, half bytes that neither code prints: text still.
    const QByteArray halfText = QByteArray(1600, 'A') + QByteArray(1600, char(0xFF));
    const QByteArray endRecord = record("C40 ((SEG: EndText))");
    const struct {
        const char* what;
        int count;
        QList<QByteArray> records;  // after the binary header, before the zeros
        int followed;               // records skipped, 0 when the count is ignored
    } cases[] = {
        {"count 0", 0, {}, 0},
        {"zeros at once", -1, {}, 0},
        {"text, then zeros", -1, {record("C 1 TEXT"), halfText}, 0},
        {"text with a NUL", -1, {record("C 1 TEXT").replace(50, 1, QByteArray(1, '\0')), endRecord}, 0},
        {"all bytes 0xFF", -1, {QByteArray(3200, char(0xFF)), endRecord}, 0},
        {"mostly unprintable in both codes", -1, {QByteArray(1500, 'A') + QByteArray(1700, char(0x1F)), endRecord}, 0},
        {"text, then a real end record", -1, {halfText, ebcdic(record("C 2 TEXT")), endRecord}, 3},
    };
    long long plainRead = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::Sgy s = extFile(1, c.count, 0, ns, 0);
        s.ext = c.records;
        QByteArray head = fx::build(s);
        const long long size = 3600 + 3200LL * c.followed + nt * ts;
        const QString name = dir.filePath(QString("zeros%1.sgy").arg(int(&c - cases)));
        {
            QFile out(name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(head), head.size());
            ASSERT_TRUE(out.resize(size));  // the rest a hole: zeros
        }
        const std::string path = QFile::encodeName(name).toStdString();
        long long before = bytesRead();
        ASSERT_GE(before, 0);
        const SeisLayout l = segy_layout(path.c_str());
        const long long recognised = bytesRead() - before;
        EXPECT_EQ(l.kind, SeisSegy);
        EXPECT_EQ(l.textExt.count, c.count);
        EXPECT_EQ(l.textExt.records, c.followed);
        EXPECT_EQ(l.textExt.ignored(), c.count != 0 && c.followed == 0);
        EXPECT_EQ(l.nt, (size - l.firstTrace) / ts);
        EXPECT_EQ(l.jnk, (size - l.firstTrace) % ts);
        // The file headers, and at most the records before the zeros and one
        // of zeros, read one, two, four... at a time (slack: the reading of
        // /proc/self/io itself).
        const long long slack = 1024;
        EXPECT_LE(recognised, 3600 + 3200 * (2 * c.records.size() + 1) + slack);

        before = bytesRead();
        auto f = openAs<SgyFile>(path);
        const long long opened = bytesRead() - before;
        ASSERT_EQ(f->Nt(), l.nt);
        EXPECT_EQ(f->textExt.records, c.followed);
        EXPECT_EQ(f->textExt.start(), l.firstTrace);
        if (plainRead < 0)
            plainRead = opened;
        else
            EXPECT_LE(opened, plainRead + 3200 * (2 * c.records.size() + 1) + slack);
    }
}

// A folder of files with -1 counts listed again: the records found are
// kept for each file, so the second listing reads none of them.
TEST_F(TextExtTest, AFolderOfMinusOneCountsIsSearchedOnce)
{
    const int files = 40, records = 3;
    std::vector<std::string> paths;
    for (int k = 0; k < files; ++k) {
        fx::Sgy s = extFile(1, -1, records);
        s.ext[records - 1] = record("((SEG: EndText))");
        paths.push_back(write(fx::build(s), QString("m%1.sgy").arg(k)));
    }
    auto listAll = [&] {
        const long long before = bytesRead();
        for (const std::string& p : paths) EXPECT_EQ(list_layout(p.c_str()).textExt.records, records) << p;
        return bytesRead() - before;
    };
    const long long first = listAll(), again = listAll();
    EXPECT_GT(again, 0);
    EXPECT_LE(again + files * records * 3200LL, first + 1024);
}

QByteArray fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Header writes go into the trace's own header: only the field's bytes change.
TEST_F(TextExtTest, HeaderWritesChangeOnlyTheFieldsBytes)
{
    for (int count : {2, -1}) {
        SCOPED_TRACE(count);
        fx::Sgy s = extFile(0, count, 3);
        s.ext[2] = record("((SEG: EndText))");
        const std::string path = write(fx::build(s), "w.sgy");
        const QByteArray before = fileBytes(path);
        auto f = openAs<SgyFile>(path);
        const long long start = f->textExt.start();
        ASSERT_EQ(start, 3600 + 3200 * (count > 0 ? 2 : 3));
        const long long ts = f->traceSize;
        ASSERT_TRUE(f->Wh(0, "CDP", 123456));
        ASSERT_TRUE(f->Wh(4, "CDP", -7));
        QMap<QString, double> values{{"CDP", 99.0}, {"FFID", 5.0}};
        ASSERT_TRUE(f->Wvlist(2, &values));
        f->Close();
        const QByteArray after = fileBytes(path);
        ASSERT_EQ(after.size(), before.size());
        QByteArray want = before;
        fx::put4(want.data() + start, 21, 123456, 0);
        fx::put4(want.data() + start + 4 * ts, 21, -7, 0);
        fx::put4(want.data() + start + 2 * ts, 21, 99, 0);
        fx::put4(want.data() + start + 2 * ts, 9, 5, 0);
        for (int k = 0; k < after.size(); ++k)
            ASSERT_EQ(after[k], want[k]) << "byte " << k + 1;
    }
}

// The fuzz targets' SEG-Y seeds reach the reading of extended text headers.
TEST_F(TextExtTest, FuzzSeedsHaveExtendedTextHeaders)
{
    const QDir seeds(QStringLiteral(VEMLOR_FUZZ_SEEDS));
    const QStringList names = seeds.entryList({"sgy-ext*.sgy"}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 3) << VEMLOR_FUZZ_SEEDS;
    QList<int> counts;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        auto f = openAs<SgyFile>(seeds.filePath(name).toStdString());
        ASSERT_TRUE(f->Active());
        EXPECT_FALSE(f->textExt.ignored());
        EXPECT_GT(f->textExt.records, 0);
        EXPECT_EQ(f->Nt(), 4);
        EXPECT_EQ(f->Jnk(), 0);
        EXPECT_EQ(f->Rh(3, "CDP"), 703);
        counts.append(f->textExt.count);
    }
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, QList<int>({-1, 2, 3}));
}

} // namespace
