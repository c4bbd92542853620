#include "platform/x11/titles.h"

#include <QStringDecoder>

namespace platform::x11 {

namespace {

constexpr char Esc = 0x1b;
constexpr unsigned char Csi = 0x9b;

// A character set of COMPOUND_TEXT: the codec that decodes its bytes in their right-half (GR) form,
// and how many bytes make one character. An empty codec is a set we cannot decode.
struct Charset
{
    QByteArray codec;
    int width = 1;
    bool operator==(const Charset&) const = default;
};

const Charset Latin1Charset{"ISO-8859-1", 1};
const Charset Utf8Charset{"UTF-8", 0};

Charset set94(char final, bool multiByte)
{
    if (multiByte) {
        switch (final) {
        case 'A':
            return {"GB2312", 2};
        case 'B':
            return {"EUC-JP", 2};
        case 'C':
            return {"EUC-KR", 2};
        default:
            return {{}, 2};
        }
    }
    switch (final) {
    case 'B':
    case 'J': // JIS X 0201 Roman differs from ASCII in two glyphs only
        return Latin1Charset;
    case 'I':
        return {"Shift_JIS", 1}; // JIS X 0201 Katakana, single bytes A1..DF in Shift_JIS
    default:
        return {{}, 1};
    }
}

Charset set96(char final)
{
    static const struct
    {
        char final;
        const char* codec;
    } sets[] = {
        {'A', "ISO-8859-1"},  {'B', "ISO-8859-2"},  {'C', "ISO-8859-3"},  {'D', "ISO-8859-4"},  {'F', "ISO-8859-7"},
        {'G', "ISO-8859-6"},  {'H', "ISO-8859-8"},  {'L', "ISO-8859-5"},  {'M', "ISO-8859-9"},  {'T', "TIS-620"},
        {'V', "ISO-8859-10"}, {'Y', "ISO-8859-13"}, {'_', "ISO-8859-14"}, {'b', "ISO-8859-15"}, {'f', "ISO-8859-16"},
    };
    for (const auto& set : sets) {
        if (set.final == final)
            return {set.codec, 1};
    }
    return {{}, 1};
}

QString decodeWith(const Charset& charset, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    if (charset == Latin1Charset)
        return QString::fromLatin1(bytes);
    if (charset == Utf8Charset)
        return QString::fromUtf8(bytes);
    if (!charset.codec.isEmpty()) {
        QStringDecoder decoder(charset.codec.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    const int width = charset.width > 0 ? charset.width : 1;
    return QString((bytes.size() + width - 1) / width, QChar::ReplacementCharacter);
}

// Accumulates runs of bytes of one character set and decodes each run as a whole.
class Segments
{
public:
    void add(const Charset& charset, char byte)
    {
        if (!(charset == m_charset))
            flush();
        m_charset = charset;
        m_bytes += byte;
    }
    void addText(const QString& text)
    {
        flush();
        m_text += text;
    }
    QString finish()
    {
        flush();
        return m_text;
    }

private:
    void flush()
    {
        m_text += decodeWith(m_charset, m_bytes);
        m_bytes.clear();
    }

    Charset m_charset = Latin1Charset;
    QByteArray m_bytes;
    QString m_text;
};

int dropIncompleteUtf8Tail(const QByteArray& bytes)
{
    // Walk back over continuation bytes to the lead byte of the last character.
    int end = bytes.size();
    int i = end - 1;
    int continuation = 0;
    while (i >= 0 && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80 && continuation < 3) {
        --i;
        ++continuation;
    }
    if (i < 0)
        return end;
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int needed = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    return needed > continuation ? i : end;
}

} // namespace

QString decodeCompoundText(const QByteArray& bytes)
{
    Segments out;
    Charset gl = Latin1Charset;
    Charset gr = Latin1Charset;
    const int n = bytes.size();
    int i = 0;
    auto at = [&](int k) { return k < n ? bytes[k] : '\0'; };
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == Esc) {
            const char i1 = at(i + 1);
            const char i2 = at(i + 2);
            if (i1 == '(' && i2) {
                gl = set94(i2, false);
                i += 3;
            } else if (i1 == ')' && i2) {
                gr = set94(i2, false);
                i += 3;
            } else if (i1 == '-' && i2) {
                gr = set96(i2);
                i += 3;
            } else if (i1 == '$' && (i2 == '(' || i2 == ')') && at(i + 3)) {
                (i2 == '(' ? gl : gr) = set94(at(i + 3), true);
                i += 4;
            } else if (i1 == '%' && i2 == 'G') {
                // A UTF-8 segment runs up to ESC % @ (or the end).
                const int start = i + 3;
                int end = bytes.indexOf("\x1b%@", start);
                if (end < 0)
                    end = n;
                out.addText(QString::fromUtf8(bytes.mid(start, end - start)));
                i = end + 3;
            } else if (i1 == '%' && i2 == '/' && i + 5 < n) {
                // Extended segment: "ESC % / F M L", then M L bytes: the encoding's name, STX, text.
                const int length = ((static_cast<unsigned char>(at(i + 4)) & 0x7F) << 7)
                    | (static_cast<unsigned char>(at(i + 5)) & 0x7F);
                const QByteArray segment = bytes.mid(i + 6, length);
                const int stx = segment.indexOf('\x02');
                QByteArray name = stx < 0 ? QByteArray() : segment.left(stx);
                if (name.endsWith("-0"))
                    name.chop(2);
                out.addText(decodeWith({name, 1}, stx < 0 ? segment : segment.mid(stx + 1)));
                i += 6 + length;
            } else {
                // An escape we do not know: skip its intermediate bytes and its final byte.
                ++i;
                while (i < n && static_cast<unsigned char>(bytes[i]) >= 0x20
                       && static_cast<unsigned char>(bytes[i]) <= 0x2F)
                    ++i;
                if (i < n)
                    ++i;
            }
        } else if (b == Csi) {
            // Direction changes (CSI 1 ], CSI 2 ], CSI ]) carry no text.
            ++i;
            while (i < n
                   && !(static_cast<unsigned char>(bytes[i]) >= 0x40 && static_cast<unsigned char>(bytes[i]) <= 0x7E))
                ++i;
            if (i < n)
                ++i;
        } else if (b == '\t' || b == '\n') {
            out.add(Latin1Charset, static_cast<char>(b));
            ++i;
        } else if (b >= 0x20 && b < 0x7F) {
            // GL bytes: sets other than ASCII decode in their right-half form.
            if (gl == Latin1Charset || b == 0x20)
                out.add(Latin1Charset, static_cast<char>(b));
            else
                out.add(gl, static_cast<char>(b | 0x80));
            ++i;
        } else if (b >= 0xA0) {
            out.add(gr, static_cast<char>(b));
            ++i;
        } else {
            ++i; // other control characters are not allowed in compound text
        }
    }
    return out.finish();
}

QString decodeTitle(const QByteArray& bytes, TitleEncoding encoding, bool truncated)
{
    switch (encoding) {
    case TitleEncoding::Utf8:
        return QString::fromUtf8(truncated ? bytes.left(dropIncompleteUtf8Tail(bytes)) : bytes);
    case TitleEncoding::Latin1:
        return QString::fromLatin1(bytes);
    case TitleEncoding::CompoundText:
        return decodeCompoundText(bytes);
    }
    return {};
}

} // namespace platform::x11
