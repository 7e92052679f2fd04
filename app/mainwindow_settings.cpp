// The settings store: read once while the window is built, written once when
// it closes.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "appinfo.h"
#include "hdrdef.h"

#include <QSettings>
#include <QVariant>

#include <cmath>
#include <functional>

namespace {

// Values come back from the store as text (or as whatever another program
// wrote there): a value that does not read, or that the display cannot use,
// gives the default.
double readReal(QSettings& s, const char* key, double def, const std::function<bool(double)>& usable)
{
    // A key absent from the store returns def at once. Otherwise the value must convert, be finite
    // and pass usable. So "abc", a value converting to an infinity or NaN, or "-2" tested with
    // positive all give def.
    const QVariant v = s.value(key);
    if (!v.isValid()) return def;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) && usable(d) ? d : def;
}

int readInt(QSettings& s, const char* key, int def, const std::function<bool(int)>& usable)
{
    const QVariant v = s.value(key);
    if (!v.isValid()) return def;
    bool ok = false;
    const int i = v.toInt(&ok);
    // An int needs no finiteness test, so usable alone decides; for WFill a stored 3 fails the
    // range test and gives -1.
    return ok && usable(i) ? i : def;
}

bool readBool(QSettings& s, const char* key, bool def)
{
    const QVariant v = s.value(key);
    if (!v.isValid()) return def;
    // A value stored as a real bool is taken as it is. Text is trimmed and lowered first, so "
    // True " reads as true, while other text such as "yes" gives def.
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString t = v.toString().trimmed().toLower();
    if (t == "true" || t == "1") return true;
    if (t == "false" || t == "0") return false;
    return def;
}

// A zero value fails positive but passes notNegative: 0 is allowed for the corner frequencies and
// gives the default for the gains, the AGC window, the zooms and Ti.
bool positive(double d) { return d > 0; }
bool notNegative(double d) { return d >= 0; }

// Entry k-1 of each table names the store array for header set k (k is 1 or 2), so reading and
// writing use the same names.
const char* const tabArrays[2] = {"SgyHdrsTab", "CstHdrsTab"};
const char* const axArrays[2] = {"SgyHdrsAx", "CstHdrsAx"};
const char* const defArrays[2] = {"SgyHdrsDef", "CstHdrsDef"};

QStringList readNames(QSettings& s, const char* array)
{
    QStringList names;
    // beginReadArray returns the stored size, which is 0 for an absent array, so a first run gives
    // an empty list.
    const int n = s.beginReadArray(array);
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        // An element without "ck" gives an empty name; duplicates are kept here and filtered by
        // the caller where needed.
        names.append(s.value("ck").toString());
    }
    s.endArray();
    return names;
}

void writeNames(QSettings& s, const char* array, const QStringList& names)
{
    // Removing the array first drops every old element, so a list that shrank from 5 names to 3
    // leaves no stale elements 4 and 5 beside the new size.
    s.remove(array);
    s.beginWriteArray(array);
    for (int i = 0; i < names.size(); ++i) {
        s.setArrayIndex(i);
        s.setValue("ck", names[i]);
    }
    s.endArray();
}

} // namespace

