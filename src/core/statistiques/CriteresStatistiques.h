#pragma once
// The criteria of one statistics run, as a value: the screen builds it from its boxes and lists,
// miravel-outil from its options, and both hand it to the same count.

#include <QString>
#include <map>

namespace miravel {

// At most one criterion a grid row (rows from 1), as the row's box or list took it. A row without
// one is neither counted nor printed.
struct CriteresStatistiques {
    std::map<int, QString> parLigne;
    bool operator==(const CriteresStatistiques&) const = default;
};

} // namespace miravel
