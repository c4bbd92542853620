#pragma once

#include <QColor>
#include <QPalette>

namespace forms {

/** The least contrast ratio that our text keeps against its background. */
inline constexpr double ReadableContrast = 4.5;

/** The contrast ratio of two colours as WCAG 2 defines it: 1 (the same luminance) to 21 (black on white). */
double contrastRatio(const QColor& a, const QColor& b);

/** `text` when it reads on `background`; otherwise `text` with its hue kept, made lighter or darker
    (whichever side reads better) until it does. Black or white always does, so this always ends. */
QColor readableOn(const QColor& text, const QColor& background);

/** Whether the palette draws light text on dark windows. */
bool isDark(const QPalette& palette);

/** A warning's colours under a palette: its own hue, dark under a light palette and light under a
    dark one so that it stands out from the panels, with text in one of the palette's own colours. */
struct WarningColours
{
    QColor background;
    QColor text;
};

/** The strip's notice that a digit was not typed: red. */
WarningColours noticeColours(const QPalette& palette);

/** The mark of a target that takes only injected keys: orange. */
WarningColours markColours(const QPalette& palette);

} // namespace forms
