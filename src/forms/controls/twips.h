#pragma once

#include <QRect>
#include <QtMath>

namespace forms {

/**
 * Layout positions are in twips (1/1440 inch). 15 twips make one logical pixel at 96 dots per
 * inch; Qt's high-DPI scaling turns logical pixels into device pixels.
 */
constexpr int px(int twips)
{
    return twips >= 0 ? (twips + 7) / 15 : -((-twips + 7) / 15);
}

/** A control's rectangle from its layout values in twips. */
inline QRect twipRect(int left, int top, int width, int height)
{
    return {px(left), px(top), px(width), px(height)};
}

/** Logical pixels back to twips. */
constexpr int twips(int pixels)
{
    return pixels * 15;
}

} // namespace forms
