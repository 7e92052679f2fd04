// Settings: first-run defaults, round trips through two windows built one
// after the other, and values the display cannot use.
#include "windowtest.h"

#include "hdrdef.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <limits>

using wt::WindowTest;

namespace {

// TearDown and restart both call dropUserDefs after the window is gone. The definitions test
// expects a single CDPnew after a restart, not two, which this order makes possible.
class SettingsTest : public WindowTest {
protected:
    void TearDown() override
    {
        WindowTest::TearDown();
        dropUserDefs();
    }

    // Closes the window, writing the settings, and builds a new one.
    MainWindow* restart()
    {
        closeWindow();
        dropUserDefs();
        return build();
    }

    // Writes straight into the store the window reads at build, standing in for what an earlier
    // run left.
    void store(const QString& key, const QVariant& v)
    {
        QSettings s("Drovak", "Tarnwick");
        s.setValue(key, v);
    }

    // Reads what the window wrote when it closed.
    QVariant stored(const QString& key)
    {
        QSettings s("Drovak", "Tarnwick");
        return s.value(key);
    }

    // QAbstractButton covers both the check boxes and the radio buttons asked about.
    bool checked(const char* name) { return child<QAbstractButton>(name)->isChecked(); }

    // Counts the definitions named name in set key that have a non-zero origin. Built-in
    // definitions have origin 0, so a built-in CDP counts 0. The origin of the last match is
    // written back through origin.
    int userDefs(int key, const QString& name, int* origin = nullptr)
    {
        const TrHdrDefList& set = TraceHdrsSet.sets[key];
        int n = 0;
        for (const TrHdrDef& d : set.list)
            if (d.name == name && d.origin != 0) {
                ++n;
                if (origin) *origin = d.origin;
            }
        return n;
    }
};

} // namespace

TEST_F(SettingsTest, FirstRunDefaults)
{
    build();
    EXPECT_EQ(probe.DataDir(), QDir::homePath());
    EXPECT_TRUE(probe.sect().DispCol());
    EXPECT_TRUE(checked("ckColor"));
    EXPECT_FALSE(checked("ckGray"));
    EXPECT_FALSE(probe.sect().DispWig());
    // A fill mode of -1 is the first-run default; the fallback test expects it again after a
    // stored 7.
    EXPECT_EQ(probe.sect().WFill(), -1);
    EXPECT_DOUBLE_EQ(probe.sect().Gc(), 1.0);
    EXPECT_DOUBLE_EQ(probe.sect().Gw(), 1.0);
    EXPECT_TRUE(checked("ckNorm"));
    EXPECT_FALSE(checked("ckFilt"));
    EXPECT_FALSE(checked("ckAgc"));
    EXPECT_FALSE(checked("ckDly"));
    EXPECT_TRUE(checked("rbDirNorm"));
    // The five entries are F1-F4 and the AGC window, in that order.
    EXPECT_EQ(QList<double>({probe.F1(), probe.F2(), probe.F3(), probe.F4(), probe.AgcW()}), QList<double>({10, 20, 500, 1000, 1000}));
    EXPECT_DOUBLE_EQ(form.sectView->zoomX, 1.0);
    EXPECT_DOUBLE_EQ(form.sectView->zoomY, 1.0);
    EXPECT_TRUE(probe.hdrsTabSet().lists.value(1).isEmpty());
    EXPECT_TRUE(probe.hdrsTabSet().lists.value(2).isEmpty());
    EXPECT_EQ(probe.hdrsAxSet().lists.value(1), QStringList({"Trace #"}));
    EXPECT_EQ(probe.hdrsAxSet().lists.value(2), QStringList({"Trace #"}));
    // Set 2 is the current set at first run.
    EXPECT_EQ(probe.hdrsAxSet().curKey, 2);
    EXPECT_EQ(userDefs(1, "CDP") + userDefs(2, "CDP"), 0);
    // The time step starts at 0.1. A value of 250 typed in the axis dialog reads back as 0.25
    // after a restart.
    EXPECT_DOUBLE_EQ(probe.taxis().timeStep, 0.1);
    EXPECT_DOUBLE_EQ(probe.sect().timeStep, 0.1);
    EXPECT_FALSE(probe.sect().timeLines);
}

