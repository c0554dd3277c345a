# KYP shell function for fish.  Load it with:
#   source <prefix>/share/kyp/kyp.fish
# A program cannot change its shell's directory; kyp writes the directory it
# ends in to the file named by KYP_CD_FILE and this function goes there.
function kyp --description 'Change directory with KYP'
    set -l tmp /tmp
    set -q TMPDIR; and set tmp $TMPDIR
    set -l file (mktemp $tmp/kyp-cd.XXXXXX); or return 1
    if set -q KYP_PROGRAM; and test -n "$KYP_PROGRAM"
        env KYP_CD_FILE=$file $KYP_PROGRAM $argv
    else
        env KYP_CD_FILE=$file (command -s kyp) $argv
    end
    set -l code $status
    if test -s $file
        # The path ends in one newline; a name may end in newlines of its own,
        # so only that one goes (string collect alone would trim them all).
        set -l dir (string collect -N < $file)
        if string match -qr '\n\z' -- $dir
            set dir (printf '%.*s' (math (string length -- $dir) - 1) $dir | string collect -N)
        end
        if test -n "$dir"; and test "$dir" != "$PWD"
            cd -- $dir; or set code $status
        end
    end
    rm -f -- $file
    return $code
end

# Completion: kyp frag<Tab> offers the directories the fragment finds, from
# the database, as KYP's own search lists them ("kyp --complete" changes
# nothing).
function __kyp_complete
    set -l tokens (commandline -opc)
    test (count $tokens) -eq 1; or return
    set -l program (command -s kyp)
    if set -q KYP_PROGRAM; and test -n "$KYP_PROGRAM"
        set program $KYP_PROGRAM
    end
    set -l fragment (commandline -ct | string unescape)
    # A failed run offers nothing.
    set -l found ($program --complete "$fragment" </dev/null 2>/dev/null); or return
    printf '%s\n' $found
end
complete -c kyp -f -a '(__kyp_complete)'
