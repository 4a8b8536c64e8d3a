#pragma once

#include <array>

#include <QIcon>
#include <QImage>

// The pictures the viewer carries in its resources (made by tools/make_viewer_images.py;
// the application icon by tools/render_icons.sh).

// The application icon, at every size the desktop installs it in.
QIcon ApplicationIcon();

// The five 16 x 16 tree icons, in node-kind order: root, patient, study, series, image.
// They are cut from one strip in which magenta marks the transparent pixels.
inline constexpr int TreeIconSize = 16;
std::array<QIcon, 5> TreeIcons();
// The same icons as pictures, transparent where the strip is magenta.
std::array<QImage, 5> TreeIconImages();

// The image icon marked for a file that is missing (0: a red cross) and for one that
// cannot be read (1: an amber exclamation mark), cut from a strip of their own.
std::array<QIcon, 2> MarkedImageIcons();
std::array<QImage, 2> MarkedImageIconImages();

// The empty preview: light grey with a two-pixel white edge on the right and bottom.
QImage PlaceholderPicture();
