// A client that asks the owner of the CLIPBOARD selection for it in malformed and hostile ways, as
// any program on the desktop may. For each attack it prints one line "NAME: OUTCOME", where the
// outcome is "refused" (a SelectionNotify without property), "answered" (one with a property),
// "no answer" (none within two seconds) or "sent" (the answer goes to a window not ours). It never
// prints what the clipboard holds: "read" and "good-multiple" compare it with EXPECTED.
//   hostile_requester all                     every malformed and forged request, then a burst
//   hostile_requester ATTACK [COUNT]          one of them (burst takes a COUNT)
//   hostile_requester multiple-race [COUNT]   MULTIPLE requests on a property that another
//                                             connection switches between even and odd lengths
//   hostile_requester read EXPECTED           reads the text: "read: matches" or "read: differs"
//   hostile_requester good-multiple EXPECTED  a well-formed MULTIPLE for the text, the targets and
//                                             the secret hint
//   hostile_requester flood KIND [CLIENTS COUNT]  CLIENTS connections (4) each send COUNT (2000)
//                                             requests of KIND (targets or multiple) at once, while
//                                             a bystander times its round trips to the server:
//                                             "flood-KIND: stall N ms, A of B answered"
//   hostile_requester big-multiple [PAIRS]    one MULTIPLE of PAIRS (256) pairs for the text, timed
//                                             the same way: "big-multiple: stall N ms, A of P pairs"
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t* conn = nullptr;
xcb_window_t root = 0;
xcb_window_t window = 0;

xcb_atom_t atom(const std::string& name)
{
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void setProperty(xcb_atom_t property, xcb_atom_t type, uint8_t format, const void* data, uint32_t units)
{
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, property, type, format, units, data);
}

// A window of our own for each request: a late answer to one never passes for the answer to another.
void newWindow()
{
    window = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
}

void convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property)
{
    xcb_convert_selection(conn, requestor, atom("CLIPBOARD"), target, property, XCB_CURRENT_TIME);
    xcb_flush(conn);
}

// The SelectionNotify for `target` on our window; nullptr after two seconds.
Reply<xcb_selection_notify_event_t> awaitNotify(xcb_atom_t target)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
                auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (notify->requestor == window && notify->target == target)
                    return Reply<xcb_selection_notify_event_t>(notify);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(conn))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

const char* outcome(const Reply<xcb_selection_notify_event_t>& notify)
{
    if (!notify)
        return "no answer";
    return notify->property == XCB_ATOM_NONE ? "refused" : "answered";
}

std::string readProperty(xcb_atom_t property, xcb_atom_t* type = nullptr)
{
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr));
    if (!r)
        return {};
    if (type)
        *type = r->type;
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<size_t>(xcb_get_property_value_length(r.get())));
}

// MULTIPLE on a property of ours that holds `units` values of `format` bits.
void multiple(const char* name, xcb_atom_t type, uint8_t format, const std::vector<uint32_t>& values)
{
    newWindow();
    const xcb_atom_t property = atom("QUIL_HOSTILE_MULTIPLE");
    if (format == 16) {
        std::vector<uint16_t> shorts(values.begin(), values.end());
        setProperty(property, type, 16, shorts.data(), static_cast<uint32_t>(shorts.size()));
    } else if (format == 8) {
        setProperty(property, type, 8, "UTF8_STRING QUIL_P1", 19);
    } else {
        setProperty(property, type, 32, values.data(), static_cast<uint32_t>(values.size()));
    }
    convert(window, atom("MULTIPLE"), property);
    std::printf("%s: %s\n", name, outcome(awaitNotify(atom("MULTIPLE"))));
    xcb_delete_property(conn, window, property);
}

void oddMultiple()
{
    multiple("odd-multiple", atom("ATOM_PAIR"), 32, {atom("UTF8_STRING"), atom("QUIL_P1"), atom("TARGETS")});
}

void multipleWithoutProperty()
{
    newWindow();
    convert(window, atom("MULTIPLE"), XCB_ATOM_NONE);
    std::printf("multiple-no-property: %s\n", outcome(awaitNotify(atom("MULTIPLE"))));
}

void multipleOnUnsetProperty()
{
    newWindow();
    const xcb_atom_t property = atom("QUIL_HOSTILE_UNSET");
    xcb_delete_property(conn, window, property);
    convert(window, atom("MULTIPLE"), property);
    std::printf("multiple-unset: %s\n", outcome(awaitNotify(atom("MULTIPLE"))));
}

