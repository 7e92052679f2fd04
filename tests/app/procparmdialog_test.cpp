// The processing parameters dialog driven as a user would: the exclusive
// switches, the single-precision reading of the five values, and the three
// buttons.
#include "procparmdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "dlgtest.h"

using namespace dlgtest;

namespace {

// Object names of the five value edits; index k here pairs with the k-th pointer in field(), so
// edit(2) shows F3 and edit(4) shows agcWin.
const char* const kEdits[5] = {"edF1", "edF2", "edF3", "edF4", "edAgcw"};

class ProcParmTest : public ::testing::Test {
protected:
    // Known values before any show: all switches off and F1..F4, agcWin at 5, 10, 60, 80, 500. The
    // spy counts changedEvent, the signal by which tests tell whether Apply or OK took the values.
    void SetUp() override
    {
        dlg = buildQuietly<ProcParmDialog>();
        dlg->F1 = 5;
        dlg->F2 = 10;
        dlg->F3 = 60;
        dlg->F4 = 80;
        dlg->agcWin = 500;
        dlg->useFilter = false;
        dlg->useAgc = false;
        dlg->useNorm = false;
        spy = std::make_unique<QSignalSpy>(dlg.get(), &ProcParmDialog::changedEvent);
    }
    QLineEdit* edit(int k) { return child<QLineEdit>(dlg.get(), kEdits[k]); }
    QCheckBox* box(const char* name) { return child<QCheckBox>(dlg.get(), name); }
    QPushButton* button(const char* name) { return child<QPushButton>(dlg.get(), name); }
    // k must be 0..4, in kEdits' order; nothing checks the range.
    double field(int k)
    {
        const double* f[5] = {&dlg->F1, &dlg->F2, &dlg->F3, &dlg->F4, &dlg->agcWin};
        return *f[k];
    }