TEST_F(SettingsTest, ValuesSurviveARestart)
{
    // What no control sets without a file open, as an earlier run left it.
    store("Gw", 3.0);
    store("Gc", 0.5);
    store("Xs", 1.75);
    store("Ys", 0.5);
    store("TxtHdrDir", data + "/txt");
    store("SaveDir", data + "/out");
    // Stored name lists for the tab and for the axis bands.
    rememberNames("SgyHdrsTab", {"CDP", "offset"});
    rememberNames("SgyHdrsAx", {});  // an empty band list
    MainWindow* w = build();
    ASSERT_TRUE(showAtFormSize(w));
    EXPECT_DOUBLE_EQ(probe.sect().Gw(), 3.0);
    EXPECT_DOUBLE_EQ(probe.sect().Gc(), 0.5);
    // After the restart F2 reads 2.5 and AgcW reads 333, matching the second and fifth entries
    // given here.
    setParameters({"10", "2.5", "500", "1000", "333"}, false, false, true);
    QTest::mouseClick(form.axisBtn, Qt::LeftButton);
    ASSERT_TRUE(form.axisDlg->isVisible());
    auto* step = form.axisDlg->findChild<QComboBox*>("dTCbx");
    auto* lines = form.axisDlg->findChild<QCheckBox*>("ckTimLines");
    auto* ok = form.axisDlg->findChild<QPushButton*>("okButton");
    ASSERT_TRUE(step && lines && ok);
    step->setEditText("250");
    if (!lines->isChecked()) QTest::mouseClick(lines, Qt::LeftButton);
    QTest::mouseClick(ok, Qt::LeftButton);
    // Opening the data folder makes it the folder remembered for the next run.
    w->openFolder(data);
    child<QCheckBox>("ckFilt")->click();
    child<QRadioButton>("rbDirRev")->click();
    waitIdle();

    // From here on every value was written at close and read back by a fresh window.
    restart();
    EXPECT_DOUBLE_EQ(probe.F2(), 2.5);
    EXPECT_DOUBLE_EQ(probe.AgcW(), 333);
    EXPECT_DOUBLE_EQ(probe.sect().Gw(), 3.0);
    EXPECT_DOUBLE_EQ(probe.sect().Gc(), 0.5);
    EXPECT_DOUBLE_EQ(probe.taxis().timeStep, 0.25);
    EXPECT_DOUBLE_EQ(probe.sect().timeStep, 0.25);
    EXPECT_TRUE(probe.sect().timeLines);
    EXPECT_DOUBLE_EQ(form.sectView->zoomX, 1.75);
    EXPECT_DOUBLE_EQ(form.sectView->zoomY, 0.5);
    // The stored zoom also applies to the header view and the time axis.
    EXPECT_DOUBLE_EQ(form.hdrsView->zoomX, 1.75);
    EXPECT_DOUBLE_EQ(form.taxisView->zoomY, 0.5);
    EXPECT_EQ(probe.TxtHdrDir(), data + "/txt");
    EXPECT_EQ(probe.SaveDir(), data + "/out");
    EXPECT_EQ(probe.DataDir(), data);
    EXPECT_TRUE(checked("ckFilt"));
    EXPECT_TRUE(checked("rbDirRev"));
    EXPECT_EQ(probe.hdrsTabSet().lists.value(1), QStringList({"CDP", "offset"}));
    // The stored empty band list reads back as the default "Trace #".
    EXPECT_EQ(probe.hdrsAxSet().lists.value(1), QStringList({"Trace #"}));
}

