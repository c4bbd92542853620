#include "waylanddesktop.h"

#include "desktop.h"

#include "fake-input-client-protocol.h"
#include "plasma-window-management-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/mman.h>
#include <unistd.h>


#include <ctime>

namespace testsupport {

namespace {

constexpr uint32_t LeftButtonCode = 0x110; // BTN_LEFT
constexpr int ScreenWidth = 1280; // as scripts/with-wayland.sh sets the output
constexpr int ScreenHeight = 1024;

uint32_t now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

QString swaySocket()
{
    // The compositor's runtime folder lies beside the one that the test runs with.
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/../runtime"));
    const QStringList sockets = runtime.entryList({QStringLiteral("sway-ipc.*")}, QDir::System);
    return sockets.isEmpty() ? QString() : runtime.filePath(sockets.first());
}

QByteArray swaymsg(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SWAYSOCK"), swaySocket());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("swaymsg"), arguments);
    if (!process.waitForFinished(10000))
        return {};
    return process.readAllStandardOutput();
}

void collectSway(const QJsonObject& node, QList<WaylandWindow>& out)
{
    if (node.contains(QLatin1String("pid")) && node.value(QLatin1String("type")).toString().endsWith(QLatin1String("con"))) {
        const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
        const QJsonObject inner = node.value(QLatin1String("window_rect")).toObject();
        WaylandWindow w;
        w.id = QString::number(node.value(QLatin1String("id")).toInteger());
        w.title = node.value(QLatin1String("name")).toString();
        w.pid = node.value(QLatin1String("pid")).toInteger();
        w.focused = node.value(QLatin1String("focused")).toBool();
        w.client = QRect(rect.value(QLatin1String("x")).toInt() + inner.value(QLatin1String("x")).toInt(),
                         rect.value(QLatin1String("y")).toInt() + inner.value(QLatin1String("y")).toInt(),
                         inner.value(QLatin1String("width")).toInt(), inner.value(QLatin1String("height")).toInt());
        out << w;
    }
    for (const char* list : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(list)).toArray())
            collectSway(child.toObject(), out);
    }
}

// What a function of the tests' extension (tests/support/gnome) in GNOME Shell returned; undefined
// when the shell answers nothing or runs without the extension.
QJsonValue shell(const QString& call)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                         QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
    message << QStringLiteral("global.quilTest === undefined ? '' : global.quilTest.%1").arg(call);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    const QList<QVariant> args = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || args.size() != 2 || !args.at(0).toBool())
        return QJsonValue::Undefined;
    // The shell gives the JSON of the value, itself the JSON that the function made.
    const QString made = QJsonDocument::fromJson("[" + args.at(1).toString().toUtf8() + "]").array().at(0).toString();
    if (made.isEmpty())
        return QJsonValue::Undefined;
    return QJsonDocument::fromJson("[" + made.toUtf8() + "]").array().at(0);
}

} // namespace

struct WaylandDesktop::Private
{
    struct PlasmaWindow
    {
        WaylandWindow state;
        bool ready = false;
    };

    bool sway = false;
    bool gnome = false;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboardManager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    org_kde_kwin_fake_input* fakeInput = nullptr;
    org_kde_plasma_window_management* management = nullptr;
    QHash<org_kde_plasma_window*, PlasmaWindow> plasmaWindows;
    int lastId = 0;

    static Private* self(void* data) { return static_cast<Private*>(data); }

