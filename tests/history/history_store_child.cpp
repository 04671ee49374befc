// Opens the history store on the file it is given, by the system's clock,
// and closes it again: a writer in a process of its own, for the tests
// that kill it midway.
//
//   history_store_child FILE

#include "history_store.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    HistoryStore store(QString::fromLocal8Bit(argv[1]), {});
    store.flush();
    return store.recording() ? 0 : 1;
}
