#pragma once

// Window titles as X stores them: _NET_WM_NAME in UTF-8, WM_NAME as STRING (Latin-1),
// COMPOUND_TEXT or UTF8_STRING.

#include <QByteArray>
#include <QString>

namespace platform::x11 {

/** How a title property's bytes are encoded, from the property's type. */
enum class TitleEncoding { Utf8, Latin1, CompoundText };

/**
 * Decodes a title. `truncated` says that the property goes on beyond `bytes`: a character cut at
 * the end is then dropped rather than turned into a replacement character.
 */
QString decodeTitle(const QByteArray& bytes, TitleEncoding encoding, bool truncated = false);

/** Decodes COMPOUND_TEXT (ISO 2022 with Latin-1 as the default sets, and UTF-8 segments). */
QString decodeCompoundText(const QByteArray& bytes);

} // namespace platform::x11
