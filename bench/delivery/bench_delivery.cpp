// Delivery overhead of direct mode: the time from the timExec tick to the digit arriving in a
// real target application (the test Qt target, which logs the monotonic time of every key).
// The keypad runs in this process with the real window system; clicks and ticks are raised
// directly, so that only the delivery is timed.
//   scripts/with-x11.sh build/bench/delivery/bench_delivery [digits]
#include "app/appquilclass.h"
#include "forms/controls/clicklabel.h"
#include "forms/controls/timer.h"
#include "forms/pad/frmpad.h"
#include "store/appfolder.h"

#include "../arrivals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int digits = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    QTemporaryDir folder;
    store::setAppFolder(folder.path());
    QFile config(folder.filePath(QStringLiteral("config.ini")));
    config.open(QIODevice::WriteOnly);
    config.write("[QuilPad]\nSetOverActiveWnd=-1\nAlwaysOnTop=0\ntimScanWnd=0\n");
    config.close();

    const QString title = QStringLiteral("Delivery target");
    const QString log = folder.filePath(QStringLiteral("received"));
    QProcess target;
    target.start(QStringLiteral(QT_TARGET_EXECUTABLE), {title, log});

    appQuilClass registry;
    auto* pad = static_cast<frmPad*>(registry.showForm(idFrmPad));
    const frmPad::Controls& c = pad->ui();

    // The target in front at a poll becomes the target.
    if (!waitFor(
            [&] {
                emit c.timScanWnd->tick();
                return pad->state().varActiveWnd == title;
            },
            10000)) {
        std::fprintf(stderr, "bench_delivery: the target never came to the front\n");
        return 1;
    }

    std::vector<double> overheads;
    for (int i = 0; i < digits; ++i) {
        emit c.btnBtn[i % 10]->click();
        QCoreApplication::processEvents();
        const size_t before = digitArrivals(log).size();
        const qint64 tick = monotonicMicros();
        emit c.timExec->tick();
        if (!waitFor([&] { return digitArrivals(log).size() > before; }, 5000)) {
            std::fprintf(stderr, "bench_delivery: digit %d never arrived\n", i);
            return 1;
        }
        overheads.push_back((digitArrivals(log).back() - tick) / 1000.0);
    }
    target.kill();
    target.waitForFinished();
    appQuilClass::resetForms();

    std::sort(overheads.begin(), overheads.end());
    std::printf("digits delivered: %d\n", digits);
    std::printf("tick -> digit in target: median %.3f ms, 90th percentile %.3f ms, max %.3f ms\n",
                overheads[overheads.size() / 2], overheads[overheads.size() * 9 / 10], overheads.back());
    return 0;
}
