// A Win32 target for the tests: one EDIT control in a window with the given title. Every End key
// and every character that reaches the control is appended to a log file, one per line: "End" or
// the character, then the time of arrival in microseconds. The control starts with the text "x";
// after each character the caret goes back to the start, so that a digit lands at the end only
// when an End key came before it.
//   edittarget <title> <log file> [password] [class=<window class>] [slow] [repaints]
// The window class name lets a test pose as an application that some rule recognises by it; a slow
// target is busy for five seconds with every End key; one that repaints takes 20 ms over losing
// the activation, as Notepad does.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

HWND g_edit = nullptr;
bool g_slow = false;
bool g_repaints = false;
WNDPROC g_editProc = nullptr;
FILE* g_log = nullptr;
LARGE_INTEGER g_frequency;

long long micros()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1000000 / g_frequency.QuadPart;
}

void logLine(const std::wstring& what)
{
    if (!g_log)
        return;
    const int size = WideCharToMultiByte(CP_UTF8, 0, what.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, what.c_str(), -1, utf8.data(), size, nullptr, nullptr);
    std::fprintf(g_log, "%s %lld\n", utf8.c_str(), micros());
    std::fflush(g_log);
}

LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && wParam == VK_END) {
        logLine(L"End");
        if (g_slow)
            Sleep(5000);
    }
    if (message == WM_CHAR) {
        logLine(std::wstring(1, wchar_t(wParam)));
        const LRESULT result = CallWindowProcW(g_editProc, hwnd, message, wParam, lParam);
        // The low half of a character of two units follows its high half at once.
        if (!IS_HIGH_SURROGATE(wchar_t(wParam)))
            SendMessageW(hwnd, EM_SETSEL, 0, 0);
        return result;
    }
    return CallWindowProcW(g_editProc, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS:
        SetFocus(g_edit);
        return 0;
    case WM_ACTIVATE:
        if (g_repaints && LOWORD(wParam) == WA_INACTIVE)
            Sleep(20);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 3)
        return 2;
    bool password = false;
    std::wstring className = L"QuilEditTarget";
    for (int i = 3; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"password") == 0)
            password = true;
        else if (std::wcsncmp(argv[i], L"class=", 6) == 0)
            className = argv[i] + 6;
        else if (std::wcscmp(argv[i], L"slow") == 0)
            g_slow = true;
        else if (std::wcscmp(argv[i], L"repaints") == 0)
            g_repaints = true;
    }
    QueryPerformanceFrequency(&g_frequency);
    g_log = _wfopen(argv[2], L"ab");

    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = className.c_str();
    if (!RegisterClassW(&wc))
        return 3;
    HWND window = CreateWindowExW(0, className.c_str(), argv[1], WS_OVERLAPPEDWINDOW, 200, 200, 320, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    g_edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"x",
                             WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | (password ? ES_PASSWORD : 0), 10, 10, 280, 24,
                             window, nullptr, wc.hInstance, nullptr);
    if (!window || !g_edit)
        return 4;
    g_editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(g_edit, GWLP_WNDPROC, LONG_PTR(editProc)));
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    SetFocus(g_edit);
    SendMessageW(g_edit, EM_SETSEL, 0, 0);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (g_log)
        std::fclose(g_log);
    return 0;
}
