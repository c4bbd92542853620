#include "platform/terminals.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// X11 instance or class names, Wayland app ids and Win32 classes of terminal emulators. A name
// that some other program also uses costs that program only its End key; a terminal missing here
// gets End as ESC [ F in front of every digit.
constexpr std::array<const char16_t*, 40> Terminals{
    u"xterm", u"uxterm", u"urxvt", u"rxvt", u"urxvtc", u"rxvt-unicode",
    u"gnome-terminal", u"gnome-terminal-server", u"org.gnome.Terminal", u"org.gnome.Console", u"kgx",
    u"konsole", u"org.kde.konsole", u"yakuake", u"org.kde.yakuake",
    u"xfce4-terminal", u"foot", u"footclient", u"Alacritty", u"kitty",
    u"wezterm", u"org.wezfurlong.wezterm", u"tilix", u"com.gexperts.Tilix", u"mate-terminal",
    u"lxterminal", u"qterminal", u"st", u"st-256color", u"terminator",
    u"sakura", u"terminology", u"Eterm", u"guake", u"tilda", u"cool-retro-term",
    u"ConsoleWindowClass", // the Windows console host (cmd, PowerShell)
    u"CASCADIA_HOSTING_WINDOW_CLASS", // Windows Terminal
    u"mintty", // Cygwin, MSYS2, Git Bash
    u"PuTTY",
};

} // namespace

bool isTerminalName(std::initializer_list<QStringView> names)
{
    return std::any_of(names.begin(), names.end(), [](QStringView name) {
        return !name.isEmpty() && std::any_of(Terminals.begin(), Terminals.end(), [&](const char16_t* terminal) {
            return name.compare(QStringView(terminal), Qt::CaseInsensitive) == 0;
        });
    });
}

} // namespace platform
