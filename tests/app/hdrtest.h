// What the trace-header view and change tests share: the real window on a
// private settings store, small SEG-Y files with chosen header words, the
// user's gestures on the header grids, and segyio as the reader of record.
#ifndef VEMLOR_TESTS_HDRTEST_H
#define VEMLOR_TESTS_HDRTEST_H

#include "vemlortest.h"

#include "../seis/seisfixture.h"

#include "mainwindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <segyio/segy.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace hdrtest {

// Every Qt warning while it lives.
class Warnings {
public:
    Warnings() : previous(qInstallMessageHandler(&Warnings::handler)) { list().clear(); }
    ~Warnings() { qInstallMessageHandler(previous); }
    QStringList caught() const { return list(); }

private:
    static QStringList& list()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            list().append(msg);
    }
    QtMessageHandler previous;
};

// A big-endian IBM SEG-Y file of nt traces of ns samples; header(i, h) sets
// the words of trace i.
inline QString writeSgy(const QString& path, int nt, int ns,
                        std::function<void(int, unsigned char*)> header)
{
    fx::Sgy s;
    s.nt = nt;
    s.ns = ns;
    s.header = std::move(header);
    return QString::fromStdString(fx::writeFile(path, fx::build(s)));
}

// The same shape without writing the traces: the file is sized to nt traces
// and reads as zeros except for the headers set by header(i, h) for the
// traces in `set`.
inline bool writeSparseSgy(const QString& path, long long nt, int ns, const QList<long long>& set,
                           std::function<void(long long, unsigned char*)> header)
{
    fx::Sgy s;
    s.nt = 0;
    s.ns = ns;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(fx::build(s));
    const long long step = 240 + 4LL * ns;
    if (!f.resize(3600 + nt * step))
        return false;
    QByteArray h(240, 0);
    for (long long i : set) {
        h.fill(0);
        header(i, reinterpret_cast<unsigned char*>(h.data()));
        f.seek(3600 + i * step);
        f.write(h);
    }
    return true;
}

inline void put4(unsigned char* h, int pos, int v) { fx::put4(h, pos, v, 1); }

