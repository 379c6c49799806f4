#pragma once
// The program's pictures, drawn at start so that no image files have to
// travel with the program.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace qh {

// A 16 x 16 round lamp of the given colour.
QPixmap LampPixmap(const QColor& colour);
// The 32 x 32 window icon: a thermometer beside a drop of water.
QIcon ProgramIcon();

}  // namespace qh
