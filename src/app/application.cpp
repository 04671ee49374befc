#include "application.h"

#include "message_box.h"
#include "qmv_userdlg.h"
#include "serial_port_resolver.h"
#include "single_instance.h"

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

    SingleInstanceGuard guard;
    if (!guard.acquire()) {
        ShowMessage(nullptr, kSecondCopyMessage, MessageButtons::Ok, MessageIcon::Error);
        return 0;
    }

    CQMV_USERDlg window;
    RunModal(window);
    return 0;
}
