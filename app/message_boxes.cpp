#include "app/message_boxes.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace qh {

QString ProgramTitle() { return QCoreApplication::translate("qh::QtMessageBoxes", "QH7421D温湿度传感器工具软件"); }

void QtMessageBoxes::Show(QWidget* parent, const QString& text, const QString& title, MessageIcon icon) {
    QMessageBox box(parent);
    box.setWindowTitle(title.isEmpty() ? ProgramTitle() : title);
    box.setText(text);
    box.setIcon(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

}  // namespace qh
