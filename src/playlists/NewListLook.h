#pragma once

#include <QString>

namespace sondrel {

// The first look (icon and colour) of a list made by an import or a builder.
struct NewListLook {
    QString symbolName;
    QString colorHex;

    // A non-empty symbol and a colour, each drawn uniformly from the playlist catalogue.
    static NewListLook random();
};

}  // namespace sondrel
