/*
 * Opens an existing audio file with the TagLib class for its format, fills in its tag and saves it
 * in place. writeTags chooses the branch: MP3, WAV and AIFF share fillId3v2, FLAC, Ogg and Opus
 * share fillXiph, and M4A goes through writeMp4. Nothing here creates audio, so the file must
 * already be a valid one of the given format; otherwise the result is false and nothing is saved.
 */
#include "TagFixtures.h"

#include <QFile>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace sondrel::test {

namespace {

// The encoding is named because TagLib takes a std::string for Latin-1 by default, which would
// garble anything beyond ASCII.
TagLib::String tstr(const QString& s)
{
    return TagLib::String(s.toStdString(), TagLib::String::UTF8);
}

// The length is passed along, so zero bytes inside a picture do not cut it short.
TagLib::ByteVector tbytes(const QByteArray& b)
{
    return TagLib::ByteVector(b.constData(), static_cast<unsigned int>(b.size()));
}

// Frames are added beside those the tag already holds, not put in their place, so this expects a
// file that has not been given them yet.
void fillId3v2(TagLib::ID3v2::Tag* tag, const FixtureTags& tags)
{
    auto text = [tag](const char* id, const QString& value) {
        if (value.isEmpty())
            return;
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
        frame->setText(tstr(value));
        // The tag owns the frame from here on and deletes it; the same holds for the picture and
        // replay-gain frames below.
        tag->addFrame(frame);
    };
    text("TIT2", tags.title);
    text("TPE1", tags.artist);
    text("TPE2", tags.albumArtist);
    text("TALB", tags.album);
    text("TCON", tags.genre);
    text("TDRC", tags.year);
    text("TRCK", tags.track);
    for (const QByteArray& picture : tags.pictures) {
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/jpeg");
        // Each picture gets the same type, so a reader can tell several apart only by their order
        // and bytes.
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(tbytes(picture));
        tag->addFrame(frame);
    }
    for (const auto& [key, value] : tags.replayGain)
        tag->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(tstr(key), TagLib::StringList(tstr(value))));
}

// picturesInComment is false for FLAC, where writeTags puts the pictures into the file's own
// picture blocks; Ogg and Opus carry them inside the comment.
void fillXiph(TagLib::Ogg::XiphComment* tag, const FixtureTags& tags, bool picturesInComment)
{
    auto field = [tag](const char* name, const QString& value) {
        // The last argument turns replacing off: a value joins those the field already has, so a
        // key listed twice in replayGain keeps both values.
        if (!value.isEmpty())
            tag->addField(name, tstr(value), false);
    };
    field("TITLE", tags.title);
    field("ARTIST", tags.artist);
    field("ALBUMARTIST", tags.albumArtist);
    field("ALBUM", tags.album);
    field("GENRE", tags.genre);
    field("DATE", tags.year);
    field("TRACKNUMBER", tags.track);
    for (const auto& [key, value] : tags.replayGain)
        tag->addField(tstr(key), tstr(value), false);
    if (picturesInComment)
        for (const QByteArray& bytes : tags.pictures) {
            auto* picture = new TagLib::FLAC::Picture;
            picture->setMimeType("image/jpeg");
            picture->setType(TagLib::FLAC::Picture::FrontCover);
            picture->setData(tbytes(bytes));
            tag->addPicture(picture);
        }
}

