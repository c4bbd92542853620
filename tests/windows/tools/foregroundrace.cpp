/* Wine 8 under an X window manager undoes a SetForegroundWindow that succeeded and gives the
 * foreground to the desktop window, when the X focus moved between two Wine processes: the target's
 * process reads its FocusOut only after another process made it the foreground window again, and
 * takes the new X focus window, which is no window of its own process, for no Wine window at all.
 * Windows keeps the target in front. The smallest program that shows it, for Wine's developers:
 *   foregroundrace target        a window "foregroundrace target" that takes 20 ms over its
 *                                deactivation, as Notepad does while it repaints
 *   foregroundrace keypad [T]    a window "foregroundrace keypad"; each click into it calls
 *                                SetForegroundWindow on the window titled T (default the target) and
 *                                prints the foreground at once and 300 ms later
 * tests/windows/foregroundrace.sh clicks into the target and into the keypad from the X server.
 * Seen with Wine 8.0 under openbox, every round: "SetForegroundWindow(target) TRUE, then target,
 * 300 ms later desktop"; Windows prints "300 ms later target". */
#include <stdio.h>
#include <windows.h>

static HWND target;
static int clicks, keypad;
static const char* target_title = "foregroundrace target";

static const char* name(HWND h)
{
    static char buf[3][64];
    static int i;
    char* b = buf[i++ % 3];
    char cls[32] = "";
    if (!h)
        return "(none)";
    GetClassNameA(h, cls, sizeof cls);
    snprintf(b, 64, "%s", h == target ? "target" : h == GetDesktopWindow() ? "desktop" : cls);
    return b;
}

static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        HWND before;
        if (!keypad || msg != WM_LBUTTONUP)
            break;
        before = GetForegroundWindow();
        BOOL ok;
        target = FindWindowA(NULL, target_title);
        ok = SetForegroundWindow(target);
        printf("click %d: foreground before %s, SetForegroundWindow(target) %s, then %s", ++clicks, name(before),
               ok ? "TRUE" : "FALSE", name(GetForegroundWindow()));
        SetTimer(hwnd, 1, 300, NULL);
        return 0;
    }
    case WM_ACTIVATE:
        /* Repainting on deactivation takes a few ms in real programs (Notepad's EDIT and menu): the
         * target reads its X FocusOut only after that. */
        if (!keypad && LOWORD(wp) == WA_INACTIVE)
            Sleep(20);
        break;
    case WM_TIMER:
        KillTimer(hwnd, 1);
        printf(", 300 ms later %s\n", name(GetForegroundWindow()));
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

int main(int argc, char** argv)
{
    keypad = argc > 1 && !strcmp(argv[1], "keypad");
    if (keypad && argc > 2)
        target_title = argv[2];
    WNDCLASSA wc{};
    MSG msg;
    setvbuf(stdout, NULL, _IONBF, 0);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "foregroundrace";
    RegisterClassA(&wc);
    CreateWindowA("foregroundrace", keypad ? "foregroundrace keypad" : "foregroundrace target",
                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, keypad ? 980 : 50, 100, 280, 200, NULL, NULL, wc.hInstance, NULL);
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
