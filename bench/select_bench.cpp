// Selecting a trace in the real window (1282 x 702 offscreen): a SEG-Y file
// of 3 traces x 65,535 samples at 4 ms against one of 3 traces x 250
// samples, each with the Trace > Data page hidden (the window's first info
// tab in front) and shown, and as the first selection in the file just
// opened. One iteration is a click on the next trace of the section and the
// events it posts (the repaints). Aim: the long trace's selection with the
// page hidden takes at most 20 ms, the first one too. After each run the
// selection is checked: the last trace clicked is selected and the Data
// table serves its samples, times and indices, first and last row, as
// Trace > Data shows them.
#include "mainwindow.h"

#include "../tests/seis/seisfixture.h"
#include "benchcolour.h"
#include "util2.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const int kLong = 65535, kShort = 250, kTraces = 3;

struct Scene {
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> win;
    QString open;  // the file the window has open

    QString path(int ns) { return dir.path() + QString("/ns%1.sgy").arg(ns); }

    bool write(int ns)
    {
        fx::Sgy s;
        s.fmt = 5;
        s.nt = kTraces;
        s.ns = ns;
        s.siUs = 4000;
        s.sample = [](int i, int j) { return 1000 * std::sin(j * 0.013 + i) + i; };
        return !fx::writeFile(path(ns), fx::build(s)).empty();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    bool build()
    {
        const QString conf = dir.path() + "/config";
        QDir().mkpath(conf);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, conf);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, conf);
        qputenv("XDG_CONFIG_HOME", conf.toLocal8Bit());
        if (!write(kLong) || !write(kShort)) return false;
        win = std::make_unique<MainWindow>();
        win->resize(1282, 702);
        win->show();
        settle();
        view = win->findChild<GfxView*>("sectView");
        grid = win->findChild<MyStringTable*>("trcDatGrid");
        infoTab = win->findChild<QTabWidget*>("InfoTab");
        tracePg = win->findChild<QTabWidget*>("TracePg");
        return view && grid && infoTab && tracePg;
    }

    // The window's widgets this benchmark uses, found by their object names.
    GfxView* view = nullptr;
    MyStringTable* grid = nullptr;
    QTabWidget* infoTab = nullptr;
    QTabWidget* tracePg = nullptr;

    // Opens the file of ns samples anew: no trace selected, the Data page
    // empty.
    bool reopen(int ns)
    {
        win->openFile(path(ns));
        open = path(ns);
        settle();
        return win->sfile() && win->sfile()->Ns() == ns && grid->RowCount() == 0;
    }

    // The file of ns samples open, the Data page shown or not.
    bool prepare(int ns, bool shown)
    {
        if (open != path(ns) && !reopen(ns)) return false;
        infoTab->setCurrentIndex(shown ? 2 : 0);
        tracePg->setCurrentIndex(shown ? 1 : 0);
        settle();
        return win->sfile() && win->sfile()->Ns() == ns && grid->isVisible() == shown;
    }

    // A press on the section view over trace i, as the toolkit delivers it.
    void click(int i)
    {
        QWidget* v = view;
        const GfxObjSeisSect& s = win->section();
        const double scale = view->pxmmX * view->zoomX;
        const QPointF p(Round(((i - s.X1()) * s.sx() * s.Xs() + s.Xo()) * scale), 30);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, p, v->mapToGlobal(p), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(v, &e);
        }
        settle();
    }

    // Trace i is selected and the Data table serves its rows, read through
    // the table's model as its view reads them.
    bool selected(int i)
    {
        SeisFile* f = win->sfile();
        const float* s = f ? f->Rs(i) : nullptr;
        const int ns = f ? f->Ns() : 0;
        MyStringTable& g = *grid;
        if (!s || win->section().selTrace != i || g.RowCount() != ns) return false;
        const QAbstractItemModel* m = g.QTableView::model();
        auto shows = [m](int r, int c) { return m->data(m->index(r, c)).toString(); };
        for (int r : {0, ns - 1})
            if (shows(r, 0) != QString::number(r) || shows(r, 1) != MainWindow::trcDatTime(r, f->Si()) ||
                shows(r, 2) != MainWindow::trcDatSample(double(s[r])))
                return false;
        return true;
    }
};

Scene* scene = nullptr;
std::map<std::string, bool> checked;

void BM_Select(benchmark::State& state, const char* name, int ns, bool shown)
{
    Scene& s = *scene;
    if (!s.prepare(ns, shown)) {
        state.SkipWithError("the window did not open the file or show the page as asked");
        checked[name] = false;
        return;
    }
    int i = 0;
    s.click(i);  // the traces cached, as after the first look at the file
    for (auto _ : state) {
        i = (i + 1) % kTraces;
        s.click(i);
    }
    checked[name] = s.selected(i);
}

// The first selection in a file just opened, the Data page hidden: the page
// has no rows yet.
void BM_SelectFirst(benchmark::State& state, const char* name, int ns)
{
    Scene& s = *scene;
    checked[name] = s.prepare(ns, false);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool fresh = s.reopen(ns);
        state.ResumeTiming();
        i = (i + 1) % kTraces;
        s.click(i);
        checked[name] = checked[name] && fresh;
    }
    checked[name] = checked[name] && s.selected(i);
}

BENCHMARK_CAPTURE(BM_Select, long_hidden, "select_65535_hidden", kLong, false)->Name("select_65535_hidden")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Select, short_hidden, "select_250_hidden", kShort, false)->Name("select_250_hidden")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Select, long_shown, "select_65535_shown", kLong, true)->Name("select_65535_shown")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Select, short_shown, "select_250_shown", kShort, true)->Name("select_250_shown")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelectFirst, long_first, "first_65535_hidden", kLong)->Name("first_65535_hidden")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelectFirst, short_first, "first_250_hidden", kShort)->Name("first_250_hidden")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto consoleOpts = vemlorbench::consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    Scene s;
    scene = &s;
    if (!s.build()) {
        std::fprintf(stderr, "could not write the files or build the window\n");
        return 1;
    }
    vemlorbench::WallTimes rep(consoleOpts);
    benchmark::RunSpecifiedBenchmarks(&rep);

    const struct {
        const char* page;
        const char* big;
        const char* small;
    } pairs[] = {{"hidden", "select_65535_hidden", "select_250_hidden"},
                 {"shown", "select_65535_shown", "select_250_shown"},
                 {"first, hidden", "first_65535_hidden", "first_250_hidden"}};
    std::printf("\n%-14s %14s %12s %12s %10s\n", "Data page", "65,535 ms", "250 ms", "ratio", "selection");
    bool missed = false, measured = false;
    for (const auto& p : pairs) {
        if (!rep.ms.count(p.big) || !rep.ms.count(p.small)) continue;
        const double b = rep.ms[p.big], a = rep.ms[p.small];
        const bool ok = checked[p.big] && checked[p.small];
        std::printf("%-14s %14.3f %12.3f %12.2f %10s\n", p.page, b, a, b / a, ok ? "right" : "WRONG");
        missed = missed || !ok;
        if (std::string(p.big).find("hidden") != std::string::npos) {
            measured = true;
            missed = missed || b > 20.0;
        }
    }
    if (measured)
        std::printf("aim: a 65,535-sample trace selected in at most 20 ms with the Data page hidden%s\n",
                    missed ? " -- MISSED (see the rows above)" : " -- met");
    benchmark::Shutdown();
    s.win.reset();
    return 0;
}
