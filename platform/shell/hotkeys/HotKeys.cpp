/*
 * Turns virtual-key codes into X key symbols and keeps one X connection per process that grabs key
 * combinations on the root window. RegisterHotKey and UnregisterHotKey reach a singleton that is
 * created on first use. Register turns the modifiers into an X mask and the virtual key into a key
 * code, grabs every lock combination of them, and records a Grab. A reader thread matches each
 * grabbed press against those records and posts WM_HOTKEY. The records and the X requests of both
 * sides are serialised by one mutex, and a wake pipe plus a stop flag end the reader when the
 * service is destroyed.
 */
#include "platform/shell/hotkeys/HotKeys.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/trace/Trace.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"

namespace zo {

std::uint32_t KeySymOfVirtualKey(std::uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') {
        return vk - 'A' + 'a';  // the key's own symbol is the small letter
    }
    if (vk >= '0' && vk <= '9') {
        return vk;
    }
    // The range is computed, not looked up: F5 (0x74) gives 0xFFBE + 4 = 0xFFC2.
    if (vk >= 0x70 && vk <= 0x87) {  // F1 .. F24
        return 0xFFBE + (vk - 0x70);
    }
    // Keypad 3 (0x63) gives 0xFFB0 + 3 = 0xFFB3.
    if (vk >= 0x60 && vk <= 0x69) {  // keypad 0 .. 9
        return 0xFFB0 + (vk - 0x60);
    }
    // Keys outside the computed ranges are searched one by one in this table.
    struct Pair {
        std::uint32_t vk;
        std::uint32_t sym;
    };
    static constexpr Pair kKeys[] = {
        {0x08, 0xFF08},  // back space
        {0x09, 0xFF09},  // tab
        {0x0D, 0xFF0D},  // return
        {0x13, 0xFF13},  // pause
        {0x1B, 0xFF1B},  // escape
        {0x20, 0x0020},  // space
        {0x21, 0xFF55},  // page up
        {0x22, 0xFF56},  // page down
        {0x23, 0xFF57},  // end
        {0x24, 0xFF50},  // home
        {0x25, 0xFF51},  // left
        {0x26, 0xFF52},  // up
        {0x27, 0xFF53},  // right
        {0x28, 0xFF54},  // down
        {0x2C, 0xFF61},  // print screen
        {0x2D, 0xFF63},  // insert
        {0x2E, 0xFFFF},  // delete
        {0x6A, 0xFFAA},  // keypad *
        {0x6B, 0xFFAB},  // keypad +
        {0x6D, 0xFFAD},  // keypad -
        {0x6E, 0xFFAE},  // keypad .
        {0x6F, 0xFFAF},  // keypad /
        {0xBA, 0x003B},  // ;
        {0xBB, 0x003D},  // =
        {0xBC, 0x002C},  // ,
        {0xBD, 0x002D},  // -
        {0xBE, 0x002E},  // .
        {0xBF, 0x002F},  // /
        {0xC0, 0x0060},  // `
        {0xDB, 0x005B},  // [
        {0xDC, 0x005C},  // backslash
        {0xDD, 0x005D},  // ]
        {0xDE, 0x0027},  // '
    };
    for (const Pair& pair : kKeys) {
        if (pair.vk == vk) {
            return pair.sym;
        }
    }
    // A 0 here makes KeycodeOf return 0, so Register refuses the key.
    return 0;
}

namespace {

// The symbol is looked up once, in the constructor, to learn which modifier bit NumLock sets on
// this server.
constexpr std::uint32_t kNumLockSym = 0xFF7F;

// The process's connection to the X server for hot keys: grabs on the root
// window, and a thread that turns the grabbed presses into WM_HOTKEY posts.
class HotKeyService {
public:
    // As a function-local static, the service reads DISPLAY on the first Register or Unregister
    // call and keeps that connection until exit, so later changes of DISPLAY are not seen.
    static HotKeyService& Get() {
        static HotKeyService service;
        return service;
    }

