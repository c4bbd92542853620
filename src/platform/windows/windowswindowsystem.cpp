#include "platform/windows/windowswindowsystem.h"

#include "platform/clipboardguard.h"
#include "platform/terminals.h"
#include "platform/windows/delivery.h"
#include "platform/windows/logging.h"

#include <windows.h>

#include <commctrl.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

Q_LOGGING_CATEGORY(lcWindows, "quil.platform.windows", QtInfoMsg)

namespace platform {

QString desktopUnavailable()
{
    // A program started in a user's session always has that session's desktop.
    return {};
}

void guardClipboard()
{
    // The system itself asks the owner for the clipboard's formats, one valid request at a time:
    // there is no request of another program to check.
}

std::unique_ptr<Desktop> createDesktop()
{
    return std::make_unique<windows::WindowsWindowSystem>();
}

namespace windows {

namespace {

// A target that does not answer a message within the first time is busy, and no key is sent to it;
// one that answers gets the second for each message of a key. The system gives up at once on a
// window that it deems hung.
constexpr UINT AnswerTimeoutMs = 500;
constexpr UINT KeyTimeoutMs = 2000;

// How long after an activation a foreground that went to no window is taken back for the target.
constexpr ULONGLONG ReclaimMs = 2000;

// How many windows the destruction watch remembers; polls add one when the foreground changes.
constexpr size_t SeenLimit = 256;

// "Local\" is the namespace of the desktop session: one instance per session.
constexpr wchar_t InstanceName[] = L"Local\\Quil.Instance";

HWND ownHwnd(WId window)
{
    return reinterpret_cast<HWND>(window);
}

// Up to `maxUnits` UTF-16 units of the title. For a window of another process the system copies
// the text it keeps itself and sends the window no message, so a hung window cannot stall this.
QString readTitle(HWND hwnd, int maxUnits)
{
    if (!hwnd || maxUnits <= 0)
        return {};
    std::vector<wchar_t> buffer(size_t(maxUnits) + 1);
    const int n = GetWindowTextW(hwnd, buffer.data(), int(buffer.size()));
    return n > 0 ? QString::fromWCharArray(buffer.data(), n) : QString();
}

QString className(HWND hwnd)
{
    wchar_t name[256] = {};
    const int n = hwnd ? GetClassNameW(hwnd, name, 256) : 0;
    if (hwnd && n == 0)
        qCDebug(lcWindows) << "GetClassName failed, error" << GetLastError();
    return QString::fromWCharArray(name, n);
}

// The control that has the keyboard focus when `top` is the foreground window: the focused control
// inside it, or `top` itself when nothing inside has the focus; nullptr when the focus lies
// elsewhere. The foreground thread's focus also finds a control that another thread of the target
// owns.
HWND focusWithin(HWND top)
{
    if (GetForegroundWindow() != top)
        return nullptr;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(0, &info)) {
        qCDebug(lcWindows) << "GetGUIThreadInfo failed, error" << GetLastError();
        return top;
    }
    if (!info.hwndFocus)
        return top;
    return GetAncestor(info.hwndFocus, GA_ROOT) == top ? info.hwndFocus : nullptr;
}

// Sent, not posted, and each one handled before the next goes: a posted message would overtake keys
// waiting in the input queue, and a toolkit that reads the character after a key down from its
// queue (Qt does) would take a digit queued behind the End key as the End key's text.
bool deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs = KeyTimeoutMs)
{
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, timeoutMs, &result))
        return true;
    qCDebug(lcWindows) << "SendMessageTimeout failed, error" << GetLastError();
    return false;
}

// Whether the target reads its messages now. A key message that times out is not taken back: the
// target handles it whenever it reads its messages again. Asking first keeps a key from a target
// that is busy already.
bool answers(HWND hwnd)
{
    return deliver(hwnd, WM_NULL, 0, 0, AnswerTimeoutMs);
}

UINT endScanCode()
{
    const UINT scan = MapVirtualKeyW(VK_END, MAPVK_VK_TO_VSC);
    if (!scan)
        qCDebug(lcWindows) << "MapVirtualKey has no scan code for End, no code";
    return scan;
}

