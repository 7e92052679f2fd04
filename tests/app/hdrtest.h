// What the trace-header view and change tests share: the real window on a
// private settings store, small SEG-Y files with chosen header words, the
// user's gestures on the header grids, and segyio as the reader of record.
#ifndef VEMLOR_TESTS_HDRTEST_H
#define VEMLOR_TESTS_HDRTEST_H

#include "windowtest.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <segyio/segy.h>

#include <climits>
#include <functional>

namespace hdrtest {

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

// The real window, shown, with the trace-header tables in front.
class WindowTest : public wt::WindowTest {
protected:
    void SetUp() override
    {
        wt::WindowTest::SetUp();
        w = build();
        w->show();
        form.SeisTab->setCurrentIndex(1);
    }

    void TearDown() override
    {
        stopAllJobs();
        waitIdle();
        wt::WindowTest::TearDown();
    }

    QString path(const QString& name) const { return QDir(data).filePath(name); }

    // A big-endian IBM SEG-Y file of nt traces of ns samples; header(i, h)
    // sets the words of trace i.
    QString sgyFile(const QString& name, int nt, int ns, std::function<void(int, unsigned char*)> header)
    {
        fx::Sgy s;
        s.nt = nt;
        s.ns = ns;
        s.header = std::move(header);
        return writeSgy(name, s);
    }

    void open(const QString& file) { openFile(file); }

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

    QString status() const { return form.msgLabel->text(); }

    MainWindow* w = nullptr;
};

} // namespace hdrtest

#endif
