// A value is written only when its field holds it: the single-value edit of
// the View page, the rewrite of the Change page and the binary header's
// Update refuse what a field would store as another value, and the file
// stays byte for byte as it was. Driven through the widgets as a user would.
#include "windowtest.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Each fixture file has this many traces. The rewrite cases push one past a field's limit at trace
// 281, so traces 1 to 280 are written first.
const int kNt = 300;

// A field of each value format: the built-in ones where they exist, and
// fields of the user's own (kept in the settings) for the others.
struct Field {
    // Looked up by name in the search box and in the expected messages.
    const char* name;
    // SEG-Y value format code; its last digit is the field's width in bytes, as bytesOf uses it.
    int code;
    // First byte of the field in the 240-byte trace header, counted from 1.
    int pos;
    // True for fields that SetUp writes into the settings, false for the built-in CDP and TRCID.
    bool own;
};
// Widths follow the codes: F8 code 1 takes byte 205 alone, TRCID code 2 takes 29-30, F64 code 18
// takes 221-228 and FIBM code 24 takes 229-232.
const Field kFields[] = {
    {"F8", 1, 205, true},   {"TRCID", 2, 29, false},  {"U16", 12, 145, true}, {"CDP", 4, 21, false},
    {"F32", 14, 209, true}, {"F64", 18, 221, true},   {"FIBM", 24, 229, true},
};

// An unknown name records a test failure and yields the first field, so the case goes on to fail
// on its own checks rather than crash.
const Field& field(const QString& name)
{
    for (const Field& f : kFields)
        if (name == f.name)
            return f;
    ADD_FAILURE() << "no field " << name.toStdString();
    return kFields[0];
}

// The byte range as the chooser rows and the error texts show it, e.g. CDP code 4 at 21 gives
// "21-24".
QString bytesOf(const Field& f) { return QString("%1-%2").arg(f.pos).arg(f.pos + f.code % 10 - 1); }

// The range wording the refusal messages are expected to end with; codes 14 and 24 (F32 and FIBM)
// share the default float range.
const char* valuesOf(int code)
{
    switch (code) {
    case 1: return "integers from -128 to 127";
    case 2: return "integers from -32768 to 32767";
    case 12: return "integers from 0 to 65535";
    case 4: return "integers from -2147483648 to 2147483647";
    case 18: return "finite values";
    default: return "values from -3.40282e+38 to 3.40282e+38";
    }
}

class ValueFit : public wt::WindowTest {
protected:
    // The own fields are put into the settings before any test body builds the window through
    // openFile. Earlier user definitions are dropped first, so only these remain.
    void SetUp() override
    {
        wt::WindowTest::SetUp();
        dropUserDefs();
        QSettings s("Drovak", "Tarnwick");
        s.beginWriteArray("SgyHdrsDef");
        int i = 0;
        for (const Field& f : kFields) {
            if (!f.own)
                continue;
            // i counts only own fields, so the array entries run 0 to 4 without gaps even though
            // TRCID and CDP are skipped.
            s.setArrayIndex(i++);
            s.setValue("name", f.name);
            s.setValue("desc", QString("Own field ") + f.name);
            s.setValue("frmt", f.code);
            s.setValue("pos", f.pos);
            s.setValue("expr", "");
        }
        s.endArray();
    }

    // Jobs are stopped and waited for before the window goes, so no rewrite still runs against a
    // closed file. The own definitions are removed last.
    void TearDown() override
    {
        stopAllJobs();
        waitIdle();
        wt::WindowTest::TearDown();
        dropUserDefs();
    }

    // A big-endian SEG-Y file of kNt traces, opened through File > Open File.
    void openFile()
    {
        fx::Sgy s;
        s.nt = kNt;
        s.ns = 2;
        // CDP of trace i (from 0) is i+1, a value every field fits before an edit.
        s.header = [](int i, unsigned char* h) { fx::put4(h, 21, i + 1, 1); };
        file = writeSgy("v.sgy", s);
        ASSERT_FALSE(file.isEmpty());
        buildIn(data);
        EXPECT_TRUE(openThroughMenu(file).isEmpty());
        // Snapshot right after opening, before any edit.
        original = bytes();
    }

