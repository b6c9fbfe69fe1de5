#pragma once
// Colours and the logo shared by every screen.
#include <QColor>
#include <QPixmap>
#include <QString>

namespace jardinor::ui::theme {

inline const QColor green{0x17, 0x6b, 0x3a};
inline const QColor green_light{0xe3, 0xf1, 0xe7};
inline const QColor warning{0xa8, 0x5b, 0x13};
inline const QColor danger{0xb4, 0x23, 0x18};
inline const QColor danger_light{0xfb, 0xe4, 0xe2};
inline const QColor muted{0x5f, 0x6b, 0x63};
inline const QColor neutral_badge{0xec, 0xee, 0xec};
// The one badge palette of the registers.
inline const QColor badge_ok{0xe3, 0xf1, 0xe7};       // green: available, active, done
inline const QColor badge_warning{0xf6, 0xea, 0xd7};  // beige: to watch, planned
inline const QColor badge_danger{0xfb, 0xe4, 0xe2};   // red: overdue, refused, lost
inline const QColor badge_info{0xe4, 0xec, 0xf7};     // blue: information

QPixmap logo(int size);
// Loads the application style sheet (once) into the running application.
void apply_style();

}  // namespace jardinor::ui::theme
