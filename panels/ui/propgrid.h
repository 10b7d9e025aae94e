#pragma once
// The "Grid" dialog: the canvas grid's colour and cell size (4 .. 40 pixels each), applied to the
// editor at once; Cancel puts back the settings in force when it opened. The grid is an editor
// setting: nothing enters the undo history. The constrain button links width and height through
// the editor's flag, which outlives the dialog.
// Thread safety: user-interface thread only.

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include "editor/shapeeditor.h"

class CFlatButton;
class CFlatColorButton;
class CNumberEdit;

class CPropGrid : public QDialog {
    Q_OBJECT
public:
    explicit CPropGrid(TShapeEditor& editor, QWidget* parent = nullptr);
    CFlatColorButton* ColorButton() const { return m_colour; }
    CNumberEdit* WidthEdit() const { return m_width; }
    CNumberEdit* HeightEdit() const { return m_height; }
    CFlatButton* ConstrainButton() const { return m_constrain; }
    void reject() override;

private:
    void ApplyGrid();
    void OnWidthCommitted();
    void OnHeightCommitted();
    void OnConstrainClicked();

    TShapeEditor& m_editor;
    TGridSettings m_saved;
    CFlatColorButton* m_colour;
    CNumberEdit* m_width;
    CNumberEdit* m_height;
    CFlatButton* m_constrain;
    QCheckBox* m_show;
    QCheckBox* m_snap;
};