bool sendEndMessages(HWND focus)
{
    // Repeat count 1, the scan code, the extended-key bit of the End key beside the arrows; a
    // release also carries the previous-state and transition bits.
    const LPARAM down = 1 | LPARAM(endScanCode()) << 16 | LPARAM(1) << 24;
    const LPARAM up = down | LPARAM(1) << 30 | LPARAM(1) << 31;
    return deliver(focus, WM_KEYDOWN, VK_END, down) && deliver(focus, WM_KEYUP, VK_END, up);
}

// The UTF-16 units of `c`; empty for a value that is no character.
std::vector<wchar_t> utf16(char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {};
    if (c < 0x10000)
        return {wchar_t(c)};
    return {wchar_t(0xD800 + ((c - 0x10000) >> 10)), wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF))};
}

bool sendCharMessages(HWND focus, char32_t c)
{
    const std::vector<wchar_t> units = utf16(c);
    if (units.empty()) {
        qCDebug(lcWindows) << "no WM_CHAR sent: the value is no character, no code";
        return false;
    }
    for (wchar_t unit : units) {
        if (!deliver(focus, WM_CHAR, WPARAM(unit), 1))
            return false;
    }
    return true;
}

bool inject(const KeyStroke& key)
{
    std::vector<INPUT> inputs;
    auto add = [&](WORD vk, WORD scan, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = scan;
        input.ki.dwFlags = flags;
        inputs.push_back(input);
    };
    if (key.kind == KeyStroke::Kind::End) {
        add(VK_END, WORD(endScanCode()), KEYEVENTF_EXTENDEDKEY);
        add(VK_END, WORD(endScanCode()), KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
    } else {
        const std::vector<wchar_t> units = utf16(key.character);
        if (units.empty()) {
            qCDebug(lcWindows) << "no SendInput: the value is no character, no code";
            return false;
        }
        // The character itself, whatever the keyboard layout.
        for (wchar_t unit : units) {
            add(0, WORD(unit), KEYEVENTF_UNICODE);
            add(0, WORD(unit), KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
        }
    }
    const UINT sent = SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size())
        qCDebug(lcWindows) << "SendInput took" << sent << "of" << inputs.size() << "events, error" << GetLastError();
    return sent == inputs.size();
}

std::vector<WindowsWindowSystem*>& instances()
{
    static std::vector<WindowsWindowSystem*> list;
    return list;
}

} // namespace

HWND WindowsWindowSystem::windowOf(WindowHandle handle)
{
    // Window handles are 32-bit values on 64-bit Windows too, sign-extended when widened.
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<qint32>(handle & 0xFFFFFFFFu)));
}

WindowsWindowSystem::WindowsWindowSystem()
{
    // The system's start-up step for native controls; a second call does no harm.
    InitCommonControls();
    // The task list is a COM object of the shell. Qt's own OLE start-up on this thread is the
    // same single-threaded apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_comReady = SUCCEEDED(com);
    if (!m_comReady)
        qCDebug(lcWindows) << "CoInitializeEx failed, result" << Qt::hex << ulong(com);
    // Destructions of every process's windows, delivered on this thread between its messages.
    m_destroyHook = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_DESTROY, nullptr, windowDestroyed, 0, 0,
                                    WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    if (!m_destroyHook)
        qCDebug(lcWindows) << "SetWinEventHook failed, error" << GetLastError();
    instances().push_back(this);
}

WindowsWindowSystem::~WindowsWindowSystem()
{
    std::erase(instances(), this);
    if (m_destroyHook)
        UnhookWinEvent(m_destroyHook);
    if (m_foregroundHook)
        UnhookWinEvent(m_foregroundHook);
    if (m_titleHook)
        UnhookWinEvent(m_titleHook);
    if (m_claim)
        CloseHandle(m_claim);
    if (m_comReady)
        CoUninitialize();
}

void CALLBACK WindowsWindowSystem::windowDestroyed(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG child, DWORD,
                                                   DWORD)
{
    if (object != OBJID_WINDOW || child != CHILDID_SELF)
        return;
    for (WindowsWindowSystem* ws : instances()) {
        if (auto it = ws->m_seen.find(hwnd); it != ws->m_seen.end()) {
            it->second.alive = false;
            // A target that closes is news as much as a new window in front.
            ws->m_announcer.announce();
        }
    }
}

