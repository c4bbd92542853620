#include "forms/pad/keytyper.h"

namespace keytyper {

QList<platform::KeyStroke> parseKeyString(const QString& keys)
{
    static const QString end = QStringLiteral("{END}");
    QList<platform::KeyStroke> strokes;
    qsizetype i = 0;
    while (i < keys.size()) {
        if (QStringView(keys).sliced(i).startsWith(end, Qt::CaseInsensitive)) {
            strokes << platform::KeyStroke::end();
            i += end.size();
            continue;
        }
        const QChar c = keys[i];
        if (c.isHighSurrogate() && i + 1 < keys.size() && keys[i + 1].isLowSurrogate()) {
            strokes << platform::KeyStroke::text(QChar::surrogateToUcs4(c, keys[i + 1]));
            i += 2;
        } else {
            strokes << platform::KeyStroke::text(c.unicode());
            ++i;
        }
    }
    return strokes;
}

Outcome typeInto(platform::KeyDelivery& keyDelivery, platform::WindowHandle target, platform::DeliveryPath path,
                 const QString& keys)
{
    using platform::SendResult;
    bool typedAny = false;
    for (const platform::KeyStroke& stroke : parseKeyString(keys)) {
        switch (target == 0 ? SendResult::Gone : keyDelivery.sendKey(target, stroke, path)) {
        case SendResult::Sent:
            typedAny = true;
            continue;
        case SendResult::NotFocused:
            return typedAny ? Outcome::LostFocus : Outcome::NotInFront;
        case SendResult::Gone:
            return Outcome::Gone;
        case SendResult::PathChanged:
            return Outcome::PathChanged;
        case SendResult::Failed:
            return Outcome::SendFailed;
        }
    }
    return Outcome::Typed;
}

} // namespace keytyper
