#include "forms/pad/keytyper.h"

namespace keytyper {

QList<platform::KeyStroke> ParseKeyString(const QString& keys)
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

Outcome TypeInto(platform::WindowSystem& windowSystem, const QString& targetTitle, const QString& keys)
{
    bool typedAny = false;
    for (const platform::KeyStroke& stroke : ParseKeyString(keys)) {
        // An untitled window is no target: the empty title would match any window without one.
        const platform::WindowHandle front = windowSystem.foregroundWindow();
        if (targetTitle.isEmpty() || front == 0 || windowSystem.windowText(front, platform::TitleCapacity) != targetTitle)
            return typedAny ? Outcome::LostFocus : Outcome::NotInFront;
        if (!windowSystem.sendKey(front, stroke))
            return Outcome::SendFailed;
        typedAny = true;
    }
    return Outcome::Typed;
}

} // namespace keytyper
