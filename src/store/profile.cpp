#include "store/profile.h"

#include <QStringDecoder>

namespace store::profile {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isAscii(QByteArrayView text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

std::optional<QString> strictUtf8(QByteArrayView text)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString result = decoder.decode(text);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

enum class Kind { Other, Section, Key };

struct Line
{
    qsizetype begin = 0; // first byte of the line
    qsizetype end = 0; // end of its content: before the LF, or before the CR of a CRLF
    qsizetype next = 0; // first byte of the following line
    Kind kind = Kind::Other;
    QByteArrayView name; // section name or key name
    qsizetype valueBegin = 0; // the value without the blanks around it: [valueBegin, valueEnd)
    qsizetype valueEnd = 0;
};

// Editors on some systems start UTF-8 files with a byte order mark.
qsizetype byteOrderMarkSize(QByteArrayView file)
{
    return file.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

class LineReader
{
public:
    explicit LineReader(QByteArrayView file)
        : m_file(file)
        , m_pos(byteOrderMarkSize(file))
    {
    }

    bool next(Line& line)
    {
        if (m_pos >= m_file.size())
            return false;
        line = Line{};
        line.begin = m_pos;
        // LF, CRLF and a lone CR (old Mac editors) all end a line.
        qsizetype end = m_pos;
        while (end < m_file.size() && m_file[end] != '\n' && m_file[end] != '\r')
            ++end;
        line.end = end;
        if (end == m_file.size())
            line.next = end;
        else if (m_file[end] == '\r' && end + 1 < m_file.size() && m_file[end + 1] == '\n')
            line.next = end + 2;
        else
            line.next = end + 1;
        m_pos = line.next;
        classify(line);
        return true;
    }

private:
    void classify(Line& line) const
    {
        qsizetype start = line.begin;
        while (start < line.end && isBlank(m_file[start]))
            ++start;
        if (start == line.end || m_file[start] == ';')
            return;
        const QByteArrayView content = m_file.sliced(start, line.end - start);
        if (content[0] == '[') {
            qsizetype close = content.indexOf(']');
            if (close < 0)
                close = content.size();
            line.kind = Kind::Section;
            line.name = trimmed(content.sliced(1, close - 1));
            return;
        }
        const qsizetype equals = content.indexOf('=');
        if (equals <= 0)
            return;
        const QByteArrayView key = trimmed(content.first(equals));
        if (key.isEmpty())
            return;
        line.kind = Kind::Key;
        line.name = key;
        qsizetype valueBegin = start + equals + 1;
        qsizetype valueEnd = line.end;
        while (valueBegin < valueEnd && isBlank(m_file[valueBegin]))
            ++valueBegin;
        while (valueEnd > valueBegin && isBlank(m_file[valueEnd - 1]))
            --valueEnd;
        line.valueBegin = valueBegin;
        line.valueEnd = valueEnd;
    }

    QByteArrayView m_file;
    qsizetype m_pos;
};

struct Location
{
    std::optional<Line> keyLine; // the key line that reads and writes use
    std::optional<Line> sectionLine; // the first section line of the name
    std::optional<qsizetype> insertAt; // where a new key of that section goes
    QByteArray lineEnd = "\n"; // the line end of the file's first line
};

Location locate(QByteArrayView file, QByteArrayView section, QByteArrayView key)
{
    Location at;
    bool lineEndSeen = false;
    bool inSection = false; // the current section has the wanted name
    bool inFirstSection = false; // ... and is the first section of that name
    LineReader reader(file);
    Line line;
    while (reader.next(line)) {
        if (!lineEndSeen && line.next > line.end) {
            at.lineEnd = file.sliced(line.end, line.next - line.end).toByteArray();
            lineEndSeen = true;
        }
        if (line.kind == Kind::Section) {
            inSection = sameName(line.name, section);
            inFirstSection = inSection && !at.sectionLine;
            if (inFirstSection) {
                at.sectionLine = line;
                at.insertAt = line.next;
            }
        } else if (line.kind == Kind::Key && inSection) {
            if (sameName(line.name, key)) {
                at.keyLine = line;
                return at;
            }
            if (inFirstSection)
                at.insertAt = line.next;
        }
    }
    return at;
}

bool hasAny(QByteArrayView text, QByteArrayView characters)
{
    for (const char c : characters) {
        if (text.contains(c))
            return true;
    }
    return false;
}

} // namespace

// Decoding names that are not valid UTF-8 would make different bytes look alike.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a == b)
        return true;
    if (isAscii(a) && isAscii(b))
        return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
    const std::optional<QString> textA = strictUtf8(a);
    const std::optional<QString> textB = strictUtf8(b);
    return textA && textB && textA->compare(*textB, Qt::CaseInsensitive) == 0;
}

QList<Entry> entries(QByteArrayView file)
{
    QList<Entry> result;
    std::optional<QByteArrayView> section;
    LineReader reader(file);
    Line line;
    while (reader.next(line)) {
        if (line.kind == Kind::Section)
            section = line.name;
        else if (line.kind == Kind::Key && section)
            result.append({*section, line.name, file.sliced(line.valueBegin, line.valueEnd - line.valueBegin)});
    }
    return result;
}

std::optional<QByteArrayView> findValue(QByteArrayView file, QByteArrayView section, QByteArrayView key)
{
    const Location at = locate(file, trimmed(section), trimmed(key));
    if (!at.keyLine)
        return std::nullopt;
    return file.sliced(at.keyLine->valueBegin, at.keyLine->valueEnd - at.keyLine->valueBegin);
}

QString writeProblem(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    using namespace Qt::Literals::StringLiterals;
    static constexpr QByteArrayView breaks("\n\r\0", 3);
    const QByteArrayView sectionName = trimmed(section);
    const QByteArrayView keyName = trimmed(key);
    if (sectionName.isEmpty())
        return u"The section name is empty."_s;
    if (keyName.isEmpty())
        return u"The key name is empty."_s;
    if (hasAny(sectionName, breaks) || hasAny(keyName, breaks) || hasAny(value, breaks))
        return u"A section name, key name or value holds a line break or a NUL character."_s;
    if (sectionName.contains(']'))
        return u"The section name holds \"]\"."_s;
    if (keyName.contains('='))
        return u"The key name holds \"=\"."_s;
    if (keyName.startsWith('[') || keyName.startsWith(';'))
        return u"The key name starts with \"[\" or \";\"."_s;
    return {};
}

QByteArray withValue(QByteArrayView file, QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    const QByteArrayView sectionName = trimmed(section);
    const QByteArrayView keyName = trimmed(key);
    const QByteArrayView text = trimmed(value);
    const Location at = locate(file, sectionName, keyName);

    QByteArray result;
    result.reserve(file.size() + sectionName.size() + keyName.size() + text.size() + 8);
    if (at.keyLine) {
        result.append(file.first(at.keyLine->valueBegin));
        result.append(text);
        result.append(file.sliced(at.keyLine->valueEnd));
        return result;
    }

    QByteArray added;
    if (!at.sectionLine)
        added.append('[').append(sectionName).append(']').append(at.lineEnd);
    added.append(keyName).append('=').append(text).append(at.lineEnd);

    const qsizetype insertAt = at.insertAt.value_or(file.size());
    result.append(file.first(insertAt));
    // A last line without a line end gets one, so the added lines start on a line of their own.
    if (insertAt > byteOrderMarkSize(file) && file[insertAt - 1] != '\n' && file[insertAt - 1] != '\r')
        result.append(at.lineEnd);
    result.append(added);
    result.append(file.sliced(insertAt));
    return result;
}

QString decodeCut(QByteArrayView utf8, qsizetype maxCharacters)
{
    QString text = QString::fromUtf8(utf8);
    qsizetype characters = 0;
    qsizetype i = 0;
    while (i < text.size() && characters < maxCharacters) {
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        ++characters;
    }
    text.truncate(i);
    return text;
}

} // namespace store::profile
