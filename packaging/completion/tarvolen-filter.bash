# SPDX-License-Identifier: MIT
# bash completion for tarvolen-filter: its options, the common suffixes for --kind, and files
# for the lists and for -o. Loaded by bash-completion when the command is first completed.

_tarvolen_filter() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -o | --output)
            _filedir
            return
            ;;
        --kind)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W $'.com\n.net\n.cn\n.com.cn\n.net.cn\n.org\n.org.cn\n.top\n.xyz' -- "$cur"))
            return
            ;;
        --encoding)
            COMPREPLY=($(compgen -W 'auto gbk utf-8' -- "$cur"))
            return
            ;;
        --contains | --exclude | --starts-with | --ends-with | --length | --without | --shape | --mask | \
            --regex | --pre-del | --last-del | --threads | -h | --help | -V | --version)
            # A value of the user's own, or nothing after an option that ends the command.
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-o --output -c --count -q --quiet --no-progress --stats -h --help -V
            --version --pre-del --last-del --contains --kind --length --exact --digits --letters
            --exclude --starts-with --ends-with --ascii-letters --no-digits --no-hyphen --without
            --shape --mask --regex -i --ignore-case --encoding --threads' -- "$cur"))
        return
    fi
    _filedir
}
complete -F _tarvolen_filter tarvolen-filter