void multipleHuge()
{
    newWindow();
    std::vector<uint32_t> pairs;
    pairs.reserve(2'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
        pairs.push_back(XCB_ATOM_STRING);
        pairs.push_back(XCB_ATOM_CUT_BUFFER0);
    }
    // Larger than one request: the property grows in appended pieces.
    const xcb_atom_t property = atom("QUIL_HOSTILE_MULTIPLE");
    const xcb_atom_t pairType = atom("ATOM_PAIR");
    const size_t piece = 65536;
    for (size_t done = 0; done < pairs.size(); done += piece) {
        const size_t n = std::min(piece, pairs.size() - done);
        xcb_change_property(conn, done == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, window, property, pairType,
                            32, static_cast<uint32_t>(n), pairs.data() + done);
    }
    convert(window, atom("MULTIPLE"), property);
    std::printf("multiple-huge: %s\n", outcome(awaitNotify(atom("MULTIPLE"))));
    xcb_delete_property(conn, window, property);
}

// What an innocent client may do: write the TARGETS answer into a property, then ask for MULTIPLE
// on that same property. The list of targets has any length, odd ones included.
void targetsThenMultiple()
{
    newWindow();
    const xcb_atom_t property = atom("QUIL_HOSTILE_TARGETS");
    convert(window, atom("TARGETS"), property);
    const auto first = awaitNotify(atom("TARGETS"));
    if (!first || first->property == XCB_ATOM_NONE) {
        std::printf("targets-then-multiple: %s\n", outcome(first));
        return;
    }
    convert(window, atom("MULTIPLE"), property);
    std::printf("targets-then-multiple: %s\n", outcome(awaitNotify(atom("MULTIPLE"))));
}

void forged(const char* name, xcb_window_t requestor)
{
    convert(requestor, atom("UTF8_STRING"), atom("QUIL_FORGED"));
    convert(requestor, atom("MULTIPLE"), atom("QUIL_FORGED"));
    xcb_flush(conn);
    std::printf("%s: sent\n", name);
}

// A requestor that is destroyed right after its request: the server passes the request on, and the
// window is gone when the owner answers.
void vanishingRequestor()
{
    for (int i = 0; i < 20; ++i) {
        newWindow();
        xcb_convert_selection(conn, window, atom("CLIPBOARD"), atom("UTF8_STRING"), atom("QUIL_VANISH"),
                              XCB_CURRENT_TIME);
        xcb_convert_selection(conn, window, atom("CLIPBOARD"), atom("MULTIPLE"), atom("QUIL_VANISH"), XCB_CURRENT_TIME);
        xcb_destroy_window(conn, window);
    }
    xcb_flush(conn);
    std::printf("forged-vanishing: sent\n");
}

void burst(int count)
{
    newWindow();
    std::mt19937 random(std::random_device{}());
    std::vector<xcb_atom_t> targets;
    for (int i = 0; i < count; ++i) {
        switch (random() % 3) {
        case 0: // any number: mostly atoms that do not exist
            targets.push_back(static_cast<xcb_atom_t>(random()));
            break;
        case 1: // an atom of the server, whatever it names
            targets.push_back(static_cast<xcb_atom_t>(1 + random() % 600));
            break;
        default: // a new name
            targets.push_back(atom("quil/hostile-" + std::to_string(random())));
            break;
        }
    }
    const xcb_atom_t property = atom("QUIL_BURST");
    for (xcb_atom_t target : targets)
        xcb_convert_selection(conn, window, atom("CLIPBOARD"), target, property, XCB_CURRENT_TIME);
    xcb_flush(conn);
    int answers = 0;
    int errors = 0; // the server refuses a target that names no atom
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answers + errors < count && std::chrono::steady_clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(conn);
        if (!event) {
            if (xcb_connection_has_error(conn))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY)
            ++answers;
        else if (event->response_type == 0)
            ++errors;
        std::free(event);
    }
    std::printf("burst: %d of %d answered, %d refused by the X server\n", answers, count, errors);
}

