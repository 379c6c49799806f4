// Starts the tool: the main window on the real serial control, with
// comm.set and ports/ in the folder that holds the program.
#include <QApplication>
#include <QRect>
#include <QScreen>
#include <memory>

#include "app/frmMain.h"
#include "app/message_boxes.h"
#include "serial/serial_comm_control.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString programDir = QCoreApplication::applicationDirPath();

    qh::frmMain window(new qh::SerialCommControl(programDir, nullptr), std::make_unique<qh::QtMessageBoxes>(),
                       programDir);
    // Centred first, so that a start-up message appears over the window's place.
    if (const QScreen* screen = window.screen()) {
        QRect place = window.frameGeometry();
        place.moveCenter(screen->availableGeometry().center());
        window.move(place.topLeft());
    }
    window.Form_Load();  // before the window is first shown; its messages come first
    window.show();
    return app.exec();
}
