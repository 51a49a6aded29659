#pragma once
// How failing checks print Qt texts: readable, and the same in every test file (a printer seen
// by some files only would let the linker keep either version).

#include <QString>
#include <ostream>

void PrintTo(const QString& texte, std::ostream* os);