    QByteArray bytes() const
    {
        // An unreadable file compares as an empty array.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The value a field of trace i holds in the file.
    double stored(const Field& f, int i) const
    {
        // The file is reread on every call, so the value reflects what was written to disk.
        const QByteArray b = bytes();
        // Trace i starts after the 3600 header bytes; each trace takes 240 header bytes plus the 8
        // data bytes of its two samples.
        const qsizetype at = 3600 + qsizetype(i) * (240 + 8);
        // A file too short for the trace gives a value no case expects, so the comparison fails.
        if (b.size() < at + 240)
            return -1e99;
        return iFmt(f.code, reinterpret_cast<const unsigned char*>(b.constData() + at), f.pos, 1);
    }

    // The first T anywhere inside the named frame. A null result records a failure, but callers
    // still assert on it.
    template <class T>
    T* inFrame(const char* frame)
    {
        QFrame* fr = child<QFrame>(frame);
        T* t = fr ? fr->findChild<T*>() : nullptr;
        EXPECT_NE(t, nullptr) << "nothing in " << frame;
        return t;
    }

    void showTab(const char* tabs, int page) { child<QTabWidget>(tabs)->setCurrentIndex(page); }

    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Ticks (or unticks) the chooser row of a field by a click on its box.
    void tick(const char* frame, const QString& name)
    {
        // The row is found by its byte range in column 1; with several matches the last wins. The
        // click goes to column 0, the tick box, after scrollTo has made the row visible so
        // visualRect is valid.
        MyStringTable* grid = inFrame<MyStringTable>(frame);
        ASSERT_NE(grid, nullptr);
        const Field& f = field(name);
        int row = -1;
        for (int r = 0; r < grid->RowCount(); ++r)
            if (grid->Cell(r, 1) == bytesOf(f))
                row = r;
        ASSERT_GE(row, 0) << name.toStdString();
        const QModelIndex idx = static_cast<QTableView*>(grid)->model()->index(row, 0);
        grid->scrollTo(idx);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(idx).center());
    }

    // What the status bar shows.
    QStringList statusTexts()
    {
        QStringList out;
        // Every label in the status bar, so a check can look for one text among them.
        for (QLabel* l : win->statusBar()->findChildren<QLabel*>())
            out << l->text();
        return out;
    }

    QString file;
    QByteArray original;
};

// ---- single-value edit

struct Edit {
    const char* field;
    const char* text;
    // Whether the text lies within the field's range and format.
    bool written;
};

// Each integer format is tried at both limits, one past each and with a fraction. Each float
// format is tried inside and just outside its range; F64 refuses only infinities.
const Edit kEdits[] = {
    {"F8", "127", true},          {"F8", "-128", true},           {"F8", "128", false},
    {"F8", "-129", false},        {"F8", "1.5", false},
    {"TRCID", "32767", true},     {"TRCID", "-32768", true},      {"TRCID", "32768", false},
    {"TRCID", "-32769", false},   {"TRCID", "70000", false},      {"TRCID", "12.7", false},
    {"U16", "65535", true},       {"U16", "0", true},             {"U16", "65536", false},
    {"U16", "-1", false},         {"U16", "0.5", false},
    {"CDP", "2147483647", true},  {"CDP", "-2147483648", true},   {"CDP", "2147483648", false},
    {"CDP", "-2147483649", false}, {"CDP", "-0.5", false},
    {"F32", "3.4e38", true},      {"F32", "-3.4e38", true},       {"F32", "1.5", true},
    {"F32", "3.5e38", false},     {"F32", "-3.5e38", false},
    {"FIBM", "3.4e38", true},     {"FIBM", "-3.4e38", true},      {"FIBM", "-118.625", true},
    {"FIBM", "3.5e38", false},    {"FIBM", "-3.5e38", false},
    {"F64", "1e308", true},       {"F64", "-1e308", true},        {"F64", "0.1", true},
    {"F64", "inf", false},        {"F64", "-inf", false},
};

