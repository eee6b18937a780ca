/*
 * Builds a message box as a SkinContent assembled in code, shows it in a SkinWindow and waits in a
 * local event loop for the answer. The style's low four bits choose the buttons and the next four
 * the glyph, and the buttons decide the escape answer. A content file can only restyle the window
 * and relabel the buttons; the size and every rectangle are computed here. The click handler and
 * CloseWatcher both write the shared answer and exit the loop, whichever comes first.
 */
#include "components/skin/SkinMessageBox.h"

#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <vector>

#include "components/skin/SkinStyle.h"
#include "components/skin/SkinWindow.h"

namespace zo {

using namespace skinbox;

namespace {

// Holds each button's child name (also the section looked up in the content file), its English
// label, its key and the answer it returns.
struct ButtonKind {
    const char* name;
    const char* label;
    const char* key;
    int answer;
};

constexpr ButtonKind kOk{"ok", "OK", "O", IDOK};
constexpr ButtonKind kCancel{"cancel", "Cancel", "C", IDCANCEL};
constexpr ButtonKind kYes{"yes", "Yes", "Y", IDYES};
constexpr ButtonKind kNo{"no", "No", "N", IDNO};
constexpr ButtonKind kAbort{"abort", "Abort", "A", IDABORT};
constexpr ButtonKind kRetry{"retry", "Retry", "R", IDRETRY};
constexpr ButtonKind kIgnore{"ignore", "Ignore", "I", IDIGNORE};

// Only the low four bits choose. A value without a case, including MB_OK, gives a lone OK button,
// so the list is never empty.
std::vector<ButtonKind> ButtonsOf(unsigned style) {
    switch (style & 0xF) {
        case MB_OKCANCEL:
            return {kOk, kCancel};
        case MB_ABORTRETRYIGNORE:
            return {kAbort, kRetry, kIgnore};
        case MB_YESNOCANCEL:
            return {kYes, kNo, kCancel};
        case MB_YESNO:
            return {kYes, kNo};
        case MB_RETRYCANCEL:
            return {kRetry, kCancel};
        default:
            return {kOk};
    }
}

// Compares the whole icon nibble, so MB_ICONWARNING (0x30) is not read as error or question. With
// no icon bits, yes/no boxes get the question glyph and all others the information glyph.
const char* IconOf(unsigned style) {
    switch (style & 0xF0) {
        case MB_ICONERROR:
            return "error";
        case MB_ICONQUESTION:
            return "help";
        case MB_ICONWARNING:
            return "warning";
        case MB_ICONINFORMATION:
            return "info";
        default:
            return (style & 0xF) == MB_YESNO || (style & 0xF) == MB_YESNOCANCEL ? "help" : "info";
    }
}

// Tries Cancel, then No, then OK: Yes/No/Cancel gives Cancel, Yes/No gives No, and
// Abort/Retry/Ignore, having none of them, gives its first button, Abort. front() always has an
// element, because ButtonsOf never returns an empty list.
int EscapeAnswer(const std::vector<ButtonKind>& buttons) {
    for (int wanted : {IDCANCEL, IDNO, IDOK}) {
        for (const auto& button : buttons) {
            if (button.answer == wanted) {
                return wanted;
            }
        }
    }
    return buttons.front().answer;
}

class GlyphView : public QWidget {
public:
    explicit GlyphView(QString glyph) : glyph_(std::move(glyph)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const auto& palette = DefaultPalette();
        // Error and warning glyphs get fixed colours of their own; every other glyph uses the
        // palette's accent.
        const QColor ink = glyph_ == "error"     ? QColor(0xC6, 0x3B, 0x3B)
                           : glyph_ == "warning" ? QColor(0xD9, 0x8A, 0x00)
                                                 : palette.accent;
        DrawGlyph(painter, glyph_, rect(), ink);
    }

private:
    QString glyph_;
};

// Ends the wait when the window is closed by other means than its buttons.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QEventLoop& loop, int& answer, int escape)
        : loop_(loop), answer_(answer), escape_(escape) {}

protected:
    // A Close event while the loop still runs answers as Escape; once a button has ended the loop,
    // the answer is left alone. The event is passed on, not consumed, so the window still closes.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && loop_.isRunning()) {
            answer_ = escape_;
            loop_.exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& loop_;
    int& answer_;
    int escape_;
};

}  // namespace

