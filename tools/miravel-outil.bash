# Bash completion for miravel-outil: its commands, each command's options, and the files each
# argument takes (surveys *.mdb, spreadsheet files *.csv, backup folders, and the shared surveys'
# addresses that the file SERVEUR of the current folder lists). Installed under
# share/bash-completion/completions, where bash finds it the first time the command is typed.

# The files of the current word ending in one of the extensions given (as an extglob pattern),
# and the folders, so that the user can go down into one.
_miravel_outil_fichiers() {
    local motif=$1 mot=$2 f
    local IFS=$'\n'
    local ancien
    ancien=$(shopt -p extglob)
    shopt -s extglob
    COMPREPLY=($(compgen -d -- "$mot"))
    for f in $(compgen -f -X "!*.@($motif)" -- "$mot"); do
        [[ -d $f ]] || COMPREPLY+=("$f")
    done
    eval "$ancien"
    # A folder is completed with its slash and the line stays open for what is inside it.
    compopt -o filenames 2>/dev/null
}

# The shared-survey addresses of ./SERVEUR that begin with the current word: its lines but the
# blank ones and the comments. A line holding a password (user:secret@ or password=) is never
# offered: on the command line it would land in the process list and the shell's history.
_miravel_outil_adresses() {
    local mot=$1 ligne
    local secret='^[[:alpha:]]+://[^/@]*:[^/@]*@|password='
    [[ -f SERVEUR && -r SERVEUR ]] || return
    while IFS= read -r ligne || [[ -n $ligne ]]; do
        ligne=${ligne%$'\r'}
        [[ -z ${ligne//[[:space:]]/} || $ligne == \#* ]] && continue
        [[ $ligne =~ $secret ]] && continue
        [[ $ligne == "$mot"* ]] && COMPREPLY+=("$ligne")
    done <SERVEUR
}

_miravel_outil() {
    local mot=${COMP_WORDS[COMP_CWORD]}
    local precedent=${COMP_WORDS[COMP_CWORD - 1]}
    local commandes='creer demo verifier question exporter importer stats doublons publier
                     rapatrier sauvegarder restaurer'
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        if [[ $mot == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help --version' -- "$mot"))
        else
            COMPREPLY=($(compgen -W "$commandes" -- "$mot"))
        fi
        return
    fi

    local commande=${COMP_WORDS[1]} options='' avecValeur=''
    case $commande in
    creer | publier | rapatrier) options='--remplacer' ;;
    demo)
        options='--fiches --graine --remplacer'
        avecValeur='--fiches --graine'
        ;;
    exporter)
        options='--vers --remplacer'
        avecValeur='--vers'
        ;;
    importer) options='--essai' ;;
    stats)
        options='--annee --sexe --taille --marie --vie-maritale --divorce --veuf --enfants
                 --habitation --voiture --loisir --emploi --question --format'
        avecValeur=$options
        ;;
    verifier | doublons | question | sauvegarder | restaurer) ;;
    *) return ;;
    esac

    # The value of an option: a file for --vers, the formats for --format, nothing to offer for
    # the others.
    if [[ " $avecValeur " == *" $precedent "* ]]; then
        [[ $precedent == --vers ]] && _miravel_outil_fichiers 'csv|CSV' "$mot"
        [[ $precedent == --format ]] && COMPREPLY=($(compgen -W 'texte csv json' -- "$mot"))
        return
    fi
    if [[ $mot == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$mot"))
        return
    fi

    # Which of the command's arguments the word is, its options and their values aside.
    local i rang=0
    for ((i = 2; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -* ]]; then
            continue
        elif [[ " $avecValeur " == *" ${COMP_WORDS[i - 1]} "* ]]; then
            continue
        fi
        ((rang++))
    done

    case $commande:$rang in
    question:0) COMPREPLY=($(compgen -W 'ajouter supprimer' -- "$mot")) ;;
    question:1 | creer:0 | demo:0 | verifier:0 | exporter:0 | importer:0 | stats:0 | doublons:0)
        _miravel_outil_fichiers 'mdb|MDB' "$mot"
        # A shared survey in place of the file, once the word begins as an address does.
        [[ $mot == p* ]] && _miravel_outil_adresses "$mot"
        ;;
    publier:0 | rapatrier:1) _miravel_outil_fichiers 'mdb|MDB' "$mot" ;;
    publier:1 | rapatrier:0) _miravel_outil_adresses "$mot" ;;
    importer:1) _miravel_outil_fichiers 'csv|CSV' "$mot" ;;
    sauvegarder:0 | restaurer:0)
        local IFS=$'\n'
        COMPREPLY=($(compgen -d -- "$mot"))
        compopt -o filenames 2>/dev/null
        ;;
    esac
}

complete -F _miravel_outil miravel-outil
