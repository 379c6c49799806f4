// Starts the tool: the main window on the real serial control, with
// comm.set and ports/ in the settings folder (the program's own folder, or
// the user's configuration folder when that one cannot be written).
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QRect>
#include <QScreen>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

#include "app/catalogues.h"
#include "app/frmMain.h"
#include "app/language.h"
#include "app/message_boxes.h"
#include "app/start_options.h"
#include "serial/serial_comm_control.h"
#include "ports/settings_location.h"

namespace {

// --help and --version answer on the terminal, without a display; on Windows
// the window's program has no console of its own, so it borrows the caller's.
std::optional<int> AnsweredOnTerminal(int argc, char* argv[]) {
    const std::optional<qh::StartAnswer> answer = qh::AnswerOnTerminal(std::vector<std::string>(argv, argv + argc), QH_VERSION);
    if (!answer) return std::nullopt;
#ifdef _WIN32
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        (void)std::freopen("CONOUT$", "w", stdout);
        (void)std::freopen("CONOUT$", "w", stderr);
    }
#endif
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    return answer->exitCode;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> answered = AnsweredOnTerminal(argc, argv)) return *answered;
    QApplication app(argc, argv);
    // The same name as the CLI's: both find their settings in ~/.config/qh7421d.
    QCoreApplication::setApplicationName(QStringLiteral("qh7421d"));
    const QString settingsDir = qh::SettingsFolder(QCoreApplication::applicationDirPath());
    // The user's configuration folder may not exist yet; best effort, since a
    // failed save is reported by the window itself.
    if (!QDir().mkpath(settingsDir)) { /* skipped */ }

    const qh::LanguageArgument asked = qh::AskedLanguage(QCoreApplication::arguments());
    if (!asked.refused.isEmpty()) {
        std::fprintf(stderr, "qh7421d: --lang takes zh or en, not '%s'\n", qPrintable(asked.refused));
    }
    const qh::Language language = qh::ChooseLanguage(asked.language,
                                                     qh::SavedLanguage(settingsDir), QLocale::system().uiLanguages());
    // Built in; a program without them still runs, in its Chinese source texts.
    if (!qh::InstallCatalogues(app, language)) std::fputs("qh7421d: translation catalogue missing\n", stderr);

    qh::frmMain window(new qh::SerialCommControl(settingsDir, nullptr), std::make_unique<qh::QtMessageBoxes>(),
                       settingsDir);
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