    bool Register(WindowHandle hwnd, int id, std::uint32_t modifiers, std::uint32_t vk) {
        // Any bit outside the four flags, such as 0x10, refuses the registration.
        if (modifiers & ~(MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN)) {
            return false;
        }
        if (GetWindowThreadId(hwnd) == 0) {
            return false;  // dead, or another process's window
        }
        // The same mutex is taken by Pressed on the reader thread, so grabs_ never changes while a
        // press is being matched.
        std::lock_guard lock(mutex_);
        if (connection_ == nullptr) {
            return false;
        }
        const std::uint16_t mask = MaskOf(modifiers);
        const xcb_keycode_t keycode = KeycodeOf(KeySymOfVirtualKey(vk));
        if (keycode == 0) {
            return false;
        }
        // Checked across every window of this process: a window may not reuse its id, and no two
        // records may share one key code and mask.
        for (const Grab& grab : grabs_) {
            if ((grab.hwnd == hwnd && grab.id == id) ||
                (grab.keycode == keycode && grab.mask == mask)) {
                return false;
            }
        }
        // Every lock combination is grabbed, or none: a key that another
        // client holds in any of them belongs to that client.
        std::vector<xcb_void_cookie_t> cookies;
        // All grab requests are sent before any of them is checked, so the replies are awaited
        // together rather than one round trip per request.
        for (const std::uint16_t locks : LockCombinations()) {
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, mask | locks, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        bool refused = false;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                refused = true;
                std::free(error);
            }
        }
        // One refused combination undoes every combination, including those granted a moment ago,
        // so the key is held with all lock states or with none.
        if (refused) {
            Ungrab(keycode, mask);
            return false;
        }
        // The caller's modifiers and virtual key are kept as given, because they make up the
        // lParam of each post.
        grabs_.push_back({hwnd, id, modifiers, vk, keycode, mask});
        return true;
    }

