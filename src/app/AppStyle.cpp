/*
 * Gives the whole application the Fusion style and a palette of fixed colours, so the desktop's
 * theme does not change how any window looks.
 */
#include "AppStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

void ApplyAppStyle(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xe4, 0xec, 0xf4));
    palette.setColor(QPalette::WindowText, QColor(0x1c, 0x2a, 0x3a));
    palette.setColor(QPalette::Base, QColor(0xf7, 0xfa, 0xfd));
    palette.setColor(QPalette::AlternateBase, QColor(0xea, 0xf1, 0xf8));
    palette.setColor(QPalette::Text, QColor(0x1c, 0x2a, 0x3a));
    palette.setColor(QPalette::Button, QColor(0xd6, 0xe3, 0xf0));
    palette.setColor(QPalette::ButtonText, QColor(0x1c, 0x2a, 0x3a));
    palette.setColor(QPalette::Highlight, QColor(0x3a, 0x7b, 0xc8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xf7, 0xfa, 0xfd));
    palette.setColor(QPalette::ToolTipText, QColor(0x1c, 0x2a, 0x3a));
    // setColor with only a role sets that role in every colour group, so these Disabled entries
    // must come after the calls above; placed earlier, they would be overwritten and disabled text
    // would not be greyed.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8a, 0x98, 0xa8));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8a, 0x98, 0xa8));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8a, 0x98, 0xa8));
    app.setPalette(palette);
}
