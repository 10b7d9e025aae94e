/*
 * Connects the drawing tools to the user interface: it registers a command per standard tool,
 * builds the option menus, draws the icons and asks the command registry for an update when the
 * tool is switched. A menu choice goes through SetValue, which reads the settings in force,
 * changes one field and hands the whole set to ApplyToolSettings. The remembered options live both
 * in the editor and in the tools themselves, so reading merges the two and writing updates both.
 * The pencil's mode is the exception: it is kept in the profile and bypasses the tool settings.
 */
#include "app/ribbon/ui/toolspanel.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <memory>
#include <vector>

#include "app/base/command_ids.h"
#include "app/commands/ui/commands.h"
#include "app/base/ui/uistrings.h"
#include "canvas/toolfactory.h"
#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "editor/tooltable.h"
#include "platform/profile.h"

namespace {

// Which remembered option a menu item sets.
enum class Option { PolygonCorners, StarPoints, Radius, BrushSize, BrushStyle, Smoothing, EraserSize, EraserStyle, PencilMode };

// Returns a reference into the caller's settings, so one mapping serves both reading
// (CurrentValue) and writing (SetValue). The reference is valid only as long as that settings
// object. Callers must deal with PencilMode first, because it has no field here and would end up
// at the polygon's corner count.
int32_t& Field(TToolSettings& s, Option option) {
    switch (option) {
        case Option::PolygonCorners: return s.polygonVertices;
        case Option::StarPoints: return s.starVertices;
        case Option::Radius: return s.roundRectRadius;
        case Option::BrushSize: return s.brushSize;
        case Option::BrushStyle: return s.brushStyle;
        case Option::Smoothing: return s.brushSmoothing;
        case Option::EraserSize: return s.eraserSize;
        case Option::EraserStyle: return s.eraserStyle;
        case Option::PencilMode: break;
    }
    return s.polygonVertices;  // not reached: the pencil's mode lives in the profile
}

// The stored number is checked on every read, since a profile can hold anything. The range test
// relies on Recognise being the lowest mode and Ink the highest; a missing or out-of-range entry
// gives Smooth. A new mode outside these two ends would be read back as Smooth until the test is
// widened.
int32_t PencilMode() {
    const int32_t mode = GetProfile().GetInt(kPencilSection, kPencilModeEntry, kPencilModeSmooth);
    return mode >= kPencilModeRecognise && mode <= kPencilModeInk ? mode : kPencilModeSmooth;
}

int32_t CurrentValue(Option option) {
    if (option == Option::PencilMode) return PencilMode();
    TToolSettings s = CurrentToolSettings(*TShapeEditor::GetInstance());
    return Field(s, option);
}

// Takes effect at once and leaves the other options as they are, because it starts from the merged
// current settings and not from a fresh object. The value passes through the bounds in
// ApplyToolSettings, whereas the pencil's mode is written unchecked and is checked on reading.
void SetValue(Option option, int32_t value) {
    if (option == Option::PencilMode) {
        GetProfile().WriteInt(kPencilSection, kPencilModeEntry, value);
        return;
    }
    TShapeEditor& editor = *TShapeEditor::GetInstance();
    TToolSettings s = CurrentToolSettings(editor);
    Field(s, option) = value;
    ApplyToolSettings(editor, s);
}

// A section of checkable items, one per value; the item of the value in force is checked each
// time the menu opens.
void AddChoices(QMenu* menu, Option option, const std::vector<std::pair<int32_t, QString>>& choices) {
    // The group is a child of the menu and goes with it. Being exclusive, it keeps at most one
    // item of this section checked.
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const auto& [value, text] : choices) {
        QAction* item = menu->addAction(text);
        item->setCheckable(true);
        group->addAction(item);
        // A plain copy for the lambdas: before C++20 a structured binding cannot be captured.
        const int32_t v = value;
        QObject::connect(item, &QAction::triggered, menu, [option, v] { SetValue(option, v); });
        // Reads the value anew at each opening, so a change made elsewhere shows too. setChecked
        // does not emit triggered, so this refresh never calls SetValue. A value that is not among
        // the choices, say a brush size of 10, matches no item.
        QObject::connect(menu, &QMenu::aboutToShow, item, [item, option, v] { item->setChecked(CurrentValue(option) == v); });
    }
}