// All fields are ticked in the list chooser so that the search box offers each of them.
TEST_F(ValueFit, SingleValueEditWritesOnlyWhatTheFieldHolds)
{
    openFile();
    showTab("SeisTab", 1);
    showTab("hdrsLstTab", 0);
    for (const Field& f : kFields)
        tick("hdrListCkFrame", f.name);
    auto* search = child<QComboBox>("cbSidx");
    auto* value = child<QComboBox>("cbEnval");
    auto* save = child<QAbstractButton>("btnUpdTrh");
    MyHugeTable* rows = inFrame<MyHugeTable>("hdrListDtFrame");
    ASSERT_TRUE(search && value && save && rows);
    for (const Edit& e : kEdits) {
        SCOPED_TRACE(QString("%1 = %2").arg(e.field, e.text).toStdString());
        const Field& f = field(e.field);
        ASSERT_GE(search->findText(f.name), 0);
        search->setCurrentIndex(search->findText(f.name));
        // Trace 2: a click on its row.
        MyHtWidget* body = rows->findChild<MyHtWidget*>();
        ASSERT_NE(body, nullptr);
        // The point falls in the second row; the next check confirms it as curRow 1, i.e. trace 2.
        QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(10, 18 + 9));
        ASSERT_EQ(rows->curRow, 1);
        value->lineEdit()->selectAll();
        QTest::keyClicks(value->lineEdit(), e.text);
        ASSERT_TRUE(save->isEnabled());
        const QByteArray before = bytes();
        // withAnswers collects each message box shown during the click as "title|text|buttons";
        // with no answers given, the box is dismissed.
        const QStringList boxes = withAnswers({}, [&] { click(save); });
        if (e.written) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
            const double v = QString(e.text).toDouble();
            // F32 and FIBM hold single precision, so the expectation is the value rounded to
            // float: 1.5 and -118.625 stay exact, 3.4e38 becomes the nearest float.
            EXPECT_EQ(stored(f, 1), f.code == 14 || f.code == 24 ? double(float(v)) : v);
            EXPECT_EQ(bytes().size(), before.size());
        } else {
            EXPECT_EQ(boxes, QStringList({QString("Error|Cannot write %1 into %2 (bytes %3): it takes %4|1 Discard")
                                              .arg(e.text, f.name, bytesOf(f), valuesOf(f.code))}));
            // A refused value leaves the file byte for byte as before.
            EXPECT_TRUE(bytes() == before);
            // The text stays to be corrected.
            EXPECT_EQ(value->currentText(), e.text);
        }
    }
}

// ---- rewrite

struct Rewrite {
    const char* field;
    const char* expr;
    // Trace numbers count from 1, as N does in the expressions.
    int failsAt;  // trace number of the first result the field cannot hold; 0 none
};

// Each format at its limits up to trace 280 and one past at trace 281, so
// that traces are written before the rewrite stops.
const Rewrite kRewrites[] = {
    {"F8", "127+max(0,N-280)", 281},
    {"F8", "-128-max(0,N-280)", 281},
    {"TRCID", "32767+max(0,N-280)", 281},
    {"TRCID", "-32768-max(0,N-280)", 281},
    {"TRCID", "N*1000", 33},
    {"U16", "65535+max(0,N-280)", 281},
    {"U16", "0-max(0,N-280)", 281},
    {"CDP", "2147483647+max(0,N-280)", 281},
    {"CDP", "-2147483648-max(0,N-280)", 281},
    {"F32", "3.4*10^38+max(0,N-280)*10^37", 281},
    {"F32", "-3.4*10^38-max(0,N-280)*10^37", 281},
    {"FIBM", "3.4*10^38+max(0,N-280)*10^37", 281},
    {"FIBM", "-3.4*10^38-max(0,N-280)*10^37", 281},
    {"F64", "10^308*(1+max(0,N-280))", 281},
    {"F64", "-10^308*(1+max(0,N-280))", 281},
    // At the limit on the last trace: everything is written.
    {"TRCID", "32767-300+N", 0},
    {"U16", "65535-300+N", 0},
    {"F8", "-128+(300-N)/3", 0},
    // A fraction for an integer field is dropped toward zero.
    {"TRCID", "-N/2", 0},
};

