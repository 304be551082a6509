#include "app/Startup.h"

#include "platform/readerlib/SerialLog.h"
#include "platform/readerlib/Session.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSettings>

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ondrik"));
    QCoreApplication::setApplicationName(QStringLiteral("Ondrik"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ONDRIK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ondrik.Ondrik"));
}

std::string settingsFilePath()
{
    // The native format is an INI file on Linux; its name ends in .conf.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    return settings.fileName().toStdString();
}

void configureReaderLibrary(const CommandLine& options)
{
    readerlib::currentSession().setPorts(
        readerlib::PortMap::configured(options.ports, settingsFilePath()));
    if (options.trace)
        readerlib::setSerialTrace(true);
}