TEST_F(SettingsTest, DisplayModesSurviveARestart)
{
    struct Case {
        const char* what;
        bool col;
        bool grey;
        bool wig;
        // storedCol is the code expected in DispCol after the close: 1 for grey, 2 for colour, 0
        // for no variable density.
        int storedCol;
    } cases[] = {
        {"grey", true, true, false, 1},
        {"colour", true, false, false, 2},
        {"wiggles only", false, false, true, 0},
        {"grey and wiggles", true, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        QCheckBox* grey = child<QCheckBox>("ckGray");
        QCheckBox* colour = child<QCheckBox>("ckColor");
        QCheckBox* wig = child<QCheckBox>("ckWiggle");
        // The user's clicks, from whatever the run before left.
        if (wig->isChecked() != c.wig) wig->click();
        // Grey or colour is clicked only when it is not already on. With no variable density, both
        // are clicked off.
        if (c.col && c.grey && !grey->isChecked()) grey->click();
        if (c.col && !c.grey && !colour->isChecked()) colour->click();
        for (QCheckBox* b : {grey, colour})
            if (!c.col && b->isChecked()) b->click();
        ASSERT_EQ(probe.sect().DispCol(), c.col);
        ASSERT_EQ(probe.sect().DispWig(), c.wig);
        ASSERT_EQ(grey->isChecked(), c.col && c.grey);
        ASSERT_EQ(colour->isChecked(), c.col && !c.grey);
        // Closing writes the settings, so the stored codes can be read right after.
        closeWindow();
        EXPECT_EQ(stored("DispCol").toInt(), c.storedCol);
        EXPECT_EQ(stored("DispWig").toBool(), c.wig);

        // A second window built from those settings shows the same modes.
        build();
        EXPECT_EQ(probe.sect().DispCol(), c.col);
        EXPECT_EQ(probe.sect().DispWig(), c.wig);
        EXPECT_EQ(probe.greyDisplay(), c.col && c.grey);
        EXPECT_EQ(child<QCheckBox>("ckGray")->isChecked(), c.col && c.grey);
        EXPECT_EQ(child<QCheckBox>("ckColor")->isChecked(), c.col && !c.grey);
        EXPECT_EQ(child<QCheckBox>("ckWiggle")->isChecked(), c.wig);
        closeWindow();
    }
}

TEST_F(SettingsTest, StoredCodesOfOtherRuns)
{
    // 2 written by an older run still reads as colour; 0 without wiggles
    // still shows variable density.
    store("DispCol", 2);
    // A stored 2 gives colour, not grey.
    build();
    EXPECT_TRUE(probe.sect().DispCol());
    EXPECT_FALSE(probe.greyDisplay());
    EXPECT_TRUE(checked("ckColor"));
    closeWindow();

    // Code 0 with no wiggles would show nothing, so the window shows grey variable density
    // instead.
    store("DispCol", 0);
    store("DispWig", false);
    build();
    EXPECT_TRUE(probe.sect().DispCol());
    EXPECT_FALSE(probe.sect().DispWig());
    EXPECT_TRUE(probe.greyDisplay());
    EXPECT_TRUE(checked("ckGray"));
}

TEST_F(SettingsTest, ListsAndDefinitionsFromTheStore)
{
    {
        QSettings s("Drovak", "Tarnwick");
        // The tab list is stored with a duplicate CDP. The checks below show that SgyHdrsTab feeds
        // set 1 and CstHdrsAx feeds set 2.
        s.beginWriteArray("SgyHdrsTab");
        const QStringList tab = {"CDP", "offset", "CDP"};
        for (int i = 0; i < tab.size(); ++i) {
            s.setArrayIndex(i);
            s.setValue("ck", tab[i]);
        }
        s.endArray();
        s.beginWriteArray("CstHdrsAx");
        const QStringList ax = {"Tarce#", "Tarce#"};
        for (int i = 0; i < ax.size(); ++i) {
            s.setArrayIndex(i);
            s.setValue("ck", ax[i]);
        }
        s.endArray();
        s.beginWriteArray("SgyHdrsDef");
        // Five stored definitions: one named like a built-in, myField twice, a blank name, and one
        // with an expression. Definition i sits at byte 181+4*i.
        const QStringList names = {"CDP", "myField", "  ", "myField", "myExpr"};
        for (int i = 0; i < names.size(); ++i) {
            s.setArrayIndex(i);
            s.setValue("name", names[i]);
            s.setValue("desc", "d" + QString::number(i));
            s.setValue("frmt", 4);
            s.setValue("pos", 181 + 4 * i);
            s.setValue("expr", names[i] == "myExpr" ? " H(21,4)*2 " : "");
        }
        s.endArray();
    }
    build();
    // The duplicate CDP in the tab list is dropped.
    EXPECT_EQ(probe.hdrsTabSet().lists.value(1), QStringList({"CDP", "offset"}));
    // A stored name is kept as it was written, duplicates included.
    EXPECT_EQ(probe.hdrsAxSet().lists.value(2), QStringList({"Tarce#", "Tarce#"}));
    EXPECT_EQ(probe.hdrsAxSet().lists.value(1), QStringList({"Trace #"}));
    int origin = 0;
    // A stored definition with a built-in's name is not added beside it.
    EXPECT_EQ(userDefs(1, "CDP"), 0);  // the built-in one stays the only one
    EXPECT_EQ(userDefs(1, "myField", &origin), 1);
    // Definitions read from the settings get origin 2.
    EXPECT_EQ(origin, 2);
    const TrHdrDefList& set = TraceHdrsSet.sets[1];
    ASSERT_TRUE(set.index.contains("myExpr"));
    // The stored expression reads back without its surrounding spaces.
    EXPECT_EQ(set.list[set.index["myExpr"]].expr.ExprString(), "H(21,4)*2");
    // 185 = 181+4*1, so the first myField is kept over the later one at 193.
    EXPECT_EQ(set.list[set.index["myField"]].pos, 185);

    // A definition made in the editor this run is written and read back as
    // one from the settings; built-in ones are never written.
    TrHdrDef mine("CDPnew", "made here", 4, 201, true);
    // Origin 1 marks a definition made this run; after the restart it reads back with origin 2.
    mine.origin = 1;
    TraceHdrsSet.sets[2].append(mine);
    restart();
    EXPECT_EQ(userDefs(2, "CDPnew", &origin), 1);
    EXPECT_EQ(origin, 2);
    QSettings s("Drovak", "Tarnwick");
    // Of the five entries stored under SgyHdrsDef, only two are there after the close.
    const int n = s.beginReadArray("SgyHdrsDef");
    EXPECT_EQ(n, 2);
    s.endArray();
}

TEST_F(SettingsTest, UnusableValuesFallBackToDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each stored value is unusable: a negative or NaN zoom, a zero time step, a fill mode of 7,
    // text where numbers belong, and a negative or zero gain or AGC window.
    store("Xs", -2.0);
    store("Ys", nan);
    store("Ti", 0);
    store("WFill", 7);
    store("Gc", "loud");
    store("Gw", -1);
    store("F3", "x");
    store("AgcW", 0);
    store("Norm", "perhaps");
    store("DispCol", "grey");
    build();
    EXPECT_DOUBLE_EQ(form.sectView->zoomX, 1.0);
    EXPECT_DOUBLE_EQ(form.sectView->zoomY, 1.0);
    EXPECT_DOUBLE_EQ(probe.taxis().timeStep, 0.1);
    EXPECT_EQ(probe.sect().WFill(), -1);
    EXPECT_DOUBLE_EQ(probe.sect().Gc(), 1.0);
    EXPECT_DOUBLE_EQ(probe.sect().Gw(), 1.0);
    EXPECT_DOUBLE_EQ(probe.F3(), 500);
    EXPECT_DOUBLE_EQ(probe.AgcW(), 1000);
    EXPECT_TRUE(checked("ckNorm"));
    // The text "grey" for DispCol gives colour, as with no stored value.
    EXPECT_TRUE(probe.sect().DispCol());
    EXPECT_FALSE(probe.greyDisplay());
}

TEST_F(SettingsTest, NormalisationWinsOverAgc)
{
    // Both are stored on; the window keeps normalisation and turns AGC off.
    store("Agc", true);
    store("Norm", true);
    build();
    EXPECT_TRUE(checked("ckNorm"));
    EXPECT_FALSE(checked("ckAgc"));
}
