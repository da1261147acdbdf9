#pragma once

#include <QRect>
#include <QtMath>

namespace vx {

// Window and control geometry is kept in twips (1/1440 inch): 15 twips are one pixel at 96 dpi, scaled
// with the screen's logical dpi.
inline int twipsToPixels(double twips, double logicalDpi = 96.0)
{
    return qRound(twips * logicalDpi / 1440.0);
}

inline double pixelsToTwips(int pixels, double logicalDpi = 96.0)
{
    return pixels * 1440.0 / logicalDpi;
}

inline QRect twipsRect(double left, double top, double width, double height, double logicalDpi = 96.0)
{
    return QRect(twipsToPixels(left, logicalDpi), twipsToPixels(top, logicalDpi), twipsToPixels(width, logicalDpi),
                 twipsToPixels(height, logicalDpi));
}

} // namespace vx