// Both ends are included: 3 to 12 gives ten choices, shared by the polygon's corners and the
// star's points.
std::vector<std::pair<int32_t, QString>> Counts() {
    std::vector<std::pair<int32_t, QString>> out;
    for (int32_t n = 3; n <= 12; ++n) out.emplace_back(n, QString::number(n));
    return out;
}

std::vector<std::pair<int32_t, QString>> Pixels(std::initializer_list<int32_t> values) {
    std::vector<std::pair<int32_t, QString>> out;
    for (int32_t v : values) out.emplace_back(v, FormatStr(kStrPixels, v));
    return out;
}

// The size and style options are passed in so that brush and eraser share the same menus.
// Smoothing has no such parameter: its submenu always sets the brush's field, so only the brush
// may ask for it.
void AddTipMenus(QMenu* menu, Option size, Option style, bool smoothing) {
    QMenu* sizes = menu->addMenu(Str(kStrTipSize));
    AddChoices(sizes, size, Pixels({2, 4, 8, 12, 16, 24, 32, 48, 64, 100}));
    QMenu* shapes = menu->addMenu(Str(kStrTipShape));
    std::vector<std::pair<int32_t, QString>> styles;
    static_assert(kStrTipSlash - kStrTipRound == kTipStyleMax, "the tip shapes' texts follow each other in the table");
    // The style number doubles as the offset from the first text id: style 0 shows kStrTipRound,
    // style 1 the text after it. The assertion above compares only the two ends, so the order of
    // the texts between them must be kept by hand.
    for (int32_t s = 0; s <= kTipStyleMax; ++s) styles.emplace_back(s, Str(kStrTipRound + s));
    AddChoices(shapes, style, styles);
    if (smoothing) {
        QMenu* smooth = menu->addMenu(Str(kStrSmoothing));
        std::vector<std::pair<int32_t, QString>> steps;
        // Gives the steps 0, 25, 50, 75 and 100.
        for (int32_t p = 0; p <= 100; p += 25) steps.emplace_back(p, FormatStr(kStrPercentValue, p));
        AddChoices(smooth, Option::Smoothing, steps);
    }
}

// Holds a painter already set up with the common look of the icons: smooth edges, a thin dark pen
// and no fill. The pixmap must outlive it, and painting ends when it is destroyed.
class CToolIconPainter {
public:
    explicit CToolIconPainter(QPixmap& pixmap) : p(&pixmap) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(30, 30, 30), 1.2));
        p.setBrush(Qt::NoBrush);
    }
    QPainter p;
};

// Places 2 * points vertices around the centre, even ones at the outer radius and odd ones at the
// inner. The angle starts at -90 degrees, which is up because y grows downwards. For the star icon
// (centre 8, 8.5, radii 7 and 3, five points) the first vertex is (8, 1.5) and the step is 36
// degrees.
QPolygonF StarPolygon(QPointF c, double outer, double inner, int points) {
    QPolygonF poly;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = -M_PI / 2 + i * M_PI / points;
        const double r = i % 2 == 0 ? outer : inner;
        poly << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    return poly;
}

}  // namespace

// The inverse of the numbering in RegisterToolCommands: ID_TOOL_FIRST + 3 gives tool 3. An id
// outside the tool range gives -1.
int32_t ToolOfCommand(int commandId) {
    return commandId >= ID_TOOL_FIRST && commandId <= ID_TOOL_LAST ? commandId - ID_TOOL_FIRST : -1;
}

void RegisterToolCommands() {
    for (int32_t tool = 0; tool < kStandardToolCount; ++tool) {
        // Both handlers fetch the editor when they run, not at registration. The run handler
        // repeats the test of the update handler, so a command sent while its button is disabled
        // does not switch to a tool the table lacks.
        RegisterUiCommand(
            ID_TOOL_FIRST + tool,
            [tool] {
                TShapeEditor* editor = TShapeEditor::GetInstance();
                if (IsStandardToolAvailable(tool) && tool < editor->GetTools().GetCount()) editor->SwitchTool(tool);
            },
            [tool](CCmdUI& ui) {
                TShapeEditor* editor = TShapeEditor::GetInstance();
                ui.Enable(IsStandardToolAvailable(tool) && tool < editor->GetTools().GetCount());
                ui.SetCheck(editor->GetCurrentToolId() == tool ? 1 : 0);
            });
    }
}

