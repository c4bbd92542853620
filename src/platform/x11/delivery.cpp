#include "platform/x11/delivery.h"

#include "platform/terminals.h"

#include <QList>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace platform::x11 {

namespace {

// Clients that drop key events sent with SendEvent. xterm does unless its allowSendEvents resource
// is on, which no other client can read; uxterm is xterm under the class UXTerm. A client matches
// by its instance name or its class name, so that `xterm -name` or `-class` alone does not hide it.
// These get XTest. Pasting the digit from a selection of ours is no better for xterm: the paste key
// itself must come through XTest, the digit then lies in a property of xterm's window where any
// client can read it, any client can ask for the selection in the name of xterm's window, and a
// refused transfer makes xterm paste the old cut buffer into the terminal instead.
struct DropsSentKeys
{
    std::string_view instance;
    std::string_view className;
};
constexpr std::array TerminalsThatDropSentKeys{
    DropsSentKeys{"xterm", "XTerm"},
    DropsSentKeys{"uxterm", "UXTerm"},
};

// "instance\0class\0" splits into three parts, the last empty; a value without its zero bytes
// is read as far as it goes.
std::pair<QByteArray, QByteArray> splitClass(const QByteArray& wmClass)
{
    const QList<QByteArray> parts = wmClass.split('\0');
    return {parts[0], parts.size() > 1 ? parts[1] : QByteArray()};
}

} // namespace

DeliveryPath deliveryPathForClass(const QByteArray& wmClass)
{
    const auto [first, second] = splitClass(wmClass);
    const std::string_view instance(first.constData(), static_cast<size_t>(first.size()));
    const std::string_view className(second.constData(), static_cast<size_t>(second.size()));
    const bool drops = std::any_of(TerminalsThatDropSentKeys.begin(), TerminalsThatDropSentKeys.end(), [&](const DropsSentKeys& c) {
        return (!instance.empty() && instance == c.instance) || (!className.empty() && className == c.className);
    });
    return drops ? DeliveryPath::Injected : DeliveryPath::Private;
}

bool isTerminalClass(const QByteArray& wmClass)
{
    const auto [instance, className] = splitClass(wmClass);
    return isTerminalName({QString::fromLatin1(instance), QString::fromLatin1(className)});
}

} // namespace platform::x11
