// Settings: first-run defaults, round trips through two windows built one
// after the other, and values the display cannot use.
#include "windowtest.h"

#include "hdrdef.h"

#include <QCheckBox>
#include <QRadioButton>

#include <cmath>
#include <limits>

using wt::WindowTest;

namespace {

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

    void store(const QString& key, const QVariant& v)
    {
        QSettings s("Drovak", "Tarnwick");
        s.setValue(key, v);
    }

    QVariant stored(const QString& key)
    {
        QSettings s("Drovak", "Tarnwick");
        return s.value(key);
    }

    bool checked(const char* name) { return child<QAbstractButton>(name)->isChecked(); }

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
    MainWindow* w = build();
    EXPECT_EQ(w->DataDir, QDir::homePath());
    EXPECT_TRUE(w->sect.DispCol());
    EXPECT_TRUE(checked("ckColor"));
    EXPECT_FALSE(checked("ckGray"));
    EXPECT_FALSE(w->sect.DispWig());
    EXPECT_EQ(w->sect.WFill(), -1);
    EXPECT_DOUBLE_EQ(w->sect.Gc(), 1.0);
    EXPECT_DOUBLE_EQ(w->sect.Gw(), 1.0);
    EXPECT_TRUE(checked("ckNorm"));
    EXPECT_FALSE(checked("ckFilt"));
    EXPECT_FALSE(checked("ckAgc"));
    EXPECT_FALSE(checked("ckDly"));
    EXPECT_TRUE(checked("rbDirNorm"));
    EXPECT_EQ(QList<double>({w->F1, w->F2, w->F3, w->F4, w->AgcW}), QList<double>({10, 20, 500, 1000, 1000}));
    EXPECT_DOUBLE_EQ(w->sectView.zoomX, 1.0);
    EXPECT_DOUBLE_EQ(w->sectView.zoomY, 1.0);
    EXPECT_TRUE(w->hdrsTabSet.lists.value(1).isEmpty());
    EXPECT_TRUE(w->hdrsTabSet.lists.value(2).isEmpty());
    EXPECT_EQ(w->hdrsAxSet.lists.value(1), QStringList({"Trace #"}));
    EXPECT_EQ(w->hdrsAxSet.lists.value(2), QStringList({"Trace #"}));
    EXPECT_EQ(w->hdrsAxSet.curKey, 2);
    EXPECT_EQ(userDefs(1, "CDP") + userDefs(2, "CDP"), 0);
    EXPECT_DOUBLE_EQ(w->taxis.timeStep, 0.1);
    EXPECT_DOUBLE_EQ(w->sect.timeStep, 0.1);
    EXPECT_FALSE(w->sect.timeLines);
}

TEST_F(SettingsTest, ValuesSurviveARestart)
{
    MainWindow* w = build();
    w->F2 = 2.5;
    w->AgcW = 333;
    w->sect.setGw(3.0);
    w->sect.setGc(0.5);
    w->taxis.timeStep = 0.25;
    w->sect.timeLines = true;
    w->sectView.zoomX = 1.75;
    w->sectView.zoomY = 0.5;
    w->TxtHdrDir = data + "/txt";
    w->SaveDir = data + "/out";
    w->ChangeDataDir(data, "");
    child<QCheckBox>("ckFilt")->setChecked(true);
    child<QRadioButton>("rbDirRev")->setChecked(true);
    w->hdrsTabSet.lists[1] = CkList({"CDP", "offset"});
    w->hdrsAxSet.lists[1] = CkList();  // an empty band list
    waitIdle();

    w = restart();
    EXPECT_DOUBLE_EQ(w->F2, 2.5);
    EXPECT_DOUBLE_EQ(w->AgcW, 333);
    EXPECT_DOUBLE_EQ(w->sect.Gw(), 3.0);
    EXPECT_DOUBLE_EQ(w->sect.Gc(), 0.5);
    EXPECT_DOUBLE_EQ(w->taxis.timeStep, 0.25);
    EXPECT_DOUBLE_EQ(w->sect.timeStep, 0.25);
    EXPECT_TRUE(w->sect.timeLines);
    EXPECT_DOUBLE_EQ(w->sectView.zoomX, 1.75);
    EXPECT_DOUBLE_EQ(w->sectView.zoomY, 0.5);
    EXPECT_DOUBLE_EQ(w->hdrsView.zoomX, 1.75);
    EXPECT_DOUBLE_EQ(w->taxisView.zoomY, 0.5);
    EXPECT_EQ(w->TxtHdrDir, data + "/txt");
    EXPECT_EQ(w->SaveDir, data + "/out");
    EXPECT_EQ(w->DataDir, data);
    EXPECT_TRUE(checked("ckFilt"));
    EXPECT_TRUE(checked("rbDirRev"));
    EXPECT_EQ(w->hdrsTabSet.lists.value(1), QStringList({"CDP", "offset"}));
    EXPECT_EQ(w->hdrsAxSet.lists.value(1), QStringList({"Trace #"}));
}

