#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

/**
 * The profile (INI) format on the bytes of a file, with no file access: reading one value and
 * producing the bytes of the file with one value set.
 *
 * Format: lines end in LF, CRLF or a lone CR. A line whose first non-blank character is "[" opens the section
 * named up to the next "]"; a line starting with ";" is a comment; a line holding "=" is a key line
 * of the section above it, the key's name before the first "=", its value after it. Blanks (space,
 * tab, CR, VT, FF) around section names, key names and values do not count. Section and key names
 * match without regard to letter case. Key lines above the first section belong to none. A UTF-8
 * byte order mark at the start of the file is skipped. Every other line is kept and never
 * interpreted. Text is UTF-8; the bytes are never decoded except for a value that is returned.
 */
namespace store::profile {

/** One key line of a file: its section, its key and its value, blanks around each removed. */
struct Entry
{
    QByteArrayView section;
    QByteArrayView key;
    QByteArrayView value;
};

/**
 * Whether a name of the file matches a wanted name: the same bytes, or the same UTF-8 text without
 * regard to letter case. Names that are not valid UTF-8 match only byte for byte.
 */
bool sameName(QByteArrayView a, QByteArrayView b);

/** Every key line of `file` that belongs to a section, in file order. */
QList<Entry> entries(QByteArrayView file);

/**
 * The value of the first key line named `key` in a section named `section`, blanks around it
 * removed (possibly empty); nullopt when there is no such key. The view points into `file`.
 */
std::optional<QByteArrayView> findValue(QByteArrayView file, QByteArrayView section, QByteArrayView key);

/**
 * Why `key` of `section` cannot be set to `value` so that it reads back: a name that is empty,
 * a line break or NUL anywhere, "]" in the section name, "=" in the key name or a key name that
 * would read as a section or comment line. Empty when the write is possible.
 */
QString writeProblem(QByteArrayView section, QByteArrayView key, QByteArrayView value);

/**
 * The bytes of `file` with `key` of `section` set to `value` (names and value taken without the
 * blanks around them). Only the value of the key line that findValue() reads is replaced, keeping
 * the line's own spelling of the key, its spacing and its line end. A missing key becomes a new
 * line after the last key line of the first section of that name (or right after its section line
 * when it has none), so comments and blank lines that close the section stay after it. A missing
 * section goes at the end of the file with the key. New lines take the line end of the file's
 * first line (LF when it has none); a last line without a line end gets one before anything is
 * added after it. Every other byte stays as it was. Call only when writeProblem() is empty.
 */
QByteArray withValue(QByteArrayView file, QByteArrayView section, QByteArrayView key, QByteArrayView value);

/**
 * UTF-8 bytes as text, each invalid sequence replaced by U+FFFD, cut to its first `maxCharacters`
 * characters (code points: a surrogate pair counts once and is never split).
 */
QString decodeCut(QByteArrayView utf8, qsizetype maxCharacters);

} // namespace store::profile
