#include "line/port_choice.h"

#include "ports/port_map.h"
#include "protocol/port_names.h"
#include "transport/line_url.h"

namespace qh {

namespace {

Result<void, Failure> Refused(const QString& text) { return Failed{Failure{FailureKind::Usage, text.toStdString()}}; }

}  // namespace

Result<void, Failure> SetPort(const QString& text, const QString& label, const QString& settingsFolder,
                              Connection& connection) {
    if (text.isEmpty())
        return Refused(QStringLiteral("%1 must be COM1 to COM%2 or a device path (got \"\")").arg(label).arg(kHighestPortNumber));
    if (const std::optional<int> number = ComPortNumber(text.toStdString())) {
        if (*number < 1 || *number > kHighestPortNumber)
            return Refused(
                QStringLiteral("%1 COMn must be COM1 to COM%2 (got \"%3\")").arg(label).arg(kHighestPortNumber).arg(text));
        connection.device = DeviceForPort(*number, settingsFolder);
        connection.portName = QStringLiteral("COM%1").arg(*number);
    } else if (LooksLikeUrl(text)) {
        const Result<LineUrl, QString> url = ParseLineUrl(text);
        if (!url) return Refused(QStringLiteral("%1 %2").arg(label, url.error()));
        connection.device = url->Text();
        connection.portName = url->Text();
    } else {
        connection.device = text;
        connection.portName = text;
    }
    return {};
}

}  // namespace qh
