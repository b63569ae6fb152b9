/*
 * Builds the pictures of the interface from resources under ":/km5". glyphIcon takes a path
 * without its ending from glyphBase and adds the ending for each state. No pixmap is kept here,
 * and QPixmap needs a QGuiApplication to exist first.
 */
#include "assets/Assets.h"

#include <QFile>

namespace km5 {

namespace {

QString glyphBase(Glyph glyph) {
    switch (glyph) {
    case Glyph::New:
        return QStringLiteral(":/km5/glyphs/new");
    case Glyph::Open:
        return QStringLiteral(":/km5/glyphs/open");
    case Glyph::Save:
        return QStringLiteral(":/km5/glyphs/save");
    case Glyph::Delete:
        return QStringLiteral(":/km5/glyphs/delete");
    case Glyph::Print:
        return QStringLiteral(":/km5/glyphs/print");
    case Glyph::Help:
        return QStringLiteral(":/km5/glyphs/help");
    }
    return {};
}

} // namespace

QPixmap blockDrawing() {
    return QPixmap(QStringLiteral(":/km5/block.png"));
}

QIcon glyphIcon(Glyph glyph) {
    const QString base = glyphBase(glyph);
    QIcon icon;
    icon.addPixmap(QPixmap(base + QStringLiteral(".png")), QIcon::Normal);
    const QString disabled = base + QStringLiteral("_disabled.png");
    // Where no such image exists, Qt greys the normal one itself when the button is disabled.
    if (QFile::exists(disabled))
        icon.addPixmap(QPixmap(disabled), QIcon::Disabled);
    return icon;
}

QIcon windowIcon() {
    return QIcon(QStringLiteral(":/km5/icon.png"));
}

} // namespace km5
