#include "store/settings.h"

#include "store/config.h"
#include "store/language.h"
#include "store/number.h"

namespace store::settings {

QString DefaultText(const Key& key)
{
    if (QStringView(key.section) == QStringView(Language.section)
        && QStringView(key.name) == QStringView(Language.name))
        return DefaultLanguage();
    return QString::fromUtf16(key.defaultText);
}

Switch switchValue(const QString& text, const Key& key)
{
    std::optional<double> number = ToNumber(text);
    if (!number)
        number = ToNumber(QStringView(key.defaultText));
    return number && *number == -1.0 ? Switch::On : Switch::Off;
}

QString switchText(Switch value)
{
    return value == Switch::On ? QStringLiteral("-1") : QStringLiteral("0");
}

int IntervalValue(const QString& text, const Key& key)
{
    std::optional<qint64> interval = ToWhole(text, 0, 65535);
    if (!interval)
        interval = ToWhole(QStringView(key.defaultText), 0, 65535);
    return static_cast<int>(interval.value_or(0));
}

QString DecimalText(qint64 value)
{
    return QString::number(value);
}

QString read(const Key& key)
{
    Config config;
    return config.ReadINI(QString::fromUtf16(key.section), QString::fromUtf16(key.name), DefaultText(key),
                          QString::fromUtf16(FileName));
}

bool write(const Key& key, const QString& text)
{
    Config config;
    return config.WriteINI(QString::fromUtf16(key.section), QString::fromUtf16(key.name), text,
                           QString::fromUtf16(FileName));
}

} // namespace store::settings
