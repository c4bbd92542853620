#include "store/number.h"

#include <QLocale>
#include <QString>

#include <cmath>

namespace store {

std::optional<double> ToNumber(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // Sign, digits, one decimal separator, digits: nothing else is a number here.
    const QString localePoint = QLocale::system().decimalPoint();
    QString normal;
    normal.reserve(trimmed.size());
    qsizetype i = 0;
    if (trimmed[0] == QLatin1Char('+') || trimmed[0] == QLatin1Char('-')) {
        normal += trimmed[0];
        i = 1;
    }
    bool seenPoint = false;
    bool seenDigit = false;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            normal += c;
            seenDigit = true;
        } else if (!seenPoint && (c == QLatin1Char('.') || (localePoint.size() == 1 && c == localePoint[0]))) {
            normal += QLatin1Char('.');
            seenPoint = true;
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

std::optional<qint64> ToWhole(QStringView text, qint64 min, qint64 max)
{
    const std::optional<double> number = ToNumber(text);
    if (!number)
        return std::nullopt;
    // nearbyint in the default rounding mode takes an exact half to the even neighbour.
    const double whole = std::nearbyint(*number);
    if (whole < static_cast<double>(min) || whole > static_cast<double>(max))
        return std::nullopt;
    return static_cast<qint64>(whole);
}

} // namespace store