// A 32-bit header word of a trace as segyio reads it (INT_MIN on failure).
inline int segyWord(const QString& path, int trace, int byte)
{
    const QByteArray p = QFile::encodeName(path);
    segy_file* fp = segy_open(p.constData(), "rb");
    if (!fp)
        return INT_MIN;
    char bin[SEGY_BINARY_HEADER_SIZE];
    int v = INT_MIN;
    if (segy_binheader(fp, bin) == SEGY_OK) {
        const int ns = segy_samples(bin);
        const long trace0 = segy_trace0(bin);
        const int trsize = segy_trsize(segy_format(bin), ns);
        char th[SEGY_TRACE_HEADER_SIZE];
        int32_t w = 0;
        if (segy_traceheader(fp, trace, th, trace0, trsize) == SEGY_OK && segy_get_field(th, byte, &w) == SEGY_OK)
            v = w;
    }
    segy_close(fp);
    return v;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the event loop until pred holds (false after ms).
inline bool waitFor(const std::function<bool()>& pred, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

// The form's widgets the tests use, found by their object names.
struct Form {
    explicit Form(QObject* w)
    {
        auto get = [w](auto*& p, const char* name) {
            p = w->findChild<std::remove_reference_t<decltype(*p)>*>(name);
            EXPECT_NE(p, nullptr) << name;
        };
        get(SeisTab, "SeisTab");
        get(hdrsLstTab, "hdrsLstTab");
        get(HdrBox, "HdrBox");
        get(dirGroup, "dirGroup");
        get(HeBox, "HeBox");
        get(EcBox, "EcBox");
        get(menuProcessing, "menuProcessing");
        get(cbSidx, "cbSidx");
        get(cbSsign, "cbSsign");
        get(cbSval, "cbSval");
        get(cbEnval, "cbEnval");
        get(lbElab, "lbElab");
        get(edEcval, "edEcval");
        get(edExpr, "edExpr");
        for (auto [p, name] : std::initializer_list<std::pair<QPushButton**, const char*>>{
                 {&btnSbin, "btnSbin"},     {&btnSfwd, "btnSfwd"},       {&btnSbkw, "btnSbkw"},
                 {&btnSstop, "btnSstop"},   {&btnLastTr, "btnLastTr"},   {&btnFirstTr, "btnFirstTr"},
                 {&btnCkAll, "btnCkAll"},   {&btnCkNon, "btnCkNon"},     {&btnEdHdr, "btnEdHdr"},
                 {&btnUpdTrh, "btnUpdTrh"}, {&btnHexp, "btnHexp"},       {&btnNexp, "btnNexp"},
                 {&btnLexp, "btnLexp"},     {&btnClrExp, "btnClrExp"},   {&btnUpdE, "btnUpdE"},
                 {&btnUndE, "btnUndE"},     {&btnLastTr_2, "btnLastTr_2"}, {&btnFirstTr_2, "btnFirstTr_2"},
                 {&btnCkNonE, "btnCkNonE"}, {&axisBtn, "axisBtn"}})
            get(*p, name);
        for (auto [p, name] : std::initializer_list<std::pair<QAction**, const char*>>{
                 {&actionOpen_Directory, "actionOpen_Directory"},
                 {&actionOpen_File, "actionOpen_File"},
                 {&actionSave_As, "actionSave_As"},
                 {&actionLoad_Text_Header_from_File, "actionLoad_Text_Header_from_File"},
                 {&actionAxes_Setup, "actionAxes_Setup"},
                 {&actionParameters, "actionParameters"},
                 {&actionHeader_Editor, "actionHeader_Editor"},
                 {&actionAbout, "actionAbout"}})
            get(*p, name);
    }

    QTabWidget *SeisTab, *hdrsLstTab;
    QWidget *HdrBox, *dirGroup, *HeBox, *EcBox;
    QMenu* menuProcessing;
    QComboBox *cbSidx, *cbSsign, *cbSval, *cbEnval;
    QLabel* lbElab;
    QLineEdit *edEcval, *edExpr;
    QPushButton *btnSbin, *btnSfwd, *btnSbkw, *btnSstop, *btnLastTr, *btnFirstTr, *btnCkAll, *btnCkNon,
        *btnEdHdr, *btnUpdTrh, *btnHexp, *btnNexp, *btnLexp, *btnClrExp, *btnUpdE, *btnUndE, *btnLastTr_2,
        *btnFirstTr_2, *btnCkNonE, *axisBtn;
    QAction *actionOpen_Directory, *actionOpen_File, *actionSave_As, *actionLoad_Text_Header_from_File,
        *actionAxes_Setup, *actionParameters, *actionHeader_Editor, *actionAbout;
};

// The real window on an empty settings store of its own.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath("config"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.filePath("config"));
        qputenv("XDG_CONFIG_HOME", tmp.filePath("config").toLocal8Bit());
        Warnings warnings;
        w = std::make_unique<MainWindow>(nullptr);
        EXPECT_TRUE(warnings.caught().isEmpty()) << warnings.caught().join("\n").toStdString();
        w->show();
        form = std::make_unique<Form>(w.get());
        ui = form.get();
        // The header tables, not the section, are what these tests look at.
        ui->SeisTab->setCurrentIndex(1);
    }

    void TearDown() override
    {
        stopAllJobs();
        waitFor([] { return !jobsRunning(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.reset();
    }

    QString path(const QString& name) const { return tmp.filePath(name); }

    // Opens a SEG-Y file as the directory browser does.
    void open(const QString& file)
    {
        w->seisFileName = file;
        w->OpenSeisFile(1);
        QCoreApplication::processEvents();
    }

    // Clicks the check box of a chooser row.
    static void clickCheck(MyStringTable& grid, int row)
    {
        const QModelIndex idx = static_cast<QTableView&>(grid).model()->index(row, 0);
        grid.scrollTo(idx);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.visualRect(idx).center());
    }

    // Selects a chooser row by a click on its description.
    static void clickRow(MyStringTable& grid, int row)
    {
        const QModelIndex idx = static_cast<QTableView&>(grid).model()->index(row, 2);
        grid.scrollTo(idx);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.visualRect(idx).center());
    }

    // Text the grid would draw in a cell.
    static QString cell(MyHugeTable& grid, qint64 r, int c)
    {
        QString v;
        emit grid.cellDataRequest(r, c, v);
        return v;
    }

    static QStringList labels(const MyHugeTable& grid)
    {
        QStringList out;
        for (int c = 0; c < grid.colCount(); ++c)
            out << grid.colLabel(c);
        return out;
    }

    static QStringList items(const QComboBox* cb)
    {
        QStringList out;
        for (int i = 0; i < cb->count(); ++i)
            out << cb->itemText(i);
        return out;
    }

    // Chooser row of a definition name of the open file.
    int rowOf(const QString& name) const { return w->sfile()->ThIdx(name) - 1; }

    // Types text into an editable combo box as the user would.
    static void typeInto(QComboBox* cb, const QString& text)
    {
        cb->lineEdit()->selectAll();
        QTest::keyClicks(cb->lineEdit(), text);
    }

    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    QString status() const { return w->msgLabel->text(); }

    QTemporaryDir tmp;
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<Form> form;
    Form* ui = nullptr;
};

} // namespace hdrtest

#endif
