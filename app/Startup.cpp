#include "app/Startup.h"

#include "platform/readerlib/ProgramSetup.h"
#include "platform/readerlib/Session.h"

#include <QCoreApplication>
#include <QGuiApplication>

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ondrik"));
    QCoreApplication::setApplicationName(QStringLiteral("Ondrik"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ONDRIK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ondrik.Ondrik"));
}

void configureReaderLibrary(const CommandLine& options)
{
    readerlib::configureSession(readerlib::currentSession(), options.ports, options.trace);
}