void CALLBACK WindowsWindowSystem::foregroundMoved(HWINEVENTHOOK hook, DWORD, HWND hwnd, LONG, LONG, DWORD, DWORD)
{
    for (WindowsWindowSystem* ws : instances()) {
        if (ws->m_foregroundHook == hook) {
            ws->m_announcedFront = hwnd;
            ws->m_announcer.announce();
        }
    }
}

void CALLBACK WindowsWindowSystem::titleChanged(HWINEVENTHOOK hook, DWORD, HWND hwnd, LONG object, LONG child, DWORD,
                                                DWORD)
{
    // The process's controls rename themselves too: only the window in front is news.
    if (object != OBJID_WINDOW || child != CHILDID_SELF || hwnd != GetForegroundWindow())
        return;
    for (WindowsWindowSystem* ws : instances()) {
        if (ws->m_titleHook == hook)
            ws->m_announcer.announceSoon();
    }
}

void WindowsWindowSystem::followTitles(HWND front)
{
    // Hooked per process: a hook on every program's name changes would wake us for each label
    // and status bar that changes anywhere.
    DWORD process = 0;
    if (!m_foregroundHook || !front || !GetWindowThreadProcessId(front, &process))
        process = 0;
    if (process == m_titleProcess && (m_titleHook || !process))
        return;
    if (m_titleHook)
        UnhookWinEvent(m_titleHook);
    m_titleHook = nullptr;
    m_titleProcess = process;
    if (!process)
        return;
    m_titleHook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, titleChanged, process, 0,
                                  WINEVENT_OUTOFCONTEXT);
    if (!m_titleHook)
        qCDebug(lcWindows) << "SetWinEventHook for the titles of process" << process << "failed, error"
                           << GetLastError();
}

bool WindowsWindowSystem::announcesEveryChange()
{
    // Trusted only while it keeps telling first: Wine raises no foreground event at all, and an
    // event that came after the poll leaves the poll on until the next change. The title hook
    // follows the process in front.
    return m_foregroundHook && m_destroyHook && m_hookProven && (m_titleHook || m_titleProcess == 0);
}

void WindowsWindowSystem::setForegroundListener(std::function<void()> changed)
{
    m_announcer.setListener(std::move(changed));
    if (m_foregroundHook)
        return;
    // Every process's foreground changes, our own included (the keypad coming forward is news too),
    // delivered on this thread between its messages; without the hook the keypad's poll covers.
    m_foregroundHook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, foregroundMoved, 0, 0,
                                       WINEVENT_OUTOFCONTEXT);
    if (!m_foregroundHook)
        qCDebug(lcWindows) << "SetWinEventHook for the foreground failed, error" << GetLastError();
}

WindowHandle WindowsWindowSystem::seen(HWND hwnd)
{
    DWORD process = 0;
    const DWORD thread = hwnd ? GetWindowThreadProcessId(hwnd, &process) : 0;
    if (!thread)
        return 0;
    auto [it, inserted] = m_seen.try_emplace(hwnd);
    Seen& entry = it->second;
    if (inserted || !entry.alive || entry.process != process || entry.thread != thread) {
        // New, or the HWND of a window that is gone names a new window now: a new identity.
        entry = Seen{++m_generations, process, thread};
        if (m_seen.size() > SeenLimit) {
            auto oldest = std::min_element(m_seen.begin(), m_seen.end(), [](const auto& a, const auto& b) {
                return a.second.lastSeen < b.second.lastSeen;
            });
            if (oldest->first != hwnd)
                m_seen.erase(oldest);
        }
    }
    Seen& current = m_seen.at(hwnd);
    current.lastSeen = ++m_polls;
    return WindowHandle(current.generation) << 32 | static_cast<quint32>(reinterpret_cast<uintptr_t>(hwnd));
}

bool WindowsWindowSystem::stale(WindowHandle handle)
{
    const HWND hwnd = windowOf(handle);
    DWORD process = 0;
    const DWORD thread = hwnd ? GetWindowThreadProcessId(hwnd, &process) : 0;
    if (!thread)
        return true;
    // A handle without a generation names a window by its HWND alone (tests, other callers).
    const quint32 generation = static_cast<quint32>(handle >> 32);
    if (generation == 0)
        return false;
    const auto it = m_seen.find(hwnd);
    // The destruction may not have reached us yet: a window that another thread made in its place
    // is another window.
    return it == m_seen.end() || !it->second.alive || it->second.generation != generation
        || it->second.process != process || it->second.thread != thread;
}

