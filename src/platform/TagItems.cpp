/*
 * Turns the tags of a file TagLib has already opened into one flat list of MetadataItem values.
 * itemsOf finds the file's concrete class and hands its tags to the matching append function;
 * these push onto one shared vector, so where a file carries two kinds of tag, the items of the
 * second follow those of the first. Well-known fields get a common key, and genre, date and track
 * number from Xiph comments and RIFF INFO take the ID3v2 frame ids as keys. The unaltered genre
 * text of an MPEG file depends on a step before itemsOf: the file has to be opened with
 * rawGenreFrameFactory, whose renamed frames appendId3v2 names back.
 */
#include "platform/TagItems.h"

#include <QStringList>

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tiostream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>
#include <taglib/xingheader.h>

namespace sondrel::TagItems {

namespace {

QString qstr(const TagLib::String& s)
{
    // to8Bit(true) gives UTF-8, which is what fromStdString decodes; without the argument TagLib
    // gives Latin-1 and characters beyond ASCII would be garbled.
    return QString::fromStdString(s.to8Bit(true));
}

QByteArray qbytes(const TagLib::ByteVector& v)
{
    // Copies the bytes, so the item stays valid after the TagLib file is closed. The explicit size
    // keeps zero bytes inside a picture.
    return QByteArray(v.data(), static_cast<qsizetype>(v.size()));
}

MetadataItem textItem(MetadataCommonKey common, const QString& key, const QString& value)
{
    MetadataItem item;
    item.commonKey = common;
    item.key = key;
    item.stringValue = value;
    return item;
}

MetadataItem pictureItem(const QString& key, const QByteArray& data)
{
    MetadataItem item;
    item.commonKey = MetadataCommonKey::Artwork;
    item.key = key;
    item.dataValue = data;
    return item;
}

// ---- ID3v2 --------------------------------------------------------------------------------------

// TagLib rewrites genre frames on parsing ("(17)" becomes "17"). Renaming the frame before it is parsed
// keeps the text as the file has it; the items give it back its own id.
const char* const kRawGenreId = "TCO0";

// The frame header type is protected in TagLib; take it from the hook's signature.
template <typename>
struct FirstArgument;
// Matches a pointer to a const member function with one parameter and yields that parameter's
// type.
template <typename R, typename C, typename A>
struct FirstArgument<R (C::*)(A) const> {
    using type = A;
};
// A derived class may name the protected updateFrame, so the pointer to it is formed here, and the
// header type is deduced without being spelled.
struct FrameFactoryAccess : TagLib::ID3v2::FrameFactory {
    using HeaderPointer = FirstArgument<decltype(&FrameFactoryAccess::updateFrame)>::type;
};

class RawGenreFrameFactory : public FrameFactoryAccess {
protected:
    bool updateFrame(HeaderPointer header) const override
    {
        // The base class goes first: it turns the three-letter ids of ID3v2.2 into their later
        // names, so an old "TCO" frame is already "TCON" when it is compared below. Its refusal of
        // a frame is passed on.
        if (!FrameFactory::updateFrame(header))
            return false;
        // The replacement id still begins with "T", so TagLib goes on to parse the frame as text;
        // only its genre rewriting, tied to "TCON", is bypassed.
        if (header->frameID() == "TCON")
            header->setFrameID(kRawGenreId);
        return true;
    }
};

MetadataCommonKey id3CommonKey(const QString& id)
{
    if (id == QLatin1String("TIT2"))
        return MetadataCommonKey::Title;
    if (id == QLatin1String("TPE1"))
        return MetadataCommonKey::Artist;
    if (id == QLatin1String("TALB"))
        return MetadataCommonKey::AlbumName;
    if (id == QLatin1String("APIC"))
        return MetadataCommonKey::Artwork;
    return MetadataCommonKey::None;
}

// Adds one item per frame, in the order of the tag's frame list. A frame without readable text
// still gives an item with its key, so its presence is not lost.
void appendId3v2(const TagLib::ID3v2::Tag* tag, std::vector<MetadataItem>& items)
{
    if (!tag)
        return;
    for (const TagLib::ID3v2::Frame* frame : tag->frameList()) {
        // A frame id is a byte vector without a promised terminator, so its size is passed along.
        QString id = QString::fromLatin1(frame->frameID().data(), static_cast<qsizetype>(frame->frameID().size()));
        // Undoes the renaming by RawGenreFrameFactory. A tag parsed with TagLib's own factory
        // arrives as "TCON" already and passes unchanged.
        if (id == QLatin1String(kRawGenreId))
            id = QStringLiteral("TCON");
        if (auto picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            items.push_back(pictureItem(id, qbytes(picture->picture())));
            continue;
        }
        // This test has to precede the one for TextIdentificationFrame, which is the base class:
        // the other way round, user frames would all be keyed by their frame id, with the
        // description taken for the value.
        if (auto user = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            // Keyed by description (REPLAYGAIN_TRACK_GAIN …); the values follow the description.
            const TagLib::StringList fields = user->fieldList();
            MetadataItem item;
            item.key = qstr(user->description());
            // Field 0 is the description itself. With the fields "REPLAYGAIN_TRACK_GAIN" and "-6.5
            // dB" the key is the first and the value the second; further values are dropped.
            if (fields.size() > 1)
                item.stringValue = qstr(fields[1]);
            items.push_back(item);
            continue;
        }
        MetadataItem item;
        item.commonKey = id3CommonKey(id);
        item.key = id;
        if (auto text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
            const TagLib::StringList fields = text->fieldList();
            // A frame with several values gives only its first.
            if (!fields.isEmpty())
                item.stringValue = qstr(fields.front());
        } else {
            const TagLib::String s = frame->toString();
            if (!s.isEmpty())
                item.stringValue = qstr(s);
        }
        items.push_back(item);
    }
}

// ID3v1 only stands in when there is no ID3v2 tag: its truncated title would otherwise override.
void appendId3v1(const TagLib::ID3v1::Tag* tag, std::vector<MetadataItem>& items)
{
    if (!tag)
        return;
    // ID3v1 has fixed fields and no frame names, so these items carry a common key and no key of
    // their own.
    const std::pair<MetadataCommonKey, TagLib::String> fields[] = {
        {MetadataCommonKey::Title, tag->title()},
        {MetadataCommonKey::Artist, tag->artist()},
        {MetadataCommonKey::AlbumName, tag->album()},
    };
    for (const auto& [common, value] : fields) {
        if (value.isEmpty())
            continue;
        MetadataItem item;
        item.commonKey = common;
        item.stringValue = qstr(value);
        items.push_back(item);
    }
}

// ---- Xiph, APE, RIFF INFO ------------------------------------------------------------------------

void appendXiph(TagLib::Ogg::XiphComment* tag, std::vector<MetadataItem>& items)
{
    if (!tag)
        return;
    for (const auto& [name, values] : tag->fieldListMap()) {
        const QString field = qstr(name);
        // Only the comparison ignores case; a field without a mapping keeps its name as TagLib
        // gives it.
        const QString upper = field.toUpper();
        MetadataCommonKey common = MetadataCommonKey::None;
        QString key = field;
        if (upper == QLatin1String("TITLE"))
            common = MetadataCommonKey::Title;
        else if (upper == QLatin1String("ARTIST"))
            common = MetadataCommonKey::Artist;
        else if (upper == QLatin1String("ALBUM"))
            common = MetadataCommonKey::AlbumName;
        else if (upper == QLatin1String("GENRE"))
            key = QStringLiteral("TCON");
        else if (upper == QLatin1String("DATE"))
            key = QStringLiteral("TDRC");
        else if (upper == QLatin1String("TRACKNUMBER"))
            key = QStringLiteral("TRCK");
        // Of a repeated field, such as two ARTIST entries, only the first value is kept.
        if (!values.isEmpty())
            items.push_back(textItem(common, key, qstr(values.front())));
    }
    for (const TagLib::FLAC::Picture* picture : tag->pictureList())
        items.push_back(pictureItem(QStringLiteral("METADATA_BLOCK_PICTURE"), qbytes(picture->data())));
}

void appendApe(const TagLib::APE::Tag* tag, std::vector<MetadataItem>& items)
{
    if (!tag)
        return;
    for (const auto& [name, value] : tag->itemListMap()) {
        MetadataItem item;
        item.key = qstr(name);
        // Text items without a value are left out. Everything that is not text goes out as raw
        // bytes in dataValue, with no common key, so cover art is not marked as Artwork here.
        if (value.type() == TagLib::APE::Item::Text) {
            if (!value.values().isEmpty()) {
                item.stringValue = qstr(value.values().front());
                items.push_back(item);
            }
        } else {
            item.dataValue = qbytes(value.binaryData());
            items.push_back(item);
        }
    }
}

void appendInfo(const TagLib::RIFF::Info::Tag* tag, std::vector<MetadataItem>& items)
{
    if (!tag)
        return;
    // ITRK and IPRT both become TRCK, so a file with both gives two items under that key.
    for (const auto& [id, value] : tag->fieldListMap()) {
        const QString key = QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
        MetadataCommonKey common = MetadataCommonKey::None;
        QString itemKey = key;
        if (key == QLatin1String("INAM"))
            common = MetadataCommonKey::Title;
        else if (key == QLatin1String("IART"))
            common = MetadataCommonKey::Artist;
        else if (key == QLatin1String("IPRD"))
            common = MetadataCommonKey::AlbumName;
        else if (key == QLatin1String("IGNR"))
            itemKey = QStringLiteral("TCON");  // genre, year and track number read like their ID3v2 frames
        else if (key == QLatin1String("ICRD"))
            itemKey = QStringLiteral("TDRC");
        else if (key == QLatin1String("ITRK") || key == QLatin1String("IPRT"))
            itemKey = QStringLiteral("TRCK");
        items.push_back(textItem(common, itemKey, qstr(value)));
    }
}

// ---- MP4 ----------------------------------------------------------------------------------------

// TagLib keeps MP4 items in a sorted map; the order of the atoms under ilst comes from the atom tree.
// A freeform atom ("----") is named "----:<mean>:<name>" as TagLib names it.
QStringList mp4AtomOrder(TagLib::MP4::File& file)
{
    QStringList order;
    // Parses the atom tree anew from the file. `atoms` owns the tree, so `ilst` and its children
    // are valid only inside this function.
    TagLib::MP4::Atoms atoms(&file);
    TagLib::MP4::Atom* ilst = atoms.find("moov", "udta", "meta", "ilst");
    if (!ilst)
        return order;
    for (TagLib::MP4::Atom* atom : ilst->children) {
        const QString name = QString::fromLatin1(atom->name.data(), static_cast<qsizetype>(atom->name.size()));
        if (name != QLatin1String("----")) {
            order.append(name);
            continue;
        }
        // An atom's length includes its 8-byte header, so 8 or less means there is no body to
        // read.
        if (atom->length <= 8)
            continue;
        file.seek(atom->offset + 8);
        const TagLib::ByteVector body = file.readBlock(static_cast<size_t>(atom->length - 8));
        QString mean, label;
        unsigned int pos = 0;
        // Each inner atom has 4 bytes of size, 4 of type and 4 of version and flags, then its
        // content. A "mean" atom of size 16 at position 0 therefore holds 4 bytes of text from
        // offset 12, and the next atom starts at 16.
        while (pos + 12 <= body.size()) {
            const unsigned int size = body.toUInt(pos);
            // A size below 12 would make `size - 12` wrap, and a size of 0 would keep the loop in
            // place for ever. The loop condition ensures that `body.size() - pos` cannot wrap.
            if (size < 12 || size > body.size() - pos)  // pos + size would wrap past 2^32
                break;
            const TagLib::ByteVector type = body.mid(pos + 4, 4);
            const QString text = QString::fromUtf8(body.data() + pos + 12, static_cast<qsizetype>(size - 12));
            if (type == "mean")
                mean = text;
            else if (type == "name")
                label = text;
            pos += size;
        }
        order.append(QStringLiteral("----:") + mean + QLatin1Char(':') + label);
    }
    return order;
}

MetadataCommonKey mp4CommonKey(const QString& name)
{
    // The © is not ASCII, so these names need QStringLiteral: QLatin1String would take its UTF-8
    // bytes for two characters and never match.
    if (name == QStringLiteral("©nam"))
        return MetadataCommonKey::Title;
    if (name == QStringLiteral("©ART"))
        return MetadataCommonKey::Artist;
    if (name == QStringLiteral("©alb"))
        return MetadataCommonKey::AlbumName;
    return MetadataCommonKey::None;
}

void appendMp4Item(const QString& name, const TagLib::MP4::Item& value, std::vector<MetadataItem>& items)
{
    // One item per picture, so several covers in one atom all come through.
    if (name == QLatin1String("covr")) {
        for (const TagLib::MP4::CoverArt& art : value.toCoverArtList())
            items.push_back(pictureItem(name, qbytes(art.data())));
        return;
    }
    if (name == QLatin1String("trkn") || name == QLatin1String("disk")) {
        // The pair is number and total: (3, 12) becomes "3/12", and (3, 0), with no total, becomes
        // "3".
        const auto pair = value.toIntPair();
        QString text = QString::number(pair.first);
        if (pair.second > 0)
            text += QLatin1Char('/') + QString::number(pair.second);
        items.push_back(textItem(MetadataCommonKey::None, name, text));
        return;
    }
    // TagLib holds such values as integers, and asking for strings would give an empty list, so
    // they are converted here.
    if (name == QLatin1String("gnre") || name == QLatin1String("tmpo")) {
        items.push_back(textItem(MetadataCommonKey::None, name, QString::number(value.toInt())));
        return;
    }
    const TagLib::StringList strings = value.toStringList();
    // Items of other types, such as flags, keep their name without a value.
    if (strings.isEmpty()) {
        MetadataItem item;
        item.key = name;
        items.push_back(item);
        return;
    }
    items.push_back(textItem(mp4CommonKey(name), name, qstr(strings.front())));
}

void appendMp4(TagLib::MP4::File& file, std::vector<MetadataItem>& items)
{
    const TagLib::MP4::Tag* tag = file.tag();
    if (!tag)
        return;
    const TagLib::MP4::ItemMap& map = tag->itemMap();
    QStringList order = mp4AtomOrder(file);
    // Anything the walk missed still counts, after the walked atoms.
    for (const auto& [name, value] : map) {
        // qstr gives the same spelling as mp4AtomOrder, © included, so the two sources of names
        // can be compared. When no ilst atom was found the order starts empty and the map's own
        // order stands.
        const QString key = qstr(name);
        if (!order.contains(key))
            order.append(key);
    }
    order.removeDuplicates();  // TagLib keeps the first of repeated atoms only
    for (const QString& key : order) {
        // The way back to TagLib's string has to name UTF-8, as the default is Latin-1 and "©nam"
        // would then miss its entry in the map.
        const TagLib::String name(key.toStdString(), TagLib::String::UTF8);
        // Atoms in the tree for which TagLib kept no item under that name are passed over.
        if (map.contains(name))
            appendMp4Item(key, map[name], items);
    }
}

}  // namespace

TagLib::ID3v2::FrameFactory* rawGenreFrameFactory()
{
    // One factory serves the whole process: opened files keep only the pointer, so it has to
    // outlive them, and callers must not delete it. Its first use may come from several reading
    // threads at once; the language guarantees a single construction.
    static RawGenreFrameFactory factory;
    return &factory;
}

// ---- Dispatch -----------------------------------------------------------------------------------

std::vector<MetadataItem> itemsOf(TagLib::File* file)
{
    // `file` must not be null: a null pointer fails the casts below and is then dereferenced by
    // file->tag(). A kind of file or tag without a branch gives an empty list.
    std::vector<MetadataItem> items;
    if (auto mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        if (mpeg->hasID3v2Tag())
            appendId3v2(mpeg->ID3v2Tag(), items);
        else if (mpeg->hasID3v1Tag())
            appendId3v1(mpeg->ID3v1Tag(), items);
        // An APE tag is read in addition to the ID3 tag, so the same field may appear twice under
        // different keys, the ID3 one first.
        if (mpeg->hasAPETag())
            appendApe(mpeg->APETag(), items);
    } else if (auto mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        appendMp4(*mp4, items);
    } else if (auto flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        if (flac->hasXiphComment())
            appendXiph(flac->xiphComment(), items);
        // Pictures in FLAC's own metadata blocks are separate from those embedded in the Xiph
        // comment, which appendXiph has already added.
        for (const TagLib::FLAC::Picture* picture : flac->pictureList())
            items.push_back(pictureItem(QStringLiteral("METADATA_BLOCK_PICTURE"), qbytes(picture->data())));
    } else if (auto vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
        appendXiph(vorbis->tag(), items);
    } else if (auto opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
        appendXiph(opus->tag(), items);
    } else if (auto wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        // Both tags are read when present. A title in each gives two items with the Title common
        // key, the ID3v2 one first.
        if (wav->hasID3v2Tag())
            appendId3v2(wav->ID3v2Tag(), items);
        if (wav->hasInfoTag())
            appendInfo(wav->InfoTag(), items);
    } else if (auto aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        if (aiff->hasID3v2Tag())
            appendId3v2(aiff->tag(), items);
    } else if (auto xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag())) {
        // For file classes not named above, the class of the tag decides, which covers other Ogg
        // formats and formats tagged with APE.
        appendXiph(xiph, items);
    } else if (auto ape = dynamic_cast<TagLib::APE::Tag*>(file->tag())) {
        appendApe(ape, items);
    }
    return items;
}

}  // namespace sondrel::TagItems
