#include "panels/ui/flatbuttons.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <memory>

#include "panels/pickermaps.h"
#include "panels/ui/colorpickers.h"
#include "panels/ui/colorstatics.h"

namespace {
std::unique_ptr<CDlgColorSwatch> g_swatch;
}  // namespace

// ---- flat button --------------------------------------------------------------------------------

CFlatButton::CFlatButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
}

void CFlatButton::SetCheck(bool checked)
{
    setCheckable(true);
    if (checked != isChecked()) setChecked(checked);
    update();
}

void CFlatButton::ModifyFlags(uint32_t remove, uint32_t add)
{
    m_flags = (m_flags & ~remove) | add;
    setCheckable((m_flags & FBS_TOGGLE) != 0 || isCheckable());
    update();
}

int CFlatButton::VisualState() const
{
    if (isDown() || isChecked()) return 3;
    return m_hot ? 2 : 1;
}

void CFlatButton::enterEvent(QEnterEvent* event)
{
    m_hot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CFlatButton::leaveEvent(QEvent* event)
{
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CFlatButton::DrawContent(QPainter&, const QRect&) {}

void CFlatButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    QColor face = pal.color(QPalette::Button);
    if (isChecked() && !m_hot) face = QColor::fromRgb(std::min(255, int(face.red() * 1.08)), std::min(255, int(face.green() * 1.08)),
                                                      std::min(255, int(face.blue() * 1.08)));
    p.fillRect(rect(), face);
    const int state = VisualState();
    const bool flat = (m_flags & FBS_FLAT) != 0;
    if (state != 1 || !flat) {
        const bool sunken = state == 3;
        const QRect r = rect().adjusted(0, 0, -1, -1);
        p.setPen(sunken ? pal.color(QPalette::Dark) : pal.color(QPalette::Light));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(sunken ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    QRect content = rect().adjusted(3, 3, -3, -3);
    if (state == 3) content.translate(1, 1);
    DrawContent(p, content);
    if ((m_flags & FBS_TEXT) != 0 && !text().isEmpty()) {
        p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

// ---- colour button ------------------------------------------------------------------------------

CFlatColorButton::CFlatColorButton(QWidget* parent) : CFlatButton(parent) { m_flags = 2; }

void CFlatColorButton::SetColor(ColorRef colour, int32_t alpha)
{
    m_colour = colour;
    m_alpha = std::clamp(alpha, 0, 255);
    update();
}

QImage CFlatColorButton::RenderContent(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if ((x / 3) % 2 == (y / 3) % 2) image.setPixel(x, y, qRgb(192, 192, 192));
    if (m_colour != 0xFFFFFFFFu) {
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(int(RedOf(m_colour)), int(GreenOf(m_colour)), int(BlueOf(m_colour)), m_alpha));
    }
    return image;
}

void CFlatColorButton::DrawContent(QPainter& p, const QRect& area)
{
    if (area.isEmpty()) return;
    p.drawImage(area.topLeft(), RenderContent(area.size()));
    // The drop mark in the bottom-right corner.
    const QPoint br = area.bottomRight();
    QPolygon mark;
    mark << QPoint(br.x() - 8, br.y()) << QPoint(br.x(), br.y() - 8) << br;
    p.setPen(palette().color(QPalette::Button));
    p.setBrush(isEnabled() ? QColor(Qt::black) : palette().color(QPalette::Dark));
    p.drawPolygon(mark);
}

void CFlatColorButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    if (!hasFocus() && focusPolicy() != Qt::NoFocus && QApplication::focusWidget() != nullptr) return;
    DropDown();
}

void CFlatColorButton::DropDown()
{
    CDlgColorSwatch* swatch = CDlgColorSwatch::Instance();
    swatch->SetShowNone(m_swatchMode);
    swatch->SetColor(m_colour, m_alpha);
    swatch->ShowFor(this);
    emit notify(FCN_DROPDOWN);
}

void CFlatColorButton::OnSwatchClosed(bool changed)
{
    if (!changed) return;
    CDlgColorSwatch* swatch = CDlgColorSwatch::Instance();
    SetColor(swatch->GetColor(), m_alpha);
    emit notify(FCN_COLORCHANGE);
}

// ---- swatch pop-up ------------------------------------------------------------------------------

CDlgColorSwatch* CDlgColorSwatch::Instance()
{
    if (!g_swatch) g_swatch.reset(new CDlgColorSwatch());
    return g_swatch.get();
}

void CDlgColorSwatch::DestroyInstance() { g_swatch.reset(); }

CDlgColorSwatch::CDlgColorSwatch() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ColorSwatchPopup"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(264, 260);
    m_preview = new CStaticColorAlpha(this);
    m_preview->setGeometry(4, 4, 60, 30);
    m_swatch = new CColorSwatch(this);
    m_swatch->setGeometry(4, 40, 19 * 13 + 1, 15 * 14 + 1);
    m_swatch->SetHoverSelects(false);
    m_swatch->FitToCells();
    connect(m_swatch, &CColorSwatch::notify, this, [this](int code) {
        if (code != int(CPN_CHANGE)) return;
        SetColor(m_swatch->GetColor(), m_alpha);
        m_changed = true;
    });
}

void CDlgColorSwatch::SetColor(ColorRef colour, int32_t alpha)
{
    m_alpha = std::clamp(alpha, 0, 255);
    m_swatch->SetColor(colour);
    m_preview->SetColor(colour);
    m_preview->SetAlpha(m_alpha);
}

ColorRef CDlgColorSwatch::GetColor() const { return m_preview->GetColor(); }

void CDlgColorSwatch::ShowFor(CFlatColorButton* owner)
{
    m_owner = owner;
    m_changed = false;
    const QPoint below = owner->mapToGlobal(QPoint(-1, owner->height()));
    QRect screen(0, 0, 1 << 15, 1 << 15);
    if (QScreen* s = owner->screen()) screen = s->geometry();
    QPoint at = below;
    if (below.y() + height() > screen.bottom() + 1) at.setY(owner->mapToGlobal(QPoint(0, 0)).y() - height());
    at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - width())));
    move(at);
    qApp->installEventFilter(this);
    show();
    raise();
}

void CDlgColorSwatch::Close(bool changed)
{
    if (!isVisible()) return;
    qApp->removeEventFilter(this);
    hide();
    QPointer<CFlatColorButton> owner = m_owner;
    m_owner = nullptr;
    if (owner) owner->OnSwatchClosed(changed && m_changed);
}

bool CDlgColorSwatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        m_changed = false;
        Close(false);
        return event->type() == QEvent::KeyPress;
    case QEvent::MouseButtonPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w != nullptr && (w == this || isAncestorOf(w))) break;
        Close(true);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* w = qobject_cast<QWidget*>(watched);
        // A choice in the swatch ends with the button's release.
        if (w == m_swatch && m_changed) Close(true);
        break;
    }
    case QEvent::ApplicationDeactivate:
        Close(false);
        break;
    default:
        break;
    }
    return false;
}