bool WindowsWindowSystem::claimInstance()
{
    if (m_claim)
        return m_claimHeld;
    // A named section in the session's namespace: the system drops it with the last process that
    // has it open, however that process ends. It also holds the window that a later start raises.
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG64),
                                        InstanceName);
    const DWORD error = GetLastError();
    if (!section) {
        // Made by another user of this session, whom we may not even open it for.
        qCDebug(lcWindows) << "CreateFileMapping failed, error" << error;
        return error != ERROR_ACCESS_DENIED;
    }
    m_claim = section;
    m_claimHeld = error != ERROR_ALREADY_EXISTS;
    return m_claimHeld;
}

void WindowsWindowSystem::publishInstanceWindow(WId window)
{
    if (!m_claim || !m_claimHeld)
        return;
    auto* slot = static_cast<LONG64*>(MapViewOfFile(m_claim, FILE_MAP_WRITE, 0, 0, sizeof(LONG64)));
    if (!slot) {
        qCDebug(lcWindows) << "MapViewOfFile for writing failed, error" << GetLastError();
        return;
    }
    // The window with its process: a later start checks that the HWND still names our window.
    const LONG64 value = LONG64(GetCurrentProcessId()) << 32 | LONG64(quint32(reinterpret_cast<uintptr_t>(ownHwnd(window))));
    InterlockedExchange64(slot, value);
    UnmapViewOfFile(slot);
}

void WindowsWindowSystem::raiseInstanceWindow(const QByteArray&)
{
    // The section names the window with its process, which a later start checks: no note needed.
    if (!m_claim || m_claimHeld)
        return;
    auto* slot = static_cast<const volatile LONG64*>(MapViewOfFile(m_claim, FILE_MAP_READ, 0, 0, sizeof(LONG64)));
    if (!slot) {
        qCDebug(lcWindows) << "MapViewOfFile for reading failed, error" << GetLastError();
        return;
    }
    // An aligned 64-bit read is whole on x64: the writer's exchange is seen entirely or not at all.
    const LONG64 value = *slot;
    UnmapViewOfFile(const_cast<LONG64*>(slot));
    const HWND hwnd = windowOf(WindowHandle(quint32(value)));
    DWORD process = 0;
    if (!value || !GetWindowThreadProcessId(hwnd, &process) || process != DWORD(quint64(value) >> 32)) {
        qCDebug(lcWindows) << "no window brought forward: the instance section names no window of its holder";
        return;
    }
    if (IsIconic(hwnd))
        ShowWindow(hwnd, SW_RESTORE);
    // A program that the user has just started may hand the foreground on.
    if (!SetForegroundWindow(hwnd))
        qCDebug(lcWindows) << "SetForegroundWindow for the running keypad refused";
}

WindowHandle WindowsWindowSystem::foregroundWindow()
{
    const HWND front = GetForegroundWindow();
    if (front != m_polledFront) {
        m_hookProven = m_foregroundHook && front == m_announcedFront;
        m_polledFront = front;
    }
    followTitles(front);
    return seen(front);
}

QString WindowsWindowSystem::windowText(WindowHandle window, int maxChars)
{
    if (!window || maxChars <= 0 || stale(window))
        return {};
    // One unit more than asked for, so that a surrogate pair at the cut is seen whole.
    return cutTitle(readTitle(windowOf(window), maxChars + 1), maxChars);
}

bool WindowsWindowSystem::isOwnWindow(WindowHandle window)
{
    DWORD process = 0;
    return window && !stale(window) && GetWindowThreadProcessId(windowOf(window), &process)
        && process == GetCurrentProcessId();
}