    // Register never keeps two records with one window and id, so at most one record matches here.
    // Without a connection grabs_ stays empty and this returns false.
    bool Unregister(WindowHandle hwnd, int id) {
        std::lock_guard lock(mutex_);
        for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
            if (it->hwnd == hwnd && it->id == id) {
                Ungrab(it->keycode, it->mask);
                grabs_.erase(it);
                return true;
            }
        }
        return false;
    }

    ~HotKeyService() {
        if (connection_ == nullptr) {
            return;
        }
        // The byte on the wake pipe makes the reader's poll return, so it sees stop_. It is joined
        // before the disconnect because it reads from the connection.
        stop_ = true;
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write(wakeWrite_, &wake, 1);
        if (reader_.joinable()) {
            reader_.join();
        }
        xcb_disconnect(connection_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
    }

private:
    // keycode and mask are what the X server knows, while modifiers and vk are the caller's values
    // for lParam.
    struct Grab {
        WindowHandle hwnd;
        int id = 0;
        std::uint32_t modifiers = 0;
        std::uint32_t vk = 0;
        xcb_keycode_t keycode = 0;
        std::uint16_t mask = 0;
    };

    HotKeyService() {
        // Without DISPLAY connection_ stays null, and every registration fails.
        if (std::getenv("DISPLAY") == nullptr) {
            return;
        }
        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection)) {
            Trace("Hot keys: no X display, so no hot key can be registered");
            xcb_disconnect(connection);
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // xcb_connect reports the screen named by DISPLAY, and the iterator is walked forward to
        // that screen so that its root window is the one grabbed.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        int pipeEnds[2];
        // The wake pipe is close-on-exec, so child processes do not inherit it.
        if (screens.rem == 0 || ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            xcb_disconnect(connection);
            return;
        }
        connection_ = connection;
        root_ = screens.data->root;
        wakeRead_ = pipeEnds[0];
        wakeWrite_ = pipeEnds[1];
        numLockMask_ = ModifierMaskOf(kNumLockSym);
        // The thread is started last, after every field it reads has been set.
        reader_ = std::thread([this] { ReadKeys(); });
    }

    // Alt maps to Mod1 and Win to Mod4. MOD_CONTROL | MOD_ALT (0x3) gives ControlMask | Mod1Mask.
    static std::uint16_t MaskOf(std::uint32_t modifiers) {
        std::uint16_t mask = 0;
        if (modifiers & MOD_SHIFT) {
            mask |= XCB_MOD_MASK_SHIFT;
        }
        if (modifiers & MOD_CONTROL) {
            mask |= XCB_MOD_MASK_CONTROL;
        }
        if (modifiers & MOD_ALT) {
            mask |= XCB_MOD_MASK_1;
        }
        if (modifiers & MOD_WIN) {
            mask |= XCB_MOD_MASK_4;
        }
        return mask;
    }

    // The result has two entries, or four when NumLock's bit is known, so a press counts whatever
    // the state of CapsLock and NumLock.
    std::vector<std::uint16_t> LockCombinations() const {
        std::vector<std::uint16_t> locks = {0, XCB_MOD_MASK_LOCK};
        if (numLockMask_ != 0) {
            locks.push_back(numLockMask_);
            locks.push_back(static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
        }
        return locks;
    }

    // No replies are awaited here, so the flush is what sends the requests. Ungrabbing
    // combinations that this client never held leaves other clients' grabs in place.
    void Ungrab(xcb_keycode_t keycode, std::uint16_t mask) {
        for (const std::uint16_t locks : LockCombinations()) {
            xcb_ungrab_key(connection_, keycode, root_, mask | locks);
        }
        xcb_flush(connection_);
    }

    // The first key code whose keyboard mapping holds the symbol; 0 if none.
    xcb_keycode_t KeycodeOf(std::uint32_t keysym) {
        if (keysym == 0) {
            return 0;
        }
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        // The minimum and maximum key codes are both included in the count.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                     static_cast<std::uint8_t>(count)),
            nullptr);
        if (reply == nullptr) {
            return 0;
        }
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        // The unshifted symbol first, so a key is not found as the shifted
        // form of another.
        for (int column = 0; column < perCode && found == 0; ++column) {
            for (int code = 0; code < count; ++code) {
                // The reply holds one row per key code, with perCode symbols in each row, so
                // column 0 holds the unshifted symbol.
                if (syms[code * perCode + column] == keysym) {
                    found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
                    break;
                }
            }
        }
        std::free(reply);
        return found;
    }

    // The modifier bit that a key symbol (NumLock) sets, 0 when none does.
    std::uint16_t ModifierMaskOf(std::uint32_t keysym) {
        const xcb_keycode_t keycode = KeycodeOf(keysym);
        if (keycode == 0) {
            return 0;
        }
        xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(
            connection_, xcb_get_modifier_mapping(connection_), nullptr);
        if (reply == nullptr) {
            return 0;
        }
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        std::uint16_t mask = 0;
        // The map has 8 rows (Shift, Lock, Control, Mod1 to Mod5), and a row's index is its bit: a
        // NumLock found in row 4 (Mod2) gives 1 << 4 = 0x10.
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                // Unused slots hold 0, and they never match, because a 0 key code returned
                // earlier.
                if (codes[modifier * perModifier + i] == keycode) {
                    mask = static_cast<std::uint16_t>(1u << modifier);
                    break;
                }
            }
        }
        std::free(reply);
        return mask;
    }

    void ReadKeys() {
        const int fd = xcb_get_file_descriptor(connection_);
        while (!stop_) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
            // A failed poll, for example one interrupted by a signal, is simply retried.
            if (::poll(fds, 2, -1) < 0) {
                continue;
            }
            // Every queued event is drained, because poll reports only new data on the socket and
            // not events that xcb has already read into its queue.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                // Masking with 0x7F removes the bit that marks events sent by another client, so
                // those presses count as well.
                if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
                    const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                    Pressed(press->detail, press->state);
                }
                std::free(event);
            }
            if (xcb_connection_has_error(connection_)) {
                Trace("Hot keys: the connection to the X server is lost");
                return;
            }
        }
    }

    void Pressed(xcb_keycode_t keycode, std::uint16_t state) {
        // Lock and button bits are dropped before comparing: a Ctrl+Alt press with CapsLock on has
        // state Control|Mod1|Lock, which becomes Control|Mod1 and matches the grab.
        const auto relevant = static_cast<std::uint16_t>(
            state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4));
        std::lock_guard lock(mutex_);
        for (const Grab& grab : grabs_) {
            if (grab.keycode == keycode && grab.mask == relevant) {
                // The lParam holds the virtual key above the modifiers: 'A' (0x41) with
                // MOD_CONTROL | MOD_ALT gives 0x00410003.
                PostMessage(
                    grab.hwnd, WM_HOTKEY, static_cast<WParam>(grab.id),
                    static_cast<LParam>((grab.vk & 0xFFFF) << 16 | (grab.modifiers & 0xFFFF)));
                return;
            }
        }
    }

    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint16_t numLockMask_ = 0;
    std::vector<Grab> grabs_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    // stop_ is atomic because the destructor's thread writes it while the reader reads it.
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace

bool RegisterHotKey(WindowHandle hwnd, int id, std::uint32_t modifiers, std::uint32_t virtualKey) {
    return HotKeyService::Get().Register(hwnd, id, modifiers, virtualKey);
}

bool UnregisterHotKey(WindowHandle hwnd, int id) {
    return HotKeyService::Get().Unregister(hwnd, id);
}

}  // namespace zo