// MULTIPLE requests on a property that another connection keeps switching between two atoms and
// three: a check of the property that Qt reads again later would let some odd ones through.
void multipleRace(int count)
{
    newWindow();
    const xcb_atom_t property = atom("QUIL_RACE_MULTIPLE");
    const xcb_atom_t pairType = atom("ATOM_PAIR");
    const uint32_t values[] = {atom("UTF8_STRING"), atom("QUIL_P1"), atom("TARGETS")};
    setProperty(property, pairType, 32, values, 2);
    xcb_flush(conn);
    std::atomic<bool> stop = false;
    std::thread flipper([&] {
        xcb_connection_t* other = xcb_connect(nullptr, nullptr);
        for (uint32_t i = 0; !stop && !xcb_connection_has_error(other); ++i) {
            xcb_change_property(other, XCB_PROP_MODE_REPLACE, window, property, pairType, 32, 2 + i % 2, values);
            if (i % 64 == 0)
                xcb_flush(other);
        }
        xcb_disconnect(other);
    });
    int answered = 0;
    int refused = 0;
    int silent = 0;
    for (int i = 0; i < count; ++i) {
        convert(window, atom("MULTIPLE"), property);
        const auto notify = awaitNotify(atom("MULTIPLE"));
        (!notify ? silent : notify->property == XCB_ATOM_NONE ? refused : answered) += 1;
        if (!notify)
            break;
    }
    stop = true;
    flipper.join();
    std::printf("multiple-race: %d answered, %d refused, %d without answer\n", answered, refused, silent);
}

// A well-formed MULTIPLE: the text, the list of targets and the secret hint, each into a property of
// its own. Prints whether each came as expected.
void goodMultiple(const std::string& expected)
{
    newWindow();
    const xcb_atom_t text = atom("QUIL_P_TEXT");
    const xcb_atom_t targets = atom("QUIL_P_TARGETS");
    const xcb_atom_t hint = atom("QUIL_P_HINT");
    const std::vector<uint32_t> pairs{
        atom("UTF8_STRING"), text, atom("TARGETS"), targets, atom("x-kde-passwordManagerHint"), hint};
    const xcb_atom_t property = atom("QUIL_GOOD_MULTIPLE");
    setProperty(property, atom("ATOM_PAIR"), 32, pairs.data(), static_cast<uint32_t>(pairs.size()));
    convert(window, atom("MULTIPLE"), property);
    const auto notify = awaitNotify(atom("MULTIPLE"));
    if (!notify || notify->property == XCB_ATOM_NONE) {
        std::printf("good-multiple: %s\n", outcome(notify));
        return;
    }
    xcb_atom_t targetsType = XCB_ATOM_NONE;
    const std::string list = readProperty(targets, &targetsType);
    std::vector<uint32_t> offered(list.size() / 4);
    std::memcpy(offered.data(), list.data(), offered.size() * 4);
    const auto offers = [&](const char* name) {
        const xcb_atom_t a = atom(name);
        return std::find(offered.begin(), offered.end(), a) != offered.end();
    };
    std::printf("good-multiple: text %s, hint %s, targets %s\n", readProperty(text) == expected ? "matches" : "differs",
                readProperty(hint) == "secret" ? "secret" : "missing",
                targetsType == XCB_ATOM_ATOM && offers("UTF8_STRING") && offers("x-kde-passwordManagerHint")
                    ? "complete"
                    : "incomplete");
}

// Round trips of a connection of its own, as any other program on the desktop makes them, while
// the owner answers; the longest one is what that program stood still for.
class Bystander
{
public:
    Bystander()
        : m_thread([this] { run(); })
    {
    }
    ~Bystander() { stop(); }

    // The longest round trip, in milliseconds.
    long stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_longest / 1000;
    }

private:
    void run()
    {
        xcb_connection_t* own = xcb_connect(nullptr, nullptr);
        while (!m_stop && !xcb_connection_has_error(own)) {
            const auto start = std::chrono::steady_clock::now();
            std::free(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
            const auto took = std::chrono::steady_clock::now() - start;
            m_longest = std::max<long>(m_longest, std::chrono::duration_cast<std::chrono::microseconds>(took).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        xcb_disconnect(own);
    }

    std::atomic<bool> m_stop = false;
    std::atomic<long> m_longest = 0;
    std::thread m_thread;
};

// SelectionNotify events for `window` until `count` came or `seconds` passed; how many came.
int awaitNotifies(xcb_connection_t* c, xcb_window_t window, int count, int seconds)
{
    int answers = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (answers < count && std::chrono::steady_clock::now() < deadline && !xcb_connection_has_error(c)) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY
            && reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor == window)
            ++answers;
        std::free(event);
    }
    return answers;
}

// Each client on a connection of its own, all at once: well-formed requests, many of them.
void flood(const std::string& kind, int clients, int count)
{
    const bool multiple = kind == "multiple";
    const xcb_atom_t target = atom(multiple ? "MULTIPLE" : "TARGETS");
    const xcb_atom_t property = atom("QUIL_FLOOD");
    const std::vector<uint32_t> pairs{atom("UTF8_STRING"), atom("QUIL_FLOOD_TEXT"), atom("x-kde-passwordManagerHint"),
                                      atom("QUIL_FLOOD_HINT")};
    const xcb_atom_t pairType = atom("ATOM_PAIR");
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    std::atomic<int> answered = 0;
    Bystander bystander;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            const xcb_window_t w = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
            if (multiple)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, pairType, 32, uint32_t(pairs.size()),
                                    pairs.data());
            for (int n = 0; n < count; ++n)
                xcb_convert_selection(c, w, clipboard, target, property, XCB_CURRENT_TIME);
            xcb_flush(c);
            answered += awaitNotifies(c, w, count, 120);
            xcb_disconnect(c);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::printf("flood-%s: stall %ld ms, %d of %d answered\n", kind.c_str(), bystander.stop(), answered.load(),
                clients * count);
}

