// Delay scan on a worker thread: the range of the delay field, no traces,
// a stop, and definitions changed while the job waits to run.
#include "jobstest.h"

namespace {

class DelayScan : public jobs::JobTest {
protected:
    struct Result {
        QList<QPair<int, int>> ranges;
        jobs::Runner* r = nullptr;
    };
    QList<QPair<int, int>> scan(DelayScanWorker* w, jobs::Runner& r, bool stopFirst = false)
    {
        QList<QPair<int, int>> out;
        QObject::connect(w, &DelayScanWorker::edelay, &r, [&out](int a, int b) { out.append({a, b}); });
        if (stopFirst)
            w->stop();
        r.start(w);
        EXPECT_TRUE(r.wait());
        EXPECT_EQ(r.fins, QStringList{""});
        return out;
    }
};

QByteArray delays(const std::vector<int>& d)
{
    fx::Sgy s;
    s.nt = int(d.size());
    s.ns = 4;
    s.header = [d](int i, unsigned char* h) {
        fx::put2(h, 109, d[size_t(i)], 1);
        fx::put2(h, 111, 1000 + i, 1);
    };
    return fx::build(s);
}

TEST_F(DelayScan, SmallestAndLargestDelay)
{
    auto f = open(write(delays({0, 12, 7})));
    jobs::Runner r;
    EXPECT_EQ(scan(new DelayScanWorker(f.get()), r), (QList<QPair<int, int>>{{0, 12}}));
    EXPECT_EQ(r.pers, (QList<int>{0, 33, 66}));
    EXPECT_EQ(r.mess.value(0), "Scanning delay time");

    auto g = open(write(delays({-5, 40, 3, 40, -9, 2}), "g.sgy"));
    jobs::Runner r2;
    EXPECT_EQ(scan(new DelayScanWorker(g.get()), r2), (QList<QPair<int, int>>{{-9, 40}}));
}

TEST_F(DelayScan, StoppedScanReportsNothingAndEmptyFileReportsZeros)
{
    auto f = open(write(delays({0, 12, 7})));
    jobs::Runner r;
    EXPECT_TRUE(scan(new DelayScanWorker(f.get()), r, true).isEmpty());

    QByteArray bytes = delays({3}).left(3600);
    bytes.append(QByteArray(241, 0));
    auto e = open(write(bytes, "e.sgy"));
    ASSERT_EQ(e->Nt(), 0);
    jobs::Runner r2;
    // The display waits for this range, so no traces still give one.
    EXPECT_EQ(scan(new DelayScanWorker(e.get()), r2), (QList<QPair<int, int>>{{0, 0}}));
}

TEST_F(DelayScan, ReadsTheDefinitionsAsTheyWereAtItsStart)
{
    auto f = open(write(delays({0, 12, 7})));
    TrHdrDefList* list = f->hdrDefs;
    const int k = list->index.value("DELRECT", -1);
    ASSERT_GE(k, 0);
    auto* w = new DelayScanWorker(f.get());
    // A header-editor Apply before the job gets to run: DELRECT now reads
    // the next field (1000, 1001, 1002).
    const int oldPos = list->list[k].pos;
    list->list[k].pos = 111;
    jobs::Runner r;
    const auto got = scan(w, r);
    list->list[k].pos = oldPos;
    EXPECT_EQ(got, (QList<QPair<int, int>>{{0, 12}}));
}

} // namespace
