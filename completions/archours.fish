# fish completion for archours: its options, the words of --format, and
# files after --batch.

function __archours_batch
    contains -- --batch (commandline -opc)
end

complete -c archours -f
complete -c archours -s h -l help -d 'Show the usage text and exit'
complete -c archours -l version -d 'Show the version, copyright and licence, and exit'
complete -c archours -l batch -d 'Convert the lines of files or standard input'
complete -c archours -l format -x -a 'text tsv json' -d 'The output of --batch'
complete -c archours -l plain -d 'The dialogue as lines'
complete -c archours -n __archours_batch -F
