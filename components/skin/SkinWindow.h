#pragma once

// A skinned window: a frameless Qt window built from a content file and a
// layout section (SkinContent.h), whose named children report clicks to the
// platform window that owns it.
//
// Clicks: a click on a button, toggle, tab or check (by mouse, by the
// keyboard's Space or Enter on the focused child, or by the child's key
// sequence), and the Escape key standing for the child the content names,
// reach the owner as WM_SKIN_CLICK, sent on the calling thread. A handler set
// with SetClickHandler takes them instead. A check flips its selected state
// before it reports; every other state is the owner's to set.
//
// Threads: a SkinWindow is a QWidget; it lives on the user-interface thread,
// which owns the owner window too (QueueEventLoop.h), and every call belongs
// to that thread.

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/skin/SkinContent.h"
#include "platform/thread/Message.h"

namespace zo {

// Sent to the owner on a click: wParam = the child's index in the content,
// lParam = its name as a NUL-terminated text, valid while the message is
// handled.
inline constexpr std::uint32_t WM_SKIN_CLICK = WM_APP + 0x2A0;

// The name a WM_SKIN_CLICK carries.
inline const char* SkinClickName(LParam lParam) {
    return reinterpret_cast<const char*>(lParam);
}

class SkinChildWidget;

class SkinWindow : public QWidget {
public:
    // Reads `contentPath` and `section` of `layoutPath` (a missing layout
    // leaves every child unplaced) and builds the window, sized to the
    // layout, hidden. Null when the content file cannot be read.
    static std::unique_ptr<SkinWindow> Create(const std::string& contentPath,
                                              const std::string& layoutPath,
                                              const std::string& section, WindowHandle owner,
                                              QWidget* parent = nullptr);
    // The same from content already read; pictures are looked up in `folder`.
    SkinWindow(SkinContent content, const std::string& folder, WindowHandle owner,
               QWidget* parent = nullptr);
    ~SkinWindow() override;

    const SkinContent& content() const { return content_; }
    WindowHandle owner() const { return owner_; }
    void SetOwner(WindowHandle owner) { owner_ = owner; }
    void SetClickHandler(std::function<void(const std::string&)> handler);

    // Child states; each returns false for a name the content lacks.
    bool SetEnabled(const std::string& name, bool enabled);
    bool SetSelected(const std::string& name, bool selected);
    bool SetText(const std::string& name, const std::string& text);
    std::optional<bool> IsEnabled(const std::string& name) const;
    std::optional<bool> IsSelected(const std::string& name) const;
    std::optional<std::string> Text(const std::string& name) const;

    // The child's widget (areas included), or null. Its object name is the
    // child's name.
    QWidget* Child(const std::string& name) const;
    // Puts `widget` into area `name`, filling it; the area takes ownership.
    bool SetAreaContent(const std::string& name, QWidget* widget);

    // Moves the window so that it is centred on `over` (or on its screen when
    // null).
    void CenterOn(const QWidget* over);

    // Reports a click of `name` as the user's click would (used by the
    // keyboard paths and by the children).
    void ReportClick(const std::string& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class SkinChildWidget;
    SkinChildWidget* Find(const std::string& name) const;
    void BeginDrag(const QPoint& globalPos);
    void DragTo(const QPoint& globalPos);

    SkinContent content_;
    std::string folder_;
    WindowHandle owner_;
    std::function<void(const std::string&)> clickHandler_;
    std::vector<SkinChildWidget*> children_;  // owned by Qt's parent link
    std::unique_ptr<QPixmap> backgroundPicture_;
    QPoint dragOffset_;
};

}  // namespace zo