    static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
    {
        Private* d = self(data);
        if (qstrcmp(interface, wl_seat_interface.name) == 0 && !d->seat)
            d->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (qstrcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
            d->pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        else if (qstrcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            d->keyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        else if (qstrcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
            d->fakeInput = static_cast<org_kde_kwin_fake_input*>(
                wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
        else if (qstrcmp(interface, org_kde_plasma_window_management_interface.name) == 0 && version >= 6)
            d->management = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(
                registry, name, &org_kde_plasma_window_management_interface, std::min(version, 16u)));
    }

    static PlasmaWindow* entry(void* data, org_kde_plasma_window* window)
    {
        auto it = self(data)->plasmaWindows.find(window);
        return it == self(data)->plasmaWindows.end() ? nullptr : &*it;
    }

    static void onWindow(void* data, org_kde_plasma_window_management* management, uint32_t id)
    {
        Private* d = self(data);
        org_kde_plasma_window* window = org_kde_plasma_window_management_get_window(management, id);
        PlasmaWindow fresh;
        fresh.state.id = QString::number(++d->lastId);
        d->plasmaWindows.insert(window, fresh);
        static constexpr org_kde_plasma_window_listener listener{
            [](void* data, org_kde_plasma_window* w, const char* title) {
                if (PlasmaWindow* e = entry(data, w))
                    e->state.title = QString::fromUtf8(title);
            },
            [](void*, org_kde_plasma_window*, const char*) {},
            [](void* data, org_kde_plasma_window* w, uint32_t flags) {
                if (PlasmaWindow* e = entry(data, w))
                    e->state.focused = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
            },
            [](void*, org_kde_plasma_window*, int32_t) {},
            [](void*, org_kde_plasma_window*, const char*) {},
            [](void* data, org_kde_plasma_window* w) {
                self(data)->plasmaWindows.remove(w);
                org_kde_plasma_window_destroy(w);
            },
            [](void* data, org_kde_plasma_window* w) {
                if (PlasmaWindow* e = entry(data, w))
                    e->ready = true;
            },
            [](void*, org_kde_plasma_window*, org_kde_plasma_window*) {},
            [](void* data, org_kde_plasma_window* w, int32_t x, int32_t y, uint32_t width, uint32_t height) {
                if (PlasmaWindow* e = entry(data, w))
                    e->state.client = QRect(x, y, int(width), int(height));
            },
            [](void*, org_kde_plasma_window*) {},
            [](void* data, org_kde_plasma_window* w, uint32_t pid) {
                if (PlasmaWindow* e = entry(data, w))
                    e->state.pid = pid;
            },
            [](void*, org_kde_plasma_window*, const char*) {},
            [](void*, org_kde_plasma_window*, const char*) {},
            [](void*, org_kde_plasma_window*, const char*, const char*) {},
            [](void*, org_kde_plasma_window*, const char*) {},
            [](void*, org_kde_plasma_window*, const char*) {},
            [](void*, org_kde_plasma_window*, const char*) {}};
        org_kde_plasma_window_add_listener(window, &listener, d);
    }

    // The user's own keyboard in the user's layout (QUIL_TEST_XKB_LAYOUT): on wlroots a client
    // holds the map of the keyboard that typed last.
    void createUserKeyboard()
    {
        const QByteArray layout = qgetenv("QUIL_TEST_XKB_LAYOUT").isEmpty() ? "us" : qgetenv("QUIL_TEST_XKB_LAYOUT");
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names{"evdev", "pc105", layout.constData(), "", ""};
        xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
        const QByteArray bytes = text ? QByteArray(text, qstrlen(text) + 1) : QByteArray();
        free(text);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        const int fd = memfd_create("user-keymap", MFD_CLOEXEC);
        if (bytes.isEmpty() || fd < 0 || write(fd, bytes.constData(), bytes.size()) != bytes.size()) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager, seat);
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(bytes.size()));
        ::close(fd);
    }

    void roundTrip()
    {
        if (display)
            wl_display_roundtrip(display);
    }
};

WaylandDesktop::WaylandDesktop()
    : d(new Private)
{
    d->sway = qgetenv("QUIL_TEST_COMPOSITOR") == "sway";
    d->gnome = qgetenv("QUIL_TEST_COMPOSITOR") == "gnome";
    d->display = wl_display_connect(nullptr);
    if (!d->display)
        return;
    static constexpr wl_registry_listener registryListener{Private::onGlobal, [](void*, wl_registry*, uint32_t) {}};
    d->registry = wl_display_get_registry(d->display);
    wl_registry_add_listener(d->registry, &registryListener, d);
    d->roundTrip();
    if (d->pointerManager && d->seat)
        d->pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(d->pointerManager, d->seat);
    if (d->sway && d->keyboardManager && d->seat)
        d->createUserKeyboard();
    if (d->fakeInput)
        org_kde_kwin_fake_input_authenticate(d->fakeInput, "Quil tests", "Clicks the keypad");
    if (d->management) {
        static constexpr org_kde_plasma_window_management_listener listener{
            [](void*, org_kde_plasma_window_management*, uint32_t) {},
            Private::onWindow,
            [](void*, org_kde_plasma_window_management*, wl_array*) {},
            [](void*, org_kde_plasma_window_management*, const char*) {},
            [](void* data, org_kde_plasma_window_management* m, uint32_t id, const char*) {
                // Newer KWin announces each window by both events; 5.27 sends this one alone.
                Private::onWindow(data, m, id);
            }};
        org_kde_plasma_window_management_add_listener(d->management, &listener, d);
    }
    d->roundTrip();
    d->roundTrip();
}

WaylandDesktop::~WaylandDesktop()
{
    if (d->display) {
        for (auto it = d->plasmaWindows.begin(); it != d->plasmaWindows.end(); ++it)
            org_kde_plasma_window_destroy(it.key());
        if (d->pointer)
            zwlr_virtual_pointer_v1_destroy(d->pointer);
        if (d->keyboard)
            zwp_virtual_keyboard_v1_destroy(d->keyboard);
        if (d->pointerManager)
            zwlr_virtual_pointer_manager_v1_destroy(d->pointerManager);
        if (d->keyboardManager)
            zwp_virtual_keyboard_manager_v1_destroy(d->keyboardManager);
        if (d->fakeInput)
            org_kde_kwin_fake_input_destroy(d->fakeInput);
        if (d->management)
            org_kde_plasma_window_management_destroy(d->management);
        if (d->seat)
            wl_seat_destroy(d->seat);
        wl_registry_destroy(d->registry);
        wl_display_roundtrip(d->display);
        wl_display_disconnect(d->display);
    }
    delete d;
}

QString WaylandDesktop::unusable() const
{
    if (!d->display)
        return QStringLiteral("no connection to the compositor");
    if (d->sway)
        return d->pointer && d->keyboard ? QString() : QStringLiteral("sway offers no virtual pointer or keyboard");
    if (d->gnome)
        return shell(QStringLiteral("focused()")).isString()
            ? QString()
            : QStringLiteral("GNOME Shell runs without the tests' extension");
    if (!d->fakeInput || !d->management)
        return QStringLiteral("KWin grants this test no fake input or no window list: is its .desktop file found?");
    return {};
}

QList<WaylandWindow> WaylandDesktop::windows()
{
    QList<WaylandWindow> out;
    if (d->sway) {
        collectSway(QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")})).object(), out);
        return out;
    }
    if (d->gnome) {
        // The window's geometry, which is its client's surface while Qt draws no title bar of its own.
        const QJsonArray list = shell(QStringLiteral("windows()")).toArray();
        for (const QJsonValue& v : list) {
            const QJsonObject o = v.toObject();
            WaylandWindow w;
            w.id = o.value(QLatin1String("id")).toString();
            w.title = o.value(QLatin1String("title")).toString();
            w.pid = o.value(QLatin1String("pid")).toInteger();
            w.client = QRect(o.value(QLatin1String("x")).toInt(), o.value(QLatin1String("y")).toInt(),
                             o.value(QLatin1String("width")).toInt(), o.value(QLatin1String("height")).toInt());
            w.focused = o.value(QLatin1String("focused")).toBool();
            out << w;
        }
        return out;
    }
    d->roundTrip();
    for (const Private::PlasmaWindow& w : std::as_const(d->plasmaWindows)) {
        if (w.ready)
            out << w.state;
    }
    return out;
}

WaylandWindow WaylandDesktop::window(const QString& id)
{
    for (const WaylandWindow& w : windows()) {
        if (w.id == id)
            return w;
    }
    return {};
}

WaylandWindow WaylandDesktop::waitForWindow(const std::function<bool(const WaylandWindow&)>& match, int timeoutMs)
{
    WaylandWindow found;
    waitUntil(
        [&] {
            for (const WaylandWindow& w : windows()) {
                if (match(w) && !w.client.isEmpty()) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

WaylandWindow WaylandDesktop::waitForWindow(qint64 pid, const QString& title, int timeoutMs)
{
    return waitForWindow([&](const WaylandWindow& w) { return w.pid == pid && w.title == title; }, timeoutMs);
}

QString WaylandDesktop::focusedWindow()
{
    for (const WaylandWindow& w : windows()) {
        if (w.focused)
            return w.id;
    }
    return {};
}

void WaylandDesktop::activate(const QString& id)
{
    if (d->sway) {
        swaymsg({QStringLiteral("[con_id=%1]").arg(id), QStringLiteral("focus")});
        return;
    }
    if (d->gnome) {
        shell(QStringLiteral("activate(\"%1\")").arg(id));
        return;
    }
    for (auto it = d->plasmaWindows.begin(); it != d->plasmaWindows.end(); ++it) {
        if (it->state.id == id)
            org_kde_plasma_window_set_state(it.key(), ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                            ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
    }
    d->roundTrip();
}

void WaylandDesktop::moveWindow(const QString& id, QPoint topLeft)
{
    if (d->sway)
        swaymsg({QStringLiteral("[con_id=%1]").arg(id), QStringLiteral("move"), QStringLiteral("position"),
                 QString::number(topLeft.x()), QString::number(topLeft.y())});
}

void WaylandDesktop::movePointer(QPoint position)
{
    if (!d->pointer)
        return;
    zwlr_virtual_pointer_v1_motion_absolute(d->pointer, now(), uint32_t(position.x()), uint32_t(position.y()),
                                            ScreenWidth, ScreenHeight);
    zwlr_virtual_pointer_v1_frame(d->pointer);
    d->roundTrip();
}

void WaylandDesktop::userTouchesKeyboard()
{
    constexpr uint32_t leftShift = 42;
    pressKey(leftShift);
}

void WaylandDesktop::pressKey(uint32_t evdevCode)
{
    if (!d->keyboard)
        return;
    zwp_virtual_keyboard_v1_key(d->keyboard, now(), evdevCode, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(d->keyboard, now(), evdevCode, WL_KEYBOARD_KEY_STATE_RELEASED);
    d->roundTrip();
}

void WaylandDesktop::click(QPoint position)
{
    if (d->gnome) {
        shell(QStringLiteral("move(%1, %2)").arg(position.x()).arg(position.y()));
        QThread::msleep(30);
        shell(QStringLiteral("button(true)"));
        QThread::msleep(30);
        shell(QStringLiteral("button(false)"));
    } else if (d->pointer) {
        movePointer(position);
        QThread::msleep(30);
        zwlr_virtual_pointer_v1_button(d->pointer, now(), LeftButtonCode, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(d->pointer);
        d->roundTrip();
        QThread::msleep(30);
        zwlr_virtual_pointer_v1_button(d->pointer, now(), LeftButtonCode, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(d->pointer);
        d->roundTrip();
    } else if (d->fakeInput) {
        org_kde_kwin_fake_input_pointer_motion_absolute(d->fakeInput, wl_fixed_from_int(position.x()),
                                                        wl_fixed_from_int(position.y()));
        d->roundTrip();
        QThread::msleep(30);
        org_kde_kwin_fake_input_button(d->fakeInput, LeftButtonCode, WL_POINTER_BUTTON_STATE_PRESSED);
        d->roundTrip();
        QThread::msleep(30);
        org_kde_kwin_fake_input_button(d->fakeInput, LeftButtonCode, WL_POINTER_BUTTON_STATE_RELEASED);
        d->roundTrip();
    }
}

QStringList WaylandDesktop::clipboardTypes()
{
    QStringList types;
    if (d->gnome) {
        for (const QJsonValue& v : shell(QStringLiteral("clipboardTypes()")).toArray())
            types << v.toString();
        return types;
    }
    QProcess list;
    list.start(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
    // Without a selection wl-paste says so and ends with 1: no types.
    if (list.waitForFinished(10000) && list.exitCode() == 0)
        types = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return types;
}

QImage WaylandDesktop::grab(const QRect& area)
{
    if (d->sway) {
        // grim asks sway for the pixels (wlr-screencopy).
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("grab.png"));
        QProcess grim;
        grim.start(QStringLiteral("grim"), {QStringLiteral("-g"),
                                            QStringLiteral("%1,%2 %3x%4")
                                                .arg(area.x())
                                                .arg(area.y())
                                                .arg(area.width())
                                                .arg(area.height()),
                                            file});
        if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
            return {};
        return QImage(file);
    }
    if (d->gnome) {
        // The shell's own screenshot, which it grants to anybody in the unsafe mode of the tests.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("grab.png"));
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("ScreenshotArea"));
        message << area.x() << area.y() << area.width() << area.height() << false << file;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
        return reply.type() == QDBusMessage::ReplyMessage ? QImage(file) : QImage();
    }
    // KWin's QPainter compositor, the one that the tests run, offers no screenshot interface.
    return {};
}

} // namespace testsupport
