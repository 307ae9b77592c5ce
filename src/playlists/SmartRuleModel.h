#pragma once

// What the smart-playlist editor edits, without widgets: the rules in display order (each in the
// editor's canonical form), the match mode, the maximum, the order, the look, and the texts of the
// name and limit fields. Every operation of the editor's controls, the validation with its texts, the
// live count and the smart playlist the editor stores are computed here.

#include "library/Playlist.h"
#include "library/SmartPlaylist.h"
#include "library/Track.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace sondrel {

class SmartRuleModel {
public:
    // When an operation's rows are rebuilt: not at all, at once, or after the current action.
    enum class Rebuild { none, now, later };

    // With the smart playlist to edit, or nothing for a new one (random look, no rules, all must match).
    explicit SmartRuleModel(std::optional<SmartPlaylist> editing = std::nullopt);

    const std::optional<SmartPlaylist>& editing() const { return m_editing; }
    bool isNew() const { return !m_editing; }
    QUuid draftID() const { return m_draftID; }
    // The id the stored list has: the edited one's, else the draft id.
    QUuid playlistID() const { return m_editing ? m_editing->id : m_draftID; }

    QList<SmartRule> rules;
    bool matchAll = true;
    bool hasLimit = false;
    SmartSortOrder sortOrder = SmartSortOrder::smart;
    QString symbolName;
    QString colorHex;
    QString name;       // the name field's text
    QString limitText;  // the limit field's text ("25" unless the edited list has a limit)

    std::optional<qsizetype> ruleIndex(const QUuid& ruleID) const;

    // ---- operations of the controls (unknown rule ids do nothing) ----
    Rebuild addRule(int kindIndex);
    Rebuild changeKind(const QUuid& ruleID, int kindIndex);
    Rebuild changeSubMode(const QUuid& ruleID, const QString& subMode);
    bool setNegated(const QUuid& ruleID, bool negated);
    // Stars from a level control: rounded half away from zero; below 1 stores "".
    bool setStars(const QUuid& ruleID, double level);
    Rebuild removeRule(const QUuid& ruleID);
    // A chooser item: toggles a name (artist, genre) or a list id (playlist rule, dropping ids that are
    // no longer valid).
    Rebuild toggleChoice(const QUuid& ruleID, const QString& choice, const QSet<QString>& validPlaylistIDs);
    // A rule's field changed: the value becomes the normalised text.
    bool setTypedValue(const QUuid& ruleID, const QString& typed);
    void randomizeLook();

    // ---- validation and count ----
    // UUID texts of every playlist and every smart playlist but the edited one.
    QSet<QString> validPlaylistIDs(const QList<Playlist>& playlists, const QList<SmartPlaylist>& smartPlaylists) const;
    bool isLimitValid() const;
    // The first failing check's text, or nothing when the list can be saved.
    std::optional<QString> validationMessage(const QSet<QString>& validPlaylistIDs) const;
    // The smart playlist as it would be stored at `now`.
    SmartPlaylist buildPlaylist(Date now) const;
    // The count line: "" unless there are rules, all complete, and a valid maximum.
    QString previewText(const QList<Track>& tracks, const QList<Playlist>& playlists,
                        const QList<SmartPlaylist>& smartPlaylists) const;
    static QString countText(qsizetype count);

    // ---- chooser contents ----
    // Artist and genre names of the library (empty dropped, no duplicates, in the file browser's
    // order), computed once per model.
    const QStringList& allArtists(const QList<Track>& tracks);
    const QStringList& allGenres(const QList<Track>& tracks);
    // The title of a playlist rule's chooser: "Elegir lista…", one name, two names, or "%n listas".
    static QString playlistChoiceTitle(const SmartRule& rule, const QList<Playlist>& playlists,
                                       const QList<SmartPlaylist>& smartPlaylists);

private:
    std::optional<SmartPlaylist> m_editing;
    QUuid m_draftID = QUuid::createUuid();
    std::optional<QStringList> m_allArtists;
    std::optional<QStringList> m_allGenres;
};

}  // namespace sondrel
