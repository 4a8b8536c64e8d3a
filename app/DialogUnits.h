#pragma once

#include <QRect>

class QFont;

// A control's place in a dialog layout, in dialog units.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Dialog layouts are drawn in dialog units: a quarter of the dialog font's average
// character width across and an eighth of its height down, so a layout keeps its
// proportions with whatever font the desktop gives.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseX, int baseY);

    int BaseX() const { return baseX_; }
    int BaseY() const { return baseY_; }

    int ToPixelsX(int x) const;
    int ToPixelsY(int y) const;
    // Each edge is converted on its own, as the layouts were drawn, so neighbouring
    // controls still meet after rounding.
    QRect ToPixels(const DialogRect& rect) const;
    QSize ToPixels(int width, int height) const;

private:
    int baseX_;
    int baseY_;
};
