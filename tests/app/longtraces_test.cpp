// Files of very long traces through the window: a revision 2 file of 100
// traces of 4,000,000 samples is opened, fitted and drawn within a bounded
// peak of memory, and one of 20 traces of 300,000,000 samples (1.2 GB a
// trace) opens with its headers and a word on why its traces are not
// shown. Both files are sparse: their samples are holes of the file.
//
// Each case runs in a child process (a death test) with a watchdog of its
// own that ends it as soon as its resident memory passes the bound, so
// that a fault fails the case instead of exhausting the machine.
#include "jobstest.h"
#include "windowtest.h"

#include "saveasworker.h"

#include <QFile>
#include <QPlainTextEdit>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using wt::WindowTest;

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define VEMLOR_LONG_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEMLOR_LONG_ASAN 1
#endif
#endif

// The window's peak after opening, fitting and drawing: 600 MB at most on
// any file. Past kWatchMb the child ends itself at once. The sanitizer's
// shadow memory and its quarantine of freed blocks add to both under it.
#ifdef VEMLOR_LONG_ASAN
const long long kPeakMb = 1100, kWatchMb = 1500;
#else
const long long kPeakMb = 600, kWatchMb = 1000;
#endif
const int kOverBound = 86;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when absent.
long long statusKb(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long long v = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            v = std::atoll(line + n + 1);
            break;
        }
    std::fclose(f);
    return v;
}

// Ends the process, from a thread of its own, as soon as its resident
// memory passes boundMb.
class Watchdog {
public:
    explicit Watchdog(long long boundMb)
        : thread([this, boundMb] {
              while (!done.load()) {
                  const long long kb = statusKb("VmRSS");
                  if (kb > boundMb * 1024) {
                      std::fprintf(stderr, "resident memory %lld MB above the bound of %lld MB\n", kb / 1024,
                                   boundMb);
                      std::_Exit(kOverBound);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    ~Watchdog()
    {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

class LongTraces : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    // Opens path in the window, fits it, draws the section and selects a
    // trace, as a user would, under the watchdog; ends the process with 0
    // when every check holds, else with the number of the first that
    // failed, saying why on stderr.
    [[noreturn]] void openFitDraw(const QString& path, int nt, int ns, bool drawn)
    {
        Watchdog dog(kWatchMb);
        QString stages;
        auto stage = [&stages](const char* what) {
            stages += QString("%1: resident %2 MB\n").arg(what).arg(statusKb("VmRSS") / 1024);
        };
        buildIn(data);
        stage("built");
        const QStringList boxes = withAnswers({}, [&] { win->openFile(path); });
        stage("opened");
        QTest::mouseClick(form.zoomAllBtn, Qt::LeftButton);
        settle();
        const QImage shot = form.sectView->grab().toImage().convertToFormat(QImage::Format_RGB32);
        stage("fitted and drawn");
        QTest::mouseClick(form.sectView, Qt::LeftButton, {}, form.sectView->rect().center());
        settle();
        stage("a trace selected");
        const QString summary = child<QPlainTextEdit>("InfoTxt")->toPlainText();
        SeisFile* f = win->sfile();
        const long long peak = statusKb("VmHWM") / 1024;
        long long dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 128;
        const QString word = QString("Traces of %1 samples are too long to draw").arg(ns);
        int failed = 0;
        if (!f || f->Nt() != nt || f->Ns() != ns) failed = 1;
        else if (f->Rh(nt - 1, "FFID") != nt || f->Th(nt - 1, "FFID") != nt) failed = 2;
        else if (drawn && (!f->Tt(nt - 1).hdr || !f->Rs(nt - 1) || f->Rs(nt - 1)[0] != float(nt))) failed = 3;
        else if (!drawn && (f->Tt(nt - 1).hdr || f->Rs(nt - 1) || f->Ts(nt - 1))) failed = 4;
        else if (drawn != !summary.contains("are too long to draw: at most")) failed = 5;
        else if (drawn ? !boxes.isEmpty() : (boxes.size() != 1 || !boxes[0].contains(word))) failed = 6;
        else if (drawn && dark < shot.height()) failed = 7;
        else if (probe.sect().selTrace < 0 || form.trcDatGrid->RowCount() != (drawn ? std::min(ns, 1 << 19) : 0))
            failed = 8;
        else if (peak > kPeakMb) failed = 9;
        else if (!drawn) {
            // Nor is a buffer sized by such a trace when it would be saved.
            const QString out = QDir(data).filePath("out.sgy");
            const QString end = jobs::runToEnd(new SaveAsWorker(f, out, "Trace #", 1, nt, 0, 0, 0, 5, false));
            if (end != "Traces too long to save: " + out || QFile::exists(out)) failed = 10;
        }
        std::fprintf(stderr, "peak %lld MB (aim %lld MB), check %d\n%s%s\n%s\n", peak, kPeakMb, failed,
                     stages.toUtf8().constData(), boxes.join("\n").toUtf8().constData(),
                     summary.toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(failed);
    }
};

TEST_F(LongTraces, OpenFitAndDrawWithinTheMemoryBound)
{
    const struct {
        int nt, ns;
        bool drawn;
    } cases[] = {{100, 4000000, true}, {20, 300000000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ns);
        const QString path = QDir(data).filePath(QString("long-%1.sgy").arg(c.ns));
        ASSERT_TRUE(fx::writeSparse(path, c.nt, c.ns));
        EXPECT_EXIT(openFitDraw(path, c.nt, c.ns, c.drawn), ::testing::ExitedWithCode(0), "peak [0-9]+ MB");
        QFile::remove(path);
    }
}

} // namespace
