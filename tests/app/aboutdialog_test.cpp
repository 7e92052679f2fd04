// The About box: its texts as shown and its OK button.
#include "aboutdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

#include "dlgtest.h"

using namespace dlgtest;

namespace {

// Parses the label's rich text into a document, so the test compares the plain text a reader sees,
// free of markup.
QString shownText(const QLabel* l)
{
    QTextDocument doc;
    doc.setHtml(l->text());
    return doc.toPlainText();
}

TEST(AboutDialogTest, TextsAsShown)
{
    auto dlg = buildQuietly<AboutDialog>();
    EXPECT_EQ(dlg->windowTitle(), "Dialog");
    EXPECT_EQ(dlg->size(), QSize(387, 228));

    // The raw rich text is checked for the filled-in revision with no format placeholder left, and
    // the plain text for the line as read.
    QLabel* rev = child<QLabel>(dlg.get(), "label_rev");
    // The line keeps its trailing blank inside the rich text.
    EXPECT_TRUE(rev->text().contains(">Rev: 3.0 alpha.37 (build: Mar 12 2021) </span>")) << rev->text().toStdString();
    EXPECT_FALSE(rev->text().contains("%s"));
    // The plain text is trimmed because it keeps the trailing blank that the raw span holds.
    EXPECT_EQ(shownText(rev).trimmed(), "Rev: 3.0 alpha.37 (build: Mar 12 2021)");
    EXPECT_TRUE(rev->text().contains("font-size:12pt"));
    EXPECT_TRUE(rev->text().contains("align=\"center\""));
    EXPECT_EQ(rev->font().pointSize(), 10);
    EXPECT_TRUE(rev->hasScaledContents());

    QLabel* name = child<QLabel>(dlg.get(), "label_3");
    EXPECT_EQ(shownText(name), "Vemlor\nSEG-Y Viewer");
    EXPECT_TRUE(name->text().contains("font-size:22pt; font-weight:600; color:#00007f;\">Vemlor<"));
    EXPECT_TRUE(name->text().contains("font-size:12pt; font-weight:600; color:#00007f;\">SEG-Y Viewer<"));

    QLabel* icon = child<QLabel>(dlg.get(), "label_2");
    EXPECT_EQ(icon->minimumSize(), QSize(48, 48));
    EXPECT_EQ(icon->maximumSize(), QSize(48, 48));
    // The pixmap must exist before it is compared with the resource image.
    ASSERT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(icon->pixmap().toImage(), QPixmap(":/images/Tarnwick.png").toImage());
    EXPECT_EQ(child<QLabel>(dlg.get(), "label")->alignment(), Qt::AlignCenter);
}

TEST(AboutDialogTest, OkCloses)
{
    // With the single OK button, one click must hide the dialog and leave Accepted as its result.
    auto dlg = buildQuietly<AboutDialog>();
    dlg->show();
    QDialogButtonBox* box = child<QDialogButtonBox>(dlg.get(), "buttonBox");
    ASSERT_EQ(box->buttons().size(), 1);
    QPushButton* ok = box->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    click(ok);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

} // namespace
