#pragma once

#include <QStringView>

#include <optional>

namespace store {

/**
 * The text-to-number conversion that every reader of numbers shares: blanks around the number,
 * an optional sign, leading zeros, a fraction after "." or the user's locale decimal separator
 * (QLocale::system(), which follows LC_ALL, LC_NUMERIC and LANG). No exponent, no thousands
 * separator. nullopt for text that is not a number (also the empty text).
 */
std::optional<double> toNumber(QStringView text);

/** toNumber with `decimalPoint` accepted as the decimal separator beside ".". */
std::optional<double> toNumber(QStringView text, QStringView decimalPoint);

/**
 * toNumber rounded to a whole number, an exact half to the even one (250.5 -> 250, 251.5 -> 252);
 * nullopt when the text is not a number or the result lies outside min..max.
 */
std::optional<qint64> toWhole(QStringView text, qint64 min, qint64 max);

} // namespace store
