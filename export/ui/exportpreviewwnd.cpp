/*
 * Keeps a cached picture of the current frame and paints it, alone or over a reference picture.
 * The setters only store what they are given; RenderPreview turns it into rectangles and a fresh
 * design, so it must follow them before a change shows. paintEvent reads only that cached state
 * and never touches the document.
 */
#include "export/ui/exportpreviewwnd.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/document/document.h"
#include "app/document/exportimage.h"
#include "timeline/docsettings.h"
#include "editor/shapeeditor.h"
#include "export/refpicture.h"
#include "render/device.h"

CExportPreviewWnd::CExportPreviewWnd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("1186"));
    // Qt no longer clears the background, so paintEvent has to cover the whole control itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CExportPreviewWnd::SetOutputSize(double width, double height) {
    m_outWidth = width;
    m_outHeight = height;
}

void CExportPreviewWnd::SetReferencePicture(const ReferencePicture* ref, double referenceWidth,
                                            double referenceHeight, double relX, double relY) {
    if (ref != nullptr && (ref->picture.width == 0 || ref->picture.height == 0)) ref = nullptr;
    // The pixels are copied only when the pointer differs, so moving or resizing the same
    // reference costs no new copy.
    if (ref != m_ref) {
        m_refImage = QImage();
        if (ref != nullptr) {
            // The record's words are 0xAARRGGBB, as QImage's ARGB32.
            QImage view(reinterpret_cast<const uchar*>(ref->picture.pixels.data()), int(ref->picture.width),
                        int(ref->picture.height), int(ref->picture.width) * 4, QImage::Format_ARGB32);
            // The view merely points into the record's pixels; the copy gives the control its own.
            m_refImage = view.copy();
        }
    }
    m_ref = ref;
    m_refPlace = ExportPreviewReference{ref ? int32_t(ref->picture.width) : 0, ref ? int32_t(ref->picture.height) : 0,
                                        referenceWidth, referenceHeight, relX, relY};
}

bool CExportPreviewWnd::SetTransparency(bool transparent, bool frame) {
    const bool changed = transparent != m_transparent || frame != m_frame;
    m_transparent = transparent;
    m_frame = frame;
    return changed;
}

QImage CExportPreviewWnd::RenderDesign(const kepCharacterList& frame, int32_t stageWidth, int32_t stageColour,
                                       bool transparent, int32_t width, int32_t height) {
    // The product is taken in 64 bits, since 65536 × 65536 would overflow 32. A design of 4096 ×
    // 4096 is exactly the limit and still passes.
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxDesignPixels) return QImage();
    CVGDevice device;
    if (!RenderExportPicture(frame, stageWidth, transparent ? 0 : stageColour, width, height, device)) return QImage();
    // The view borrows the local device's memory, hence the copy before returning. RGB32 ignores
    // the alpha byte, which is 0 over the stage colour and would otherwise read as see-through.
    const QImage view(device.Bits(), width, height, width * 4,
                      transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return view.copy();
}

void CExportPreviewWnd::RenderPreview(bool repaint) {
    m_rects = ComputeExportPreviewRects(width(), height(), m_outWidth, m_outHeight, m_ref ? &m_refPlace : nullptr);
    // Dropped first, so that without a document or a design rectangle no stale picture remains.
    m_design = QImage();
    CPlindoriaDoc* doc = CPlindoriaDoc::GetDocument();
    TShapeEditor* editor = TShapeEditor::GetInstance();
    if (m_rects.HasDesign() && doc != nullptr && doc->GetSettings() != nullptr && editor != nullptr) {
        const DocSettings& settings = *doc->GetSettings();
        m_design = RenderDesign(editor->GetFrameCharacters(), settings.canvasWidth, settings.background & 0xFFFFFF,
                                m_transparent, m_rects.design.right - m_rects.design.left,
                                m_rects.design.bottom - m_rects.design.top);
        ++m_renders;
    }
    if (repaint) update();
}

void CExportPreviewWnd::paintEvent(QPaintEvent*) {
    QImage buffer(size(), QImage::Format_RGB32);
    {
        // The inner block ends this painter before the buffer is drawn to the screen.
        QPainter p(&buffer);
        p.fillRect(buffer.rect(), palette().color(QPalette::Button));
        if (m_ref != nullptr && !m_refImage.isNull()) {
            const RECT& r = m_rects.reference;
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), m_refImage);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        }
        if (!m_design.isNull()) {
            const RECT& d = m_rects.design;
            // The design was rendered at exactly this size, so it is drawn unscaled, with
            // smoothing off.
            p.drawImage(QPoint(d.left, d.top), m_design);
            if (m_transparent && m_frame) {
                p.setPen(QColor(0xC0, 0xC0, 0xC0));
                p.setBrush(Qt::NoBrush);
                // A one-pixel outline covers one pixel more than the rectangle's width: for a
                // design 100 wide, 99 keeps it on the design's own edge.
                p.drawRect(QRect(d.left, d.top, d.right - d.left - 1, d.bottom - d.top - 1));
            }
        }
    }
    QPainter out(this);
    out.drawImage(0, 0, buffer);
}
