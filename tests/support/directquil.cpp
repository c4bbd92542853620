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

bool DirectQuil::clickInto(quint32 target)
{
    const QRect place = desktop.window(target).geometry;
    if (place.isEmpty())
        return false;
    // Where the keypad, on top, does not cover it: managers place windows over each other. The
    // middle if it can, else the free point nearest to it. The keypad's frame (its title bar and
    // borders) lies around its client area.
    const QRect keypad = desktop.window(window.id).geometry.adjusted(-16, -48, 16, 16);
    QPoint at = place.center();
    int best = -1;
    for (int y = place.top() + 4; y <= place.bottom() - 4; y += 4) {
        for (int x = place.left() + 4; x <= place.right() - 4; x += 4) {
            const QPoint p(x, y);
            const int distance = (p - place.center()).manhattanLength();
            if (!keypad.contains(p) && (best < 0 || distance < best)) {
                best = distance;
                at = p;
            }
        }
    }
    if (best < 0)
        return false; // wholly under the keypad
    clickAt(at);
    if (!waitUntil([&] { return desktop.activeWindow() == target; }))
        return false;
    waitUntil([] { return false; }, 1500); // longer than a poll, as in aimAt()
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
