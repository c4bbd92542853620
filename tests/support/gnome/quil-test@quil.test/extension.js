// For Quil's tests under a headless GNOME Shell (scripts/with-wayland.sh gnome), never for users:
// a headless seat has no input devices, and the shell answers Eval and screenshots only in unsafe
// mode. The test reaches the functions below through org.gnome.Shell.Eval; each returns JSON.
const { Clutter, GLib, Meta } = imports.gi;
const Main = imports.ui.main;

class Extension {
    enable() {
        global.context.unsafe_mode = true;
        // The shell starts in its overview, where a click picks a window instead of reaching it.
        if (Main.layoutManager._startingUp)
            this._started = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
        const seat = Clutter.get_default_backend().get_default_seat();
        // A keyboard on the seat: without one the compositor gives no client the keyboard focus,
        // and a client without it can put nothing on the clipboard.
        this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        const pointer = this._pointer;
        const find = id => global.get_window_actors().map(a => a.meta_window).find(w => String(w.get_id()) === id);
        global.quilTest = {
            windows: () => JSON.stringify(global.get_window_actors().map(a => {
                const w = a.meta_window;
                const r = w.get_frame_rect();
                return { id: String(w.get_id()), title: w.get_title() || '', pid: w.get_pid(),
                         x: r.x, y: r.y, width: r.width, height: r.height, focused: w.has_focus() };
            })),
            // The types that the clipboard offers, asked of the shell: a client's own read takes
            // the keyboard focus for a moment, which the program under test may need.
            clipboardTypes: () => JSON.stringify(
                global.display.get_selection().get_mimetypes(Meta.SelectionType.SELECTION_CLIPBOARD)),
            focused: () => JSON.stringify(global.display.focus_window ? String(global.display.focus_window.get_id()) : ''),
            activate: id => {
                const w = find(id);
                if (w)
                    w.activate(global.get_current_time());
                return JSON.stringify(!!w);
            },
            move: (x, y) => {
                pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);
                return JSON.stringify(true);
            },
            button: pressed => {
                pointer.notify_button(GLib.get_monotonic_time(), Clutter.BUTTON_PRIMARY,
                    pressed ? Clutter.ButtonState.PRESSED : Clutter.ButtonState.RELEASED);
                return JSON.stringify(true);
            },
        };
    }

    disable() {
        delete global.quilTest;
        if (this._started)
            Main.layoutManager.disconnect(this._started);
        this._keyboard = null;
        this._pointer = null;
        global.context.unsafe_mode = false;
    }
}

function init() {
    return new Extension();
}
