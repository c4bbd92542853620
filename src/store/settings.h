#pragma once

#include <QString>

namespace store::settings {

/** The settings file, relative to the application folder. */
inline constexpr char16_t FileName[] = u"\\config.ini";

/** One key of the settings file with its section and the default that its readers pass. */
struct Key
{
    const char16_t* section;
    const char16_t* name;
    const char16_t* defaultText;
};

inline constexpr Key AlwaysOnTop{u"QuilPad", u"AlwaysOnTop", u"-1"};
inline constexpr Key SetOverActiveWnd{u"QuilPad", u"SetOverActiveWnd", u"0"};
inline constexpr Key TimExec{u"QuilPad", u"timExec", u"250"};
inline constexpr Key TimKbStrk{u"QuilPad", u"timKbStrk", u"3000"};
inline constexpr Key TimScanWnd{u"QuilPad", u"timScanWnd", u"1000"};
inline constexpr Key Language{u"QuilConfig", u"language", u"en"};
/** Seconds after which the keypad takes its copy off the clipboard; 0 leaves it there. */
inline constexpr Key ClipboardClear{u"QuilPad", u"ClipboardClear", u"30"};

/** The default that readers of `key` pass: its default text, and for the language the one that the
    desktop asks for when a language file of that name exists (defaultLanguage()). */
QString defaultText(const Key& key);

/** An on/off choice, wherever it is kept: the settings file stores it as -1 (on) or 0 (off). */
enum class Switch : bool { Off = false, On = true };

/** The switch for a stored text: on when the text's number equals -1, else off. A text that is not
    a number counts as the key's default. */
Switch switchValue(const QString& text, const Key& key);

/** The text that the settings file keeps for a switch: "-1" on, "0" off. */
QString switchText(Switch value);

/** The interval for a stored text (milliseconds for the timers, seconds for ClipboardClear): a whole
    number 0..65535. A text that is not a number, or a number outside that range, gives the key's default. */
int intervalValue(const QString& text, const Key& key);

/** The stored text of an interval: its decimal digits, "-" for negatives. */
QString decimalText(qint64 value);

/** The text that the settings file holds for `key`, or the key's defaultText() when it holds none. */
QString read(const Key& key);

/**
 * Writes `text` for `key` into the settings file, every other line kept (Config::writeIni).
 * Returns false, writing nothing, when the file cannot take it.
 */
bool write(const Key& key, const QString& text);

} // namespace store::settings
