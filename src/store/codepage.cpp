#include "store/codepage.h"

#include <QList>
#include <QString>

#include <array>

namespace store::codepage {

namespace {

// Bytes 0x80 to 0x9F. Windows maps the five undefined ones to the control characters of the same
// number; doing the same keeps every byte of a file through a read and a write.
constexpr std::array<char16_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t toUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : char16_t(byte);
}

std::optional<char> fromUnicode(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (std::size_t i = 0; i < High.size(); ++i) {
        if (High[i] == c)
            return char(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

bool isUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t min = 0;
        char32_t c = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2, min = 0x80, c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, min = 0x800, c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, c = b & 0x07;
        } else {
            return false;
        }
        if (i + length > n)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

QByteArray windows1252ToUtf8(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(toUnicode(static_cast<unsigned char>(bytes[i])));
    return text.toUtf8();
}

std::optional<QByteArray> utf8ToWindows1252(QByteArrayView utf8)
{
    const QList<uint> characters = QString::fromUtf8(utf8).toUcs4();
    QByteArray bytes;
    bytes.reserve(characters.size());
    for (const uint c : characters) {
        const std::optional<char> byte = fromUnicode(c);
        if (!byte)
            return std::nullopt;
        bytes.append(*byte);
    }
    return bytes;
}

Decoded decode(QByteArrayView file)
{
    // A byte order mark declares UTF-8, whatever follows it.
    if (file.startsWith("\xEF\xBB\xBF") || isUtf8(file))
        return {file.toByteArray(), false};
    return {windows1252ToUtf8(file), true};
}

QByteArray encode(const QByteArray& utf8, bool windows1252)
{
    if (windows1252) {
        if (std::optional<QByteArray> bytes = utf8ToWindows1252(utf8))
            return *bytes;
    }
    return utf8;
}

} // namespace store::codepage
