#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/ElementList.h"
#include "app/PreviewPicture.h"
#include "app/TreeDicomDir.h"
#include "app/ViewerResources.h"
#include "dicomdir/DicomDir.h"
#include "imaging/Preview.h"
#include "app/ViewerTestSupport.h"

namespace {

constexpr QRgb Grey = qRgb(192, 192, 192);
constexpr QRgb White = qRgb(255, 255, 255);

QImage Rgb(const QImage& picture)
{
    return picture.convertToFormat(QImage::Format_RGB32);
}

// Every item is made first: those of collapsed series are made when the series is expanded.
QTreeWidgetItem* ItemLabelled(MCTreeDicomDir* tree, const QString& label)
{
    tree->CreateAllItems();
    const QList<QTreeWidgetItem*> found = tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.constFirst();
}

// The picture the command-line tool makes of an image file.
QImage CliPreview(const QString& imageFile, const QTemporaryDir& folder)
{
    const QString png = folder.filePath(QStringLiteral("preview.png"));
    QFile::remove(png);
    if (!RunCli({QStringLiteral("preview"), imageFile, png}))
        return {};
    return Rgb(QImage(png));
}

TEST(PreviewPicture, PlaceholderIsGreyWithAWhiteEdgeRightAndBottom)
{
    const QImage placeholder = PlaceholderPicture();
    ASSERT_EQ(placeholder.size(), QSize(PreviewSize, PreviewSize));
    for (int i = 0; i < PreviewSize; ++i) {
        EXPECT_EQ(placeholder.pixel(126, i), White) << i;
        EXPECT_EQ(placeholder.pixel(127, i), White) << i;
        EXPECT_EQ(placeholder.pixel(i, 126), White) << i;
        EXPECT_EQ(placeholder.pixel(i, 127), White) << i;
    }
    for (int y = 0; y < 126; ++y) {
        for (int x = 0; x < 126; ++x)
            ASSERT_EQ(placeholder.pixel(x, y), Grey) << x << "," << y;
    }
}

TEST(PreviewPicture, OutcomesBecomeThePlaceholderABlackSquareOrThePixels)
{
    EXPECT_EQ(PictureOf(PreviewResult{}), PlaceholderPicture());

    PreviewResult black{PreviewOutcome::Black, std::vector<uint8_t>(PreviewSize * PreviewSize * 4, 0), {}};
    QImage square(PreviewSize, PreviewSize, QImage::Format_RGB32);
    square.fill(Qt::black);
    EXPECT_EQ(PictureOf(black), square);

    PreviewResult picture{PreviewOutcome::Picture, std::vector<uint8_t>(PreviewSize * PreviewSize * 4, 0), {}};
    const size_t at = (size_t(5) * PreviewSize + 7) * 4; // (7, 5)
    picture.pixels[at] = 10; // blue
    picture.pixels[at + 1] = 20; // green
    picture.pixels[at + 2] = 30; // red
    const QImage shown = PictureOf(picture);
    EXPECT_EQ(shown.pixel(7, 5), qRgb(30, 20, 10));
    EXPECT_EQ(shown.pixel(5, 7), qRgb(0, 0, 0));

    picture.pixels.resize(100); // not a whole picture: black, never read past the end
    EXPECT_EQ(PictureOf(picture), square);
}

using Preview = ViewerTest;

TEST_F(Preview, StartsWithThePlaceholderAndTheBoxChecked)
{
    EXPECT_TRUE(Dialog().PreviewCheck()->isChecked());
    EXPECT_EQ(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
    EXPECT_EQ(Dialog().PreviewButton()->iconSize(), QSize(PreviewSize, PreviewSize));
    EXPECT_FALSE(Dialog().PreviewButton()->icon().isNull());
}

// Every image of both media, selected in the tree, shows what the command-line tool draws.
TEST_F(Preview, SelectedImageShowsTheSamePictureAsTheCommandLineTool)
{
    QTemporaryDir out;
    for (const QString& medium : {FixtureMedium(), SampleMedium()}) {
        Browse(medium);
        Dialog().Tree()->CreateAllItems();
        int images = 0;
        for (QTreeWidgetItemIterator it(Dialog().Tree()); *it; ++it) {
            const TreeNodeRecord* node = Dialog().Tree()->NodeOf(*it);
            if (!node || node->kind != NodeKind::Image)
                continue;
            SCOPED_TRACE((*it)->text(0).toStdString());
            ++images;
            Dialog().Tree()->setCurrentItem(*it);
            const QImage expected = CliPreview(QString::fromStdU16String(node->image->GetFilePath()), out);
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(Rgb(Dialog().PreviewPicture()), expected);
            EXPECT_NE(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
        }
        EXPECT_EQ(images, medium == FixtureMedium() ? 4 : 36);
    }
}

TEST_F(Preview, OtherNodesShowThePlaceholder)
{
    Browse(FixtureMedium());
    Dialog().Tree()->setCurrentItem(ItemLabelled(Dialog().Tree(), QStringLiteral("Image 0: IMAGES\\IM0001")));
    ASSERT_NE(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
    for (const char* label : {"Series 2:  (OT, 1, IMAGES\\)", "Patient 1: DOE^JANE", "DICOMDIR"}) {
        Dialog().Tree()->setCurrentItem(ItemLabelled(Dialog().Tree(), QString::fromUtf8(label)));
        EXPECT_EQ(Rgb(Dialog().PreviewPicture()), PlaceholderPicture()) << label;
    }
}

TEST_F(Preview, MissingImageFileKeepsThePlaceholderAndListsTheRecord)
{
    Browse(copies.Path(1)); // a DICOMDIR without its images
    QTreeWidgetItem* image = ItemLabelled(Dialog().Tree(), QStringLiteral("Image 0: IMAGES\\IM0001"));
    ASSERT_NE(image, nullptr);
    Dialog().Tree()->setCurrentItem(image);
    EXPECT_EQ(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
    bool listed = false;
    for (const auto& row : ListRows())
        listed = listed ||
            (row[0] + row[1] == QStringLiteral("00041500") && row[5].startsWith(QStringLiteral("IMAGES\\IM0001")));
    EXPECT_TRUE(listed);
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(Preview, CheckboxOffShowsThePlaceholderAndOnBuildsThePictureAgain)
{
    QTemporaryDir out;
    Browse(FixtureMedium());
    QTreeWidgetItem* image = ItemLabelled(Dialog().Tree(), QStringLiteral("Image 0: IMAGES\\IM0004"));
    ASSERT_NE(image, nullptr);
    Dialog().Tree()->setCurrentItem(image);
    const QImage picture = CliPreview(FixtureMediumFolder() + QStringLiteral("IMAGES/IM0004"), out);
    ASSERT_EQ(Rgb(Dialog().PreviewPicture()), picture);
    const auto rows = ListRows();

    Dialog().PreviewCheck()->click();
    EXPECT_FALSE(Dialog().PreviewCheck()->isChecked());
    EXPECT_EQ(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
    EXPECT_EQ(ListRows(), rows);

    // While off, selecting another image lists it without a picture.
    Dialog().Tree()->setCurrentItem(ItemLabelled(Dialog().Tree(), QStringLiteral("Image 0: IMAGES\\IM0001")));
    EXPECT_EQ(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
    EXPECT_NE(ListRows(), rows);

    Dialog().Tree()->setCurrentItem(image);
    Dialog().PreviewCheck()->click();
    EXPECT_TRUE(Dialog().PreviewCheck()->isChecked());
    EXPECT_EQ(Rgb(Dialog().PreviewPicture()), picture);
    EXPECT_EQ(ListRows(), rows);
}

TEST_F(Preview, OpeningAnotherDicomDirBringsBackThePlaceholder)
{
    Browse(FixtureMedium());
    Dialog().Tree()->setCurrentItem(ItemLabelled(Dialog().Tree(), QStringLiteral("Image 0: IMAGES\\IM0001")));
    ASSERT_NE(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
    Browse(copies.Path(1));
    EXPECT_EQ(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
}

} // namespace
