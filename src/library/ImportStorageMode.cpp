/*
 * Turns the import storage choice into its stored name and its help text, and reads the choice
 * back from the user defaults; nothing here writes it.
 */
#include "library/ImportStorageMode.h"

#include "platform/UserDefaults.h"

#include <QCoreApplication>

namespace sondrel::ImportStorage {

QString name(ImportStorageMode mode)
{
    // current() looks for this exact text, so a new spelling of "copy" here would be read back as
    // reference.
    return mode == ImportStorageMode::copy ? QStringLiteral("copy") : QStringLiteral("reference");
}

ImportStorageMode current()
{
    const auto stored = UserDefaults::standard().stringValue(kDefaultsKey);
    return stored && *stored == QLatin1String("copy") ? ImportStorageMode::copy : ImportStorageMode::reference;
}

QString helpText(ImportStorageMode mode)
{
    if (mode == ImportStorageMode::copy)
        return QCoreApplication::translate(
            "ImportStorageMode", "Más seguro si movés o borrás los originales, pero ocupa el doble de espacio.");
    return QCoreApplication::translate(
        "ImportStorageMode", "No duplica nada. Si movés o borrás un archivo, la canción queda no disponible.");
}

}  // namespace sondrel::ImportStorage
