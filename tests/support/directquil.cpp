#include "directquil.h"

namespace testsupport {

DirectQuil::DirectQuil(const QByteArray& extraSettings)
{
    quil.writeConfig("[QuilPad]\nSetOverActiveWnd=-1\ntimScanWnd=500\n" + extraSettings);
    quil.start();
    window = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
}

KeypadView DirectQuil::view()
{
    return KeypadView(desktop.window(window.id).geometry, true);
}

bool DirectQuil::aimAt(quint32 target)
{
    desktop.activate(target);
    if (!waitUntil([&] { return desktop.activeWindow() == target; }, 5000))
        return false;
    waitUntil([] { return false; }, 800); // longer than a poll
    return true;
}

bool DirectQuil::clickDigit(int digit)
{
    const KeypadView v = view();
    const std::array<QString, 10> shown = v.readDigits();
    for (int k = 0; k < 10; ++k) {
        if (shown[k] == QString::number(digit)) {
            clickAt(v.keyCentre(k));
            return true;
        }
    }
    return false;
}

bool DirectQuil::focusKeypad()
{
    desktop.activate(window.id);
    return waitUntil([&] { return desktop.activeWindow() == window.id; }, 5000);
}

} // namespace testsupport
