#pragma once

#include <QFont>
#include <QRect>
#include <QStyle>
#include <QWidget>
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
constexpr QRect twipRect(int left, int top, int width, int height)
{
    return {px(left), px(top), px(width), px(height)};
}

/** A row of a form's layout: a control's place in its container, in twips. */
struct TwipRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    /** The rectangle in logical pixels, each value rounded on its own as twipRect() does. */
    constexpr QRect pixels() const { return twipRect(left, top, width, height); }
};

/**
 * Puts a control at `logical`, a rectangle in its container as the left-to-right layout gives it.
 * In a container that lays out right to left the rectangle is mirrored about the container's
 * middle, as desktops mirror their forms for Arabic or Hebrew; a mirrored container mirrors its
 * children again, so that nested panels, even one wider than its window, come out right. The
 * container must have its final width.
 */
inline void place(QWidget* control, const QRect& logical)
{
    const QWidget* container = control->parentWidget();
    control->setGeometry(QStyle::visualRect(container->layoutDirection(), container->rect(), logical));
}

/** Puts a control at its row of the layout; see place(). */
inline void place(QWidget* control, const TwipRect& layout)
{
    place(control, layout.pixels());
}

/**
 * The layouts are measured for an 8.25-point face; a form that sets this on its window keeps its
 * captions inside their controls whatever the desktop's default size.
 */
inline constexpr double FormFontPoints = 8.25;

/** Gives a form's window the face its layout is measured for; its controls inherit it. */
inline void setFormFont(QWidget* window)
{
    QFont font = window->font();
    font.setPointSizeF(FormFontPoints);
    window->setFont(font);
}

/** Logical pixels back to twips. */
constexpr int twips(int pixels)
{
    return pixels * 15;
}

} // namespace forms
