#pragma once
// A check box whose caption can be underlined like a link: a click toggles the box only when it
// lands on the box (the leftmost 15 pixels); every click then reports whether the box was hit.
// The box pictures are the first two 13 x 13 pictures of PNG resource 226 (unchecked, checked);
// without them the style's check box is drawn.
// Thread safety: GUI thread only.

#include <QFont>
#include <QWidget>

#include "platform/ui/uiutils.h"

class CUnderLineCheckBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxWidth = 15;
    static constexpr int kBoxImageSize = 13;
    static constexpr int kCaptionLeft = 16;
    static constexpr int kBoxImagesId = 226;

    explicit CUnderLineCheckBox(const QString& text = QString(), QWidget* parent = nullptr);

    bool IsChecked() const { return m_checked; }
    void SetChecked(bool checked);
    bool IsUnderline() const { return m_underline; }
    void SetUnderline(bool underline);
    QString Text() const { return m_text; }
    void SetText(const QString& text);
    // True when the last click hit the box.
    bool HitBox() const { return m_hitBox; }
    // Replaces the box pictures (tests, or a themed set).
    void SetBoxImages(CxImageList images);

    QSize sizeHint() const override;

signals:
    // After every click: boxHit tells whether the click toggled the box; id is the control's id
    // (its objectName as a number, 0 when it is none).
    void underlineCheck(bool boxHit, int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Click(bool boxHit);

    bool m_checked = false;
    bool m_underline = true;
    bool m_pressed = false;
    bool m_hitBox = false;
    QString m_text;
    CxImageList m_images;
};
