#pragma once
// While it lives, a password a server asks for, and that libpq's own means do not give, is
// asked of the user in a masked box of the platform's dialog service. Made once at start by the
// program; the engine keeps what is typed in memory only.

namespace miravel {

class Dialogues;

class DemandeDeMotDePasse {
public:
    explicit DemandeDeMotDePasse(Dialogues& dialogues);
    ~DemandeDeMotDePasse();
    DemandeDeMotDePasse(const DemandeDeMotDePasse&) = delete;
    DemandeDeMotDePasse& operator=(const DemandeDeMotDePasse&) = delete;
};

} // namespace miravel
