/*
 * Fills a list widget from two sets of face names and paints its rows itself. SetFaces and
 * ShowSystemFonts both go through Refill, which rebuilds m_faces and then adds one item per entry
 * in the same order, so a row number is also an index into m_faces. Painting runs from the
 * delegate to PaintItem, which draws a cached picture from Preview for a catalogue face and plain
 * text for a system family.
 */
#include "text/ui/fontlistbox.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "app/base/ui/uistrings.h"

namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString FromU16(std::u16string_view s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }
std::u16string ToU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

// Parented to the list, which deletes it; setItemDelegate itself takes no ownership. The reference
// to the list therefore stays valid for the delegate's life.
class CFontItemDelegate final : public QStyledItemDelegate {
public:
    explicit CFontItemDelegate(CFontListBox& list) : QStyledItemDelegate(&list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.isValid() || index.row() < 0) return;
        painter->save();
        m_list.PaintItem(*painter, option.rect, index.row(), (option.state & QStyle::State_Selected) != 0);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), CFontListBox::kItemHeight);
    }

private:
    CFontListBox& m_list;
};

}  // namespace

CFontListBox::CFontListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Holds because the delegate's sizeHint gives every row the same height; rows of differing
    // heights would need this turned off.
    setUniformItemSizes(true);
    setItemDelegate(new CFontItemDelegate(*this));
    QPalette colours = palette();
    // Matches the white that PaintItem fills behind unselected rows, so the area below the last
    // row looks the same.
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
}

CFontListBox::~CFontListBox() = default;

void CFontListBox::SetFaces(std::vector<std::u16string> catalogueFaces, std::vector<std::u16string> systemFamilies) {
    m_catalogue = std::move(catalogueFaces);
    m_system = std::move(systemFamilies);
    Refill();
}

void CFontListBox::SetPreviewRenderer(PreviewRenderer renderer) {
    m_renderer = std::move(renderer);
    // Pictures made by the previous renderer, or by the fallback drawing, must not be shown again.
    m_previews[0].clear();
    m_previews[1].clear();
    viewport()->update();
}

void CFontListBox::ShowSystemFonts(bool show) {
    m_showSystem = show;
    Refill();
}

void CFontListBox::Refill() {
    // Hidden system families stay in m_system, so showing them again needs no new SetFaces call.
    m_faces.Fill(m_catalogue, m_showSystem ? m_system : std::vector<std::u16string>());
    // Listeners get no selection signals from the rebuild; a caller that wants a face selected
    // afterwards has to call SelectFace.
    const QSignalBlocker block(this);
    clear();
    for (const ZvFontData& face : m_faces.Items()) {
        auto* item = new QListWidgetItem(FromU16(face.name), this);
        // A nonzero kind marks a catalogue face; IsCatalogueFace reads it back from this role.
        item->setData(Qt::UserRole, face.kind);
        item->setSizeHint(QSize(0, kItemHeight));
    }
    m_faces.Select(-1);
    setCurrentRow(-1);
}

int CFontListBox::SelectFace(std::u16string_view face) {
    int index = face.empty() ? -1 : m_faces.FindFace(face);
    if (index < 0 && !face.empty()) index = m_faces.FindPrefix(face);
    // The model and the widget are given the same index, -1 included, and the widget's signals are
    // blocked, so selecting from code does not look like a user's choice.
    m_faces.Select(index);
    const QSignalBlocker block(this);
    if (index < 0) {
        clearSelection();
        setCurrentRow(-1);
    } else {
        setCurrentRow(index);
        scrollToItem(item(index));
    }
    return index;
}

std::u16string CFontListBox::SelectedFace() const {
    const int row = currentRow();
    // Qt keeps the current row and the selection apart, so a row can be current without being
    // selected; that counts as no face.
    if (row < 0 || row >= count() || !item(row)->isSelected()) return {};
    return ToU16(item(row)->text());
}

bool CFontListBox::IsCatalogueFace(int index) const {
    return index >= 0 && index < count() && item(index)->data(Qt::UserRole).toInt() != 0;
}

const QImage& CFontListBox::Preview(const std::u16string& face, bool selected, QSize size) {
    // The key is the face and the selection state, not the size: a picture made 250 pixels wide is
    // returned as it is when the list later grows. Empty pictures are cached too, so a renderer
    // that returns one is not asked again. References into the map stay valid when other faces are
    // added.
    auto& cache = m_previews[selected ? 1 : 0];
    auto it = cache.find(face);
    if (it != cache.end()) return it->second;
    const QRgb ink = selected ? kSelectedText : 0xFF000000;
    const QRgb back = selected ? kSelectedBack : 0xFFFFFFFF;
    QImage picture;
    if (m_renderer) {
        picture = m_renderer(face, ink, back, size);
    } else if (!size.isEmpty()) {
        // Without the text model's drawing, the name in the interface's own font.
        picture = QImage(size, QImage::Format_RGB32);
        picture.fill(back);
        QPainter p(&picture);
        p.setPen(QColor::fromRgb(ink));
        p.drawText(picture.rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FromU16(face));
    }
    return cache.emplace(face, std::move(picture)).first->second;
}

void CFontListBox::PaintItem(QPainter& painter, const QRect& rect, int index, bool selected) {
    if (index < 0 || index >= count()) return;
    painter.fillRect(rect, selected ? QColor::fromRgb(kSelectedBack) : QColor(Qt::white));
    const std::u16string name = ToU16(item(index)->text());
    if (IsCatalogueFace(index)) {
        // A 300-pixel row leaves 250 pixels for the preview; a row narrower than kPreviewLeft
        // gives width 0 rather than a negative one.
        const QSize size(std::max(0, rect.width() - kPreviewLeft), kItemHeight);
        const QImage& picture = Preview(name, selected, size);
        if (!picture.isNull())
            painter.drawImage(QPoint(rect.left() + kPreviewLeft, rect.top() + (rect.height() - picture.height()) / 2),
                              picture);
        return;
    }
    // A system row shows the tag at the left edge and the family name from kPreviewLeft on. The
    // pen and font set here stay on the painter, which is why the delegate wraps the call in save
    // and restore.
    painter.setPen(selected ? QColor::fromRgb(kSelectedText) : QColor(Qt::black));
    QFont tag(QStringLiteral("Arial"));
    tag.setStyleHint(QFont::SansSerif);
    tag.setBold(true);
    tag.setPixelSize(18);
    painter.setFont(tag);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Str(kStrSystemTag));
    QFont family(FromU16(name));
    family.setPointSize(12);
    painter.setFont(family);
    painter.drawText(rect.adjusted(kPreviewLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     FromU16(name));
}
