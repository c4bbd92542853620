#include "platform/windows/delivery.h"

#include <algorithm>
#include <array>

namespace platform::windows {

namespace {

// Windows whose input comes from the input queue alone, through CoreWindow or a XAML island:
// Store (UWP) applications, their frame, and Windows Terminal. A character sent to them as a
// message is dropped, so they get keys through SendInput, where any program of the session can
// watch them. Class names compare without regard to letter case, as the system compares them.
constexpr std::array<const char16_t*, 4> ReadsInputQueueOnly{
    u"Windows.UI.Core.CoreWindow",
    u"ApplicationFrameWindow",
    u"Windows.UI.Input.InputSite.WindowClass",
    u"CASCADIA_HOSTING_WINDOW_CLASS",
};

bool readsInputQueueOnly(const QString& className)
{
    return std::any_of(ReadsInputQueueOnly.begin(), ReadsInputQueueOnly.end(), [&](const char16_t* name) {
        return className.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0;
    });
}

} // namespace

DeliveryPath deliveryPathForClasses(const QString& topClass, const QString& focusClass)
{
    return readsInputQueueOnly(topClass) || readsInputQueueOnly(focusClass) ? DeliveryPath::Injected
                                                                              : DeliveryPath::Private;
}

} // namespace platform::windows