void WindowsWindowSystem::setTopmost(WId window, bool topmost)
{
    if (!SetWindowPos(ownHwnd(window), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
        qCDebug(lcWindows) << "SetWindowPos failed, error" << GetLastError();
}

void WindowsWindowSystem::setSkipTaskList(WId window, bool skip)
{
    // The shell's task list drops or takes back the window's button at once, and the window keeps
    // its frame; a tool-window style would change the frame, and takes effect only after a hide.
    ITaskbarList* list = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                  reinterpret_cast<void**>(&list));
    if (SUCCEEDED(hr)) {
        hr = list->HrInit();
        if (SUCCEEDED(hr))
            hr = skip ? list->DeleteTab(ownHwnd(window)) : list->AddTab(ownHwnd(window));
        list->Release();
    }
    if (FAILED(hr))
        qCDebug(lcWindows) << "task list change failed, result" << Qt::hex << ulong(hr);
}

bool WindowsWindowSystem::keepMinimisable(WId)
{
    // Windows minimises a window without a task-list button as any other.
    return false;
}

void WindowsWindowSystem::setOnAllWorkspaces(WId, bool)
{
    // Windows offers programs no way to show a window on every virtual desktop: the shell's own
    // "Show this window on all desktops" has no public interface.
}

bool WindowsWindowSystem::activate(WindowHandle window)
{
    if (!window || stale(window))
        return false;
    const HWND hwnd = windowOf(window);
    if (IsIconic(hwnd))
        ShowWindow(hwnd, SW_RESTORE);
    // The system lets the foreground process hand the foreground on, and the keypad is that
    // process right after the click. It refuses otherwise, and nothing is typed then.
    if (!SetForegroundWindow(hwnd)) {
        qCDebug(lcWindows) << "SetForegroundWindow refused";
        m_activated = nullptr;
        return false;
    }
    m_activated = hwnd;
    m_activatedAt = GetTickCount64();
    return true;
}

void WindowsWindowSystem::reclaimForeground(HWND top)
{
    // Wine 8 under an X window manager: the click on the keypad moves the X focus away from the
    // target, whose process reads that FocusOut on its own time. When it reads it after our
    // SetForegroundWindow, it takes the keypad's X window for a window of no Wine program and hands
    // the foreground to the desktop window. Nobody chose that: the target that the click brought
    // forward takes the foreground again, once per activation and soon after it. A window that
    // another program or the user brought forward is left in front.
    const HWND front = GetForegroundWindow();
    if (top != m_activated || GetTickCount64() - m_activatedAt > ReclaimMs || (front && front != GetDesktopWindow()))
        return;
    m_activated = nullptr;
    const bool taken = SetForegroundWindow(top);
    qCDebug(lcWindows) << "the foreground went to no window after the activation; taken back" << taken;
}

SendResult WindowsWindowSystem::sendKey(WindowHandle target, const KeyStroke& key, DeliveryPath path)
{
    if (!target || stale(target))
        return SendResult::Gone;
    const HWND top = windowOf(target);
    // Any program may make windows of any class: the path is read again for every key, and a key
    // that would take another path than the one the keypad showed is not sent.
    if (m_pathOverride.value_or(pathFor(top)) != path)
        return SendResult::PathChanged;
    const HWND focus = focusWithin(top);
    if (!focus) {
        // The keypad looks again a moment later: by then the target may hold the foreground again.
        reclaimForeground(top);
        return SendResult::NotFocused;
    }
    if (path == DeliveryPath::Injected) {
        // The input goes to whatever has the focus when the system takes it from the queue; the
        // check above cannot hold the focus there, which Windows offers no way to do.
        return inject(key) ? SendResult::Sent : SendResult::Failed;
    }
    if (!answers(focus))
        return SendResult::Failed;
    const bool sent = key.kind == KeyStroke::Kind::End ? sendEndMessages(focus) : sendCharMessages(focus, key.character);
    return sent ? SendResult::Sent : SendResult::Failed;
}

DeliveryPath WindowsWindowSystem::pathFor(HWND top)
{
    const HWND focus = focusWithin(top);
    return deliveryPathForClasses(className(top), className(focus ? focus : top));
}

DeliveryPath WindowsWindowSystem::deliveryPath(WindowHandle target)
{
    if (!target || stale(target))
        return m_pathOverride.value_or(DeliveryPath::Private);
    return m_pathOverride.value_or(pathFor(windowOf(target)));
}

bool WindowsWindowSystem::isTerminal(WindowHandle target)
{
    return target && !stale(target) && isTerminalName({className(windowOf(target))});
}

namespace {

// The clipboard is open for a moment in whichever program reads it: a few tries before giving up.
bool openClipboard(HWND owner)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (OpenClipboard(owner))
            return true;
        Sleep(10);
    }
    qCDebug(lcWindows) << "OpenClipboard failed, error" << GetLastError();
    return false;
}

