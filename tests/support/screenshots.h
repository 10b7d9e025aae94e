#pragma once
// Pictures the Qt layer's tests keep for a look: "<name>.png" in the screenshot folder. Under
// another platform than offscreen the name ends in the platform's ("<name>_xcb.png"), so a run on
// a virtual X display keeps the offscreen pictures beside its own.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include <string>

inline bool SaveScreenshot(const QImage& image, const std::string& name) {
    QDir().mkpath(QStringLiteral(PLINDORIA_SCREENSHOT_DIR));
    QString path = QStringLiteral(PLINDORIA_SCREENSHOT_DIR "/") + QString::fromStdString(name);
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen")) path += QStringLiteral("_") + platform;
    return image.save(path + QStringLiteral(".png"));
}

inline bool SaveScreenshot(QWidget& widget, const std::string& name) {
    return SaveScreenshot(widget.grab().toImage(), name);
}
