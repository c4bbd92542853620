// Start-up time and memory of quil against a bare Qt window of the same size.
// For each program, in turns: the time from exec to its window being viewable on the X server
// (managed by the window manager and mapped), and its resident memory once shown.
// Run under an X server with a window manager, e.g.:
//   scripts/with-x11.sh build/bench/startup/bench_startup [runs]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Sample
{
    double milliseconds;
    long rssKiB;
};

class Server
{
public:
    Server()
    {
        int screen = 0;
        m_conn = xcb_connect(nullptr, &screen);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        m_clientList = atom("_NET_CLIENT_LIST");
        m_pid = atom("_NET_WM_PID");
    }
    ~Server() { xcb_disconnect(m_conn); }
    bool ok() const { return !xcb_connection_has_error(m_conn); }

    // A viewable client window of process `pid`, or 0.
    xcb_window_t viewableWindowOf(qint64 pid)
    {
        Reply<xcb_get_property_reply_t> list(
            xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, m_root, m_clientList, XCB_ATOM_WINDOW, 0, 1024), nullptr),
            &std::free);
        if (!list)
            return 0;
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        const int n = xcb_get_property_value_length(list.get()) / 4;
        for (int i = 0; i < n; ++i) {
            Reply<xcb_get_property_reply_t> p(
                xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, windows[i], m_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr),
                &std::free);
            if (!p || xcb_get_property_value_length(p.get()) != 4 || *static_cast<const uint32_t*>(xcb_get_property_value(p.get())) != pid)
                continue;
            Reply<xcb_get_window_attributes_reply_t> a(
                xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, windows[i]), nullptr), &std::free);
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
                return windows[i];
        }
        return 0;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, static_cast<uint16_t>(strlen(name)), name), nullptr),
            &std::free);
        return r ? r->atom : 0;
    }

    xcb_connection_t* m_conn;
    xcb_window_t m_root;
    xcb_atom_t m_clientList;
    xcb_atom_t m_pid;
};

long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

bool measure(Server& server, const QString& program, Sample* sample, const QStringList& arguments = {})
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(10000))
        return false;
    // Polled every quarter of a millisecond: the state itself, not a fixed sleep.
    while (!server.viewableWindowOf(process.processId())) {
        if (clock.elapsed() > 20000 || process.state() == QProcess::NotRunning)
            return false;
        QThread::usleep(250);
    }
    sample->milliseconds = clock.nsecsElapsed() / 1e6;
    QThread::msleep(300); // let the first paint and the first timers settle before reading memory
    sample->rssKiB = residentKiB(process.processId());
    process.kill();
    process.waitForFinished(5000);
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    Server server;
    if (!server.ok()) {
        std::fprintf(stderr, "bench_startup: no X server\n");
        return 1;
    }
    // quil runs from a folder of its own, so that no config.ini of the build is read or written.
    QTemporaryDir folder;
    const QString quilSource = QStringLiteral(QUIL_EXECUTABLE);
    const QString quil = folder.filePath(QStringLiteral("quil"));
    QFile::copy(quilSource, quil);
    QFile(quil).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QDir().mkpath(folder.filePath(QStringLiteral("locale")));
    QFile::copy(QFileInfo(quilSource).path() + QStringLiteral("/locale/en"), folder.filePath(QStringLiteral("locale/en")));
    const QString bare = QStringLiteral(BARE_EXECUTABLE);

    std::vector<double> quilMs, bareMs, textMs, quilRss, bareRss, textRss;
    for (int i = 0; i < runs; ++i) {
        Sample s{};
        if (!measure(server, quil, &s)) {
            std::fprintf(stderr, "bench_startup: quil did not show its window\n");
            return 1;
        }
        quilMs.push_back(s.milliseconds);
        quilRss.push_back(double(s.rssKiB));
        if (!measure(server, bare, &s)) {
            std::fprintf(stderr, "bench_startup: the bare window did not show\n");
            return 1;
        }
        bareMs.push_back(s.milliseconds);
        bareRss.push_back(double(s.rssKiB));
        if (!measure(server, bare, &s, {QStringLiteral("text")})) {
            std::fprintf(stderr, "bench_startup: the bare window with text did not show\n");
            return 1;
        }
        textMs.push_back(s.milliseconds);
        textRss.push_back(double(s.rssKiB));
    }
    const double qt = median(quilMs), bt = median(bareMs), qr = median(quilRss), br = median(bareRss);
    std::printf("runs each: %d (interleaved)\n", runs);
    std::printf("%-12s %14s %14s\n", "", "exec->mapped", "resident");
    std::printf("%-12s %11.1f ms %11.0f KiB\n", "quil", qt, qr);
    std::printf("%-12s %11.1f ms %11.0f KiB\n", "bare window", bt, br);
    std::printf("%-12s %11.1f ms %11.0f KiB\n", "bare + text", median(textMs), median(textRss));
    std::printf("%-12s %13.2fx %13.2fx\n", "quil / bare", qt / bt, qr / br);
    std::printf("%-12s %13.2fx %13.2fx\n", "quil / text", qt / median(textMs), qr / median(textRss));
    return 0;
}
