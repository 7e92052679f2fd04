// Every label, button and group-box title of the window and of its dialogs
// reads whole at the window's design size with the platform's default font:
// each text fits the place its widget's style draws it in. The pages are
// walked as a user reaches them (tabs clicked, dialogs opened from the
// menus, the Reset and Update buttons brought up by an edit).
#include "windowtest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTextDocument>

namespace {

// A button's or title's text as drawn: "&" marks a mnemonic, "&&" is one "&".
QString shown(QString text)
{
    text.replace("&&", QString(QChar(0xE000)));
    text.remove('&');
    text.replace(QChar(0xE000), "&");
    return text;
}

// Pixels the widest line of text takes, a fraction of one counted whole: the
// styles elide or clip a text that overruns by any part of a pixel.
int widest(const QFont& font, const QString& text)
{
    const QFontMetricsF fm(font);
    qreal w = 0;
    for (const QString& line : text.split('\n')) w = std::max(w, fm.horizontalAdvance(line));
    return int(std::ceil(w));
}

struct Fit {
    int needs = 0;  // pixels the text takes
    int room = 0;   // pixels the widget gives it
    QString text;
};

// The room a label draws its text in: inside its frame and contents
// margins, less its margin on both sides and its indent on the aligned one.
Fit labelFit(const QLabel* l)
{
    Fit f;
    f.text = l->text();
    const QFontMetrics fm = l->fontMetrics();
    if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(f.text))) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(f.text);
        f.needs = int(std::ceil(doc.idealWidth()));
    } else if (l->wordWrap()) {
        // A wrapped text breaks between words: its longest word must fit.
        for (const QString& word : f.text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            f.needs = std::max(f.needs, widest(l->font(), word));
    } else {
        f.needs = widest(l->font(), f.text);
    }
    int indent = l->indent();
    if (indent < 0 && l->frameWidth() > 0) indent = fm.horizontalAdvance(QLatin1Char('x')) / 2 - l->margin();
    f.room = l->contentsRect().width() - 2 * l->margin();
    const Qt::Alignment a = l->alignment();
    if (indent > 0 && (a & (Qt::AlignLeft | Qt::AlignRight))) f.room -= indent;
    return f;
}

// The room a button's style gives its label, against the text plus the
// icon beside it.
Fit buttonFit(const QAbstractButton* b)
{
    Fit f;
    f.text = shown(b->text());
    f.needs = widest(b->font(), f.text);
    // The label puts a fixed 4-pixel gap between the icon and the text.
    if (!b->icon().isNull()) f.needs += b->iconSize().width() + 4;
    QStyle* st = b->style();
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (qobject_cast<const QCheckBox*>(b))
        f.room = st->subElementRect(QStyle::SE_CheckBoxContents, &opt, b).width();
    else if (qobject_cast<const QRadioButton*>(b))
        f.room = st->subElementRect(QStyle::SE_RadioButtonContents, &opt, b).width();
    else if (qobject_cast<const QPushButton*>(b))
        f.room = st->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
    else
        // Any other button: what it asks for against what it has.
        f.room = b->width() - (b->sizeHint().width() - f.needs);
    return f;
}

// A group box draws its title from the label's left edge; the title must
// end inside the box.
Fit titleFit(const QGroupBox* g)
{
    Fit f;
    f.text = shown(g->title());
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    f.needs = widest(g->font(), f.text);
    f.room = g->width() - std::max(label.left(), 0);
    return f;
}

// Texts of the shown labels, buttons and titles under root that do not fit,
// one line each.
QStringList cutTexts(QWidget* root)
{
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    QStringList out;
    for (QWidget* w : all) {
        if (!w->isVisible()) continue;
        Fit f;
        if (auto* l = qobject_cast<QLabel*>(w))
            f = labelFit(l);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            f = buttonFit(b);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            f = titleFit(g);
        else
            continue;
        if (f.text.isEmpty() || f.needs <= f.room) continue;
        out << QString("%1 %2 \"%3\": needs %4 px, has %5")
                   .arg(w->metaObject()->className(), w->objectName(), f.text)
                   .arg(f.needs)
                   .arg(f.room);
    }
    return out;
}

