#pragma once

// One named child of a skinned window (internal to the skin library).

#include <QAbstractButton>
#include <QPixmap>
#include <map>

#include "components/skin/SkinContent.h"

namespace zo {

class SkinWindow;

class SkinChildWidget : public QAbstractButton {
public:
    SkinChildWidget(SkinWindow& window, const SkinChildContent& content, const std::string& folder);

    const SkinChildContent& content() const { return content_; }
    bool IsClickable() const;
    bool IsSelected() const { return selected_; }
    void SetSelected(bool selected);
    // Texts show their text; every other kind shows it as its label.
    void SetShownText(const QString& text);
    QString ShownText() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    SkinState CurrentState() const;
    const QPixmap* Picture(SkinState state) const;
    bool IsDragHandle() const;

    SkinWindow& window_;
    SkinChildContent content_;
    std::map<SkinState, QPixmap> pictures_;
    QString text_;
    bool selected_ = false;
    bool keyboardFocus_ = false;
};

}  // namespace zo
