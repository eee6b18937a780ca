/*
 * Builds the hot-key dialog: it collects a folder's emotion scripts, fills a two-column table with
 * their display names and current combinations, and places the table in the skin's "^list" area.
 * Key presses on the table become combinations through KeyCombinationOf and go to Bind, which
 * writes through the editor, rereads the row with Refresh and reports the outcome in "#status".
 * Row numbers index scripts_, which is sorted once and then left unchanged. Run shows the window
 * through ModalRun until End is called or the window closes.
 */
#include "ui/HotKeyWindow.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>
#include <filesystem>

#include "app/PackageJobs.h"
#include "components/skin/SkinWindow.h"
#include "platform/shell/hotkeys/HotKeys.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

// Letters and digits keep their ASCII codes, all below this value, as virtual keys, while F1 to
// F12 follow on from it, so one comparison separates the two groups.
constexpr std::int32_t kVirtualKeyF1 = 0x70;

// The list: key presses bind, the rest is a table's own.
class HotKeyTable : public QTableWidget {
public:
    explicit HotKeyTable(HotKeyWindow& owner) : owner_(owner) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        KeyCombination combination;
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            owner_.Bind(-1, -1);
        } else if (KeyCombinationOf(event->key(), event->modifiers(), combination)) {
            owner_.Bind(combination.modifiers, combination.virtualKey);
        } else {
            // Any other key, an arrow for one, keeps the table's usual handling such as moving the
            // current row; only presses handled here are accepted.
            QTableWidget::keyPressEvent(event);
            return;
        }
        event->accept();
    }

private:
    HotKeyWindow& owner_;
};

}  // namespace

std::string EmotionDisplayName(const std::string& path) {
    PackageInfo info;
    // The identity check is not needed for a name; the description is read
    // either way, and a package without one shows its file name.
    (void)ReadPackageInfo(path, &info);
    std::string name = info.description;
    if (name.empty()) {
        return std::filesystem::path(path).stem().string();
    }
    // Only an ASCII lowercase first letter is raised: a description "smile" shows as "Smile",
    // while one starting with a digit or a capital is kept as it is.
    if (name[0] >= 'a' && name[0] <= 'z') {
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    }
    return name;
}

bool KeyCombinationOf(int qtKey, Qt::KeyboardModifiers modifiers, KeyCombination& combination) {
    std::int32_t flags = 0;
    if (modifiers & Qt::ControlModifier) {
        flags |= static_cast<std::int32_t>(MOD_CONTROL);
    }
    if (modifiers & Qt::AltModifier) {
        flags |= static_cast<std::int32_t>(MOD_ALT);
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= static_cast<std::int32_t>(MOD_SHIFT);
    }
    std::int32_t key = 0;
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        key = qtKey;  // the virtual keys of letters and digits are their ASCII codes
    } else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        // The F keys run on from F1 in both code sets: F5 gives 0x70 + 4 = 0x74, and F12 gives
        // 0x7B.
        key = kVirtualKeyF1 + (qtKey - Qt::Key_F1);
    } else {
        return false;
    }
    // A bare letter or digit would be taken from every program's typing.
    if (flags == 0 && key < kVirtualKeyF1) {
        return false;
    }
    combination = {flags, key};
    return true;
}

HotKeyWindow::HotKeyWindow(const std::string& skinFolder, QWidget* parent,
                           const std::string& scriptFolder, HotKeyEditor& editor)
    : editor_(editor) {
    std::string folder = skinFolder;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    window_ = SkinWindow::Create(folder + "hotkey.cnt", folder + "hotkey.ini", "edit", {}, parent);
    if (!window_) {
        Trace("hot keys: the skin cannot be read in " + folder);
        // Without a skin, table_ stays null and scripts_ stays empty, and Run returns 1 at once.
        return;
    }
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder yield no scripts instead of
    // throwing; only regular files ending in ".vxs" are kept.
    for (const auto& entry : std::filesystem::directory_iterator(scriptFolder, error)) {
        if (entry.path().extension() == ".vxs" && entry.is_regular_file(error)) {
            scripts_.push_back(entry.path().filename().string());
        }
    }
    std::sort(scripts_.begin(), scripts_.end());
    auto* table = new HotKeyTable(*this);
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({"Emotion", "Keys"});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // table_ is set before the rows are filled because Refresh reads each row's item through it.
    table_ = table;
    table->setRowCount(static_cast<int>(scripts_.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
        const std::string& script = scripts_[static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(
            QString::fromStdString(EmotionDisplayName(scriptFolder + "/" + script)));
        name->setToolTip(QString::fromStdString(script));
        table->setItem(row, 0, name);
        table->setItem(row, 1, new QTableWidgetItem);
        Refresh(row);
    }
    // Once placed, the area owns the table; without that area the table is deleted here and table_
    // cleared, so Run skips it.
    if (!window_->SetAreaContent("^list", table)) {
        Trace("hot keys: the skin has no area \"^list\"");
        table_ = nullptr;
        delete table;
    }
    window_->SetClickHandler([this](const std::string& name) {
        if (name == "ok" || name == "exit") {
            End(1);
        }
    });
}

HotKeyWindow::~HotKeyWindow() = default;

void HotKeyWindow::Refresh(int row) {
    const std::string text = editor_.HotKeyText(scripts_[static_cast<std::size_t>(row)]);
    if (QTableWidgetItem* item = table_->item(row, 1)) {
        item->setText(QString::fromStdString(text));
    }
}

void HotKeyWindow::Bind(std::int32_t modifiers, std::int32_t virtualKey) {
    if (table_ == nullptr || table_->currentRow() < 0) {
        window_->SetText("#status", "Pick an emotion first.");
        return;
    }
    const int row = table_->currentRow();
    const std::string& script = scripts_[static_cast<std::size_t>(row)];
    // The text is read before and after the call because a false result alone cannot tell a
    // refused combination from one that was stored but is held elsewhere: if the text changed, it
    // was kept.
    const std::string before = editor_.HotKeyText(script);
    const bool bound = editor_.SetHotKey(script, modifiers, virtualKey);
    Refresh(row);
    const std::string after = editor_.HotKeyText(script);
    if (bound) {
        window_->SetText("#status", "");
    } else if (after != before) {
        window_->SetText("#status", "Kept, but another program holds these keys.");
    } else {
        window_->SetText("#status", "Another emotion uses these keys: pick others.");
    }
}

void HotKeyWindow::BoundKeysPressed() {
    window_->SetText("#status", "These keys are bound already: pick others.");
}

int HotKeyWindow::Run() {
    if (!window_) {
        return 1;
    }
    if (table_ != nullptr && table_->rowCount() > 0) {
        // Selecting the first row and focusing the table lets key presses bind at once, without a
        // click.
        table_->setCurrentCell(0, 0);
        table_->setFocus();
    }
    return modal_.Exec(*window_);
}

}  // namespace zo
