/*
 * Turns dialog units into pixels. The horizontal base is the font's average character width and
 * the vertical base is its line height. Each coordinate is scaled by base/4 across or base/8 down,
 * rounded to the nearest pixel.
 */
#include "app/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

namespace {

// The average character width is measured over the 52 Latin letters, rounded half up.
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

int AverageCharWidth(const QFontMetrics& metrics)
{
    const int width = metrics.horizontalAdvance(QString::fromLatin1(Alphabet));
    // Width over 52, rounded half up: letters spanning 364 pixels give 364/26 = 14, then (14+1)/2
    // = 7.
    return (width / 26 + 1) / 2;
}

// a * b / c rounded to nearest, as the layout conversion has always rounded.
int MulDivRounded(int a, int b, int c)
{
    // The product is taken in 64 bits, so a large coordinate times the base cannot overflow int.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // Halves round away from zero. With a base of 7, x = 2 gives 14/4, and (14+2)/4 = 4; x = -2
    // gives (-14-2)/4 = -4.
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

} // namespace

DialogUnits::DialogUnits(const QFont& font)
    : DialogUnits(AverageCharWidth(QFontMetrics(font)), QFontMetrics(font).height())
{
}

DialogUnits::DialogUnits(int baseX, int baseY)
    : baseX_(baseX > 0 ? baseX : 1)
    , baseY_(baseY > 0 ? baseY : 1)
{
}

int DialogUnits::ToPixelsX(int x) const
{
    return MulDivRounded(x, baseX_, 4);
}

int DialogUnits::ToPixelsY(int y) const
{
    return MulDivRounded(y, baseY_, 8);
}

QRect DialogUnits::ToPixels(const DialogRect& rect) const
{
    const int left = ToPixelsX(rect.x);
    const int top = ToPixelsY(rect.y);
    // Width and height come from the converted far edges. With a base of 7, x = 1 and width 2 give
    // left 2 (1.75) and right 5 (5.25), so the width is 3.
    return QRect(left, top, ToPixelsX(rect.x + rect.width) - left, ToPixelsY(rect.y + rect.height) - top);
}

QSize DialogUnits::ToPixels(int width, int height) const
{
    return QSize(ToPixelsX(width), ToPixelsY(height));
}
