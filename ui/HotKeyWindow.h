#pragma once

// The hot-key window ("hotkey.cnt", layout section "edit" of "hotkey.ini"):
// every emotion script of a folder, by its name (EmotionDisplayName), with
// the key combination bound to it.
// The user picks a script and presses a combination (Ctrl, Alt or Shift with
// a letter, a digit or F1 to F12) to bind it, or Delete to clear it; every
// change goes through the editor at once. A combination another script holds
// is refused, and one another program holds is kept but reported, both in
// "#status".
//
// Threads: the user-interface thread.

#include <QTableWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/view/AppView.h"
#include "ui/ModalRun.h"

namespace zo {

class SkinWindow;

// A combination as the hot keys store it: MOD_* flags and a virtual key.
struct KeyCombination {
    std::int32_t modifiers = 0;
    std::int32_t virtualKey = 0;
};
// The combination of a key press; false for keys that cannot be bound
// (modifiers alone, keys other than letters, digits and F1-F12, or no
// modifier at all).
bool KeyCombinationOf(int qtKey, Qt::KeyboardModifiers modifiers, KeyCombination& combination);

// How the list names an emotion script: its description, first letter
// capitalised ("Smile"), else its file name without the extension.
std::string EmotionDisplayName(const std::string& path);

class HotKeyWindow {
public:
    HotKeyWindow(const std::string& skinFolder, QWidget* parent, const std::string& scriptFolder,
                 HotKeyEditor& editor);
    ~HotKeyWindow();
    HotKeyWindow(const HotKeyWindow&) = delete;
    HotKeyWindow& operator=(const HotKeyWindow&) = delete;

    // Null when the skin cannot be read.
    SkinWindow* window() const { return window_.get(); }
    QTableWidget* table() const { return table_; }
    const std::vector<std::string>& scripts() const { return scripts_; }

    // Waits until "ok", "exit", Escape or the close box; returns 1.
    int Run();
    void End(int result) { modal_.End(result); }
    // A combination that is bound already was pressed: the desktop hands it
    // to the program as a hot key, so the list never sees the press.
    void BoundKeysPressed();
    // Binds the current row's script (what a key press on the list does).
    void Bind(std::int32_t modifiers, std::int32_t virtualKey);

private:
    void Refresh(int row);

    HotKeyEditor& editor_;
    std::unique_ptr<SkinWindow> window_;
    QTableWidget* table_ = nullptr;  // owned by the window's area
    std::vector<std::string> scripts_;
    ModalRun modal_{1};
};

}  // namespace zo