    std::unique_ptr<ProcParmDialog> dlg;
    std::unique_ptr<QSignalSpy> spy;
};

// Properties of the form as laid out, down to label fonts and the filter picture compared pixel
// for pixel with the resource image.
TEST_F(ProcParmTest, FormAsBuilt)
{
    EXPECT_EQ(dlg->windowTitle(), "Processing Parameters");
    EXPECT_EQ(dlg->size(), QSize(335, 345));
    EXPECT_EQ(dlg->maximumSize(), QSize(360, 345));
    EXPECT_EQ(box("ckFilt")->text(), "Use Filter");
    EXPECT_EQ(box("ckAgc")->text(), "Use AGC");
    EXPECT_EQ(box("ckNorm")->text(), "Use Normalization");
    EXPECT_EQ(button("okButton")->text(), "OK");
    EXPECT_EQ(button("applyButton")->text(), "Apply");
    EXPECT_EQ(button("closeButton")->text(), "Close");
    EXPECT_EQ(child<QLabel>(dlg.get(), "label_10")->text(), "Window Length");
    EXPECT_EQ(child<QLabel>(dlg.get(), "label_6")->text(), "F3");
    EXPECT_EQ(child<QLabel>(dlg.get(), "label_6")->font().pointSize(), 10);
    EXPECT_EQ(child<QLabel>(dlg.get(), "label_7")->font().pointSize(), 8);
    EXPECT_EQ(edit(4)->minimumWidth(), 72);
    const QPixmap filt = child<QLabel>(dlg.get(), "label")->pixmap();
    ASSERT_FALSE(filt.isNull());
    EXPECT_EQ(filt.toImage(), QPixmap(":/images/Filt.png").toImage());
    showQuietly(dlg.get());
}

// With both AGC and normalisation asked for, AGC is shown and normalisation is dropped, in the box
// and in useNorm itself: {true, true, false} shows AGC checked, Norm unchecked and leaves useNorm
// false. The filter switch is shown as given.
TEST_F(ProcParmTest, ShowTakesTheCallersValuesAgcWinsOverNormalisation)
{
    struct Case {
        bool agc, norm, filt;
        bool shownAgc, shownNorm;
    } cases[] = {
        {false, false, false, false, false}, {true, false, true, true, false}, {false, true, false, false, true},
        {true, true, false, true, false},    {true, true, true, true, false},
    };
    for (const Case& c : cases) {
        dlg->useAgc = c.agc;
        dlg->useNorm = c.norm;
        dlg->useFilter = c.filt;
        // The single nearest 333.33, which must show as "333.33" rather than its full double
        // digits.
        dlg->F3 = 333.329986572265625;
        dlg->show();
        SCOPED_TRACE(testing::Message() << c.agc << c.norm << c.filt);
        EXPECT_EQ(box("ckAgc")->isChecked(), c.shownAgc);
        EXPECT_EQ(box("ckNorm")->isChecked(), c.shownNorm);
        EXPECT_EQ(box("ckFilt")->isChecked(), c.filt);
        EXPECT_EQ(dlg->useNorm, c.shownNorm);
        EXPECT_EQ(edit(0)->text(), "5");
        EXPECT_EQ(edit(2)->text(), "333.33");
        EXPECT_EQ(edit(4)->text(), "500");
    }
    // show() only loads the fields into the form; it never emits changedEvent.
    EXPECT_EQ(spy->count(), 0);
}

// Checking Norm unchecks AGC and the other way round; the filter box stays as it was. Apply then
// emits once and copies the switches: AGC on, Norm off, and Filter off because ckFilt was clicked
// from its shown true.
TEST_F(ProcParmTest, AgcAndNormalisationExcludeEachOtherFilterIndependent)
{
    dlg->useFilter = true;
    dlg->show();
    click(box("ckAgc"));
    EXPECT_TRUE(box("ckAgc")->isChecked());
    click(box("ckNorm"));
    EXPECT_TRUE(box("ckNorm")->isChecked());
    EXPECT_FALSE(box("ckAgc")->isChecked());
    click(box("ckAgc"));
    EXPECT_TRUE(box("ckAgc")->isChecked());
    EXPECT_FALSE(box("ckNorm")->isChecked());
    EXPECT_TRUE(box("ckFilt")->isChecked());
    click(box("ckFilt"));
    EXPECT_TRUE(box("ckAgc")->isChecked());
    click(button("applyButton"));
    EXPECT_EQ(spy->count(), 1);
    EXPECT_TRUE(dlg->useAgc);
    EXPECT_FALSE(dlg->useNorm);
    EXPECT_FALSE(dlg->useFilter);
}

// Every value goes through single precision; what does not read as a finite
// single blocks Apply and leaves 0 in its field.
TEST_F(ProcParmTest, ValuesReadInSinglePrecision)
{
    // A case's typed text goes into edit field; reads tells whether Apply accepts it, stored is
    // what the field then holds, shown is what the edit then says. 16777217 is 2^24 + 1, which a
    // single cannot hold, so it stores 16777216 and shows "1.67772e+07"; 1e39 lies above the
    // single range and fails like "", "abc", "inf", "-inf" and "nan".
    struct Case {
        int field;
        const char* typed;
        bool reads;
        double stored;
        const char* shown;
    } cases[] = {
        {2, "333.33", true, 333.329986572265625, "333.33"},
        {0, "16777217", true, 16777216.0, "1.67772e+07"},
        {4, "0.1", true, double(0.1f), "0.1"},
        {3, "-20", true, -20.0, "-20"},
        {1, "3.4e38", true, double(3.4e38f), "3.4e+38"},
        {2, "1e39", false, 0.0, nullptr},
        {4, "1e39", false, 0.0, nullptr},
        {1, "", false, 0.0, nullptr},
        {0, "abc", false, 0.0, nullptr},
        {3, "inf", false, 0.0, nullptr},
        {2, "-inf", false, 0.0, nullptr},
        {4, "nan", false, 0.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Reset on each pass, since a failing case leaves 0 in its field.
        dlg->F1 = 5;
        dlg->F2 = 10;
        dlg->F3 = 60;
        dlg->F4 = 80;
        dlg->agcWin = 500;
        dlg->show();
        spy->clear();
        typeLine(edit(c.field), c.typed);
        click(button("applyButton"));
        EXPECT_EQ(spy->count(), c.reads ? 1 : 0);
        EXPECT_EQ(field(c.field), c.stored);
        // A read value is written back in its single-precision form; a rejected one leaves the
        // typed text in place.
        EXPECT_EQ(edit(c.field)->text(), c.reads ? QString(c.shown) : QString(c.typed));
        // The other fields are stored all the same.
        const double others[5] = {5, 10, 60, 80, 500};
        for (int k = 0; k < 5; ++k) {
            if (k != c.field) {
                EXPECT_EQ(field(k), others[k]) << k;
            }
        }
        // Apply never hides the dialog, whether or not the values read.
        EXPECT_TRUE(dlg->isVisible());
    }
}

// OK with a bad field emits nothing and keeps the dialog open; once the text reads, OK emits once,
// hides the dialog and stores 12.5, which a single holds exactly.
TEST_F(ProcParmTest, OkWithABadFieldStaysOpenThenClosesOnceFixed)
{
    dlg->show();
    typeLine(edit(1), "12a");
    click(button("okButton"));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(spy->count(), 0);
    typeLine(edit(1), "12.5");
    click(button("okButton"));
    EXPECT_EQ(spy->count(), 1);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->F2, 12.5);
}

// Close hides the dialog without reading the form: F1 stays 5, useNorm stays false. The next
// show() reloads the edit and the box from those fields, dropping what was typed.
TEST_F(ProcParmTest, CloseReadsNothingAndShowForgetsTypedValues)
{
    dlg->show();
    typeLine(edit(0), "7");
    click(box("ckNorm"));
    click(button("closeButton"));
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(dlg->F1, 5.0);
    EXPECT_FALSE(dlg->useNorm);
    dlg->show();
    EXPECT_EQ(edit(0)->text(), "5");
    EXPECT_FALSE(box("ckNorm")->isChecked());
}

} // namespace
