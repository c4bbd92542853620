#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

/**
 * The text encoding of profile files. Files of ours are UTF-8; files written for the classic
 * program are in Windows-1252. A file that is not valid UTF-8 is taken to be Windows-1252.
 */
namespace store::codepage {

/** The bytes of a profile file as UTF-8, and whether they were converted from Windows-1252. */
struct Decoded
{
    QByteArray utf8;
    bool windows1252 = false;
};

/** Whether `bytes` are valid UTF-8 (overlong forms, surrogates and values above U+10FFFF are not). */
bool isUtf8(QByteArrayView bytes);

/** Each byte as its Windows-1252 character; the five bytes that code page leaves undefined stand
    for the control characters of the same number, so that every file converts back unchanged. */
QByteArray windows1252ToUtf8(QByteArrayView bytes);

/** UTF-8 text in Windows-1252, or an empty optional when a character has no byte there. */
std::optional<QByteArray> utf8ToWindows1252(QByteArrayView utf8);

/** A file's bytes as UTF-8: unchanged when they are UTF-8 already or start with the UTF-8 byte
    order mark, else read as Windows-1252. */
Decoded decode(QByteArrayView file);

/**
 * The bytes to store for UTF-8 text read from a file through decode(): Windows-1252 again when the
 * file was in that code page and every character fits, else UTF-8.
 */
QByteArray encode(const QByteArray& utf8, bool windows1252);

} // namespace store::codepage
