// The cost of one poll of the keypad's tracking timer: the foreground window and its title, read
// through the platform backend against the X server on $DISPLAY (run it under scripts/with-x11.sh).
#include "platform/desktop.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

xcb_atom_t internAtom(xcb_connection_t* conn, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

xcb_window_t activeWindow(xcb_connection_t* conn, xcb_window_t root)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, root, internAtom(conn, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t window = XCB_NONE;
    if (r && xcb_get_property_value_length(r) == 4)
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return window;
}

/** A mapped window with a title, in the foreground: made active by the window manager, or focused. */
class ForegroundWindow
{
public:
    explicit ForegroundWindow(const std::string& title)
    {
        int screen = 0;
        m_conn = xcb_connect(nullptr, &screen);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        const xcb_window_t root = it.data->root;
        m_window = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, internAtom(m_conn, "_NET_WM_NAME"),
                            internAtom(m_conn, "UTF8_STRING"), 8, static_cast<uint32_t>(title.size()), title.data());
        xcb_map_window(m_conn, m_window);
        xcb_flush(m_conn);
        for (int i = 0; i < 100 && activeWindow(m_conn, root) != m_window; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (activeWindow(m_conn, root) != m_window) {
            // No window manager: focus it ourselves.
            xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
            std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        }
    }
    ~ForegroundWindow() { xcb_disconnect(m_conn); }
    xcb_window_t id() const { return m_window; }

    /** Sets a new title and waits until the server has it. */
    void retitle(const std::string& title)
    {
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, internAtom(m_conn, "_NET_WM_NAME"),
                            internAtom(m_conn, "UTF8_STRING"), 8, static_cast<uint32_t>(title.size()), title.data());
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = XCB_NONE;
};

void poll(benchmark::State& state)
{
    // A usual title, or one beyond the 254 characters the keypad keeps, in two-byte characters.
    std::string title;
    if (state.range(0) == 0) {
        title = "Sign in - Mozilla Firefox";
    } else {
        for (int i = 0; i < 300; ++i)
            title += "\xc3\xa9";
    }
    ForegroundWindow window(title);
    auto host = platform::createDesktop();
    if (xcb_window_t(host->targets()->foregroundWindow()) != window.id()) {
        state.SkipWithError("the test window is not in the foreground");
        return;
    }
    qsizetype chars = 0;
    for (auto _ : state) {
        const platform::WindowHandle front = host->targets()->foregroundWindow();
        const QString text = host->targets()->windowText(front, platform::TitleCapacity);
        chars = text.size();
        benchmark::DoNotOptimize(chars);
    }
    state.counters["title_chars"] = static_cast<double>(chars);
}

// A poll right after the title of the window in front changed: the change event, then one read.
void pollAfterTitleChange(benchmark::State& state)
{
    ForegroundWindow window("Counting 0");
    auto host = platform::createDesktop();
    if (xcb_window_t(host->targets()->foregroundWindow()) != window.id()) {
        state.SkipWithError("the test window is not in the foreground");
        return;
    }
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.retitle("Counting " + std::to_string(++count));
        state.ResumeTiming();
        const platform::WindowHandle front = host->targets()->foregroundWindow();
        benchmark::DoNotOptimize(host->targets()->windowText(front, platform::TitleCapacity));
    }
}

// One keystroke as the keypad sends it: End into the bench's own window, which nobody reads.
void sendEnd(benchmark::State& state)
{
    ForegroundWindow window("End target");
    auto host = platform::createDesktop();
    const platform::WindowHandle target = host->targets()->foregroundWindow();
    const platform::DeliveryPath path = host->keys()->deliveryPath(target);
    if (xcb_window_t(target) != window.id()
        || host->keys()->sendKey(target, platform::KeyStroke::end(), path) != platform::SendResult::Sent) {
        state.SkipWithError("cannot type into the test window");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(host->keys()->sendKey(target, platform::KeyStroke::end(), path));
}

// The floor: one bare round trip to the same server, for comparison.
void roundTrip(benchmark::State& state)
{
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    for (auto _ : state)
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    xcb_disconnect(conn);
}

} // namespace

BENCHMARK(roundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(sendEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(poll)->ArgName("long_title")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(pollAfterTitleChange)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
