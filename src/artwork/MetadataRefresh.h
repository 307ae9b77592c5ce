#pragma once

#include <QCoreApplication>

class QWidget;

namespace sondrel {

// "Refrescar todos los metadatos": looks up every track again and replaces album, genre and year where the
// answer matches closely. It first asks, since values the user set by hand may be replaced.
class MetadataRefresh {
    Q_DECLARE_TR_FUNCTIONS(MetadataRefresh)
public:
    // Asks for confirmation, then starts the forced metadata batch over the whole library. False when the
    // user declined (nothing started).
    static bool confirmAndStart(QWidget* parent = nullptr);
};

}  // namespace sondrel
