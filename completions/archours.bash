# bash completion for archours: its options, the words of --format, and
# files after --batch.

_archours() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --format=WORD comes as "--format" "=" "WORD" where = breaks words.
    if [[ $prev == --format || ($prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --format) ]]; then
        COMPREPLY=($(compgen -W 'text tsv json' -- "$cur"))
        return
    fi
    local word batch=false options_ended=false
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case $word in
        --batch) batch=true ;;
        --) options_ended=true ;;
        esac
    done
    if [[ $cur == -* && $options_ended == false ]]; then
        COMPREPLY=($(compgen -W '--batch --format --plain --help --version --' -- "$cur"))
        return
    fi
    if [[ $batch == true ]]; then
        compopt -o filenames 2>/dev/null || true  # outside a completion (a test), there is none to set
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -F _archours archours
