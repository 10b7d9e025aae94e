#pragma once
// The font list of the text font dialogs: the program's own faces (the font catalogue), each shown
// as a preview of its name drawn in that face, and on request the system's font families, each
// tagged "[sys] " and named in the family itself. Every item is 25 pixels high. The faces are kept
// in a CZvFontFaceList (sorted without regard to case; a system family named like a catalogue face
// is listed once, as the catalogue face). Previews are made once per face and selection state and
// kept as long as the list.
//
// Thread safety: user-interface thread only.

#include <QImage>
#include <QListWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ribbon/fontcontrols.h"

class CFontListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 25;
    static constexpr int kPreviewLeft = 50;
    // Colours of a selected item: its background and its text.
    static constexpr QRgb kSelectedBack = 0xFFFDF4D3;
    static constexpr QRgb kSelectedText = 0xFF2C91FF;

    // A catalogue face's preview: its name drawn in the face on an opaque background (back),
    // in text colour ink, size x height pixels. An empty picture leaves the item blank.
    using PreviewRenderer = std::function<QImage(const std::u16string& face, QRgb ink, QRgb back, QSize size)>;

    explicit CFontListBox(QWidget* parent = nullptr);
    ~CFontListBox() override;

    // The catalogue faces and the system families the list shows (the families only while the
    // system fonts are shown). Refills the list.
    void SetFaces(std::vector<std::u16string> catalogueFaces, std::vector<std::u16string> systemFamilies);
    void SetPreviewRenderer(PreviewRenderer renderer);
    // Stores the flag and refills the list (no item selected afterwards).
    void ShowSystemFonts(bool show);
    bool SystemFontsShown() const { return m_showSystem; }

    // Selects the item named face: the exact name without regard to case, else the first item
    // that begins with it. Returns the index, or -1 (nothing selected) when neither is listed.
    int SelectFace(std::u16string_view face);
    // The selected face (empty when none) and whether it is a catalogue face.
    std::u16string SelectedFace() const;
    bool IsCatalogueFace(int index) const;
    const CZvFontFaceList& Faces() const { return m_faces; }
    // The number of previews made so far (each face and state once).
    size_t PreviewCount() const { return m_previews[0].size() + m_previews[1].size(); }

    // Draws one item into painter's rect (the delegate's work, open for the pictures of tests).
    void PaintItem(QPainter& painter, const QRect& rect, int index, bool selected);

private:
    void Refill();
    const QImage& Preview(const std::u16string& face, bool selected, QSize size);

    CZvFontFaceList m_faces;
    std::vector<std::u16string> m_catalogue;
    std::vector<std::u16string> m_system;
    bool m_showSystem = true;
    PreviewRenderer m_renderer;
    std::map<std::u16string, QImage> m_previews[2];  // [0] unselected, [1] selected
};
