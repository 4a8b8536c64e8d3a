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
            if ((row[x] & RGB_MASK) == (TransparentKey & RGB_MASK))
                row[x] = 0;
        }
    }
    return picture;
}

} // namespace

QIcon ApplicationIcon()
{
    EnsureResources();
    QIcon icon;
    for (int size : {16, 32, 48, 128})
        icon.addFile(QStringLiteral(":/res/velka-dicomdir-viewer-%1.png").arg(size), QSize(size, size));
    return icon;
}

std::array<QImage, 5> TreeIconImages()
{
    const QImage strip = WithKeyTransparent(LoadPicture(":/res/tree_icons.png"));
    std::array<QImage, 5> icons;
    for (size_t kind = 0; kind < icons.size(); ++kind)
        icons[kind] = strip.copy(int(kind) * TreeIconSize, 0, TreeIconSize, TreeIconSize);
    return icons;
}

std::array<QIcon, 5> TreeIcons()
{
    const std::array<QImage, 5> images = TreeIconImages();
    std::array<QIcon, 5> icons;
    for (size_t kind = 0; kind < icons.size(); ++kind)
        icons[kind] = QIcon(QPixmap::fromImage(images[kind]));
    return icons;
}

QImage PlaceholderPicture()
{
    return LoadPicture(":/res/placeholder.png").convertToFormat(QImage::Format_RGB32);
}