// One MULTIPLE of `count` pairs, each for the text into a property of its own.
void bigMultiple(int count)
{
    newWindow();
    std::vector<uint32_t> pairs;
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    for (int i = 0; i < count; ++i) {
        pairs.push_back(utf8);
        pairs.push_back(atom("QUIL_BIG_" + std::to_string(i)));
    }
    const xcb_atom_t property = atom("QUIL_BIG_MULTIPLE");
    setProperty(property, atom("ATOM_PAIR"), 32, pairs.data(), static_cast<uint32_t>(pairs.size()));
    Bystander bystander;
    convert(window, atom("MULTIPLE"), property);
    const bool came = awaitNotifies(conn, window, 1, 60) == 1;
    const long stall = bystander.stop();
    // The owner writes None over the property of each pair that it did not convert.
    int converted = 0;
    if (came) {
        const std::string list = readProperty(property);
        for (size_t i = 1; i * 4 + 3 < list.size(); i += 2) {
            uint32_t value = 0;
            std::memcpy(&value, list.data() + i * 4, 4);
            converted += value != XCB_ATOM_NONE;
        }
    }
    std::printf("big-multiple: stall %ld ms, %d of %d pairs%s\n", stall, converted, count, came ? "" : ", no answer");
}

void read(const std::string& expected)
{
    newWindow();
    const xcb_atom_t property = atom("QUIL_READ");
    convert(window, atom("UTF8_STRING"), property);
    const auto notify = awaitNotify(atom("UTF8_STRING"));
    if (!notify || notify->property == XCB_ATOM_NONE) {
        std::printf("read: %s\n", outcome(notify));
        return;
    }
    std::printf("read: %s\n", readProperty(property) == expected ? "matches" : "differs");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    int screenNumber = 0;
    conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(conn))
        return 1;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    root = it.data->root;
    const std::string attack = argv[1];
    const std::string argument = argc > 2 ? argv[2] : "";
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom("CLIPBOARD")), nullptr));
    const xcb_window_t ownerWindow = owner ? owner->owner : XCB_NONE;
    if (!ownerWindow) {
        std::printf("no owner of the clipboard\n");
        return 1;
    }

    const bool all = attack == "all";
    if (all || attack == "odd-multiple")
        oddMultiple();
    if (all || attack == "multiple-no-property")
        multipleWithoutProperty();
    if (all || attack == "multiple-unset")
        multipleOnUnsetProperty();
    if (all || attack == "multiple-wrong-type")
        multiple("multiple-wrong-type", XCB_ATOM_STRING, 8, {});
    if (all || attack == "multiple-format16")
        multiple("multiple-format16", atom("ATOM_PAIR"), 16, {atom("UTF8_STRING"), atom("QUIL_P1")});
    if (all || attack == "multiple-empty")
        multiple("multiple-empty", atom("ATOM_PAIR"), 32, {});
    if (all || attack == "multiple-huge")
        multipleHuge();
    if (all || attack == "targets-then-multiple")
        targetsThenMultiple();
    if (all || attack == "forged-missing")
        forged("forged-missing", 0x3fffff0);
    if (all || attack == "forged-root")
        forged("forged-root", root);
    if (all || attack == "forged-owner")
        forged("forged-owner", ownerWindow);
    if (all || attack == "forged-vanishing")
        vanishingRequestor();
    if (all || attack == "burst")
        burst(argument.empty() ? 500 : std::atoi(argument.c_str()));
    if (attack == "multiple-race")
        multipleRace(argument.empty() ? 200 : std::atoi(argument.c_str()));
    if (attack == "good-multiple")
        goodMultiple(argument);
    if (attack == "read")
        read(argument);
    if (attack == "flood")
        flood(argument, argc > 3 ? std::atoi(argv[3]) : 4, argc > 4 ? std::atoi(argv[4]) : 2000);
    if (attack == "big-multiple")
        bigMultiple(argument.empty() ? 256 : std::atoi(argument.c_str()));
    xcb_flush(conn);
    xcb_disconnect(conn);
    return 0;
}
