#include "profilefuzz.h"

#include "store/codepage.h"
#include "store/profile.h"

namespace {

using namespace store::profile;

QString show(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toPercentEncoding(" []=;"));
}

QByteArrayView trimmedBlanks(QByteArrayView text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

QString checkCut(QByteArrayView value)
{
    const QString cut = decodeCut(value, 199);
    qsizetype characters = 0;
    for (qsizetype i = 0; i < cut.size(); ++i) {
        if (cut[i].isHighSurrogate()) {
            if (i + 1 == cut.size() || !cut[i + 1].isLowSurrogate())
                return QStringLiteral("the cut split a surrogate pair");
            ++i;
        } else if (cut[i].isLowSurrogate()) {
            return QStringLiteral("the cut holds a lone low surrogate");
        }
        ++characters;
    }
    if (characters > 199)
        return QStringLiteral("the cut holds %1 characters").arg(characters);
    const QString whole = QString::fromUtf8(value);
    if (!whole.startsWith(cut))
        return QStringLiteral("the cut is not a prefix of the value");
    if (characters < 199 && cut != whole)
        return QStringLiteral("the cut dropped characters of a short value");
    return {};
}

// LF, CRLF and a lone CR each end a line.
qsizetype lineEnds(QByteArrayView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++count;
    }
    return count;
}

// Only one line may change: the differing middle of the old bytes lies within one line, and the new
// bytes add at most three line ends (one for a last line without one, a section line, a key line).
QString checkOneLineChanged(QByteArrayView before, QByteArrayView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QByteArrayView removed = before.sliced(prefix, before.size() - prefix - suffix);
    const QByteArrayView added = after.sliced(prefix, after.size() - prefix - suffix);
    if (lineEnds(removed) > 0)
        return QStringLiteral("the rewrite changed more than one line: removed %1").arg(show(removed));
    if (!removed.isEmpty() && lineEnds(added) > 0)
        return QStringLiteral("the rewrite split a line: %1 became %2").arg(show(removed), show(added));
    if (lineEnds(added) > 3)
        return QStringLiteral("the rewrite added too many lines: %1").arg(show(added));
    return {};
}

} // namespace

QString fuzzProfileOnce(QByteArrayView input)
{
    QByteArrayView section = "QuilPad";
    QByteArrayView key = "timExec";
    QByteArrayView value = "300";
    QByteArrayView file = input;
    const qsizetype first = input.indexOf('\0');
    const qsizetype second = first < 0 ? -1 : input.indexOf('\0', first + 1);
    const qsizetype third = second < 0 ? -1 : input.indexOf('\0', second + 1);
    if (third >= 0) {
        section = input.first(first);
        key = input.sliced(first + 1, second - first - 1);
        value = input.sliced(second + 1, third - second - 1);
        file = input.sliced(third + 1);
    }

    // Whatever its encoding, a file reads as UTF-8 and goes back to its own bytes.
    const store::codepage::Decoded decoded = store::codepage::decode(file);
    if (!decoded.windows1252 && decoded.utf8 != file)
        return QStringLiteral("a UTF-8 file changed on decoding");
    if (decoded.windows1252 && !store::codepage::isUtf8(decoded.utf8))
        return QStringLiteral("a Windows-1252 file decoded to invalid UTF-8");
    if (store::codepage::encode(decoded.utf8, decoded.windows1252) != file)
        return QStringLiteral("the file does not convert back to its own bytes: %1").arg(show(file));

    const std::optional<QByteArrayView> found = findValue(file, section, key);
    if (found) {
        if (const QString problem = checkCut(*found); !problem.isEmpty())
            return problem;
    }
    if (const QString problem = checkCut(file); !problem.isEmpty())
        return problem;

    const QList<Entry> before = entries(file);
    for (const Entry& entry : before.first(std::min<qsizetype>(before.size(), 64))) {
        if (!findValue(file, entry.section, entry.key))
            return QStringLiteral("key %1 of section %2 is listed but not found")
                .arg(show(entry.key), show(entry.section));
    }

    if (!writeProblem(section, key, value).isEmpty())
        return {};
    const QByteArray written = withValue(file, section, key, value);
    const std::optional<QByteArrayView> readBack = findValue(written, section, key);
    if (!readBack || *readBack != trimmedBlanks(value))
        return QStringLiteral("wrote %1, read back %2")
            .arg(show(trimmedBlanks(value)), readBack ? show(*readBack) : QStringLiteral("nothing"));
    if (withValue(written, section, key, value) != written)
        return QStringLiteral("writing the same value again changed the file");
    if (const QString problem = checkOneLineChanged(file, written); !problem.isEmpty())
        return problem;

    // Every other key reads as before.
    for (const Entry& entry : before.first(std::min<qsizetype>(before.size(), 64))) {
        if (sameName(entry.section, trimmedBlanks(section)) && sameName(entry.key, trimmedBlanks(key)))
            continue;
        const std::optional<QByteArrayView> old = findValue(file, entry.section, entry.key);
        const std::optional<QByteArrayView> now = findValue(written, entry.section, entry.key);
        if (!now || *now != *old)
            return QStringLiteral("key %1 of section %2 read %3 before the write and %4 after it")
                .arg(show(entry.key), show(entry.section), show(*old), now ? show(*now) : QStringLiteral("nothing"));
    }
    return {};
}