// Every value is read through a checked reader or falls back to an empty text, so a first run or a
// damaged store gives the defaults. The processing defaults come from a freshly built ProcSettings
// held in first.
void MainWindow::GetRegInfo()
{
    QSettings s(kOrgName, kAppName);
    const ProcSettings first;

    const QVariant geometry = s.value("mainWindowGeometry");
    // Geometry and state are restored only when stored, so a first run keeps the window's built
    // layout.
    if (geometry.isValid()) restoreGeometry(geometry.toByteArray());
    const QVariant state = s.value("mainWindowState");
    if (state.isValid()) restoreState(state.toByteArray(), 0);

    ChangeDataDir(s.value("DataDir").toString(), "");

    TxtHdrDir = s.value("TxtHdrDir").toString();
    SaveDir = s.value("SaveDir").toString();

    // 1 grey, 2 colour (also any other non-zero code), 0 wiggles alone. A
    // first run shows the colour display.
    const int c = readInt(s, "DispCol", 2, [](int) { return true; });
    const bool w = readBool(s, "DispWig", false);
    // Worked cases: c=1 gives grey; c=0 without wiggles gives grey, so something is drawn; c=0
    // with wiggles gives wiggles alone; c=2, or any other code such as 7, gives colour.
    greyDisplay = c == 1 || (c == 0 && !w);
    // The grey cases pass an empty palette and the colour case passes colPal; the wiggle flag is
    // set afterwards in every case.
    if (c != 0) {
        sect.setDispCol(true);
        if (c == 1)
            sect.setPal(QList<unsigned int>());
        else
            sect.setPal(colPal);
    } else if (w) {
        sect.setDispCol(false);
    } else {
        sect.setDispCol(true);
        sect.setPal(QList<unsigned int>());
    }
    sect.setDispWig(w);

    // Only -1, 0 and 1 are accepted; anything else gives -1.
    sect.setWFill(readInt(s, "WFill", -1, [](int m) { return m >= -1 && m <= 1; }));
    sect.setGc(readReal(s, "Gc", 1, positive));
    sect.setGw(readReal(s, "Gw", 1, positive));

    ui->ckFilt->setChecked(readBool(s, "Filt", first.filt));
    ui->ckAgc->setChecked(readBool(s, "Agc", first.agc));
    ui->ckNorm->setChecked(readBool(s, "Norm", first.norm));
    // Normalisation and AGC exclude each other. When both were stored on, AGC is cleared, so
    // normalisation wins here.
    if (ui->ckNorm->isChecked() && ui->ckAgc->isChecked()) ui->ckAgc->setChecked(false);

    // Exactly one of the two direction buttons is checked, so the group always holds a choice.
    if (readBool(s, "Rev", false))
        ui->rbDirRev->setChecked(true);
    else
        ui->rbDirNorm->setChecked(true);
    ui->ckDly->setChecked(readBool(s, "Dly", false));

    F1 = readReal(s, "F1", first.f1, notNegative);
    F2 = readReal(s, "F2", first.f2, notNegative);
    F3 = readReal(s, "F3", first.f3, notNegative);
    F4 = readReal(s, "F4", first.f4, notNegative);
    AgcW = readReal(s, "AgcW", first.agcW, positive);

    // The zooms are applied to the views further down, after the header tables are restored.
    const double xs = readReal(s, "Xs", 1.0, positive);
    const double ys = readReal(s, "Ys", 1.0, positive);

    for (int k = 1; k <= 2; ++k) {
        hdrsTabSet.curKey = k;
        CkList& list = hdrsTabSet.lists[k];
        // Stored tab names are merged into list k, skipping names it already holds. A name
        // repeated in the store, or already present, therefore appears once.
        for (const QString& name : readNames(s, tabArrays[k - 1]))
            if (!list.contains(name)) list.append(name);
    }
    for (int k = 1; k <= 2; ++k) {
        hdrsAxSet.curKey = k;
        QStringList names = readNames(s, axArrays[k - 1]);
        // The band needs a row to draw: the trace number, the name of the
        // first definition of every set.
        if (names.isEmpty()) names.append("Trace #");
        // Unlike the tab lists, each axis list is replaced outright rather than merged.
        hdrsAxSet.lists[k] = CkList(names);
    }
    hdrsTabSet.curKey = 2;
    hdrsAxSet.curKey = 2;

    for (int k = 1; k <= 2; ++k) {
        // Set k is created empty when absent, so the reference taken next is valid and stored
        // definitions can be appended to it.
        if (!TraceHdrsSet.sets.contains(k)) TraceHdrsSet.sets.insert(k, TrHdrDefList());
        TrHdrDefList& set = TraceHdrsSet.sets[k];
        const int n = s.beginReadArray(defArrays[k - 1]);
        for (int i = 0; i < n; ++i) {
            s.setArrayIndex(i);
            TrHdrDef d;
            d.name = s.value("name").toString();
            d.desc = s.value("desc").toString();
            // An absent or unreadable frmt or pos becomes 0, because toInt on such a value gives
            // 0.
            d.fmt = s.value("frmt").toInt();
            d.pos = s.value("pos").toInt();
            // origin 2 marks a definition from the store. SaveRegInfo writes back every definition
            // with a non-zero origin.
            d.origin = 2;
            const QString expr = s.value("expr").toString().trimmed();
            if (!expr.isEmpty()) d.expr.setExprString(expr);
            // A blank name, or one already in the set's index, is dropped. The first definition of
            // a name wins, and a skipped entry's expression is discarded with it.
            if (d.name.trimmed().isEmpty() || set.index.contains(d.name)) continue;
            set.append(d);
        }
        s.endArray();
    }

    // The section view takes both zooms. The header view follows it horizontally and the time axis
    // vertically.
    sectView.zoomX = xs;
    sectView.zoomY = ys;
    hdrsView.zoomX = xs;
    taxisView.zoomY = ys;
    for (GfxView* v : {&sectView, &hdrsView, &taxisView}) {
        v->Preset();
        v->update();
    }

    // The same interval drives the axis and the section; a stored value of 0 or below gives 0.1.
    const double ti = readReal(s, "Ti", 0.1, positive);
    taxis.timeStep = ti;
    taxis.Update();
    sect.timeStep = ti;
    sect.timeLines = readBool(s, "Tl", false);
    sect.Update();

    // These calls come after every field above has been set.
    ArrangeSections();
    FillEdits();
    FillControls();
    // The controls come back as the colour display; a grey one is switched
    // back through its own box.
    if (greyDisplay && sect.DispCol()) ui->ckGray->setChecked(true);
}

