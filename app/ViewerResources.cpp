/*
 * Loads the viewer's pictures from the Qt resource system and registers those resources once, on
 * first use. Each icon strip goes through the same path: it is loaded, its key-coloured pixels are
 * made fully transparent, and it is cut into square images of TreeIconSize. The QIcon variants
 * wrap those images, so they share one cutting path. The placeholder and the application icon are
 * read straight from the resources.
 */
#include "app/ViewerResources.h"

#include <QPixmap>

// Resources built into a static library are registered by name from outside any namespace.
static void RegisterViewerResources()
{
    Q_INIT_RESOURCE(viewer);
}

namespace {

constexpr QRgb TransparentKey = qRgb(255, 0, 255);

void EnsureResources()
{
    // A function-local static is initialised only once, and C++ makes that safe across threads;
    // the comma expression runs the registration and yields true.
    static const bool registered = (RegisterViewerResources(), true);
    (void)registered;
}

QImage LoadPicture(const char* name)
{
    EnsureResources();
    return QImage(QString::fromLatin1(name));
}

QImage WithKeyTransparent(QImage picture)
{
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Only the colour bits are compared, so alpha never matters; a matching pixel becomes
            // 0, which is transparent black.
            if ((row[x] & RGB_MASK) == (TransparentKey & RGB_MASK))
                row[x] = 0;
        }
    }
    return picture;
}

template <size_t Count>
std::array<QImage, Count> IconsOfStrip(const char* name)
{
    const QImage strip = WithKeyTransparent(LoadPicture(name));
    std::array<QImage, Count> icons;
    for (size_t i = 0; i < icons.size(); ++i)
        icons[i] = strip.copy(int(i) * TreeIconSize, 0, TreeIconSize, TreeIconSize);
    return icons;
}

template <size_t Count>
std::array<QIcon, Count> IconsOf(const std::array<QImage, Count>& images)
{
    std::array<QIcon, Count> icons;
    for (size_t i = 0; i < icons.size(); ++i)
        icons[i] = QIcon(QPixmap::fromImage(images[i]));
    return icons;
}

} // namespace

QIcon ApplicationIcon()
{
    EnsureResources();
    QIcon icon;
    // Each file is added with its own size, so QIcon can pick the nearest one for each place it is
    // drawn.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/res/velka-dicomdir-viewer-%1.png").arg(size), QSize(size, size));
    return icon;
}

std::array<QImage, 5> TreeIconImages()
{
    return IconsOfStrip<5>(":/res/tree_icons.png");
}

std::array<QIcon, 5> TreeIcons()
{
    return IconsOf(TreeIconImages());
}

std::array<QImage, 2> MarkedImageIconImages()
{
    return IconsOfStrip<2>(":/res/tree_marks.png");
}

std::array<QIcon, 2> MarkedImageIcons()
{
    return IconsOf(MarkedImageIconImages());
}

QImage PlaceholderPicture()
{
    // RGB32 carries no alpha channel, so the placeholder is always drawn opaque.
    return LoadPicture(":/res/placeholder.png").convertToFormat(QImage::Format_RGB32);
}
