#include "GipBuildInfo.h"
#include "app/AppForm.h"
#include "app/AppStyle.h"
#include "app/ApplicationTitle.h"
#include "app/CommandLineItems.h"
#include "app/QtDialogs.h"
#include "app/QtShell.h"
#include "platform/os/InstanceMarker.h"

#include <QApplication>
#include <QStandardPaths>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    CreateInstanceMarker(QStringLiteral("QUENVIK.Gip_Music_Player"));
    // The main window is never shown, so closing the control window must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);
    ApplyAppStyle(app);
    QApplication::setApplicationName(ApplicationTitle());
    QApplication::setDesktopFileName(QStringLiteral(GIP_DESKTOP_ID));

    QtDialogs dialogs;
    QtShell shell;
    StartupEnvironment environment;
    environment.executablePath = QCoreApplication::applicationFilePath();
    environment.userDataBase = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    environment.dialogs = &dialogs;
    environment.shell = &shell;
    environment.endProcess = [] { std::_Exit(EXIT_FAILURE); };
    // What the toolkit left of the command line: files and folders to play, as a drop on the
    // control window would.
    environment.openItems = CommandLineItems(argc, argv);

    TAppForm AppForm(environment);
    app.installEventFilter(&AppForm);
    // "Exit" chosen in one of start-up's dialogs, before the loop below ran.
    if (AppForm.ExitRequested())
        return EXIT_SUCCESS;
    return app.exec();
}
