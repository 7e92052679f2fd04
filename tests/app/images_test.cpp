// The images compiled into the application: every one that a form, the
// directory list or the zoom cursor names is there, at its size, and shows
// something.
#include <QDir>
#include <QImage>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

namespace {

struct ImageCase {
    const char* file;
    int w, h;
};

// Button and list icons are 24 x 24; the About box shows the application's
// icon at 48 x 48; the filter picture sits beside the processing parameters.
const ImageCase kImages[] = {
    {"Axes.png", 24, 24},      {"ChkAll.png", 24, 24},    {"ChkNon.png", 24, 24},
    {"Dir.png", 24, 24},       {"Ffwd.png", 24, 24},      {"FileSave.png", 24, 24},
    {"Filt.png", 120, 100},    {"FindBkw.png", 24, 24},   {"Findb.png", 24, 24},
    {"FromFile.png", 24, 24},  {"GoBack.png", 24, 24},    {"GoBottom.png", 24, 24},
    {"GoTop.png", 24, 24},     {"Hexp.png", 24, 24},      {"Lexp.png", 24, 24},
    {"Nexp.png", 24, 24},      {"OpenDir.png", 24, 24},   {"OpenFile.png", 24, 24},
    {"Procp.png", 24, 24},     {"Refresh.png", 24, 24},   {"Reset.png", 24, 24},
    {"SStp.png", 24, 24},      {"Tarnwick.png", 48, 48},  {"ToDn.png", 24, 24},
    {"ToLeft.png", 24, 24},    {"ToLeftAll.png", 24, 24}, {"ToRight.png", 24, 24},
    {"ToUp.png", 24, 24},      {"Zh.png", 24, 24},        {"ZoomA.png", 24, 24},
    {"ZoomI.png", 24, 24},     {"ZoomO.png", 24, 24},     {"ZoomP.png", 24, 24},
    {"ZoomW.png", 24, 24},     {"ZoomWCurs.xpm", 32, 32}, {"Zv.png", 24, 24},
    {"add_item.png", 24, 24},  {"cstfile.png", 24, 24},   {"delete_item.png", 24, 24},
    {"edit_hdr.png", 24, 24},  {"segyfile.png", 24, 24},  {"stop.png", 24, 24},
    {"sufile.png", 24, 24},
};

QImage Load(const char* file)
{
    return QImage(QStringLiteral(":/images/") + QLatin1String(file)).convertToFormat(QImage::Format_ARGB32);
}

class ImagesTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImagesTest, LoadsAtItsSizeAndIsNotBlank)
{
    const ImageCase c = GetParam();
    const QImage img = Load(c.file);
    ASSERT_FALSE(img.isNull()) << c.file;
    EXPECT_EQ(img.size(), QSize(c.w, c.h)) << c.file;

    // Something drawn (a good share of solid pixels) and something around it
    // (transparent pixels or more than one colour).
    int solid = 0, clear = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAlpha(p) >= 192) {
                ++solid;
                colours.insert(p);
            } else if (qAlpha(p) == 0) {
                ++clear;
            }
        }
    const int n = img.width() * img.height();
    EXPECT_GE(solid, n / 20) << c.file << ": almost nothing drawn";
    EXPECT_TRUE(clear > 0 || colours.size() > 1) << c.file << ": one flat colour";
}

INSTANTIATE_TEST_SUITE_P(Resources, ImagesTest, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<ImageCase>& info) {
                             return QString::fromLatin1(info.param.file).replace('.', '_').toStdString();
                         });

// No image is left out of the list above, and none is there that it lacks.
TEST(Images, ResourceFolderHoldsExactlyTheNamedImages)
{
    QStringList expected;
    for (const ImageCase& c : kImages) expected << QLatin1String(c.file);
    QStringList present = QDir(QStringLiteral(":/images")).entryList(QDir::Files);
    expected.sort();
    present.sort();
    EXPECT_EQ(present, expected);
}

// A cursor has no half-transparent pixels, and its hot spot (10, 8) is marked
// by the cross in the lens while the lens around it stays see-through.
TEST(Images, ZoomCursorIsCrispAndMarksItsHotSpot)
{
    const QImage img = Load("ZoomWCurs.xpm");
    ASSERT_FALSE(img.isNull());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(img.pixel(x, y));
            ASSERT_TRUE(a == 0 || a == 255) << x << "," << y << " alpha " << a;
        }
    EXPECT_EQ(qAlpha(img.pixel(10, 8)), 255);
    EXPECT_EQ(qGray(img.pixel(10, 8)), 0);
    EXPECT_EQ(qAlpha(img.pixel(8, 10)), 0) << "the lens is not see-through";
}

} // namespace
