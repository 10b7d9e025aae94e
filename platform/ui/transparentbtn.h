#pragma once
// A flat button that blends into its parent: it paints the parent's background behind itself,
// brightened while the pointer is over it or while it is pressed or checked, and on top a caption,
// one quarter of a four-state picture strip (normal, hover, pressed, disabled; magenta is
// transparent) or a picture of an image list.
// Thread safety: GUI thread only.

#include <QAbstractButton>
#include <QImage>

#include <array>

#include "platform/ui/uiutils.h"

class CTransparentBtn : public QAbstractButton {
    Q_OBJECT
public:
    enum ImageKind { kCaption = 0, kBitmap = 1, kImageList = 2 };

    explicit CTransparentBtn(QWidget* parent = nullptr);

    // Loads the four-state strip from the PNG resource id (or takes a strip given); the button then
    // shows pictures. False when the picture is missing.
    bool SetBitmap(int resourceId);
    void SetBitmapImage(const QImage& strip);
    // Shows picture i of the list for state i (normal, hover, pressed, disabled).
    void SetImageList(CxImageList list);

    // In toggle mode a release of the left button inside the button checks it, outside unchecks.
    void SetToggleMode(bool toggle) { m_toggleMode = toggle; }
    bool IsChecked() const { return m_checked; }
    void SetChecked(bool checked);
    bool IsHover() const { return m_hover; }

    // Forgets the captured background (after the parent's background changed).
    void ResetBackground();

    // 3 disabled, 2 pressed or checked, 1 hover, else 0.
    static int StateIndex(bool disabled, bool pressed, bool checked, bool hover);
    // Which background is shown: 0 plain, 1 brightened by 20, 2 by 15, 3 by 25.
    static int BackgroundIndex(bool disabled, int imageKind, bool toggle, bool hover, bool pressed,
                               bool checked);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CaptureBackground();
    void DrawFrame(QPainter& painter, bool sunken) const;

    int m_imageKind = kCaption;
    CxImageList m_imageList;
    bool m_toggleMode = false;
    bool m_checked = false;
    bool m_hover = false;
    QImage m_strip;
    std::array<QImage, 4> m_backgrounds;  // plain, +20, +15, +25
};
