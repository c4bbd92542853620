#include "forms/controls/colours.h"

#include <cmath>

namespace forms {

namespace {

double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

WarningColours warning(const QPalette& palette, const QColor& onLight, const QColor& onDark)
{
    WarningColours w;
    w.background = isDark(palette) ? onDark : onLight;
    // Of the palette's two main colours, the one that reads better on the warning.
    const QColor windowText = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text
        = contrastRatio(windowText, w.background) >= contrastRatio(window, w.background) ? windowText : window;
    w.text = readableOn(text, w.background);
    return w;
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& text, const QColor& background)
{
    if (contrastRatio(text, background) >= ReadableContrast)
        return text;
    const bool lighter = contrastRatio(Qt::white, background) >= contrastRatio(Qt::black, background);
    const QColor hsl = text.toHsl();
    const int step = lighter ? 1 : -1;
    for (int l = hsl.lightness() + step; l >= 0 && l <= 255; l += step) {
        const QColor candidate = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), l).toRgb();
        if (contrastRatio(candidate, background) >= ReadableContrast)
            return candidate;
    }
    return lighter ? QColor(Qt::white) : QColor(Qt::black);
}

bool isDark(const QPalette& palette)
{
    return luminance(palette.color(QPalette::Active, QPalette::Window))
        < luminance(palette.color(QPalette::Active, QPalette::WindowText));
}

WarningColours noticeColours(const QPalette& palette)
{
    return warning(palette, QColor(176, 0, 32), QColor(255, 128, 140));
}

WarningColours markColours(const QPalette& palette)
{
    return warning(palette, QColor(210, 105, 0), QColor(255, 170, 60));
}

} // namespace forms
