#include "application.h"

#include "data_folder.h"
#include "message_box.h"
#include "qmv_userdlg.h"
#include "serial_port_resolver.h"
#include "single_instance.h"
#include "texts.h"

#include <QDir>
#include <QTextStream>

namespace {

const QString kSecondCopyMessage = QStringLiteral("应用程序不可以重复启动\n You can't run the Program of repeat");

} // namespace

int RunApplication(const QStringList &arguments)
{
    QString error;
    if (!SerialPortResolver::applyCommandLine(arguments.mid(1), &error)) {
        QTextStream(stderr) << "qmv_user: " << error << '\n';
        return 2;
    }

    if (arguments.contains(QLatin1String("--data-folder")) && !EnterUserDataFolder()) {
        // Started from the menu nobody reads stderr: say it in a window too.
        const QString message = Texts().dataFolderUnusable.arg(QDir::toNativeSeparators(UserDataFolder()));
        QTextStream(stderr) << "qmv_user: " << message << '\n';
        ShowMessage(nullptr, message, MessageButtons::Ok, MessageIcon::Error);
        return 1;
    }

    SingleInstanceGuard guard;
    if (!guard.acquire()) {
        ShowMessage(nullptr, kSecondCopyMessage, MessageButtons::Ok, MessageIcon::Error);
        return 0;
    }

    CQMV_USERDlg window;
    RunModal(window);
    return 0;
}
