// Jobs on a SEG-Y revision 2 file with two additional trace headers: a
// header rewrite and its undo touch only the fields' bytes, and Save As
// keeps the additional headers and reads back as the input.
#include "jobstest.h"

#include "changethexprworker.h"
#include "saveasworker.h"

#include <QFileInfo>

namespace {

// kTrace is three 240-byte headers (the trace header and the two additional ones of m2File) plus
// kNs samples of 4 bytes: 720 + 20 = 740.
const int kNs = 5;
const int kTrace = 240 * 3 + 4 * kNs;

// flag is the byte order passed to put4 (1 for the big-endian case below). Each trace i gets 100 +
// i at bytes 21-24 (CDP) and 7 + i at bytes 17-20 (SP).
fx::Sgy m2File(int flag, int nt, int records = 0)
{
    fx::Sgy s;
    s.flag = flag;
    s.fmt = 5;
    s.nt = nt;
    s.ns = kNs;
    s.revision = 2;
    s.addCount = 2;
    s.addHdrs = 2;
    s.extCount = records;
    // Each extended text record is filled with its own letter, so a record copied to the wrong
    // place shows.
    for (int k = 0; k < records; ++k) s.ext.append(QByteArray(3200, char('a' + k)));
    s.header = [flag](int i, unsigned char* h) {
        fx::put4(h, 21, 100 + i, flag);
        fx::put4(h, 17, 7 + i, flag);
    };
    // i * 1.5 - j * 0.25 is exact in a single, so read-back samples can be compared exactly.
    s.sample = [](int i, int j) { return i * 1.5 - j * 0.25; };
    return s;
}

class Rev2Jobs : public jobs::JobTest {};

// CDP = N*10 with N counting from 1 gives trace i the value 10 * (i + 1). The expected file
// differs from the original only in bytes 21-24 of each trace, at 3600 + i * kTrace; mode 1 is the
// undo, which must give back every byte.
TEST_F(Rev2Jobs, RewriteAndUndoChangeOnlyTheFieldsBytes)
{
    const QByteArray orig = fx::build(m2File(1, 6));
    const std::string p = write(orig);
    auto f = open(p);
    ASSERT_EQ(f->Nt(), 6);
    QMap<QString, SeisTrExpr> m;
    m.insert("CDP", SeisTrExpr("N*10"));
    const QString undo = path("undo.tmp");
    EXPECT_EQ(jobs::runToEnd(new ChangeThExprWorker(f.get(), m, undo, 0)), "");
    QByteArray want = orig;
    for (int i = 0; i < 6; ++i) fx::put4(want.data() + 3600 + i * kTrace, 21, 10 * (i + 1), 1);
    EXPECT_EQ(readAll(QString::fromStdString(p)), want);
    EXPECT_EQ(jobs::runToEnd(new ChangeThExprWorker(f.get(), m, undo, 1)), "Undone");
    EXPECT_EQ(readAll(QString::fromStdString(p)), orig);
}

TEST_F(Rev2Jobs, SaveAsKeepsTheAdditionalHeaders)
{
    const struct {
        const char* what;
        int flag, records;
        bool stated;  // the input states where its first trace is
    } cases[] = {
        {"big-endian: the block copy", 1, 0, false},
        {"little-endian, an extended text header, a stated start", 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::Sgy s = m2File(c.flag, 7, c.records);
        if (c.stated) {
            // 300 bytes of lead before the first trace, and its offset stated: 3600 + 3200 + 300 =
            // 7100 for one record.
            s.lead = 300;
            s.firstOffset = 3600 + 3200 * c.records + 300;
        }
        const QByteArray in = fx::build(s);
        auto f = open(write(in, "m2.sgy"));
        ASSERT_EQ(f->Nt(), 7);
        const QString out = path("o.sgy");
        ASSERT_EQ(jobs::runToEnd(new SaveAsWorker(f.get(), out, "Trace #", 1, 7, 0, 0, 100, 5, false)), "");
        const QByteArray o = readAll(out);
        // The output has no lead: its traces start right after the headers, so the size is first +
        // 7 * kTrace.
        const long long first = 3600 + 3200LL * c.records;
        ASSERT_EQ(o.size(), first + 7 * kTrace);
        EXPECT_EQ(int(uchar(o[3500])), 2);
        EXPECT_EQ(fx::get2(o.constData() + 3200, 307, 1), 2);
        // The 8-byte field at binary-header position 321 holds the first trace's offset only when
        // the input stated one, else 0.
        EXPECT_EQ(fx::get(reinterpret_cast<const unsigned char*>(o.constData()) + 3200, 321, 8, 1),
                  c.stated ? uint64_t(first) : 0u);
        // Bytes 241-720 of each trace are its two additional headers; the input's are read at its
        // stated start when it has one.
        const long long inFirst = s.firstOffset ? (long long)s.firstOffset : first;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(o.mid(first + i * kTrace + 240, 480), in.mid(inFirst + i * kTrace + 240, 480)) << i;
        // Reading the output back must give the same count, additional headers, CDP, SP and
        // samples as the input.
        auto back = open(out.toStdString());
        ASSERT_EQ(back->Nt(), 7);
        EXPECT_EQ(back->layout.addHdrs, 2);
        EXPECT_EQ(back->Jnk(), 0);
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(back->Rh(i, "CDP"), f->Rh(i, "CDP"));
            EXPECT_EQ(back->Rh(i, "SP"), f->Rh(i, "SP"));
            const float* r = f->Rs(i);
            ASSERT_NE(r, nullptr);
            const std::vector<float> a(r, r + kNs);
            const float* b = back->Rs(i);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(std::vector<float>(b, b + kNs), a);
        }
    }
}

} // namespace
