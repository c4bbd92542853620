#include "directquil.h"

namespace testsupport {

DirectQuil::DirectQuil(const QByteArray& extraSettings, int pollMs)
{
    quil.writeConfig("[QuilPad]\nSetOverActiveWnd=-1\ntimScanWnd=" + QByteArray::number(pollMs) + "\n" + extraSettings);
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
    if (!waitUntil([&] { return desktop.activeWindow() == target; }))
        return false;
    // Longer than a poll (500 ms by default), on a busy machine too. Twins and look-alike titles leave the
    // strip no way to show which window was recorded: the time is all there is to wait for.
    waitUntil([] { return false; }, 1500);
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
    return waitUntil([&] { return desktop.activeWindow() == window.id; });
}

} // namespace testsupport