// Starts from the editor's copy and lets each tool in table order replace it with its own
// remembered options. Each tool receives the result so far, so where two tools set the same field
// the later one wins. The outcome is bounded once at the end.
TToolSettings CurrentToolSettings(TShapeEditor& editor) {
    TToolSettings s = editor.GetToolSettings();
    CToolTable& tools = editor.GetTools();
    for (int32_t i = 0; i < tools.GetCount(); ++i)
        if (const auto own = tools.GetAt(i)->GetRememberedOptions(s)) s = *own;
    return BoundToolSettings(s);
}

// Bounds first, so that the editor and the tools receive the same values. Both must be written:
// with the editor's copy alone, the options still remembered by a tool would override the new ones
// at the next CurrentToolSettings.
void ApplyToolSettings(TShapeEditor& editor, const TToolSettings& settings) {
    const TToolSettings bounded = BoundToolSettings(settings);
    editor.toolSettings_ = bounded;
    CToolTable& tools = editor.GetTools();
    for (int32_t i = 0; i < tools.GetCount(); ++i) tools.GetAt(i)->SetRememberedOptions(bounded);
}

// Returns null for a tool without options, so the caller must test the result. Otherwise the menu
// belongs to the parent, or to the caller when the parent is null.
QMenu* MakeToolOptionsMenu(int32_t tool, QWidget* parent) {
    auto* menu = new QMenu(parent);
    switch (tool) {
        case kToolPolygon:
            menu->addSection(Str(kStrCorners));
            AddChoices(menu, Option::PolygonCorners, Counts());
            break;
        case kToolStar:
            menu->addSection(Str(kStrPoints));
            AddChoices(menu, Option::StarPoints, Counts());
            break;
        case kToolRoundRect:
            menu->addSection(Str(kStrCornerRadius));
            AddChoices(menu, Option::Radius, Pixels({1, 2, 4, 8, 12, 16, 24, 32, 48}));
            break;
        case kToolBrush: AddTipMenus(menu, Option::BrushSize, Option::BrushStyle, true); break;
        case kToolEraser: AddTipMenus(menu, Option::EraserSize, Option::EraserStyle, false); break;
        case kToolPencil:
            AddChoices(menu, Option::PencilMode,
                       {{kPencilModeSmooth, Str(kStrSmooth)}, {kPencilModeInk, Str(kStrInk)}, {kPencilModeRecognise, Str(kStrRecognise)}});
            break;
        default: delete menu; return nullptr;
    }
    return menu;
}