// A movable block for SetClipboardData holding `size` bytes of `bytes`; the clipboard owns it once set.
HGLOBAL globalCopy(const void* bytes, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) {
        qCDebug(lcWindows) << "GlobalAlloc failed, error" << GetLastError();
        return nullptr;
    }
    void* target = GlobalLock(block);
    if (!target) {
        qCDebug(lcWindows) << "GlobalLock failed, error" << GetLastError();
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(target, bytes, size);
    GlobalUnlock(block);
    return block;
}

} // namespace

bool WindowsWindowSystem::putSecretText(const QString& text)
{
    if (!m_clipboardWindow) {
        m_clipboardWindow = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
        if (!m_clipboardWindow) {
            qCDebug(lcWindows) << "CreateWindowEx for the clipboard failed, error" << GetLastError();
            return false;
        }
    }
    if (!openClipboard(m_clipboardWindow))
        return false;
    bool ok = EmptyClipboard();
    if (!ok)
        qCDebug(lcWindows) << "EmptyClipboard failed, error" << GetLastError();
    // The text with its terminating null, then the marks: clipboard history and the cloud clipboard
    // leave out a copy whose last two formats hold the value 0, and monitors that honour the first
    // leave it alone. Listeners hear of the change only when the clipboard closes, with all of them there.
    std::wstring units(reinterpret_cast<const wchar_t*>(text.utf16()), size_t(text.size()));
    HGLOBAL block = ok ? globalCopy(units.c_str(), (units.size() + 1) * sizeof(wchar_t)) : nullptr;
    SecureZeroMemory(units.data(), units.size() * sizeof(wchar_t));
    ok = block && SetClipboardData(CF_UNICODETEXT, block);
    if (block && !ok) {
        qCDebug(lcWindows) << "SetClipboardData for the text failed, error" << GetLastError();
        GlobalFree(block);
    }
    const DWORD zero = 0;
    for (const wchar_t* format :
         {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory", L"CanUploadToCloudClipboard"}) {
        if (!ok)
            break;
        const UINT id = RegisterClipboardFormatW(format);
        if (!id)
            qCDebug(lcWindows) << "RegisterClipboardFormat failed, error" << GetLastError();
        HGLOBAL mark = id ? globalCopy(&zero, sizeof zero) : nullptr;
        ok = mark && SetClipboardData(id, mark);
        if (mark && !ok) {
            qCDebug(lcWindows) << "SetClipboardData for a mark failed, error" << GetLastError();
            GlobalFree(mark);
        }
    }
    // A copy without its marks must not stay.
    if (!ok && !EmptyClipboard())
        qCDebug(lcWindows) << "EmptyClipboard after a failed copy failed, error" << GetLastError();
    if (!CloseClipboard())
        qCDebug(lcWindows) << "CloseClipboard failed, error" << GetLastError();
    m_clipboardSequence = ok ? GetClipboardSequenceNumber() : 0;
    return ok;
}

bool WindowsWindowSystem::holdsSecretText()
{
    return m_clipboardWindow && m_clipboardSequence != 0 && GetClipboardOwner() == m_clipboardWindow
        && GetClipboardSequenceNumber() == m_clipboardSequence;
}

bool WindowsWindowSystem::clearSecretText()
{
    if (!holdsSecretText() || !openClipboard(m_clipboardWindow))
        return false;
    if (!EmptyClipboard())
        qCDebug(lcWindows) << "EmptyClipboard failed, error" << GetLastError();
    if (!CloseClipboard())
        qCDebug(lcWindows) << "CloseClipboard failed, error" << GetLastError();
    m_clipboardSequence = 0;
    return true;
}

bool WindowsWindowSystem::excludeFromCapture(WId window)
{
    // Windows 10 2004 and later leave the window out of captures; earlier systems know only the
    // rule that shows it black in them.
    const HWND hwnd = ownHwnd(window);
    if (SetWindowDisplayAffinity(hwnd, WDA_EXCLUDEFROMCAPTURE) || SetWindowDisplayAffinity(hwnd, WDA_MONITOR))
        return true;
    qCDebug(lcWindows) << "SetWindowDisplayAffinity failed, error" << GetLastError();
    return false;
}

} // namespace windows

} // namespace platform