TEST_F(SettingsTest, DisplayModesSurviveARestart)
{
    struct Case {
        const char* what;
        bool col;
        bool grey;
        bool wig;
        int storedCol;
    } cases[] = {
        {"grey", true, true, false, 1},
        {"colour", true, false, false, 2},
        {"wiggles only", false, false, true, 0},
        {"grey and wiggles", true, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindow* w = build();
        QCheckBox* grey = child<QCheckBox>("ckGray");
        QCheckBox* colour = child<QCheckBox>("ckColor");
        QCheckBox* wig = child<QCheckBox>("ckWiggle");
        // What the user's clicks leave: the section and the boxes agree.
        w->sect.setDispCol(c.col);
        w->sect.setDispWig(c.wig);
        grey->setChecked(c.col && c.grey);
        colour->setChecked(c.col && !c.grey);
        wig->setChecked(c.wig);
        w->sect.setDispCol(c.col);
        w->sect.setDispWig(c.wig);
        closeWindow();
        EXPECT_EQ(stored("DispCol").toInt(), c.storedCol);
        EXPECT_EQ(stored("DispWig").toBool(), c.wig);

        w = build();
        EXPECT_EQ(w->sect.DispCol(), c.col);
        EXPECT_EQ(w->sect.DispWig(), c.wig);
        EXPECT_EQ(w->greyDisplay, c.col && c.grey);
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
    MainWindow* w = build();
    EXPECT_TRUE(w->sect.DispCol());
    EXPECT_FALSE(w->greyDisplay);
    EXPECT_TRUE(checked("ckColor"));
    closeWindow();

    store("DispCol", 0);
    store("DispWig", false);
    w = build();
    EXPECT_TRUE(w->sect.DispCol());
    EXPECT_FALSE(w->sect.DispWig());
    EXPECT_TRUE(w->greyDisplay);
    EXPECT_TRUE(checked("ckGray"));
}

TEST_F(SettingsTest, ListsAndDefinitionsFromTheStore)
{
    {
        QSettings s("Drovak", "Tarnwick");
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
    MainWindow* w = build();
    EXPECT_EQ(w->hdrsTabSet.lists.value(1), QStringList({"CDP", "offset"}));
    // A stored name is kept as it was written, duplicates included.
    EXPECT_EQ(w->hdrsAxSet.lists.value(2), QStringList({"Tarce#", "Tarce#"}));
    EXPECT_EQ(w->hdrsAxSet.lists.value(1), QStringList({"Trace #"}));
    int origin = 0;
    EXPECT_EQ(userDefs(1, "CDP"), 0);  // the built-in one stays the only one
    EXPECT_EQ(userDefs(1, "myField", &origin), 1);
    EXPECT_EQ(origin, 2);
    const TrHdrDefList& set = TraceHdrsSet.sets[1];
    ASSERT_TRUE(set.index.contains("myExpr"));
    EXPECT_EQ(set.list[set.index["myExpr"]].expr.ExprString(), "H(21,4)*2");
    EXPECT_EQ(set.list[set.index["myField"]].pos, 185);

    // A definition made in the editor this run is written and read back as
    // one from the settings; built-in ones are never written.
    TrHdrDef mine("CDPnew", "made here", 4, 201, true);
    mine.origin = 1;
    TraceHdrsSet.sets[2].append(mine);
    w = restart();
    EXPECT_EQ(userDefs(2, "CDPnew", &origin), 1);
    EXPECT_EQ(origin, 2);
    QSettings s("Drovak", "Tarnwick");
    const int n = s.beginReadArray("SgyHdrsDef");
    EXPECT_EQ(n, 2);
    s.endArray();
}

TEST_F(SettingsTest, UnusableValuesFallBackToDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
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
    MainWindow* w = build();
    EXPECT_DOUBLE_EQ(w->sectView.zoomX, 1.0);
    EXPECT_DOUBLE_EQ(w->sectView.zoomY, 1.0);
    EXPECT_DOUBLE_EQ(w->taxis.timeStep, 0.1);
    EXPECT_EQ(w->sect.WFill(), -1);
    EXPECT_DOUBLE_EQ(w->sect.Gc(), 1.0);
    EXPECT_DOUBLE_EQ(w->sect.Gw(), 1.0);
    EXPECT_DOUBLE_EQ(w->F3, 500);
    EXPECT_DOUBLE_EQ(w->AgcW, 1000);
    EXPECT_TRUE(checked("ckNorm"));
    EXPECT_TRUE(w->sect.DispCol());
    EXPECT_FALSE(w->greyDisplay);
}

TEST_F(SettingsTest, NormalisationWinsOverAgc)
{
    store("Agc", true);
    store("Norm", true);
    build();
    EXPECT_TRUE(checked("ckNorm"));
    EXPECT_FALSE(checked("ckAgc"));
}
