#pragma once

// The program that a desktop file's Exec starts, read as KWin reads it when it grants a Wayland
// client its privileged interfaces: the first word of Exec, with the desktop entry's quoting
// undone, taken as a path.

#include <QFile>
#include <QString>

namespace testsupport {

/** The first argument of the Exec key of the desktop file `path`; empty when it has none. */
inline QString desktopExecProgram(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString value;
    bool found = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Exec=")) {
            value = QString::fromUtf8(line.mid(5));
            found = true;
            break;
        }
    }
    if (!found)
        return {};
    // The string's escapes first ("\\" is one backslash, "\s" a space), then the Exec's quotes.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            text += next == u's' ? QChar(u' ') : next == u'\\' ? QChar(u'\\') : next;
        } else {
            text += value[i];
        }
    }
    QString program;
    if (text.startsWith(u'"')) {
        for (qsizetype i = 1; i < text.size() && text[i] != u'"'; ++i) {
            if (text[i] == u'\\' && i + 1 < text.size())
                ++i;
            program += text[i];
        }
    } else {
        program = text.section(u' ', 0, 0);
    }
    return program;
}

} // namespace testsupport