TEST_F(ValueFit, RewriteStopsAtAResultTheFieldCannotHoldAndUndoesWhatItWrote)
{
    openFile();
    showTab("SeisTab", 1);
    showTab("hdrsLstTab", 1);
    MyHugeTable* grid = inFrame<MyHugeTable>("hdrElstDtFrame");
    auto* edit = child<QLineEdit>("edExpr");
    auto* update = child<QAbstractButton>("btnUpdE");
    auto* undo = child<QAbstractButton>("btnUndE");
    ASSERT_TRUE(grid && edit && update && undo);
    QString ticked;
    for (const Rewrite& c : kRewrites) {
        SCOPED_TRACE(QString("%1 = %2").arg(c.field, c.expr).toStdString());
        const Field& f = field(c.field);
        // The previous field is unticked before the next is ticked, so the grid keeps one field
        // pair plus the expression column, as colCount 3 checks.
        if (ticked != c.field) {
            if (!ticked.isEmpty())
                tick("hdrElstCkFrame", ticked);
            tick("hdrElstCkFrame", c.field);
            ticked = c.field;
        }
        ASSERT_EQ(grid->colCount(), 3);
        // A click on the expression column's header chooses the pair.
        MyHcWidget* hc = grid->findChild<MyHcWidget*>();
        ASSERT_NE(hc, nullptr);
        // Walks the header pixel by pixel to the first x inside column 2, the expression column,
        // and clicks 5 px further in.
        int x = 0;
        while (x < hc->width() && hc->x2c(x) != 2)
            ++x;
        QTest::mouseClick(hc, Qt::LeftButton, Qt::NoModifier, QPoint(x + 5, hc->height() / 2));
        ASSERT_TRUE(edit->isEnabled());
        edit->selectAll();
        QTest::keyClicks(edit, c.expr);

        // Emits the grid's own request signals to ask how row trace-1 of the expression column
        // would be drawn, starting from black.
        auto colour = [&](int trace) {
            QColor col(Qt::black);
            emit grid->cellColorRequest(trace - 1, 2, col);
            return col;
        };
        auto text = [&](int trace) {
            QString v;
            emit grid->cellDataRequest(trace - 1, 2, v);
            return v;
        };
        // The preview marks the first result out of range in red and still shows its text; the
        // trace before it stays black.
        if (c.failsAt) {
            EXPECT_EQ(colour(c.failsAt), QColor(Qt::red));
            EXPECT_FALSE(text(c.failsAt).isEmpty());  // the result, in red
            EXPECT_EQ(colour(c.failsAt - 1), QColor(Qt::black));
        } else {
            for (int t : {1, 3, kNt})
                EXPECT_EQ(colour(t), QColor(Qt::black)) << t;
        }

        const QByteArray before = bytes();
        click(update);
        // The rewrite runs as a job. It counts as done once no job runs and the expression edit is
        // enabled again.
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(waitFor([&] { return edit->isEnabled(); }, 5000));
        if (c.failsAt) {
            const QString why = QString("Value out of range at trace %1: %2 takes %3")
                                    .arg(c.failsAt)
                                    .arg(f.name, valuesOf(f.code));
            // A stop leaves the file unchanged although earlier traces had been written, and
            // offers no Undo.
            EXPECT_TRUE(statusTexts().contains(why)) << statusTexts().join(" | ").toStdString();
            EXPECT_TRUE(bytes() == before);
            EXPECT_FALSE(undo->isEnabled());
        } else {
            EXPECT_TRUE(statusTexts().contains(QString()));
            EXPECT_TRUE(undo->isEnabled());
            // Expected values come from the same expression class, evaluated for trace t over a
            // zeroed header and truncated toward zero as the integer fields store them.
            SeisTrExpr e(c.expr);
            for (int t : {1, 3, kNt}) {
                QByteArray h(240, 0);
                e.setHdr(reinterpret_cast<const unsigned char*>(h.constData()), 240, 1, t, kNt);
                EXPECT_EQ(stored(f, t - 1), std::trunc(e.Evaluate())) << t;
            }
        }
    }
}

// ---- binary header

struct BinEdit {
    const char* bytes;
    const char* text;
    const char* field;  // as the message names it
    int code;
    // NotANumber: the grid takes the text but offers no Update. This covers 1.5 and, for the
    // 4-byte job number, texts beyond the 32-bit range.
    enum { Written, Refused, NotANumber } result;
};