int SkinMessageBox(QWidget* parent, const std::string& contentPath, const std::string& text,
                   unsigned style) {
    // A missing or unreadable file leaves the defaults, including header 40 and background
    // "panel".
    SkinContent base;
    if (auto file = ReadSkinFile(contentPath)) {
        base = SkinContent::Parse(*file);
    }
    const auto buttons = ButtonsOf(style);
    const int escape = EscapeAnswer(buttons);

    constexpr int kMargin = 20;
    constexpr int kIcon = 40;
    constexpr int kButtonWidth = 96;
    constexpr int kButtonHeight = 34;
    constexpr int kGap = 10;
    const int header = base.header;
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    // Worked example for three buttons and a short text: buttonsWidth is 3*96 + 2*10 = 308,
    // textWidth is lifted to 240, and width is max(40+40+16+240, 40+308) = 348. With header 40 and
    // a one-line text, textHeight is kIcon (40) and height is 40+20+40+20+34+20 = 174.
    const int buttonsWidth = static_cast<int>(buttons.size()) * kButtonWidth +
                             (static_cast<int>(buttons.size()) - 1) * kGap;
    // The single-line advance plus 8 is held to [240, 420]. Longer texts wrap within that width,
    // and the bounding rectangle, measured in a 4000-pixel-high box, gives the wrapped height.
    const int textWidth =
        std::max(240, std::min(420, metrics.horizontalAdvance(QString::fromStdString(text)) + 8));
    const QRect textBounds = metrics.boundingRect(QRect(0, 0, textWidth, 4000), Qt::TextWordWrap,
                                                  QString::fromStdString(text));
    const int width = std::max(kMargin * 2 + kIcon + 16 + textWidth, kMargin * 2 + buttonsWidth);
    const int textHeight = std::max(kIcon, textBounds.height() + 4);
    const int height = header + kMargin + textHeight + kMargin + kButtonHeight + kMargin;

    SkinContent content;
    // The skin's title wins. Without one, the parent's title is used, and with no parent the title
    // stays empty.
    content.title = base.title.empty() && parent ? parent->windowTitle().toStdString() : base.title;
    content.background = base.background;
    content.header = header;
    content.width = width;
    content.height = height;
    content.escape = "escape";  // no child has this name: it answers as Escape
    SkinChildContent icon;
    icon.name = "^icon";
    icon.kind = SkinChildKind::Area;
    icon.rect = SkinRect{kMargin, header + kMargin, kIcon, kIcon};
    content.children.push_back(icon);
    SkinChildContent message;
    message.name = "^text";
    message.kind = SkinChildKind::Area;
    message.rect = SkinRect{kMargin + kIcon + 16, header + kMargin, textWidth, textHeight};
    content.children.push_back(message);
    // Buttons sit right-aligned along the bottom margin, left to right in the order ButtonsOf
    // gives.
    int x = width - kMargin - buttonsWidth;
    for (const auto& kind : buttons) {
        SkinChildContent button;
        button.name = kind.name;
        button.kind = SkinChildKind::Button;
        const auto* skinned = base.Find(kind.name);
        // A button section in the content file overrides the label, tip and key only where they
        // are non-empty. The tip falls back to the label, while the icon and pictures are copied
        // as they stand.
        button.label = skinned && !skinned->label.empty() ? skinned->label : kind.label;
        button.tip = skinned && !skinned->tip.empty() ? skinned->tip : button.label;
        button.key = skinned && !skinned->key.empty() ? skinned->key : kind.key;
        button.icon = skinned ? skinned->icon : "";
        button.pictures = skinned ? skinned->pictures : decltype(button.pictures){};
        button.rect = SkinRect{x, height - kMargin - kButtonHeight, kButtonWidth, kButtonHeight};
        content.children.push_back(button);
        x += kButtonWidth + kGap;
    }

    // Keeps the path up to and including its last '/'. A path without one gives an empty folder,
    // which is replaced by ".".
    const auto folder = contentPath.substr(0, contentPath.find_last_of('/') + 1);
    SkinWindow box(std::move(content), folder.empty() ? "." : folder, {}, parent);
    box.setWindowModality(Qt::ApplicationModal);

    box.SetAreaContent("^icon", new GlyphView(IconOf(style)));
    auto* label = new QLabel(QString::fromStdString(text));
    label->setWordWrap(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(
        QString("color: %1; background: transparent;").arg(DefaultPalette().ink.name()));
    box.SetAreaContent("^text", label);

    QEventLoop loop;
    int answer = escape;
    // Any click ends the wait. A name that matches no button, such as the "escape" name set above,
    // gives the escape answer.
    box.SetClickHandler([&](const std::string& name) {
        answer = escape;
        for (const auto& kind : buttons) {
            if (name == kind.name) {
                answer = kind.answer;
            }
        }
        loop.exit(0);
    });
    CloseWatcher watcher(loop, answer, escape);
    box.installEventFilter(&watcher);

    // MB_DEFBUTTON3 is checked first, and the index is held to the last button, so MB_OK with
    // MB_DEFBUTTON3 still focuses OK.
    const unsigned defaultIndex = (style & MB_DEFBUTTON3) ? 2 : ((style & MB_DEFBUTTON2) ? 1 : 0);
    const auto& focused = buttons[std::min<std::size_t>(defaultIndex, buttons.size() - 1)];
    box.CenterOn(parent);
    box.show();
    box.raise();
    box.activateWindow();
    if (QWidget* button = box.Child(focused.name)) {
        button->setFocus(Qt::OtherFocusReason);
        // The default button is drawn as the primary one.
        box.SetSelected(focused.name, true);
    }
    // Blocks until the click handler or the watcher exits the loop; answer then holds the result
    // they wrote.
    loop.exec();
    box.removeEventFilter(&watcher);
    box.hide();
    return answer;
}

}  // namespace zo
