// Direct mode's window-system steps on a Wayland compositor, timed through the Wayland backend:
// one poll (the foreground window and its title), activation (the request until the compositor
// reports the window active) and delivery (sendKey with its focus check until the key reaches the
// field of a real target, the test Qt or GTK application that logs the monotonic time of every key).
//   sh scripts/with-wayland.sh sway build/bench/wayland/bench_wayland [rounds]
//   sh scripts/with-wayland.sh kwin --data-dir build/bench/wayland/grants build/bench/wayland/bench_wayland [rounds]
#include "platform/wayland/waylandwindowsystem.h"

#include "../arrivals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using platform::KeyStroke;
using platform::SendResult;
using platform::WindowHandle;
using platform::wayland::WaylandWindowSystem;

namespace {

using bench::digitArrivals;
using bench::monotonicMicros;

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::usleep(100);
    }
    return true;
}

class Target
{
public:
    Target(bool gtk, const QString& title)
        : m_title(title)
        , m_log(m_dir.filePath(QStringLiteral("received")))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        m_process.setProcessEnvironment(env);
        if (gtk)
            m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUIL_TARGETS_DIR "/gtktarget.py"), title, m_log});
        else
            m_process.start(QStringLiteral(QT_TARGET_EXECUTABLE), {title, m_log});
        m_process.waitForStarted(10000);
    }
    ~Target()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // The arrival times of the keys other than End, in order.
    std::vector<qint64> arrivals() const { return digitArrivals(m_log); }

    const QString& title() const { return m_title; }

private:
    QString m_title;
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
};

WindowHandle waitForWindow(WaylandWindowSystem& ws, const QString& title)
{
    WindowHandle found = 0;
    waitFor(
        [&] {
            ws.roundTrip();
            for (auto it = ws.toplevels().cbegin(); it != ws.toplevels().cend(); ++it) {
                if (it->title == title)
                    found = it.key();
            }
            return found != 0;
        },
        15000);
    return found;
}

bool activate(WaylandWindowSystem& ws, WindowHandle window, double* ms)
{
    const qint64 start = monotonicMicros();
    if (!ws.activate(window))
        return false;
    if (!waitFor(
            [&] {
                ws.roundTrip();
                return ws.foregroundWindow() == window;
            },
            5000))
        return false;
    if (ms)
        *ms = (monotonicMicros() - start) / 1000.0;
    return true;
}

void report(const char* what, std::vector<double> values, const char* unit)
{
    if (values.empty()) {
        std::printf("%-44s no figures\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-44s median %8.3f %s, 90th percentile %8.3f %s, max %8.3f %s (n=%zu)\n", what,
                values[values.size() / 2], unit, values[values.size() * 9 / 10], unit, values.back(), unit,
                values.size());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Each line as it comes: a sanitizer's report at exit ends the process without flushing.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    // Its virtual keyboard must exist before the targets start.
    WaylandWindowSystem ws;
    if (!ws.directModeAvailable()) {
        std::fprintf(stderr, "bench_wayland: the compositor offers no window list or no keys to this program\n");
        return 1;
    }
    std::printf("compositor %s, layout %s\n", qgetenv("QUIL_TEST_COMPOSITOR").constData(),
                qgetenv("QUIL_TEST_XKB_LAYOUT").constData());

    Target qt(false, QStringLiteral("Qt target"));
    Target gtk(true, QStringLiteral("GTK target"));
    const WindowHandle qtWindow = waitForWindow(ws, qt.title());
    const WindowHandle gtkWindow = waitForWindow(ws, gtk.title());
    if (!qtWindow || !gtkWindow) {
        std::fprintf(stderr, "bench_wayland: the targets did not appear\n");
        return 1;
    }

    std::vector<double> polls;
    for (int i = 0; i < rounds * 20; ++i) {
        const qint64 start = monotonicMicros();
        const WindowHandle front = ws.foregroundWindow();
        const QString title = ws.windowText(front, platform::TitleCapacity);
        polls.push_back(double(monotonicMicros() - start));
        if (title.isEmpty() && front)
            std::fprintf(stderr, "bench_wayland: a window without a title\n");
    }
    report("poll (foreground window and title)", polls, "us");

    std::vector<double> activations;
    for (int i = 0; i < rounds; ++i) {
        double ms = 0;
        if (!activate(ws, i % 2 ? qtWindow : gtkWindow, &ms)) {
            std::fprintf(stderr, "bench_wayland: activation %d failed\n", i);
            return 1;
        }
        activations.push_back(ms);
    }
    report("activation (request -> reported active)", activations, "ms");

    for (const auto& [target, window, name] : {std::tuple{&qt, qtWindow, "Qt 6"}, {&gtk, gtkWindow, "GTK 3"}}) {
        if (!activate(ws, window, nullptr))
            return 1;
        // The toolkit puts the focus into its field a moment after the window is activated.
        QThread::msleep(300);
        std::vector<double> sends;
        std::vector<double> deliveries;
        for (int i = 0; i < rounds; ++i) {
            const size_t before = target->arrivals().size();
            const qint64 start = monotonicMicros();
            const SendResult result = ws.sendKey(window, KeyStroke::text(U'0' + i % 10), ws.deliveryPath(window));
            const qint64 sent = monotonicMicros();
            if (result != SendResult::Sent
                || !waitFor([&] { return target->arrivals().size() > before; }, 5000)) {
                std::fprintf(stderr, "bench_wayland: key %d did not reach the %s field\n", i, name);
                return 1;
            }
            sends.push_back((sent - start) / 1000.0);
            deliveries.push_back((target->arrivals().back() - start) / 1000.0);
        }
        report(qPrintable(QStringLiteral("sendKey call, %1 target").arg(QLatin1String(name))), sends, "ms");
        report(qPrintable(QStringLiteral("sendKey -> key in %1 field").arg(QLatin1String(name))), deliveries, "ms");
    }
    return 0;
}