const BinEdit kBinEdits[] = {
    {"13-14", "32767", "# data traces per record", 2, BinEdit::Written},
    {"13-14", "-32768", "# data traces per record", 2, BinEdit::Written},
    {"13-14", "32768", "# data traces per record", 2, BinEdit::Refused},
    {"13-14", "-32769", "# data traces per record", 2, BinEdit::Refused},
    {"13-14", "70000", "# data traces per record", 2, BinEdit::Refused},
    {"13-14", "1.5", "# data traces per record", 2, BinEdit::NotANumber},
    {"19-20", "65535", "Sample interval (microseconds) for field", 12, BinEdit::Written},
    {"19-20", "0", "Sample interval (microseconds) for field", 12, BinEdit::Written},
    {"19-20", "65536", "Sample interval (microseconds) for field", 12, BinEdit::Refused},
    {"19-20", "-1", "Sample interval (microseconds) for field", 12, BinEdit::Refused},
    {"1-4", "2147483647", "Job identification number", 4, BinEdit::Written},
    {"1-4", "-2147483648", "Job identification number", 4, BinEdit::Written},
    {"1-4", "2147483648", "Job identification number", 4, BinEdit::NotANumber},
    {"1-4", "-2147483649", "Job identification number", 4, BinEdit::NotANumber},
};

TEST_F(ValueFit, BinaryHeaderUpdateRefusesWhatAFieldCannotHold)
{
    openFile();
    showTab("InfoTab", 1);
    showTab("tabFhdr", 1);
    MyStringTable* grid = inFrame<MyStringTable>("binHdrFrame");
    auto* update = child<QPushButton>("btnBinUpd");
    auto* reset = child<QPushButton>("btnBinRst");
    ASSERT_TRUE(grid && update && reset);
    for (const BinEdit& c : kBinEdits) {
        SCOPED_TRACE(QString("%1 = %2").arg(c.bytes, c.text).toStdString());
        int row = -1;
        // The row is found by its byte range in column 2; with several matches the last wins.
        for (int r = 0; r < grid->RowCount(); ++r)
            if (grid->Cell(r, 2) == c.bytes)
                row = r;
        ASSERT_GE(row, 0);
        // The cell's editor opens, takes the text and is closed with Enter.
        auto type = [&](const QString& text) {
            const QModelIndex idx = grid->QTableView::model()->index(row, 0);
            grid->setCurrentIndex(idx);
            grid->edit(idx);
            QCoreApplication::processEvents();
            auto* editor = grid->viewport()->findChild<QLineEdit*>();
            ASSERT_NE(editor, nullptr);
            editor->selectAll();
            QTest::keyClicks(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
            ASSERT_EQ(grid->Cell(row, 0), text);
        };
        // The value before the edit, kept to type back when Reset is not offered.
        const QString shown = grid->Cell(row, 0);
        type(c.text);

        const QByteArray before = bytes();
        if (c.result == BinEdit::NotANumber) {
            EXPECT_TRUE(update->isHidden());
        } else {
            ASSERT_FALSE(update->isHidden());
            const QStringList boxes = withAnswers({}, [&] { click(update); });
            // The starting byte, e.g. 13 from "13-14".
            const int pos = QString(c.bytes).section('-', 0, 0).toInt();
            if (c.result == BinEdit::Written) {
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
                const QByteArray now = bytes();
                // The binary header follows the 3200-byte textual header; iFmt reads the field at
                // its byte position within it.
                const auto* bin = reinterpret_cast<const unsigned char*>(now.constData() + 3200);
                EXPECT_EQ(iFmt(c.code, bin, pos, 1), QString(c.text).toDouble());
                EXPECT_TRUE(update->isHidden());
            } else {
                EXPECT_EQ(boxes, QStringList({QString("Error|Cannot write %1 into %2 (bytes %3): it takes %4|1 Discard")
                                                  .arg(c.text, c.field, c.bytes, valuesOf(c.code))}));
                EXPECT_FALSE(update->isHidden());  // still pending
            }
        }
        if (c.result != BinEdit::Written) {
            EXPECT_TRUE(bytes() == before);
        }
        // Every case is undone so that the next one starts with Update hidden and the cell at its
        // file value.
        if (!reset->isHidden())
            click(reset);
        else if (c.result == BinEdit::NotANumber)
            type(shown);  // Reset is not offered for a text that is no number
        ASSERT_TRUE(update->isHidden());
    }
}

} // namespace
