/*
 * Maps the accents of the Automatic tab to fixed colours that do not follow the palette.
 */
#include "settingswindows/advancedsettings/ui/AutomaticAccentColor.h"

namespace quenmira {

QColor automaticAccentColor(AutomaticSettingsModel::Accent accent)
{
    using Accent = AutomaticSettingsModel::Accent;
    switch (accent) {
    case Accent::green:
        return QColor(0x2f, 0xa8, 0x4f);
    case Accent::orange:
        return QColor(0xf0, 0x8a, 0x00);
    case Accent::purple:
        return QColor(0x9b, 0x51, 0xc8);
    case Accent::blue:
        return QColor(0x1f, 0x7a, 0xe0);
    case Accent::fullEffect:
        return QColor::fromRgbF(1.0, 0.66, 0.42);
    }
    // An accent that matches no case gives an invalid QColor.
    return {};
}

} // namespace quenmira
