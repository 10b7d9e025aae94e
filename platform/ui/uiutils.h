#pragma once
// Small Qt services shared by dialogs and windows: combo boxes filled from line-feed separated
// texts, menus without stray separators, window placements in the profile kept on screen, PNG
// pictures from the program's resources (":/png/<id>.png") and brightened copies of pictures.
// The arithmetic lives in platform/uikitcore.h.
//
// Thread safety: the widget functions run on the GUI thread only; the picture functions may run
// on several threads at once on different pictures.

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

class QComboBox;
class QMenu;
class QPainter;
class QWidget;

// A COLORREF (0x00BBGGRR) as a QColor, and a QColor's red, green and blue as a COLORREF.
QColor ColorFromRef(uint32_t ref);
uint32_t RefFromColor(const QColor& color);

// Adds every part of text between line feeds as an item, in order (an empty part, also after a
// final line feed, adds an empty item).
void FillComboFromString(QComboBox* combo, const QString& text);

// Deletes every separator directly after another, then a trailing one, then a leading one when
// the menu has more than one item. The separators' actions are deleted when the menu owns them.
void TrimMenuSeparators(QMenu* menu);

// Placements under "Windows\<name>" of the process profile (GetProfile()). A placement keeps the
// normal rectangle and whether the window is maximised; a position only the top-left corner.
// The restore functions keep the rectangle on screen; a window "can maximise" unless it carries
// Qt::Dialog or lacks Qt::WindowMaximizeButtonHint while being a customised window.
void SaveWindowPlacement(const QWidget* window, std::string_view name);
void RestoreWindowPlacement(QWidget* window, std::string_view name);
void SaveWindowPosition(const QWidget* window, std::string_view name);
void RestoreWindowPosition(QWidget* window, std::string_view name);

// The resource path of a PNG picture id.
QString PngResourcePath(int id);
// The PNG picture of that id as it is decoded (null when missing or damaged).
QImage LoadPngResource(int id);
// A picture with an alpha channel as premultiplied ARGB (colour x alpha / 255, truncated); null
// for a picture without alpha, a missing or a damaged one. The same from a file.
QImage LoadPngResourceImage(int id);
QImage LoadPngImageFile(const QString& path);
// A picture already decoded, as LoadPngResourceImage makes it (null: null).
QImage PremultiplyTruncated(const QImage& image);

// A copy of image (same size, same pixel size) whose three colour channels are raised by amount,
// clamped at 255; alpha unchanged. 24-bit and 32-bit pictures keep their format; other formats
// become Format_RGB32 first (ARGB32_Premultiplied becomes ARGB32).
QImage LightenBitmap(const QImage& image, int amount);

// Pictures of one size cut from one PNG strip, the i-th from x = i * width.
class CxImageList {
public:
    // Cuts count pictures of width x height from the PNG resource id (or a picture given). False
    // when the picture is missing or a cut falls outside it; pictures cut before stay.
    bool Load(int id, int width, int height, int count);
    bool LoadFrom(const QImage& strip, int width, int height, int count);
    // Draws picture index at x, y (width or height -1: its own); an invalid index draws nothing.
    void Draw(QPainter& painter, int index, int x, int y, int width = -1, int height = -1) const;
    int Count() const { return static_cast<int>(m_images.size()); }
    const QImage& At(int index) const { return m_images.at(static_cast<size_t>(index)); }

private:
    std::vector<QImage> m_images;
};