void MainWindow::SaveRegInfo()
{
    QSettings s(kOrgName, kAppName);

    s.setValue("mainWindowGeometry", saveGeometry());
    s.setValue("mainWindowState", saveState(0));
    s.setValue("DataDir", DataDir);
    s.setValue("SaveDir", SaveDir);
    s.setValue("TxtHdrDir", TxtHdrDir);
    // The code written here is the one GetRegInfo decodes: 0 when the colour display is off, 2
    // when ckColor is checked, and 1 otherwise.
    s.setValue("DispCol", sect.DispCol() ? (ui->ckColor->isChecked() ? 2 : 1) : 0);
    s.setValue("DispWig", sect.DispWig());
    s.setValue("WFill", sect.WFill());
    s.setValue("Gc", sect.Gc());
    s.setValue("Gw", sect.Gw());
    s.setValue("Filt", ui->ckFilt->isChecked());
    s.setValue("Agc", ui->ckAgc->isChecked());
    s.setValue("Norm", ui->ckNorm->isChecked());
    s.setValue("Rev", ui->rbDirRev->isChecked());
    s.setValue("Dly", ui->ckDly->isChecked());
    s.setValue("F1", F1);
    s.setValue("F2", F2);
    s.setValue("F3", F3);
    s.setValue("F4", F4);
    s.setValue("AgcW", AgcW);
    // Only the section view's zooms are stored; on the next start the header and axis views take
    // theirs from these.
    s.setValue("Xs", sectView.zoomX);
    s.setValue("Ys", sectView.zoomY);

    for (int k = 1; k <= 2; ++k) writeNames(s, tabArrays[k - 1], hdrsTabSet.lists.value(k));
    for (int k = 1; k <= 2; ++k) writeNames(s, axArrays[k - 1], hdrsAxSet.lists.value(k));
    for (int k = 1; k <= 2; ++k) {
        const char* array = defArrays[k - 1];
        s.remove(array);
        s.beginWriteArray(array);
        // i counts only the entries actually written, so skipped origin 0 definitions leave no
        // gaps in the array indices.
        int i = 0;
        const auto set = TraceHdrsSet.sets.constFind(k);
        if (set != TraceHdrsSet.sets.constEnd()) {
            for (const TrHdrDef& d : set->list) {
                // origin 0 definitions are never stored; the reader marks everything it loads as
                // origin 2.
                if (d.origin == 0) continue;
                s.setArrayIndex(i++);
                s.setValue("name", d.name);
                s.setValue("desc", d.desc);
                s.setValue("frmt", d.fmt);
                s.setValue("pos", d.pos);
                s.setValue("expr", d.expr.ExprString());
            }
        }
        s.endArray();
    }

    s.setValue("Ti", taxis.timeStep);
    s.setValue("Tl", sect.timeLines);
}
