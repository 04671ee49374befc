/*
 * Takes the application from its arguments to the closing of the main window. The order matters:
 * arguments are checked first, then the data folder is entered, the language installed, the
 * single-instance guard acquired, and only then the window built. The result is 2 for bad
 * arguments, 1 for an unusable data folder and 0 otherwise, including when another copy is already
 * running.
 */
#include "application.h"

#include "config_file.h"
#include "data_folder.h"
#include "display_language.h"
#include "message_box.h"
#include "port_settings_file.h"
#include "qmv_userdlg.h"
#include "serial_port_resolver.h"
#include "single_instance.h"
#include "texts.h"

#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QTextStream>

namespace {

// Carries both languages in one string, so it does not depend on the installed one.
const QString kSecondCopyMessage = QStringLiteral("应用程序不可以重复启动\n You can't run the Program of repeat");

} // namespace

int RunApplication(const QStringList &arguments)
{
    QString error;
    if (!SerialPortResolver::applyCommandLine(arguments.mid(1), &error)) {
        QTextStream(stderr) << "qmv_user: " << error << '\n';
        return 2;
    }

    const LanguageArgument languageArgument = LanguageFromCommandLine(arguments.mid(1));
    if (!languageArgument.ok) {
        QTextStream(stderr) << "qmv_user: " << languageArgument.error << '\n';
        return 2;
    }
    // Installed before the first window and the first use of the text set,
    // which both take their texts once.
    UiTranslation translation;
    // Called once on either path below. The kept choice is a parameter because it can be read only
    // after the data folder is settled.
    const auto installLanguage = [&](std::optional<UiLanguage> kept) {
        const UiLanguage language = ChooseUiLanguage(languageArgument.language, kept, QLocale::system());
        if (!translation.install(language) || !translation.missing().isEmpty())
            qWarning().noquote() << "qmv_user: translation missing:" << translation.missing().join(QLatin1String(", "));
    };

    if (arguments.contains(QLatin1String("--data-folder")) && !EnterUserDataFolder()) {
        // The message needs its texts now, so the language is chosen without a kept setting.
        installLanguage(std::nullopt);
        // Started from the menu nobody reads stderr: say it in a window too.
        const QString message = Texts().dataFolderUnusable.arg(QDir::toNativeSeparators(UserDataFolder()));
        QTextStream(stderr) << "qmv_user: " << message << '\n';
        ShowMessage(nullptr, message, MessageButtons::Ok, MessageIcon::Error);
        return 1;
    }

    // The choice kept from the main window's menu, beside QMV_USE.INI.
    installLanguage(UiLanguageFromCode(
        PortSettingsFile(PortSettingsFile::pathBeside(ConfigFile::pathInWorkingDirectory())).language()));

    // Lives until the function returns, so it is held for as long as the window runs.
    SingleInstanceGuard guard;
    if (!guard.acquire()) {
        ShowMessage(nullptr, kSecondCopyMessage, MessageButtons::Ok, MessageIcon::Error);
        return 0;
    }

    CQMV_USERDlg window;
    window.setUiLanguage(translation.language());
    RunModal(window);
    return 0;
}
