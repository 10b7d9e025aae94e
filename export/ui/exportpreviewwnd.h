#pragma once
// CExportPreviewWnd: the preview of the export pages. It shows the current frame as the exported
// picture will look, fitted into the control with the output's aspect, or placed on a reference
// picture at its relative position and with the size the output has against the reference size.
// The design is rendered once per change into a cached picture; painting only draws that picture.
// Thread safety: user-interface thread only.

#include <QImage>
#include <QWidget>

#include "export/exportpreview.h"

struct ReferencePicture;
class kepCharacterList;

class CExportPreviewWnd : public QWidget {
    Q_OBJECT
public:
    // A design larger than this many pixels is not rendered (the preview stays without one).
    static constexpr int64_t kMaxDesignPixels = int64_t{1} << 24;

    explicit CExportPreviewWnd(QWidget* parent = nullptr);

    void SetOutputSize(double width, double height);
    // ref (not owned; may be null or without a picture: no reference) stays alive while shown.
    void SetReferencePicture(const ReferencePicture* ref, double referenceWidth, double referenceHeight, double relX,
                             double relY);
    // Stores both flags; true when either changed (the page then renders again).
    bool SetTransparency(bool transparent, bool frame);
    // Computes the rectangles, renders the design into the cached picture and, with repaint,
    // schedules a paint.
    void RenderPreview(bool repaint);

    const ExportPreviewRects& Rects() const { return m_rects; }
    // The rendered design: premultiplied ARGB for a transparent export, RGB32 otherwise; null
    // when there is none.
    const QImage& Design() const { return m_design; }
    bool IsTransparent() const { return m_transparent; }
    int RenderCount() const { return m_renders; }

    QSize sizeHint() const override { return QSize(280, 240); }

    // The drawing step of RenderPreview, also used by the benchmark: the frame drawn at the
    // design size over the background (all zero when transparent, else the stage colour with
    // alpha 0). Null for a size outside 1 ... kMaxDesignPixels or a stage width <= 0.
    static QImage RenderDesign(const kepCharacterList& frame, int32_t stageWidth, int32_t stageColour,
                               bool transparent, int32_t width, int32_t height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_outWidth = 0;
    double m_outHeight = 0;
    const ReferencePicture* m_ref = nullptr;  // owned by the page
    QImage m_refImage;
    ExportPreviewReference m_refPlace;
    bool m_transparent = false;
    bool m_frame = false;
    ExportPreviewRects m_rects;
    QImage m_design;
    int m_renders = 0;
};
