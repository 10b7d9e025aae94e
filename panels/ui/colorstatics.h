#pragma once
// Read-only preview controls placed in dialogs: CStaticColor, a solid colour swatch;
// CStaticColorAlpha, a colour with transparency over a 6 x 6 grey and white checkerboard (the
// colour kNoColor shows only the checkerboard); CStaticFillStyle, a fill style of the model
// (solid, gradient or bitmap) fitted to the control over the same checkerboard. They take no input
// and send nothing; their owners set the value and they repaint.
// Thread safety: user-interface thread only.

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "panels/colorhelpers.h"

class kepFillStyle;

class CStaticColor : public QWidget {
    Q_OBJECT
public:
    static constexpr ColorRef kNoColor = 0xFFFFFFFFu;

    explicit CStaticColor(QWidget* parent = nullptr);
    void SetColor(ColorRef colour);
    ColorRef GetColor() const { return m_colour; }
    // The picture the control paints at its size.
    virtual QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

    ColorRef m_colour = 0;
};

class CStaticColorAlpha : public CStaticColor {
    Q_OBJECT
public:
    explicit CStaticColorAlpha(QWidget* parent = nullptr) : CStaticColor(parent) {}
    // 0 .. 255 (limited).
    void SetAlpha(int32_t alpha);
    int32_t GetAlpha() const { return m_alpha; }
    QImage Render() const override;

private:
    int32_t m_alpha = 255;
};

class CStaticFillStyle : public QWidget {
    Q_OBJECT
public:
    explicit CStaticFillStyle(QWidget* parent = nullptr);
    ~CStaticFillStyle() override;
    // Takes the fill over (none: the checkerboard alone); the previous one is deleted.
    void SetFillStyle(std::unique_ptr<kepFillStyle> fill);
    const kepFillStyle* GetFillStyle() const { return m_fill.get(); }
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<kepFillStyle> m_fill;
};