void settleLayouts()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Walks every page of every tab widget under root, as clicks on the tabs
// reach them, and collects what does not fit on each.
QStringList cutOnEveryPage(QWidget* root)
{
    QStringList out;
    const auto addNew = [&out](const QStringList& found) {
        for (const QString& s : found)
            if (!out.contains(s)) out << s;
    };
    settleLayouts();
    addNew(cutTexts(root));
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        const int before = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i) || !tabs->isVisible()) continue;
            dlgtest::switchTab(tabs, i);
            settleLayouts();
            addNew(cutTexts(root));
            // Tabs inside this page are walked while it shows.
            for (QTabWidget* inner : tabs->widget(i)->findChildren<QTabWidget*>())
                for (int k = 0; k < inner->count(); ++k) {
                    if (!inner->isTabEnabled(k)) continue;
                    dlgtest::switchTab(inner, k);
                    settleLayouts();
                    addNew(cutTexts(root));
                }
        }
        dlgtest::switchTab(tabs, before);
    }
    return out;
}

class TextFitTest : public wt::WindowTest {
protected:
    // The one dialog shown apart from the window.
    QDialog* shownDialog()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w))
                if (d->isVisible()) return d;
        return nullptr;
    }
};

TEST_F(TextFitTest, EveryTextOfTheWindowAndItsDialogsFitsAtTheDesignSize)
{
    fx::Sgy s;
    s.nt = 20;
    s.ns = 50;
    const QString file = writeSgy("fit.sgy", s);
    MainWindow* w = buildIn(data);
    ASSERT_TRUE(w);
    ASSERT_TRUE(openThroughMenu(file).isEmpty());
    // The window opens whole at its design size: nothing in it asks for more.
    EXPECT_EQ(w->size(), QSize(1282, 702));
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    EXPECT_LE(least.width(), 1282);
    EXPECT_LE(least.height(), 702);

    // The Reset and Update buttons of both header pages show once their
    // header is edited.
    auto* info = child<QTabWidget>("InfoTab");
    auto* fileHdrs = child<QTabWidget>("tabFhdr");
    ASSERT_TRUE(info && fileHdrs);
    dlgtest::switchTab(info, 1);
    dlgtest::switchTab(fileHdrs, 0);
    auto* text = child<QPlainTextEdit>("TxtHdrEdit");
    ASSERT_TRUE(text);
    text->setFocus();
    QTest::keyClicks(text, "x");
    dlgtest::switchTab(fileHdrs, 1);
    auto* binGrid = child<QFrame>("binHdrFrame")->findChild<MyStringTable*>();
    ASSERT_TRUE(binGrid);
    // The job number's value cell, its editor opened by a double click.
    settleLayouts();
    const QModelIndex job = binGrid->QTableView::model()->index(0, 0);
    const QPoint at = binGrid->visualRect(job).center();
    QTest::mouseClick(binGrid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(binGrid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    settleLayouts();
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : binGrid->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    ASSERT_TRUE(editor) << "no editor opened on the job number";
    editor->selectAll();
    QTest::keyClicks(editor, "7");
    QTest::keyClick(editor, Qt::Key_Return);
    settleLayouts();
    EXPECT_FALSE(child<QPushButton>("btnTxtUpd")->isHidden());
    EXPECT_FALSE(child<QPushButton>("btnBinUpd")->isHidden());

    // The Edit row names the search field: every header ticked, the one of
    // the widest name chosen.
    auto* seis = child<QTabWidget>("SeisTab");
    dlgtest::switchTab(seis, 1);
    QTest::mouseClick(child<QPushButton>("btnCkAll"), Qt::LeftButton);
    auto* field = child<QComboBox>("cbSidx");
    auto* named = child<QLabel>("lbElab");
    int wide = 0;
    for (int i = 1; i < field->count(); ++i)
        if (widest(named->font(), field->itemText(i)) > widest(named->font(), field->itemText(wide))) wide = i;
    dlgtest::choose(field, wide);
    ASSERT_EQ(named->text(), field->itemText(wide));
    dlgtest::switchTab(seis, 0);

    const QStringList cutInWindow = cutOnEveryPage(w);
    EXPECT_TRUE(cutInWindow.isEmpty()) << "cut in the window:\n" << cutInWindow.join("\n").toStdString();

    for (const char* action :
         {"actionAxes_Setup", "actionParameters", "actionHeader_Editor", "actionAbout", "actionSave_As"}) {
        child<QAction>(action)->trigger();
        settleLayouts();
        QDialog* d = shownDialog();
        ASSERT_TRUE(d) << action << " showed no dialog";
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        const QStringList cut = cutOnEveryPage(d);
        EXPECT_TRUE(cut.isEmpty()) << "cut in " << d->windowTitle().toStdString() << ":\n"
                                   << cut.join("\n").toStdString();
        d->hide();
        settleLayouts();
    }
}

} // namespace
