#pragma once

#include <cstdint>

#include "platform/thread/Message.h"

namespace zo {

// Global hot keys: a key combination that reaches a window whichever program
// has the focus. A pressed combination arrives in the window's queue as a
// posted WM_HOTKEY (platform/window/WindowMessages.h) with wParam = the id and
// lParam = the modifiers in the low 16 bits and the virtual key in the next 16.
//
// On Linux a hot key is a key grab on the X server's root window, taken with
// and without NumLock and CapsLock so that their state does not matter. A
// combination that another X client already grabbed cannot be registered, nor
// one that any window of this process already has; without an X display every
// registration fails. Any thread; the keys are read on a thread of the
// process's own, which only posts.

// Modifier flags of RegisterHotKey, with the values callers store.
inline constexpr std::uint32_t MOD_ALT = 0x0001;
inline constexpr std::uint32_t MOD_CONTROL = 0x0002;
inline constexpr std::uint32_t MOD_SHIFT = 0x0004;
inline constexpr std::uint32_t MOD_WIN = 0x0008;

// Registers the combination for the window under the id. Fails for a window
// that does not exist or is not this process's, an id the window already
// uses, modifiers outside the four flags, a virtual key with no key on the
// keyboard, a combination taken here or by another X client, or no display.
bool RegisterHotKey(WindowHandle hwnd, int id, std::uint32_t modifiers, std::uint32_t virtualKey);
// Releases the window's hot key with that id; false when it has none.
bool UnregisterHotKey(WindowHandle hwnd, int id);

// The X key symbol of a virtual-key code ('A'-'Z', '0'-'9', F1-F24, the
// keypad, arrows, editing and punctuation keys), 0 for one it does not know.
std::uint32_t KeySymOfVirtualKey(std::uint32_t virtualKey);

}  // namespace zo
