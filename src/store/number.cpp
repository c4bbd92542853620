#include "store/number.h"

#include <QLocale>
#include <QString>

#include <cmath>

namespace store {

std::optional<double> toNumber(QStringView text)
{
    return toNumber(text, QLocale::system().decimalPoint());
}

std::optional<double> toNumber(QStringView text, QStringView decimalPoint)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // Sign, digits, one decimal separator, digits: nothing else is a number here.
    QString normal;
    normal.reserve(trimmed.size());
    qsizetype i = 0;
    if (trimmed[0] == QLatin1Char('+') || trimmed[0] == QLatin1Char('-')) {
        normal += trimmed[0];
        i = 1;
    }
    bool seenPoint = false;
    bool seenDigit = false;
    while (i < trimmed.size()) {
        const QChar c = trimmed[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            normal += c;
            seenDigit = true;
            ++i;
        } else if (seenPoint) {
            return std::nullopt;
        } else if (c == QLatin1Char('.')) {
            normal += QLatin1Char('.');
            seenPoint = true;
            ++i;
        } else if (!decimalPoint.isEmpty() && trimmed.sliced(i).startsWith(decimalPoint)) {
            normal += QLatin1Char('.');
            seenPoint = true;
            i += decimalPoint.size();
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> toWhole(QStringView text, qint64 min, qint64 max)
{
    const std::optional<double> number = toNumber(text);
    if (!number)
        return std::nullopt;
    // nearbyint in the default rounding mode takes an exact half to the even neighbour.
    const double whole = std::nearbyint(*number);
    // Whole numbers this far out are beyond every range we use and beyond exact qint64 casts.
    if (std::fabs(whole) > 9.0e15)
        return std::nullopt;
    const auto value = static_cast<qint64>(whole);
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace store
