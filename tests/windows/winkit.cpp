#include "winkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace winkit {

namespace {

LRESULT CALLBACK plainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t* testWindowClass()
{
    static const wchar_t* name = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = plainWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"QuilTestWindow";
        RegisterClassW(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

} // namespace

TestWindow::TestWindow(const QString& title, bool show)
{
    m_hwnd = CreateWindowExW(0, testWindowClass(), reinterpret_cast<const wchar_t*>(title.utf16()), WS_OVERLAPPEDWINDOW,
                             100, 100, 300, 120, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (show)
        ShowWindow(m_hwnd, SW_SHOWNORMAL);
}

TestWindow::~TestWindow()
{
    destroy();
}

void TestWindow::destroy()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
}

quint32 handle(HWND hwnd)
{
    return static_cast<quint32>(reinterpret_cast<uintptr_t>(hwnd));
}

QString runHost(const QString& program, const QStringList& arguments)
{
    // wine-run.sh runs the request and answers in the same folder: Wine starts a Linux program
    // but cannot wait for it or read its output.
    const QString folder = qEnvironmentVariable("QUIL_HOST_RUN");
    if (folder.isEmpty())
        return {};
    static int serial = 0;
    const QString base = QStringLiteral("%1/%2-%3").arg(folder).arg(GetCurrentProcessId()).arg(++serial);
    {
        QFile request(base + QStringLiteral(".new"));
        if (!request.open(QIODevice::WriteOnly))
            return {};
        request.write((QStringList{program} + arguments).join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    if (!QFile::rename(base + QStringLiteral(".new"), base + QStringLiteral(".req")))
        return {};
    if (!waitUntil([&] { return QFile::exists(base + QStringLiteral(".rc")); }, 10000))
        return {};
    QFile out(base + QStringLiteral(".out"));
    const QString text = out.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(out.readAll()) : QString();
    QFile::remove(base + QStringLiteral(".out"));
    QFile::remove(base + QStringLiteral(".rc"));
    return text;
}

bool bringToFront(HWND hwnd)
{
    // The program moves the focus into its control a moment after it is activated; until then a
    // key would reach the window itself. A window that was shown a moment ago may still take the
    // foreground from us: the request is made again until the window holds it.
    const bool hasControls = FindWindowExW(hwnd, nullptr, nullptr, nullptr) != nullptr;
    QElapsedTimer sinceRequest;
    SetForegroundWindow(hwnd);
    sinceRequest.start();
    return waitUntil(
        [&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            if (GetForegroundWindow() != hwnd) {
                if (sinceRequest.elapsed() >= 250) {
                    SetForegroundWindow(hwnd);
                    sinceRequest.restart();
                }
                return false;
            }
            return !hasControls || (GetGUIThreadInfo(0, &info) && info.hwndFocus && info.hwndFocus != hwnd);
        },
        testsupport::StateMs);
}

HWND waitForWindow(qint64 pid, const QString& title, int timeoutMs)
{
    struct Search
    {
        DWORD pid;
        QString title;
        HWND found = nullptr;
    } search{DWORD(pid), title};
    waitUntil(
        [&] {
            EnumWindows(
                [](HWND hwnd, LPARAM param) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(param);
                    DWORD owner = 0;
                    GetWindowThreadProcessId(hwnd, &owner);
                    wchar_t text[256] = {};
                    GetWindowTextW(hwnd, text, 256);
                    if (owner == s->pid && IsWindowVisible(hwnd) && QString::fromWCharArray(text) == s->title) {
                        s->found = hwnd;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    return search.found;
}

QRect clientRect(HWND hwnd)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return QRect(origin.x, origin.y, r.right - r.left, r.bottom - r.top);
}

void clickAt(QPoint screenPosition)
{
    // Absolute positions run from 0 to 65535 across the primary screen.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT inputs[3] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        input.mi.dx = LONG((screenPosition.x() * 65536 + width / 2) / width);
        input.mi.dy = LONG((screenPosition.y() * 65536 + height / 2) / height);
    }
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &inputs[0], sizeof(INPUT));
    QThread::msleep(50);
    SendInput(2, &inputs[1], sizeof(INPUT));
}

Target::Target(Kind kind, const QString& title, const QStringList& extra)
    : m_kind(kind)
    , m_title(title)
    , m_log(m_dir.filePath(QStringLiteral("received")))
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(kind == Edit ? QStringLiteral(EDITTARGET_EXECUTABLE) : QStringLiteral(QT_TARGET_EXECUTABLE),
                    QStringList{title, m_log} + extra);
}

Target::~Target()
{
    close();
}

HWND Target::waitReady(int timeoutMs)
{
    m_window = waitForWindow(m_process.processId(), m_title, timeoutMs);
    return m_window;
}

QString Target::text() const
{
    const HWND edit = m_window ? FindWindowExW(m_window, nullptr, L"EDIT", nullptr) : nullptr;
    wchar_t buffer[512] = {};
    DWORD_PTR copied = 0;
    if (!edit || !SendMessageTimeoutW(edit, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                                        2000, &copied))
        return QStringLiteral("<no answer>");
    return QString::fromWCharArray(buffer, int(copied));
}

QStringList Target::received() const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            keys << QString::fromUtf8(line.left(line.lastIndexOf(' ')));
    }
    return keys;
}

void Target::close()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    if (m_window)
        PostMessageW(m_window, WM_CLOSE, 0, 0);
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

} // namespace winkit
