// Trace search on a worker thread: every direction and sign from several
// starts, bisection, the end message, the progress sequence and stops.
#include "jobstest.h"

#include <vector>

namespace {

const std::vector<int> kAsc = {1, 3, 3, 5, 8, 8, 8, 10, 13, 20};

QByteArray cdpFile(const std::vector<int>& v)
{
    fx::Sgy s;
    s.nt = int(v.size());
    s.ns = 4;
    s.header = [v](int i, unsigned char* h) { fx::put4(h, 21, v[size_t(i)], 1); };
    return fx::build(s);
}

struct Found {
    QList<int> hits;
    QString fin;
    int fins = 0;
};

class TraceFind : public jobs::JobTest {
protected:
    Found find(SeisFile* f, long long start, QString hdr, double value, QString dir, QString sign,
               jobs::Runner* runner = nullptr)
    {
        jobs::Runner local;
        jobs::Runner& r = runner ? *runner : local;
        auto* w = new TraceFindWorker(f, start, hdr, value, dir, sign);
        Found out;
        QObject::connect(w, &TraceFindWorker::efind, &r, [&out, &r](int t) {
            // A hit always comes before the end.
            EXPECT_TRUE(r.fins.isEmpty());
            out.hits.append(t);
        });
        r.start(w);
        EXPECT_TRUE(r.wait());
        out.fins = int(r.fins.size());
        out.fin = r.fins.value(0);
        EXPECT_EQ(r.finished, 1);
        return out;
    }
};

struct Case {
    const char* dir;
    const char* sign;
    long long start;
    double value;
    int expect;  // -1 not found
};

TEST_F(TraceFind, DirectionsSignsAndStarts)
{
    auto f = open(write(cdpFile(kAsc)));
    ASSERT_EQ(f->Nt(), 10);
    const QString ne = QStringLiteral("\u2260");
    const Case cases[] = {
        {">", "=", 0, 8, 4},   {">", "=", 5, 8, 5},   {">", "=", 7, 8, -1},  {">", "=", 9, 20, 9},
        {">", "=", 10, 20, -1}, {">", "=", -3, 1, 0},  {"<", "=", 9, 8, 6},   {"<", "=", 0, 1, 0},
        {"<", "=", 5, 8, 5},   {"<", "=", 3, 8, -1},  {"<", "=", 10, 20, 9}, {"<", "=", 25, 13, 8},
        {">", "+", 1, 5, 4},   {"<", "-", 9, 7, 8},   {">", "x", 0, 10, 7},  {"=", "=", 0, 13, 8},
        {"=", "=", 4, 1, 0},   {"=", "=", 4, 20, 9},  {"=", "=", 0, 10, 7},  {"=", "=", 0, 4, -1},
        {"=", "=", 0, 21, -1}, {"?", "=", 0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2 start %3 value %4").arg(c.dir, c.sign).arg(c.start).arg(c.value).toStdString());
        const Found r = find(f.get(), c.start, "CDP", c.value, c.dir, c.sign);
        EXPECT_EQ(r.fins, 1);
        if (c.expect < 0) {
            EXPECT_TRUE(r.hits.isEmpty());
            EXPECT_EQ(r.fin, "Trace Not Found");
        } else {
            EXPECT_EQ(r.hits, QList<int>{c.expect});
            EXPECT_EQ(r.fin, "");
        }
    }
    // Not-equal: the nearest trace whose value differs, in the direction
    // asked; bisection direction searches forwards.
    const Case differ[] = {
        {">", "", 4, 8, 7}, {">", "", 0, 1, 1}, {">", "", 7, 20, 7}, {"<", "", 6, 8, 3},
        {"<", "", 9, 20, 8}, {"<", "", 10, 20, 8}, {"=", "", 4, 8, 7}, {">", "", 9, 20, -1},
    };
    for (const Case& c : differ) {
        SCOPED_TRACE(QString("%1 != start %2 value %3").arg(c.dir).arg(c.start).arg(c.value).toStdString());
        const Found r = find(f.get(), c.start, "CDP", c.value, c.dir, ne);
        EXPECT_EQ(r.hits, c.expect < 0 ? QList<int>{} : QList<int>{c.expect});
        EXPECT_EQ(r.fin, c.expect < 0 ? "Trace Not Found" : "");
    }
}

TEST_F(TraceFind, BisectionOnDescendingAndFlatFiles)
{
    std::vector<int> desc(kAsc.rbegin(), kAsc.rend());
    auto f = open(write(cdpFile(desc), "d.sgy"));
    EXPECT_EQ(find(f.get(), 0, "CDP", 13, "=", "=").hits, QList<int>{1});
    EXPECT_EQ(find(f.get(), 0, "CDP", 1, "=", "=").hits, QList<int>{9});
    EXPECT_EQ(find(f.get(), 0, "CDP", 6, "=", "=").fin, "Trace Not Found");
    // Equal ends search as descending: a value below the ends is looked for
    // towards the end of the file.
    auto g = open(write(cdpFile({7, 9, 6, 4, 7}), "flat.sgy"));
    EXPECT_EQ(find(g.get(), 0, "CDP", 4, "=", "=").hits, QList<int>{3});
}

TEST_F(TraceFind, UnknownHeaderAndEmptyFileFindNothing)
{
    auto f = open(write(cdpFile({0, 0, 0})));
    // Every value of an unknown name would read 0: it must not match.
    const Found r = find(f.get(), 0, "NOSUCH", 0, ">", "=");
    EXPECT_TRUE(r.hits.isEmpty());
    EXPECT_EQ(r.fin, "Trace Not Found");
    EXPECT_EQ(find(f.get(), 0, "CDP", 0, ">", "=").hits, QList<int>{0});

    // Headers only, no trace: every direction ends without an index.
    QByteArray bytes = cdpFile({1}).left(3600);
    bytes.append(QByteArray(241, 0));  // less than one trace
    auto e = open(write(bytes, "empty.sgy"));
    ASSERT_TRUE(e->Active());
    ASSERT_EQ(e->Nt(), 0);
    for (const char* d : {">", "<", "="}) {
        const Found x = find(e.get(), 0, "CDP", 0, d, "=");
        EXPECT_TRUE(x.hits.isEmpty()) << d;
        EXPECT_EQ(x.fin, "Trace Not Found") << d;
    }
    SgyFile closed;
    EXPECT_EQ(find(&closed, 0, "CDP", 0, ">", "=").fin, "Trace Not Found");
}

TEST_F(TraceFind, ProgressOfAThousandTraceSearchAndStop)
{
    std::vector<int> v(1000);
    for (int i = 0; i < 1000; ++i)
        v[size_t(i)] = i;
    auto f = open(write(cdpFile(v)));
    jobs::Runner r;
    const Found nf = find(f.get(), 0, "CDP", -5, ">", "=", &r);
    EXPECT_EQ(nf.fin, "Trace Not Found");
    QList<int> expect;
    for (int p = 0; p < 100; ++p)
        expect.append(p);
    EXPECT_EQ(r.pers, expect);
    EXPECT_EQ(r.mess.value(0), "Searching...");
    EXPECT_EQ(r.mess.count("Searching..."), 100);

    // Stopped before it ran: no hit although trace 0 matches.
    auto* w = new TraceFindWorker(f.get(), 0, "CDP", 0, ">", "=");
    bool hit = false;
    jobs::Runner s;
    QObject::connect(w, &TraceFindWorker::efind, &s, [&hit](int) { hit = true; });
    w->stop();
    s.start(w);
    ASSERT_TRUE(s.wait());
    EXPECT_FALSE(hit);
    EXPECT_EQ(s.fins, QStringList{"Trace Not Found"});
}

TEST_F(TraceFind, NewerSearchIsKnownByItsRunNumber)
{
    auto f = open(write(cdpFile(kAsc)));
    jobs::Runner a, b;
    auto* w1 = new TraceFindWorker(f.get(), 0, "CDP", 8, ">", "=");
    auto* w2 = new TraceFindWorker(f.get(), 0, "CDP", 13, ">", "=");
    const quint64 id1 = w1->id(), id2 = w2->id();
    EXPECT_LT(id1, id2);
    EXPECT_EQ(w1->file(), f.get());
    a.start(w1);
    b.start(w2);
    ASSERT_TRUE(a.wait());
    ASSERT_TRUE(b.wait());
    // The end's sender is still alive in the receiver and tells which run it was.
    EXPECT_EQ(a.senderIds, QList<quint64>{id1});
    EXPECT_EQ(b.senderIds, QList<quint64>{id2});
    EXPECT_FALSE(jobsRunning(f.get()));
}

TEST_F(TraceFind, StartValueFollowsAnExpressionField)
{
    auto f = open(write(cdpFile(kAsc)));
    // A definition computed by an expression: twice the CDP word.
    TrHdrDefList* list = f->hdrDefs;
    TrHdrDef d(QStringLiteral("DBL"), QStringLiteral("twice CDP"), QStringLiteral(""));
    ASSERT_TRUE(list->append(d));
    list->list.last().expr.setExprString(QStringLiteral("H(21,4)*2"));
    // The start value of trace 3 is 10, so "+" 3 looks for 13 in the stored
    // values, which are 0 for a computed field: nothing matches.
    const Found r = find(f.get(), 3, "DBL", 3, ">", "+");
    EXPECT_EQ(r.fin, "Trace Not Found");
    const Found z = find(f.get(), 3, "DBL", 10, ">", "-");
    EXPECT_EQ(z.hits, QList<int>{3});
    list->index.remove(QStringLiteral("DBL"));
    list->list.removeLast();
}

} // namespace
