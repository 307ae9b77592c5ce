#pragma once

#include <QCollator>
#include <QStringList>

#include <vector>

namespace sondrel {

// Texts in the order a person reads them, as a file manager lists names: the user's locale (under the C locale,
// which has no collation, the application's own language stands in), letter case ignored, runs of digits compared
// as numbers ("2" before "10").
QCollator naturalCollator();

// The positions of `texts` in that order; texts it holds equal follow the order of their code points.
std::vector<qsizetype> naturalOrder(const QStringList& texts);

}  // namespace sondrel
