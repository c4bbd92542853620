#include "store/settings.h"

#include "store/config.h"
#include "store/language.h"
#include "store/number.h"

namespace store::settings {

QString defaultText(const Key& key)
{
    if (QStringView(key.section) == QStringView(Language.section)
        && QStringView(key.name) == QStringView(Language.name))
        return defaultLanguage();
    return QString::fromUtf16(key.defaultText);
}

Switch switchValue(const QString& text, const Key& key)
{
    std::optional<double> number = toNumber(text);
    if (!number)
        number = toNumber(QStringView(key.defaultText));
    return number && *number == -1.0 ? Switch::On : Switch::Off;
}

QString switchText(Switch value)
{
    return value == Switch::On ? QStringLiteral("-1") : QStringLiteral("0");
}

int intervalValue(const QString& text, const Key& key)
{
    std::optional<qint64> interval = toWhole(text, 0, 65535);
    if (!interval)
        interval = toWhole(QStringView(key.defaultText), 0, 65535);
    return static_cast<int>(interval.value_or(0));
}

QString decimalText(qint64 value)
{
    return QString::number(value);
}

QString read(const Key& key)
{
    Config config;
    return config.readIni(QString::fromUtf16(key.section), QString::fromUtf16(key.name), defaultText(key),
                          QString::fromUtf16(FileName));
}

bool write(const Key& key, const QString& text)
{
    Config config;
    return config.writeIni(QString::fromUtf16(key.section), QString::fromUtf16(key.name), text,
                           QString::fromUtf16(FileName));
}

} // namespace store::settings
