// A client that takes the keyboard focus away from a window a moment after the window manager
// activates it, as a hostile or merely eager program may, and reports every key press that then
// reaches it: one line "stolen <n>" per theft, "key <keycode>" per key. It strikes only when the
// target follows the window `after` in front, as when the keypad activates its target.
//   focusthief <target window id> <after window id> <least delay ms> <most delay ms>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace {

xcb_atom_t atom(xcb_connection_t* conn, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

xcb_window_t activeWindow(xcb_connection_t* conn, xcb_window_t root, xcb_atom_t active)
{
    xcb_get_property_reply_t* r
        = xcb_get_property_reply(conn, xcb_get_property(conn, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t w = XCB_NONE;
    if (r && xcb_get_property_value_length(r) == 4)
        w = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return w;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5)
        return 2;
    const xcb_window_t target = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const xcb_window_t after = static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0));
    const int least = std::atoi(argv[3]);
    const int most = std::atoi(argv[4]);
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const xcb_atom_t active = atom(conn, "_NET_ACTIVE_WINDOW");

    // An unmanaged window of its own, mapped but out of sight, that takes keys when focused.
    const xcb_window_t own = xcb_generate_id(conn);
    const uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, own, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(conn, own);
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(conn);
    std::printf("ready\n");
    std::fflush(stdout);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(least, most);
    int thefts = 0;
    xcb_window_t previous = activeWindow(conn, root, active);
    while (xcb_generic_event_t* event = xcb_wait_for_event(conn)) {
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_KEY_PRESS) {
            std::printf("key %u\n", reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            std::fflush(stdout);
        } else if (type == XCB_PROPERTY_NOTIFY
                   && reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == active) {
            const xcb_window_t now = activeWindow(conn, root, active);
            if (now == target && previous == after) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
                xcb_set_input_focus(conn, XCB_INPUT_FOCUS_POINTER_ROOT, own, XCB_CURRENT_TIME);
                xcb_flush(conn);
                std::printf("stolen %d\n", ++thefts);
                std::fflush(stdout);
            }
            // A manager may name no window for a moment between two.
            if (now != XCB_NONE)
                previous = now;
        }
        std::free(event);
    }
    return 0;
}
