# KYP shell function for fish.  Load it with:
#   source <prefix>/share/kyp/kyp.fish
# A program cannot change its shell's directory; kyp writes the directory it
# ends in to the file named by KYP_CD_FILE and this function goes there.
# Each shell has one such file, made here and removed when the shell exits;
# a jump costs no process besides kyp itself.

function __kyp_make_cd_file
    set -l tmp /tmp
    set -q TMPDIR; and test -n "$TMPDIR"; and set tmp $TMPDIR
    set -g __kyp_cd_file (mktemp $tmp/kyp-cd.XXXXXX); or return 1
end
set -q __kyp_cd_file[1]; or __kyp_make_cd_file

# A run stopped in the middle (kill -TSTP, then fg) ends after the function
# has returned: its start directory until the next prompt, then its hand-off
# file and start directory here until it has ended.
set -q __kyp_running; or set -g __kyp_running
set -q __kyp_waiting_files; or set -g __kyp_waiting_files
set -q __kyp_waiting_dirs; or set -g __kyp_waiting_dirs

# The path in a hand-off file into __kyp_path, and the file emptied: KYP
# ends the path in one newline, and a name may end in newlines of its own.
# (Every statement here costs: a jump runs as few as it can.)
function __kyp_take_path --argument-names file
    read -z -d \n -g __kyp_path __kyp_rest <$file
    set -q __kyp_path[1]; or return 1
    true >$file
    # As a rule the file holds one line, the path and its newline.
    if test -n "$__kyp_rest"
        set -l whole "$__kyp_path"\n"$__kyp_rest"
        set -l lines (string split \n -- $whole)
        if set -q lines[3]
            set -g __kyp_path (printf '%.*s' (math (string length -- $whole) - 1) $whole | string collect -N)
        else
            set -g __kyp_path $lines[1]
        end
        return 0
    end
end

# A jump changes directory as cd does.  fish's own cd, a function that keeps
# the directory history (cd -, prevd), costs more than the jump's run: while
# cd is fish's own, its bookkeeping is done here around the builtin.  A cd
# of the user's own, and a change that fails (with cd's message), are left
# to cd.
function __kyp_cd --argument-names dir
    if functions --details cd | string match -q -- "$__fish_data_dir/functions/cd.fish"
        and builtin cd -- $dir 2>/dev/null
        # The directory left ($__kyp_running) on dirprev, at most 25 kept.
        if not status --is-command-substitution; and test "$PWD" != "$__kyp_running"
            set -q dirprev[25]; and set -e dirprev[1]
            if set -U -q dirprev; or set -U -q dirnext; or set -U -q __fish_cd_direction
                __kyp_universal_history
            else
                set -g -a dirprev $__kyp_running
                set -e dirnext
                set -g __fish_cd_direction prev
            end
        end
        true  # set leaves the status of the erase
    else
        cd -- $dir
    end
end

# The same where the user keeps any of them universal.
function __kyp_universal_history
    if set -U -q dirprev
        set -U -a dirprev $__kyp_running
    else
        set -g -a dirprev $__kyp_running
    end
    if set -U -q dirnext
        set -U -e dirnext
    else
        set -e dirnext
    end
    if set -U -q __fish_cd_direction
        set -U __fish_cd_direction prev
    else
        set -g __fish_cd_direction prev
    end
end

function kyp --description 'Change directory with KYP'
    test -f "$__kyp_cd_file" -a ! -L "$__kyp_cd_file" -a -O "$__kyp_cd_file"
    or __kyp_make_cd_file; or return 1
    set -g __kyp_running $PWD
    if test -n "$KYP_PROGRAM"
        KYP_CD_FILE=$__kyp_cd_file $KYP_PROGRAM $argv
    else
        KYP_CD_FILE=$__kyp_cd_file command kyp $argv
    end
    set -l code $status
    if not __kyp_take_path $__kyp_cd_file
        # fish goes on at once when the run is stopped, with status 0, which
        # a run that ended without its hand-off never has.
        contains -- $code 0 147 148 149 150; or set -g __kyp_running
        return $code
    end
    if test -n "$__kyp_path"; and test "$__kyp_path" != "$PWD"
        __kyp_cd $__kyp_path; or set code $status
    end
    set -g __kyp_running
    return $code
end

# Before each prompt: a run still marked as running was stopped; it keeps its
# hand-off file, and the next run gets a new one.  A stopped run that has
# ended since moves the shell as its jump would have, unless the shell has
# gone there already or it ended where it began.
function __kyp_prompt --on-event fish_prompt
    if test -n "$__kyp_running"
        set -a __kyp_waiting_files $__kyp_cd_file
        set -a __kyp_waiting_dirs $__kyp_running
        set -g __kyp_running
        set -g __kyp_cd_file
    end
    set -q __kyp_waiting_files[1]; or return
    set -l files $__kyp_waiting_files
    set -l dirs $__kyp_waiting_dirs
    set -g __kyp_waiting_files
    set -g __kyp_waiting_dirs
    for file in $files
        set -l start $dirs[1]
        set -e dirs[1]
        if __kyp_take_path $file
            command rm -f -- $file
            if test -n "$__kyp_path"; and test "$__kyp_path" != "$start"; and test "$__kyp_path" != "$PWD"
                cd -- $__kyp_path
            end
        else
            set -a __kyp_waiting_files $file
            set -a __kyp_waiting_dirs $start
        end
    end
end

function __kyp_remove_files --on-event fish_exit
    for file in $__kyp_waiting_files $__kyp_cd_file
        command rm -f -- $file
    end
end

# Completion: kyp frag<Tab> offers the directories the fragment finds, from
# the database, as KYP's own search lists them ("kyp --complete" changes
# nothing): a line each, its DOS path and, where that holds an alias, a tab
# and its host path, which fish shows as the description.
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