// Draws on a transparent 16 by 16 pixmap; a tool without a case yields an empty icon. Cases that
// set no brush draw outlines only.
QIcon ToolIcon(int32_t tool) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon; a pixmap
        // should not be copied while it is being painted on.
        CToolIconPainter icon(pixmap);
        QPainter& p = icon.p;
        const QColor fill(70, 130, 200);
        switch (tool) {
            case kToolSelection:
            case kToolSubselection: {
                QPolygonF arrow;
                arrow << QPointF(4, 1.5) << QPointF(4, 13) << QPointF(7, 10) << QPointF(9.5, 14.5) << QPointF(11, 13.5)
                      << QPointF(8.7, 9.3) << QPointF(12.5, 9.3);
                p.setBrush(tool == kToolSelection ? QColor(30, 30, 30) : QColor(Qt::white));
                p.drawPolygon(arrow);
                break;
            }
            case kToolLasso: p.drawEllipse(QRectF(2, 2, 12, 8)); p.drawLine(QPointF(5, 9.5), QPointF(4, 14)); break;
            case kToolFreeTransform:
                p.setPen(QPen(QColor(30, 30, 30), 1, Qt::DashLine));
                p.drawRect(QRectF(3, 3, 10, 10));
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(30, 30, 30));
                for (QPointF c : {QPointF(3, 3), QPointF(13, 3), QPointF(13, 13), QPointF(3, 13)}) p.drawRect(QRectF(c.x() - 1.5, c.y() - 1.5, 3, 3));
                break;
            case kToolLine:
            case kToolLine2: p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5)); break;
            case kToolOval: p.setBrush(fill); p.drawEllipse(QRectF(1.5, 3.5, 13, 9)); break;
            case kToolRect: p.setBrush(fill); p.drawRect(QRectF(2.5, 3.5, 11, 9)); break;
            case kToolRoundRect: p.setBrush(fill); p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 3, 3); break;
            case kToolPolygon: p.setBrush(fill); p.drawPolygon(StarPolygon(QPointF(8, 8.5), 6.5, 6.5 * std::cos(M_PI / 6), 3)); break;
            case kToolStar: p.setBrush(fill); p.drawPolygon(StarPolygon(QPointF(8, 8.5), 7, 3, 5)); break;
            case kToolPencil:
                p.drawLine(QPointF(3, 13), QPointF(12, 4));
                p.drawLine(QPointF(5, 14), QPointF(14, 5));
                p.drawLine(QPointF(3, 13), QPointF(2, 15));
                break;
            case kToolPen: {
                QPolygonF nib;
                nib << QPointF(8, 1.5) << QPointF(12.5, 8) << QPointF(8, 14.5) << QPointF(3.5, 8);
                p.setBrush(QColor(Qt::white));
                p.drawPolygon(nib);
                p.drawLine(QPointF(8, 6), QPointF(8, 14.5));
                break;
            }
            case kToolBrush:
                p.setPen(QPen(fill, 4, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(3, 12), QPointF(12, 4));
                break;
            case kToolEraser:
                p.setBrush(QColor(235, 150, 160));
                // Moves the origin to the icon's centre so that the rectangle turns about its own
                // middle. The transform needs no undoing, as the painter is dropped after this
                // case.
                p.translate(8, 8);
                p.rotate(-35);
                p.drawRect(QRectF(-6, -3, 12, 6));
                break;
            case kToolInkBottle: p.setBrush(fill); p.drawRect(QRectF(4, 6, 8, 8.5)); p.drawRect(QRectF(6, 2, 4, 4)); break;
            case kToolPaintBucket: {
                QPolygonF bucket;
                bucket << QPointF(3, 5) << QPointF(13, 5) << QPointF(11.5, 14.5) << QPointF(4.5, 14.5);
                p.setBrush(fill);
                p.drawPolygon(bucket);
                break;
            }
            case kToolGradientTransform: {
                QLinearGradient g(2, 0, 14, 0);
                g.setColorAt(0, Qt::white);
                g.setColorAt(1, fill);
                p.setBrush(g);
                p.drawRect(QRectF(2.5, 2.5, 11, 11));
                break;
            }
            case kToolZoomIn:
            case kToolZoomOut:
                p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
                p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
                p.drawLine(QPointF(4, 6), QPointF(8, 6));
                if (tool == kToolZoomIn) p.drawLine(QPointF(6, 4), QPointF(6, 8));
                break;
            case kToolHand:
                p.setBrush(QColor(245, 220, 190));
                p.drawRoundedRect(QRectF(3.5, 6.5, 9, 8), 3, 3);
                // The fingers start at x = 3.5, 5.8, 8.1 and 10.4, so the last ends at 12.4, just
                // inside the palm's right edge at 12.5. They reach down to y = 8 and overlap the
                // palm, which begins at 6.5.
                for (int f = 0; f < 4; ++f) p.drawRoundedRect(QRectF(3.5 + f * 2.3, 2, 2, 6), 1, 1);
                break;
            case kToolEyedropper:
                p.setPen(QPen(QColor(30, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(4, 12), QPointF(12, 4));
                break;
            case kToolText:
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(30, 30, 30));
                p.drawRect(QRectF(3, 2, 10, 2.5));
                p.drawRect(QRectF(6.75, 2, 2.5, 12));
                break;
            default: break;
        }
    }
    return QIcon(pixmap);
}

// Attached for its whole life to the tool switch subject, if that exists at construction;
// otherwise it stays idle. It keeps a reference to the registry, which must therefore outlive it.
class CToolSwitchWatcher::Observer final : public CObserver {
public:
    explicit Observer(CCommandRegistry& commands) : m_commands(commands), m_subject(FindSubject(kSubjectSwitchTool)) {
        if (m_subject != nullptr) m_subject->Attach(this);
    }
    ~Observer() override {
        // The registry of subjects may have been made anew since (tests do): detach only from the
        // subject still registered.
        if (m_subject != nullptr && FindSubject(kSubjectSwitchTool) == m_subject) m_subject->Detach(this);
    }
    // Lets the check marks of the tool commands follow a switch that did not come from their own
    // buttons.
    void Update(NotifyArg) override { m_commands.ScheduleUpdate(); }

private:
    CCommandRegistry& m_commands;
    CSubject* m_subject;
};

CToolSwitchWatcher::CToolSwitchWatcher(CCommandRegistry& commands, QObject* parent)
    : QObject(parent), m_observer(std::make_unique<Observer>(commands)) {}

// Defined here because destroying the observer needs its complete type, which only this file has.
CToolSwitchWatcher::~CToolSwitchWatcher() = default;