// Unlike the other two fillers, this one opens and saves the file itself. setItem replaces an item
// of the same name, so a replay-gain key listed twice keeps its last value.
bool writeMp4(const QString& path, const FixtureTags& tags)
{
    TagLib::MP4::File file(QFile::encodeName(path).constData());
    if (!file.isValid())
        return false;
    TagLib::MP4::Tag* tag = file.tag();
    auto text = [tag](const char* name, const QString& value) {
        if (!value.isEmpty())
            tag->setItem(TagLib::String(name, TagLib::String::UTF8), TagLib::StringList(tstr(value)));
    };
    // The names start with the UTF-8 bytes of the © sign. The literal is split where a hex digit
    // follows (A, a, d), since the \x escape would swallow it; n and g end the escape by
    // themselves.
    text("\xC2\xA9nam", tags.title);
    text("\xC2\xA9" "ART", tags.artist);
    text("aART", tags.albumArtist);
    text("\xC2\xA9" "alb", tags.album);
    text("\xC2\xA9gen", tags.genre);
    text("\xC2\xA9" "day", tags.year);
    if (!tags.track.isEmpty()) {
        const QStringList parts = tags.track.split(u'/');
        // The atom holds two numbers, not text: "3/12" becomes 3 and 12, while a plain "3" has no
        // second part and gets a total of 0.
        tag->setItem("trkn", TagLib::MP4::Item(parts.value(0).toInt(), parts.value(1).toInt()));
    }
    if (!tags.pictures.isEmpty()) {
        TagLib::MP4::CoverArtList covers;
        for (const QByteArray& picture : tags.pictures)
            covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, tbytes(picture)));
        tag->setItem("covr", covers);
    }
    for (const auto& [key, value] : tags.replayGain)
        tag->setItem(tstr(QStringLiteral("----:com.apple.iTunes:") + key.toLower()), TagLib::StringList(tstr(value)));
    return file.save();
}

}  // namespace

bool writeTags(const QString& path, AudioFormat format, const FixtureTags& tags)
{
    const QByteArray name = QFile::encodeName(path);
    // Any version but 3 means 2.4. The frames are filled in their 2.4 form, such as TDRC for the
    // year, and TagLib converts them when it saves as 2.3.
    const auto id3 = tags.id3Version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
    switch (format) {
    case AudioFormat::Mp3: {
        TagLib::MPEG::File file(name.constData());
        if (!file.isValid())
            return false;
        // The argument makes TagLib create the tag when the file has none, so the pointer is not
        // null.
        fillId3v2(file.ID3v2Tag(true), tags);
        // StripOthers removes ID3v1 and APE tags, so a reader can find the values only in the
        // ID3v2 tag.
        return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, id3);
    }
    case AudioFormat::M4a:
        return writeMp4(path, tags);
    case AudioFormat::Flac: {
        TagLib::FLAC::File file(name.constData());
        if (!file.isValid())
            return false;
        fillXiph(file.xiphComment(true), tags, false);
        for (const QByteArray& bytes : tags.pictures) {
            auto* picture = new TagLib::FLAC::Picture;
            picture->setMimeType("image/jpeg");
            picture->setType(TagLib::FLAC::Picture::FrontCover);
            picture->setData(tbytes(bytes));
            file.addPicture(picture);
        }
        return file.save();
    }
    case AudioFormat::Ogg: {
        TagLib::Ogg::Vorbis::File file(name.constData());
        if (!file.isValid())
            return false;
        fillXiph(file.tag(), tags, true);
        return file.save();
    }
    case AudioFormat::Opus: {
        TagLib::Ogg::Opus::File file(name.constData());
        if (!file.isValid())
            return false;
        fillXiph(file.tag(), tags, true);
        return file.save();
    }
    case AudioFormat::Wav: {
        TagLib::RIFF::WAV::File file(name.constData());
        if (!file.isValid())
            return false;
        fillId3v2(file.ID3v2Tag(), tags);
        // A WAV file can also hold an INFO chunk; stripping it leaves ID3v2 as the only source of
        // tags.
        return file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripOthers, id3);
    }
    case AudioFormat::Aiff: {
        TagLib::RIFF::AIFF::File file(name.constData());
        if (!file.isValid())
            return false;
        fillId3v2(file.tag(), tags);
        return file.save(id3);
    }
    case AudioFormat::Adts:
        return false;  // a bare stream carries no tags
    }
    return false;
}

// The result is 70 bytes long: 4 opening bytes, 64 times the seed, 2 closing bytes. It serves to
// compare stored bytes, not to be decoded as an image.
QByteArray fakeJpeg(char seed)
{
    QByteArray bytes("\xFF\xD8\xFF\xE0", 4);
    bytes.append(QByteArray(64, seed));
    bytes.append("\xFF\xD9", 2);
    return bytes;
}

}  // namespace sondrel::test
