// Audio files as the import reads them with TagLib: the first byte picks the file's extension (TagLib
// chooses its reader by name), the rest is the file. Seeds come from scripts/fuzz-seeds, one small
// tagged file per format.

#include "FuzzInput.h"

#include "platform/TagReader.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cmath>

using namespace sondrel;

namespace {

const char* const kExtensions[] = {"mp3", "m4a", "aac", "wav", "flac", "aiff", "aif", "caf", "opus", "ogg"};

QString inputPath(const char* extension)
{
    static const QString folder = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/sondrel-tag-fuzz-") + QString::number(::getpid());
        QDir().mkpath(path);
        return path;
    }();
    return folder + QStringLiteral("/input.") + QLatin1String(extension);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString path = inputPath(kExtensions[data[0] % std::size(kExtensions)]);
    {
        QFile file(path);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "input file written");
        file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    const MediaInfo info = TagReader::readTags(path);
    // A duration may be 0 or less (an edit list that keeps nothing): the import takes only a positive one.
    fuzz::require(!info.duration || std::isfinite(*info.duration), "a duration is a number");
    for (const MetadataItem& item : info.items)
        fuzz::require(!item.stringValue || item.stringValue->toUtf8().size() <= 64 * 1024, "text values are cut");
    const auto items = TagReader::readItems(path);
    fuzz::require(!items || !info.metadataLoaded || items->size() == info.items.size(), "both readings agree");
    QFile::remove(path);
    return 0;
}
