#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <QCheckBox>
#include <QColorSpace>
#include <QGuiApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/ElementList.h"
#include "app/PreviewLoader.h"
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
    // The tool marks its PNG files sRGB: the colour space is the reader's to apply, the
    // pixels are compared here.
    QImage picture = Rgb(QImage(png));
    picture.setColorSpace(QColorSpace());
    return picture;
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
            ASSERT_TRUE(WaitForPreview());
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
    ASSERT_TRUE(WaitForPreview());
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
    ASSERT_TRUE(WaitForPreview());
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
    ASSERT_TRUE(WaitForPreview());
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
    ASSERT_TRUE(WaitForPreview());
    EXPECT_EQ(Rgb(Dialog().PreviewPicture()), picture);
    EXPECT_EQ(ListRows(), rows);
}

TEST_F(Preview, OpeningAnotherDicomDirBringsBackThePlaceholder)
{
    Browse(FixtureMedium());
    Dialog().Tree()->setCurrentItem(ItemLabelled(Dialog().Tree(), QStringLiteral("Image 0: IMAGES\\IM0001")));
    ASSERT_TRUE(WaitForPreview());
    ASSERT_NE(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
    Browse(copies.Path(1));
    EXPECT_EQ(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
}


// Makes previews as the dialog does, except that those of one file wait until released.
class HeldPreview {
public:
    explicit HeldPreview(const QString& heldFile)
        : held_(heldFile.toStdU16String())
    {
    }
    ~HeldPreview() { Release(); }
    PreviewLoader::Maker Maker() const
    {
        return [held = held_, gate = gate_, finished = finished_](const std::u16string& path) {
            const bool isHeld = path.ends_with(held);
            if (isHeld)
                gate.wait();
            PreviewResult result = PreviewImageFile(path);
            if (isHeld)
                finished->store(true);
            return result;
        };
    }
    void Release()
    {
        if (!released_.exchange(true))
            release_.set_value();
    }
    // True once a held preview has been made.
    bool Finished() const { return finished_->load(); }

private:
    std::u16string held_;
    std::promise<void> release_;
    std::shared_future<void> gate_ = release_.get_future().share();
    std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> released_ = false;
};

bool WaitCursorShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// True when the rows list the record of the image with this Referenced File ID.
bool ListsImage(const std::vector<std::vector<QString>>& rows, const QString& fileID)
{
    for (const auto& row : rows) {
        if (row[0] + row[1] == QStringLiteral("00041500") && row[5].startsWith(fileID))
            return true;
    }
    return false;
}

// A selection lists its node at once and its picture follows, with the wait cursor
// meanwhile. The picture of an image selected before never shows, even when it is made
// after the picture of the image selected last.
TEST_F(Preview, PictureFollowsTheListAndANewerSelectionDropsTheOlderPicture)
{
    QTemporaryDir out;
    HeldPreview held(QStringLiteral("IM0001"));
    Dialog().Previews().SetMaker(held.Maker());
    Browse(FixtureMedium());
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);

    Dialog().Tree()->setCurrentItem(ItemLabelled(Dialog().Tree(), QStringLiteral("Image 0: IMAGES\\IM0001")));
    EXPECT_TRUE(Dialog().PreviewPending());
    EXPECT_TRUE(WaitCursorShown());
    EXPECT_EQ(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
    EXPECT_TRUE(ListsImage(ListRows(), QStringLiteral("IMAGES\\IM0001")));

    Dialog().Tree()->setCurrentItem(ItemLabelled(Dialog().Tree(), QStringLiteral("Image 0: IMAGES\\IM0004")));
    EXPECT_TRUE(ListsImage(ListRows(), QStringLiteral("IMAGES\\IM0004")));
    ASSERT_TRUE(WaitForPreview());
    const QImage picture = CliPreview(FixtureMediumFolder() + QStringLiteral("IMAGES/IM0004"), out);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(Rgb(Dialog().PreviewPicture()), picture);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(held.Finished()); // the first picture is still to come

    held.Release();
    Dialog().Previews().WaitForIdle();
    EXPECT_TRUE(held.Finished());
    EXPECT_EQ(Rgb(Dialog().PreviewPicture()), picture);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Selecting another node, turning the preview off, opening another medium and closing the
// dialog drop the picture being made: the wait cursor goes at once, and the picture
// never shows.
TEST_F(Preview, PictureBeingMadeIsDroppedByWhatEndsItsSelection)
{
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"another node",
            [this] {
                Dialog().Tree()->setCurrentItem(
                    ItemLabelled(Dialog().Tree(), QStringLiteral("Series 2:  (OT, 1, IMAGES\\)")));
            }},
        {"preview off", [this] { Dialog().PreviewCheck()->click(); }},
        {"another open", [this] { Browse(copies.Path(1)); }},
        {"close", [this] { Dialog().CloseButton()->click(); }},
    };
    for (const auto& [name, drop] : cases) {
        SCOPED_TRACE(name);
        HeldPreview held(QStringLiteral("IM0001"));
        Dialog().Previews().SetMaker(held.Maker());
        Browse(FixtureMedium());
        Dialog().Tree()->setCurrentItem(ItemLabelled(Dialog().Tree(), QStringLiteral("Image 0: IMAGES\\IM0001")));
        ASSERT_TRUE(Dialog().PreviewPending());
        ASSERT_TRUE(WaitCursorShown());

        drop();
        EXPECT_FALSE(Dialog().PreviewPending());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        held.Release();
        Dialog().Previews().WaitForIdle();
        EXPECT_TRUE(held.Finished());
        EXPECT_EQ(Rgb(Dialog().PreviewPicture()), PlaceholderPicture());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EndDialog();
    }
}

// The end of the dialog waits for the picture being made, which reads nothing but its
// path: the hierarchy goes after (the sanitizer build sees any read of freed memory).
TEST_F(Preview, EndOfTheDialogWaitsForThePictureBeingMade)
{
    HeldPreview held(QStringLiteral("IM0001"));
    Dialog().Previews().SetMaker(held.Maker());
    Browse(FixtureMedium());
    Dialog().Tree()->setCurrentItem(ItemLabelled(Dialog().Tree(), QStringLiteral("Image 0: IMAGES\\IM0001")));
    ASSERT_TRUE(Dialog().PreviewPending());
    std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held.Release();
    });
    EndDialog();
    EXPECT_TRUE(held.Finished());
    release.join();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
