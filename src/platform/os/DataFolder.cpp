#include "DataFolder.h"

#include <QDir>
#include <QFile>

bool IsFolderWritable(const QString& folder) {
    QFile probe(WithTrailingSlash(folder) + QStringLiteral("chk.tmp"));
    if (!probe.open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

QString WithTrailingSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString ChooseDataFolder(const QString& executableFolder, const QString& userDataBase,
                         const QString& companyName, const QString& productName) {
    if (IsFolderWritable(executableFolder))
        return WithTrailingSlash(executableFolder);
    const QString company = userDataBase + QLatin1Char('/') + companyName;
    const QString product = company + QLatin1Char('/') + productName;
    // The per-user data folder of a fresh account may not exist yet (it always does where the
    // player comes from); it is made like the two levels below it.
    QDir().mkpath(userDataBase);
    QDir().mkdir(company);
    QDir().mkdir(product);
    return product + QLatin1Char('/');
}
