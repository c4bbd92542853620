// A trial of the input-method path on wlroots: zwp_input_method_v2 commits text to the focused
// field alone, past every keyboard of the seat (no keyboard grab is taken). For a GTK 3 and a Qt 6
// field it tells whether the field's text input activates the method, whether committed digits
// arrive, and the time from the commit to the digit in the field.
//   sh scripts/with-wayland.sh sway build/bench/wayland/im_trial [rounds]
#include "input-method-unstable-v2-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "../arrivals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using bench::digitArrivals;
using bench::monotonicMicros;

struct InputMethod
{
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    zwp_input_method_manager_v2* manager = nullptr;
    zwp_input_method_v2* method = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    uint32_t serial = 0; // done events so far, as commit wants it
    bool active = false; // as of the last done event
    bool pendingActive = false;
    bool unavailable = false;

    // Reads what has come without waiting for more than `ms`.
    void pump(int ms)
    {
        wl_display_flush(display);
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&fd, 1, ms) > 0)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        wl_display_dispatch_pending(display);
    }
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* im = static_cast<InputMethod*>(data);
    if (qstrcmp(interface, wl_seat_interface.name) == 0 && !im->seat)
        im->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (qstrcmp(interface, zwp_input_method_manager_v2_interface.name) == 0)
        im->manager = static_cast<zwp_input_method_manager_v2*>(
            wl_registry_bind(registry, name, &zwp_input_method_manager_v2_interface, 1));
    else if (qstrcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        im->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

// The seat's keyboard focus, and with it the text input's, needs a keyboard on the seat: Quil keeps
// its virtual keyboard from the start, and so does the trial.
zwp_virtual_keyboard_v1* keepKeyboard(InputMethod& im)
{
    if (!im.keyboards)
        return nullptr;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    const bool written = write(fd, text, size) == ssize_t(size);
    free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    if (!written) {
        close(fd);
        return nullptr;
    }
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(im.keyboards, im.seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
    close(fd);
    return keyboard;
}

const zwp_input_method_v2_listener MethodListener{
    [](void* data, zwp_input_method_v2*) { static_cast<InputMethod*>(data)->pendingActive = true; },
    [](void* data, zwp_input_method_v2*) { static_cast<InputMethod*>(data)->pendingActive = false; },
    [](void*, zwp_input_method_v2*, const char*, uint32_t, uint32_t) {},
    [](void*, zwp_input_method_v2*, uint32_t) {},
    [](void*, zwp_input_method_v2*, uint32_t, uint32_t) {},
    [](void* data, zwp_input_method_v2*) {
        auto* im = static_cast<InputMethod*>(data);
        ++im->serial;
        im->active = im->pendingActive;
    },
    [](void* data, zwp_input_method_v2*) { static_cast<InputMethod*>(data)->unavailable = true; }};

bool waitFor(InputMethod& im, const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        im.pump(1);
    }
    return true;
}

void trial(InputMethod& im, bool gtk, int rounds)
{
    const char* name = gtk ? "GTK 3" : "Qt 6";
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("received"));
    QProcess target;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    target.setProcessEnvironment(env);
    const QString title = QStringLiteral("%1 field").arg(QLatin1String(name));
    if (gtk)
        target.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUIL_TARGETS_DIR "/gtktarget.py"), title, log});
    else
        target.start(QStringLiteral(QT_TARGET_EXECUTABLE), {title, log});
    // A new window takes the focus, and its field enables its text input.
    if (!waitFor(im, [&] { return im.active; }, 15000)) {
        std::printf("%-6s field: the input method was never activated (the field has no text input it serves)\n", name);
        target.kill();
        target.waitForFinished();
        return;
    }
    std::vector<double> delays;
    for (int i = 0; i < rounds; ++i) {
        const size_t before = digitArrivals(log).size();
        const char digit[2] = {char('0' + i % 10), 0};
        const qint64 start = monotonicMicros();
        zwp_input_method_v2_commit_string(im.method, digit);
        zwp_input_method_v2_commit(im.method, im.serial);
        wl_display_flush(im.display);
        if (!waitFor(im, [&] { return digitArrivals(log).size() > before; }, 3000)) {
            std::printf("%-6s field: committed digit %d never arrived\n", name, i);
            break;
        }
        delays.push_back((digitArrivals(log).back() - start) / 1000.0);
    }
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        std::printf("%-6s field: %zu of %d digits arrived; commit -> digit in field median %.3f ms, "
                    "90th percentile %.3f ms, max %.3f ms\n",
                    name, delays.size(), rounds, delays[delays.size() / 2], delays[delays.size() * 9 / 10],
                    delays.back());
    }
    target.kill();
    target.waitForFinished();
    // The focus leaves with the window.
    waitFor(im, [&] { return !im.active; }, 3000);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    InputMethod im;
    im.display = wl_display_connect(nullptr);
    if (!im.display) {
        std::fprintf(stderr, "im_trial: no compositor\n");
        return 1;
    }
    static const wl_registry_listener registryListener{onGlobal, [](void*, wl_registry*, uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(im.display);
    wl_registry_add_listener(registry, &registryListener, &im);
    wl_display_roundtrip(im.display);
    if (!im.manager || !im.seat) {
        std::printf("the compositor offers no input method protocol\n");
        return 1;
    }
    zwp_virtual_keyboard_v1* keyboard = keepKeyboard(im);
    const qint64 bindStart = monotonicMicros();
    im.method = zwp_input_method_manager_v2_get_input_method(im.manager, im.seat);
    zwp_input_method_v2_add_listener(im.method, &MethodListener, &im);
    wl_display_roundtrip(im.display);
    std::printf("input method bound in %.3f ms%s\n", (monotonicMicros() - bindStart) / 1000.0,
                im.unavailable ? ", but unavailable: another input method holds the seat" : "");
    if (im.unavailable)
        return 1;
    trial(im, true, rounds);
    trial(im, false, rounds);
    zwp_input_method_v2_destroy(im.method);
    if (keyboard)
        zwp_virtual_keyboard_v1_destroy(keyboard);
    if (im.keyboards)
        zwp_virtual_keyboard_manager_v1_destroy(im.keyboards);
    zwp_input_method_manager_v2_destroy(im.manager);
    wl_seat_destroy(im.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(im.display);
    wl_display_disconnect(im.display);
    return 0;
}
